#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "ner/cpu.hpp"

namespace orvessa::ner {

// The rows a dense layer reads: `rows` rows of `inputs` values, row r at data + r * stride
// (stride 0: `inputs`, rows side by side).
struct dense_input {
  const float* data;
  int rows;
  int inputs;
  int stride = 0;
};

// One dense layer: out[r] = in[r] * weight^T + bias, with weight [features x inputs] as
// torch.nn.Linear keeps it (row f at weight + f * weight_stride; 0: `inputs`), bias
// optional (nullptr: none), and out a row-major matrix of row stride ldc (so it may be a
// column block of a wider matrix).
struct dense_target {
  const float* weight;
  const float* bias;
  int features;
  float* out;
  int ldc;
  int weight_stride = 0;
  // The same weights packed for the kernel in use (pack_weights with that kernel); without
  // them the kernel packs the weights on every call.
  const float* packed = nullptr;
};

enum class dense_kernel {
  // OpenBLAS sgemm in single precision; any x86-64 processor.
  blas,
  // Our own single-precision kernels on packed weights: 6 x 16 register tiles on AVX2 with
  // FMA, 12 x 32 on AVX-512. Each result is one fused multiply-add chain over the inputs.
  avx2,
  avx512,
  // Bytes on AVX-512 VNNI: each feature's weights in bytes of its own scale (made at load),
  // each input row in bytes of its own scale (made on the call), the byte products summed
  // exactly in 32 bits and scaled back. Results differ from single precision by the bytes'
  // rounding (about 1% of a sum's terms); the named-entity figures of the bundled model do
  // not move (tools/ner/README.md). For processors without AMX, where single precision
  // cannot go faster than the processor's multiply-adds.
  avx512_int8,
  // Intel AMX tile multiplies in bfloat16 with single-precision sums. Each input value is
  // split into three bfloat16 parts (high, middle, low: exact to about 2^-27) and each
  // weight into two (exact for F16 and BF16 weights, to about 2^-18 for F32 ones); the
  // five products whose size is above 2^-27 of the whole are summed. Results agree with
  // single precision to a few units in its last place for F16/BF16 models.
  amx,
  // Bytes on AVX2 (no VNNI needed), as avx512_int8 but with each feature's weights as
  // integers in [-63, 63] rather than [-127, 127]: the byte products are summed in pairs
  // into 16 bits, which full bytes on both sides could pass. For processors without
  // AVX-512, where single precision cannot go faster than the processor's multiply-adds.
  avx2_int8,
};

// Weights rearranged once for one kernel's reading (nothing for OpenBLAS, which reads the
// weights as they are). `data` is 64-byte aligned; its memory is not cleared before the
// packing fills it, and large ones ask the system for huge pages.
struct packed_weights {
  struct release {
    void operator()(float* memory) const;
  };
  std::unique_ptr<float, release> memory;
  float* data = nullptr;
};
packed_weights pack_weights(const float* weight, int features, int inputs, dense_kernel kernel,
                            int weight_stride = 0);
// The same in steps, for many tensors in one buffer: the floats each one takes (a multiple
// of 16, so that the next one stays aligned; 0 for OpenBLAS), the memory (which may throw),
// then the packing into it (which does not, so it may run on the engine's workers).
size_t packed_floats(int features, int inputs, dense_kernel kernel);
packed_weights allocate_packed(size_t floats);
void pack_into(float* out, const float* weight, int features, int inputs, dense_kernel kernel,
               int weight_stride = 0);

// The fastest kernel for these instructions.
dense_kernel best_dense_kernel(instruction_set instructions);
// The kernel for products whose both sides are computed (attention's scores and mix): the
// byte kernel's single-precision sibling, any other kernel itself.
dense_kernel single_precision_kernel(dense_kernel kernel);

// Applies every target to the same input rows, spread over at most `threads` threads
// (0: one per core; OpenBLAS keeps its own threading). `workspace` is scratch memory
// kept by the caller so that repeated calls do not allocate.
void apply_dense(const dense_input& in, std::span<const dense_target> targets,
                 std::vector<std::byte>& workspace, dense_kernel kernel, size_t threads = 0);

// One attention head of one sequence: out row i = the sum over j of softmax_j(scale *
// query_i . key_j) value_j, for `length` rows of `head_size` values; the rows of query, key
// and value lie `stride` floats apart, those of out `out_stride` apart.
struct attention_head {
  const float *query, *key, *value;
  int length;
  int head_size;
  int stride;
  float* out;
  int out_stride;
};

// The head fused on AMX tiles, on the calling thread: the sums of apply_dense's two products
// on the amx kernel with softmax_rows between them, a block of 32 rows at a time, so that
// no length x length matrix goes through memory. Only where best_dense_kernel gives amx.
void attend_amx(const attention_head& head, float scale, std::vector<std::byte>& workspace);

}  // namespace orvessa::ner
