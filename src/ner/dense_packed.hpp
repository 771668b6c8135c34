#pragma once

// The dense layers' kernels for AVX2 and AVX-512 in single precision (apply_dense with
// dense_kernel::avx2 or avx512), on weights packed once at load.

#include <cstddef>
#include <span>
#include <vector>

#include "ner/dense.hpp"

namespace orvessa::ner {

// Features per panel, and per pair of panels (one register tile's width on AVX-512).
constexpr int panel_width = 16;
constexpr int pair_width = 2 * panel_width;

// Floats of the packed layout of `features` rows of `inputs` weights.
size_t packed_size(int features, int inputs);

// The packed kernels on this processor: AVX-512 when `avx512`, AVX2 otherwise.
void apply_packed(const dense_input& in, std::span<const dense_target> targets,
                  std::vector<std::byte>& workspace, bool avx512, size_t threads);

}  // namespace orvessa::ner
