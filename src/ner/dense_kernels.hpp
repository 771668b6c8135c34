#pragma once

// The dense layers' own kernels behind apply_dense: single precision on AVX2 and AVX-512
// (dense_avx.cpp), split bfloat16 on AMX tiles (dense_amx.cpp). Each reads the weights in
// its own packed layout: packed once at load (pack_weights), or on every call into the
// workspace for targets without one (attention's keys and values).

#include <cstddef>
#include <span>
#include <vector>

#include "ner/dense.hpp"

namespace orvessa::ner {

// AVX2 and AVX-512: panels of 16 features, each holding, input after input, its 16
// features' weights side by side; the features padded with zeros to a multiple of 32.
size_t avx_packed_floats(int features, int inputs);
void pack_for_avx(const float* weight, int features, int inputs, int weight_stride, float* out);
void apply_avx(const dense_input& in, std::span<const dense_target> targets,
               std::vector<std::byte>& workspace, bool avx512, size_t threads);

// AMX: the weights' high and low bfloat16 parts as B tiles (each feature's inputs in
// pairs), features padded to a multiple of 32 and inputs to a multiple of 32.
size_t amx_packed_floats(int features, int inputs);
void pack_for_amx(const float* weight, int features, int inputs, int weight_stride, float* out);
void apply_amx(const dense_input& in, std::span<const dense_target> targets,
               std::vector<std::byte>& workspace, size_t threads);

}  // namespace orvessa::ner
