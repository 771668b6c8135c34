#pragma once

#include <cstddef>

#include "ner/cpu.hpp"
#include "ner/model_config.hpp"

namespace orvessa::ner {

// Each row of a row-major matrix becomes the softmax of the row times `scale` (> 0), in
// place.
void softmax_rows(float* x, int rows, int width, float scale, instruction_set instructions);

// The activation function applied to every value, in place, spread over the cores.
void activate(float* x, size_t count, activation kind, instruction_set instructions);

}  // namespace orvessa::ner
