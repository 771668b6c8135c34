#pragma once

// The dense layers' own kernels behind apply_dense: single precision on AVX2 and AVX-512
// (dense_avx.cpp), split bfloat16 on AMX tiles (dense_amx.cpp), bytes on AVX-512 VNNI
// (dense_int8.cpp). Each reads the weights in
// its own packed layout: packed once at load (pack_weights), or on every call into the
// workspace for targets without one (attention's keys and values).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ner/dense.hpp"
#include "ner/parallel.hpp"

namespace orvessa::ner {

// Floats from one row (of inputs or weights) to the next: `stride`, or `inputs` for 0.
inline int row_stride(int stride, int inputs) {
  return stride > 0 ? stride : inputs;
}

// How many parts a product of `flops` runs in: waking a worker costs microseconds, so
// small products stay on the calling thread; never more parts than `blocks` of work.
inline size_t kernel_parts(double flops, size_t threads, size_t blocks) {
  return flops < 4e6 ? 1 : std::min(threads > 0 ? threads : core_count(), blocks);
}

// The workspace as 64-byte aligned parts: its first aligned byte (the workspace must hold
// 64 bytes more than its parts), then part after part, each rounded up to 64 bytes.
inline std::byte* aligned_start(std::vector<std::byte>& workspace) {
  return workspace.data() + (64 - reinterpret_cast<uintptr_t>(workspace.data()) % 64) % 64;
}
template <class T>
T* aligned_part(std::byte*& cursor, size_t count) {
  auto* start = reinterpret_cast<T*>(cursor);
  cursor += (count * sizeof(T) + 63) / 64 * 64;
  return start;
}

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

// AVX-512 VNNI: panels of 16 features, each group of 4 inputs as 16 x 4 weight bytes,
// features padded to a multiple of 32 and inputs to a multiple of 4, then each feature's
// scale and starting sum.
size_t int8_packed_floats(int features, int inputs);
void pack_for_int8(const float* weight, int features, int inputs, int weight_stride, float* out);
// AVX2 without VNNI: the same layout, but its byte products are summed in pairs into 16 bits
// (vpmaddubsw) before 32, and a pair must not pass 32,767, so the weights keep half the steps.
// Halving the inputs' steps instead cost more on the held-out sentences (F1 0.8498 against
// 0.8507, single precision 0.8505).
void pack_for_avx2_int8(const float* weight, int features, int inputs, int weight_stride, float* out);
// Both byte kernels: each input row in `input_steps` steps over its range, each feature's
// weights as integers in [-weight_steps, weight_steps] times its scale.
constexpr int avx512_input_steps = 255, avx512_weight_steps = 127;
constexpr int avx2_input_steps = 255, avx2_weight_steps = 63;
static_assert(2 * avx2_input_steps * avx2_weight_steps <= 32767, "a pair of byte products fits in 16 bits");
void apply_int8(const dense_input& in, std::span<const dense_target> targets,
                std::vector<std::byte>& workspace, bool avx512_vnni, size_t threads);

}  // namespace orvessa::ner
