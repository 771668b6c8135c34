#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ner/dense.hpp"

namespace orvessa::ner {
namespace {

// OpenBLAS and the best kernel of every instruction set up to the one in use here, with
// the single-precision sibling of each byte kernel.
std::vector<dense_kernel> kernels_here() {
  std::vector<dense_kernel> kernels = {dense_kernel::blas};
  for (const instruction_set set : instruction_sets_up_to(usable_instruction_set())) {
    const dense_kernel best = best_dense_kernel(set);
    for (const dense_kernel kernel : {single_precision_kernel(best), best})
      if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) kernels.push_back(kernel);
  }
  return kernels;
}

bool is_byte_kernel(dense_kernel kernel) {
  return kernel == dense_kernel::avx512_int8 || kernel == dense_kernel::avx2_int8;
}

std::vector<float> random_values(size_t count, std::mt19937& random, float scale) {
  std::uniform_real_distribution<float> value(-scale, scale);
  std::vector<float> values(count);
  for (float& v : values) v = value(random);
  return values;
}

// The most a sum can move when each of its inputs and weights is rounded to a step of its
// row's scale: an input row's range over 255 steps is at most its largest magnitude over 127;
// a weight row's step is its largest magnitude over 127, or over 63 on AVX2, whose 16-bit pair
// sums leave the weights half the steps. Half a step of each side, times the other side, and
// the two half steps together.
double byte_rounding_bound(const float* inputs, const float* weights, int count, dense_kernel kernel) {
  const double weight_steps = kernel == dense_kernel::avx2_int8 ? 63 : 127;
  double input_step = 0, weight_step = 0;
  for (int k = 0; k < count; ++k) {
    input_step = std::max(input_step, std::abs(static_cast<double>(inputs[k])) / 127);
    weight_step = std::max(weight_step, std::abs(static_cast<double>(weights[k])) / weight_steps);
  }
  double bound = 0;
  for (int k = 0; k < count; ++k)
    bound += std::abs(inputs[k]) * weight_step / 2 + std::abs(weights[k]) * input_step / 2 +
             input_step * weight_step / 4;
  return bound;
}

// Every output against a double-precision sum, within a bound relative to the sum of the
// terms' magnitudes: single precision for OpenBLAS and the AVX kernels, 2^-16 for the split
// bfloat16 products; the bytes' rounding for the byte kernel.
// Rows and weight rows may lie further apart than their length (attention reads one
// head's columns of a wider matrix), and the bias may be absent.
TEST(Dense, MatchesDoublePrecisionForEveryShape) {
  struct shape {
    int rows, inputs, features, row_gap, weight_gap;
    bool bias;
  };
  const shape shapes[] = {
      {1, 1, 1, 0, 0, true},         {1, 32, 32, 0, 0, true},    {15, 31, 7, 0, 0, true},
      {16, 33, 33, 0, 0, true},      {17, 64, 70, 0, 0, true},   {33, 100, 1, 0, 0, true},
      {64, 96, 64, 0, 0, true},      {130, 70, 45, 0, 0, true},  {47, 768, 40, 0, 0, true},
      {40, 64, 40, 128, 128, false}, {70, 70, 64, 3, 0, false},  {9, 16, 33, 0, 5, true},
      {250, 1000, 45, 0, 0, true},   {64, 1600, 64, 0, 0, false}};
  std::mt19937 random(7);
  for (const dense_kernel kernel : kernels_here()) {
    const double tolerance = kernel == dense_kernel::amx ? 1.0 / 65536 : 1e-6;
    for (const shape s : shapes) {
      SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << s.rows << " rows, "
                                      << s.inputs << " inputs, " << s.features << " features, gaps "
                                      << s.row_gap << "/" << s.weight_gap << ", bias " << s.bias);
      const int in_stride = s.inputs + s.row_gap, weight_stride = s.inputs + s.weight_gap;
      const auto in = random_values(static_cast<size_t>(s.rows) * in_stride, random, 2.0f);
      const auto weight = random_values(static_cast<size_t>(s.features) * weight_stride, random, 0.1f);
      const auto bias = random_values(s.features, random, 1.0f);
      // The output is a column block of a wider matrix: the columns around it stay as they were.
      const int ldc = s.features + 5;
      std::vector<float> out(static_cast<size_t>(s.rows) * ldc, 42.0f);
      std::vector<std::byte> workspace;
      const dense_target target{weight.data(), s.bias ? bias.data() : nullptr,  s.features, out.data() + 2,
                                ldc,           s.weight_gap ? weight_stride : 0};
      apply_dense({in.data(), s.rows, s.inputs, s.row_gap ? in_stride : 0}, {&target, 1}, workspace, kernel);
      for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < ldc; ++c) {
          const float got = out[static_cast<size_t>(r) * ldc + c];
          const int f = c - 2;
          if (f < 0 || f >= s.features) {
            ASSERT_EQ(got, 42.0f) << "row " << r << " column " << c;
            continue;
          }
          double sum = s.bias ? bias[f] : 0.0, magnitude = std::abs(sum);
          for (int k = 0; k < s.inputs; ++k) {
            const double term = static_cast<double>(in[static_cast<size_t>(r) * in_stride + k]) *
                                weight[static_cast<size_t>(f) * weight_stride + k];
            sum += term;
            magnitude += std::abs(term);
          }
          const double bound =
              is_byte_kernel(kernel)
                  ? byte_rounding_bound(&in[static_cast<size_t>(r) * in_stride],
                                        &weight[static_cast<size_t>(f) * weight_stride], s.inputs, kernel)
                  : tolerance * magnitude;
          ASSERT_NEAR(got, sum, bound + 1e-6 * magnitude + 1e-7) << "row " << r << " feature " << f;
        }
      }
      // Weights packed beforehand (as at model load) give exactly what packing on the call gives.
      const packed_weights packed =
          pack_weights(weight.data(), s.features, s.inputs, kernel, target.weight_stride);
      ASSERT_EQ(packed.data == nullptr, kernel == dense_kernel::blas);
      std::vector<float> from_packed(out.size(), 42.0f);
      dense_target packed_target = target;
      packed_target.out = from_packed.data() + 2;
      packed_target.packed = packed.data;
      apply_dense({in.data(), s.rows, s.inputs, s.row_gap ? in_stride : 0}, {&packed_target, 1}, workspace,
                  kernel);
      ASSERT_EQ(from_packed, out);
    }
  }
}

// Several layers on the same input in one call give what separate calls give, on any
// number of threads, and a row's result does not depend on the other rows of the batch.
TEST(Dense, TargetsThreadsAndRowsAreIndependent) {
  std::mt19937 random(11);
  const int inputs = 48, rows = 200;
  const auto in = random_values(static_cast<size_t>(rows) * inputs, random, 1.0f);
  const auto w1 = random_values(size_t{20} * inputs, random, 0.2f),
             w2 = random_values(size_t{100} * inputs, random, 0.2f);
  const auto b1 = random_values(20, random, 1.0f), b2 = random_values(100, random, 1.0f);
  for (const dense_kernel kernel : kernels_here()) {
    SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
    std::vector<std::byte> workspace;
    std::vector<float> together(static_cast<size_t>(rows) * 120), first(static_cast<size_t>(rows) * 20),
        second(static_cast<size_t>(rows) * 100), last_row(100);
    const dense_target both[] = {{w1.data(), b1.data(), 20, together.data(), 120},
                                 {w2.data(), b2.data(), 100, together.data() + 20, 120}};
    apply_dense({in.data(), rows, inputs}, both, workspace, kernel);
    const dense_target one = {w1.data(), b1.data(), 20, first.data(), 20};
    const dense_target two = {w2.data(), b2.data(), 100, second.data(), 100};
    apply_dense({in.data(), rows, inputs}, {&one, 1}, workspace, kernel, 1);
    apply_dense({in.data(), rows, inputs}, {&two, 1}, workspace, kernel, 1);
    const dense_target alone = {w2.data(), b2.data(), 100, last_row.data(), 100};
    apply_dense({in.data() + static_cast<size_t>(rows - 1) * inputs, 1, inputs}, {&alone, 1}, workspace,
                kernel);
    for (int r = 0; r < rows; ++r) {
      for (int f = 0; f < 20; ++f) ASSERT_NEAR(together[r * 120 + f], first[r * 20 + f], 1e-6);
      for (int f = 0; f < 100; ++f) ASSERT_NEAR(together[r * 120 + 20 + f], second[r * 100 + f], 1e-6);
    }
    for (int f = 0; f < 100; ++f) ASSERT_NEAR(last_row[f], second[(rows - 1) * 100 + f], 1e-6) << f;
  }
}

// The worst case for the byte products' 16-bit pair sums on AVX2: every input at the top of
// its row's range and every weight at its row's largest step, of both signs. Full bytes on
// both sides would pass 32,767 in each pair there and saturate.
TEST(Dense, ByteKernelsKeepTheirBoundAtTheEdgesOfTheirRanges) {
  const int inputs = 256, features = 32;
  std::vector<float> in(inputs, 3.0f);
  in[inputs - 1] = -3.0f;  // the row's lowest value: every other input is 255 steps above it
  std::vector<float> weight(static_cast<size_t>(features) * inputs);
  for (int f = 0; f < features; ++f)
    for (int k = 0; k < inputs; ++k) weight[static_cast<size_t>(f) * inputs + k] = f % 2 ? 0.5f : -0.5f;
  for (const dense_kernel kernel : kernels_here()) {
    if (!is_byte_kernel(kernel)) continue;
    SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
    std::vector<float> out(features);
    std::vector<std::byte> workspace;
    const dense_target target{weight.data(), nullptr, features, out.data(), features};
    apply_dense({in.data(), 1, inputs}, {&target, 1}, workspace, kernel);
    for (int f = 0; f < features; ++f) {
      const double sum = (f % 2 ? 0.5 : -0.5) * (3.0 * (inputs - 1) - 3.0);
      ASSERT_NEAR(
          out[f], sum,
          byte_rounding_bound(in.data(), weight.data() + static_cast<size_t>(f) * inputs, inputs, kernel) +
              1e-3)
          << "feature " << f;
    }
  }
}

// The fused head against a double-precision softmax attention: lengths around the 32-row
// blocks, head sizes below, at and between them; query, key and value interleaved in one
// wider matrix as the encoder stores them, and the output a column block of a wider matrix.
TEST(Dense, FusedAttentionOnAmxMatchesDoublePrecision) {
  if (usable_instruction_set() != instruction_set::amx) GTEST_SKIP() << "no AMX here";
  struct shape {
    int length, head_size;
  };
  std::mt19937 random(11);
  for (const shape s :
       {shape{1, 16}, shape{7, 64}, shape{32, 64}, shape{33, 40}, shape{100, 64}, shape{300, 32}}) {
    SCOPED_TRACE(testing::Message() << s.length << " rows, head size " << s.head_size);
    const int stride = 3 * s.head_size + 4, out_stride = s.head_size + 3;
    const auto qkv = random_values(static_cast<size_t>(s.length) * stride, random, 1.0f);
    std::vector<float> out(static_cast<size_t>(s.length) * out_stride, 42.0f);
    const float scale = 1.0f / std::sqrt(static_cast<float>(s.head_size));
    std::vector<std::byte> workspace;
    const float* query = qkv.data();
    attend_amx({query, query + s.head_size, query + 2 * s.head_size, s.length, s.head_size, stride,
                out.data() + 1, out_stride},
               scale, workspace);
    const auto at = [&](int row, int part, int column) {
      return static_cast<double>(qkv[static_cast<size_t>(row) * stride + part * s.head_size + column]);
    };
    for (int i = 0; i < s.length; ++i) {
      std::vector<double> weights(s.length);
      double largest = -1e300, total = 0;
      for (int j = 0; j < s.length; ++j) {
        double dot = 0;
        for (int d = 0; d < s.head_size; ++d) dot += at(i, 0, d) * at(j, 1, d);
        weights[j] = dot * scale;
        largest = std::max(largest, weights[j]);
      }
      for (double& w : weights) total += w = std::exp(w - largest);
      for (int c = 0; c < out_stride; ++c) {
        const float got = out[static_cast<size_t>(i) * out_stride + c];
        const int d = c - 1;
        if (d < 0 || d >= s.head_size) {
          ASSERT_EQ(got, 42.0f) << "row " << i << " column " << c;
          continue;
        }
        double expected = 0;
        for (int j = 0; j < s.length; ++j) expected += weights[j] / total * at(j, 2, d);
        ASSERT_NEAR(got, expected, 1e-5) << "row " << i << " column " << d;
      }
    }
  }
}

}  // namespace
}  // namespace orvessa::ner
