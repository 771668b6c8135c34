#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ner/vector_math.hpp"

namespace orvessa::ner {
namespace {

// Rows of every width around the vector length, with a huge spread of values (so that
// most terms underflow), equal values, and a single value; odd widths scaled as
// attention scales its scores.
TEST(VectorMath, SoftmaxMatchesDoublePrecision) {
  std::mt19937 random(3);
  for (const instruction_set path : instruction_sets_up_to(usable_instruction_set())) {
    for (const int width : {1, 2, 15, 16, 17, 33, 510}) {
      for (const float spread : {0.0f, 1.0f, 30.0f, 200.0f}) {
        const float scale = width % 2 ? 0.125f : 1.0f;
        SCOPED_TRACE(testing::Message()
                     << instruction_set_name(path) << ", width " << width << ", spread " << spread);
        std::uniform_real_distribution<float> value(-spread, spread);
        const int rows = 3;
        std::vector<float> x(static_cast<size_t>(rows) * width);
        for (float& v : x) v = value(random);
        const std::vector<float> original = x;
        softmax_rows(x.data(), rows, width, scale, path);
        for (int r = 0; r < rows; ++r) {
          const float* in = original.data() + static_cast<size_t>(r) * width;
          double largest = in[0], sum = 0;
          for (int i = 0; i < width; ++i) largest = std::max<double>(largest, in[i]);
          for (int i = 0; i < width; ++i) sum += std::exp(scale * (in[i] - largest));
          for (int i = 0; i < width; ++i) {
            const double expected = std::exp(scale * (in[i] - largest)) / sum;
            // Rounding the shifted argument costs its size times single precision's epsilon.
            const double tolerance = 4e-7 * (1 + std::abs(in[i] - largest)) * expected;
            ASSERT_NEAR(x[static_cast<size_t>(r) * width + i], expected, tolerance + 1e-30) << r << "," << i;
          }
        }
      }
    }
  }
}

TEST(VectorMath, GeluMatchesTheErfDefinition) {
  std::vector<float> x;
  for (float v = -10.0f; v <= 10.0f; v += 0.013f) x.push_back(v);
  x.insert(x.end(), {0.0f, -0.0f, 1e-20f, -1e-20f, 3.9999f, 4.0001f, 1e6f, -1e6f});
  for (const instruction_set path : instruction_sets_up_to(usable_instruction_set())) {
    SCOPED_TRACE(instruction_set_name(path));
    std::vector<float> y = x;
    activate(y.data(), y.size(), activation::gelu, path);
    for (size_t i = 0; i < x.size(); ++i) {
      const double v = x[i], expected = 0.5 * v * (1 + std::erf(v / std::sqrt(2.0)));
      // 1 + erf cancels for large negative x, as it does in the reference implementation.
      ASSERT_NEAR(y[i], expected, 2e-7 * std::abs(expected) + 2.5e-7 * (1 + std::abs(v))) << "x = " << v;
    }
  }
}

}  // namespace
}  // namespace orvessa::ner
