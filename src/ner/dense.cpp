#include "ner/dense.hpp"

#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "ner/cpu.hpp"
#include "ner/dense_kernels.hpp"

namespace orvessa::ner {

namespace {

void apply_blas(const dense_input& in, std::span<const dense_target> targets) {
  for (const dense_target& t : targets) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, in.rows, t.features, in.inputs, 1.0f, in.data,
                row_stride(in.stride, in.inputs), t.weight, row_stride(t.weight_stride, in.inputs), 0.0f,
                t.out, t.ldc);
    if (!t.bias) continue;
    for (int r = 0; r < in.rows; ++r) {
      float* row = t.out + static_cast<size_t>(r) * t.ldc;
      for (int f = 0; f < t.features; ++f) row[f] += t.bias[f];
    }
  }
}

}  // namespace

namespace {

// Huge pages where the system has them: a model's packed weights are hundreds of
// megabytes, whose first touch in 4 KB pages costs as much as the packing itself.
constexpr size_t packed_alignment = size_t{2} << 20;

}  // namespace

void packed_weights::release::operator()(float* memory) const {
  ::operator delete (memory, std::align_val_t{packed_alignment});
}

size_t packed_floats(int features, int inputs, dense_kernel kernel) {
  if (kernel == dense_kernel::blas || features <= 0 || inputs <= 0) return 0;
  const size_t floats = kernel == dense_kernel::amx ? amx_packed_floats(features, inputs)
                        : kernel == dense_kernel::avx512_int8 || kernel == dense_kernel::avx2_int8
                            ? int8_packed_floats(features, inputs)
                            : avx_packed_floats(features, inputs);
  return (floats + 15) / 16 * 16;
}

packed_weights allocate_packed(size_t floats) {
  packed_weights packed;
  if (floats == 0) return packed;
  const size_t bytes = floats * sizeof(float);
  packed.memory.reset(static_cast<float*>(::operator new (bytes, std::align_val_t{packed_alignment})));
  packed.data = packed.memory.get();
#if defined(__linux__)
  if (bytes >= packed_alignment) madvise(packed.data, bytes, MADV_HUGEPAGE);
#endif
  return packed;
}

void pack_into(float* out, const float* weight, int features, int inputs, dense_kernel kernel,
               int weight_stride) {
  if (packed_floats(features, inputs, kernel) == 0) return;
  const auto pack = kernel == dense_kernel::amx           ? pack_for_amx
                    : kernel == dense_kernel::avx512_int8 ? pack_for_int8
                    : kernel == dense_kernel::avx2_int8   ? pack_for_avx2_int8
                                                          : pack_for_avx;
  pack(weight, features, inputs, weight_stride, out);
}

packed_weights pack_weights(const float* weight, int features, int inputs, dense_kernel kernel,
                            int weight_stride) {
  packed_weights packed = allocate_packed(packed_floats(features, inputs, kernel));
  if (packed.data) pack_into(packed.data, weight, features, inputs, kernel, weight_stride);
  return packed;
}

dense_kernel best_dense_kernel(instruction_set instructions) {
  switch (instructions) {
    case instruction_set::portable:
      return dense_kernel::blas;
    case instruction_set::avx2:
      return dense_kernel::avx2_int8;
    case instruction_set::avx512:
      return dense_kernel::avx512;
    case instruction_set::avx512_vnni:
      return dense_kernel::avx512_int8;
    case instruction_set::amx:
      return dense_kernel::amx;
  }
  return dense_kernel::blas;
}

dense_kernel single_precision_kernel(dense_kernel kernel) {
  return kernel == dense_kernel::avx512_int8 ? dense_kernel::avx512
         : kernel == dense_kernel::avx2_int8 ? dense_kernel::avx2
                                             : kernel;
}

void apply_dense(const dense_input& in, std::span<const dense_target> targets,
                 std::vector<std::byte>& workspace, dense_kernel kernel, size_t threads) {
  if (in.rows <= 0 || targets.empty()) return;
#ifdef ORVESSA_X86_KERNELS
  if (kernel == dense_kernel::amx && in.inputs > 0) return apply_amx(in, targets, workspace, threads);
  if ((kernel == dense_kernel::avx512_int8 || kernel == dense_kernel::avx2_int8) && in.inputs > 0)
    return apply_int8(in, targets, workspace, kernel == dense_kernel::avx512_int8, threads);
  if ((kernel == dense_kernel::avx2 || kernel == dense_kernel::avx512) && in.inputs > 0)
    return apply_avx(in, targets, workspace, kernel == dense_kernel::avx512, threads);
#endif
  apply_blas(in, targets);
}

}  // namespace orvessa::ner
