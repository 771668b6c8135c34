#include <algorithm>
#include <barrier>
#include <cstdint>

#include "ner/dense_kernels.hpp"
#include "ner/parallel.hpp"
#include "ner/vector_math.hpp"
#include "ner/x86_intrinsics.hpp"

namespace orvessa::ner {

namespace {

constexpr int block_size = 32;  // input rows and features per result block
constexpr int chunk = 32;       // inputs per tile multiply
// Inputs per pass: a layer with more inputs is computed in passes of this many, each adding
// to the results of the one before, so that a chunk of rows stays in the level-2 cache
// whatever the layer's width.
constexpr int inputs_per_pass = 768;
// Row blocks per chunk: 128 rows of a pass's 768 inputs in three parts take 590 KB.
constexpr int row_blocks_per_chunk = 4;

int padded_inputs_of(int inputs) {
  return (inputs + chunk - 1) / chunk * chunk;
}

int padded_features_of(int features) {
  return (features + block_size - 1) / block_size * block_size;
}

// Words (of two bfloat16) in one part of a target's weights as B tiles.
size_t weight_part_words(int features, int inputs) {
  return static_cast<size_t>(padded_features_of(features)) * padded_inputs_of(inputs) / 2;
}

#ifdef ORVESSA_X86_KERNELS

// The tile shapes: A tiles are 16 input rows of 32 bfloat16 inputs; B tiles 16 input
// pairs of 16 features (the VNNI layout: each feature's two inputs side by side); C tiles
// 16 input rows by 16 features in single precision. Tiles 0-3 hold a 32 x 32 block of
// results, 4-5 two A tiles, 6-7 two B tiles.
struct alignas(64) tile_config {
  uint8_t palette = 1;
  uint8_t start_row = 0;
  uint8_t reserved[14] = {};
  uint16_t bytes_per_row[16] = {64, 64, 64, 64, 64, 64, 64, 64};
  uint8_t rows[16] = {16, 16, 16, 16, 16, 16, 16, 16};
};

// A float as a sum of bfloat16 parts, each in the high 16 bits of its lane: the float
// rounded to 8 significant bits, then the exact remainder rounded the same way, and so
// on. Rounding to nearest (not cutting) keeps each remainder within 2^-9 of the part
// before it, so two parts hold a float to about 2^-18 and three to about 2^-27.
struct split_halves {
  __m512i high, low;
};

ORVESSA_AMX inline __m512i round_to_bfloat16(__m512i bits) {
  const __m512i odd = _mm512_and_si512(_mm512_srli_epi32(bits, 16), _mm512_set1_epi32(1));
  const __m512i rounded = _mm512_add_epi32(_mm512_add_epi32(bits, _mm512_set1_epi32(0x7FFF)), odd);
  return _mm512_and_si512(rounded, _mm512_set1_epi32(static_cast<int>(0xFFFF0000u)));
}

ORVESSA_AMX inline split_halves split(__m512 x) {
  const __m512i high = round_to_bfloat16(_mm512_castps_si512(x));
  const __m512 rest = _mm512_sub_ps(x, _mm512_castsi512_ps(high));
  return {high, round_to_bfloat16(_mm512_castps_si512(rest))};
}

struct split_thirds {
  __m512i high, middle, low;
};

ORVESSA_AMX inline split_thirds split_three(__m512 x) {
  const split_halves first = split(x);
  const __m512 rest =
      _mm512_sub_ps(_mm512_sub_ps(x, _mm512_castsi512_ps(first.high)), _mm512_castsi512_ps(first.low));
  return {first.high, first.low, round_to_bfloat16(_mm512_castps_si512(rest))};
}

// 16 bfloat16 values (in the high halves of `parts`) stored side by side.
ORVESSA_AMX inline void store_halves(uint16_t* to, __m512i parts) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi32_epi16(_mm512_srli_epi32(parts, 16)));
}

struct input_parts {
  const uint16_t *high, *middle, *low;  // the block's first row
};

// Room for `count` bfloat16 inputs in each of the three parts, from the workspace.
struct split_rows {
  uint16_t *high, *middle, *low;
  input_parts at(size_t offset) const { return {high + offset, middle + offset, low + offset}; }
};
split_rows take_split_rows(std::byte*& cursor, size_t count) {
  uint16_t* high = aligned_part<uint16_t>(cursor, count);
  uint16_t* middle = aligned_part<uint16_t>(cursor, count);
  return {high, middle, aligned_part<uint16_t>(cursor, count)};
}

// Input rows [first_row, end_row) as A tiles: each row's three bfloat16 parts (`high`,
// `middle`, `low`) in rows of `padded_inputs`; inputs past `inputs` are zero, and so are
// the rows of the last block past `rows`.
ORVESSA_AMX void pack_inputs(const dense_input& in, int padded_inputs, const split_rows& out, int first_row,
                             int end_row) {
  const int stride = row_stride(in.stride, in.inputs);
  for (int r = first_row; r < end_row; ++r) {
    const size_t at = static_cast<size_t>(r) * padded_inputs;
    for (int k = 0; k < padded_inputs; k += 16) {
      const auto lanes =
          r < in.rows ? static_cast<__mmask16>((1u << std::clamp(in.inputs - k, 0, 16)) - 1) : __mmask16{0};
      const float* source =
          in.data + static_cast<size_t>(std::min(r, in.rows - 1)) * stride + std::min(k, in.inputs);
      const split_thirds parts = split_three(_mm512_maskz_loadu_ps(lanes, source));
      store_halves(out.high + at + k, parts.high);
      store_halves(out.middle + at + k, parts.middle);
      store_halves(out.low + at + k, parts.low);
    }
  }
}

// One block of 16 features as B tiles: for every pair of inputs (2p, 2p+1), 16 lanes of
// (feature's input 2p, feature's input 2p+1), once for each part; `input(k)` gives the 16
// features' weights for input k.
template <class Input>
ORVESSA_AMX void pack_feature_block(size_t pairs, const Input& input, uint32_t* high, uint32_t* low) {
  for (size_t p = 0; p < pairs; ++p) {
    const split_halves even = split(input(2 * p)), odd = split(input(2 * p + 1));
    _mm512_store_si512(high + p * 16, _mm512_or_si512(_mm512_srli_epi32(even.high, 16), odd.high));
    _mm512_store_si512(low + p * 16, _mm512_or_si512(_mm512_srli_epi32(even.low, 16), odd.low));
  }
}

// Weight rows as B tiles, for every block of 16 features and every pair of inputs (2p,
// 2p+1): 16 lanes of (feature's input 2p, feature's input 2p+1), [feature block][pair]
// [feature], once for each of two parts (`high`, `low`). Features past `features` and
// inputs past `inputs` are zero.
ORVESSA_AMX void pack_weight_pairs(const float* weight, int features, int inputs, int weight_stride,
                                   uint32_t* high, uint32_t* low) {
  const int stride = row_stride(weight_stride, inputs), padded_inputs = padded_inputs_of(inputs);
  const size_t pairs = static_cast<size_t>(padded_inputs) / 2;
  const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i offsets = _mm512_mullo_epi32(lane, _mm512_set1_epi32(stride));
  for (int b = 0; b < padded_features_of(features) / 16; ++b) {
    const int first = b * 16;
    const auto mask = static_cast<__mmask16>((1u << std::clamp(features - first, 0, 16)) - 1);
    const float* source = weight + static_cast<size_t>(std::min(first, features - 1)) * stride;
    const auto gather = [&](size_t k) ORVESSA_AMX {
      return k < static_cast<size_t>(inputs)
                 ? _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, offsets, source + k, 4)
                 : _mm512_setzero_ps();
    };
    pack_feature_block(pairs, gather, high + b * pairs * 16, low + b * pairs * 16);
  }
}

// The same B tiles from weights stored input by input (`weight` holds input k's weights for
// every feature at k * stride): two rows of loads for each pair, no gathers.
ORVESSA_AMX void pack_weight_pairs_by_input(const float* weight, int features, int inputs, int stride,
                                            uint32_t* high, uint32_t* low) {
  const size_t pairs = static_cast<size_t>(padded_inputs_of(inputs)) / 2;
  for (int b = 0; b < padded_features_of(features) / 16; ++b) {
    const int first = b * 16;
    const auto mask = static_cast<__mmask16>((1u << std::clamp(features - first, 0, 16)) - 1);
    const auto row = [&](size_t k) ORVESSA_AMX {
      return k < static_cast<size_t>(inputs)
                 ? _mm512_maskz_loadu_ps(mask,
                                         weight + k * static_cast<size_t>(stride) + std::min(first, features))
                 : _mm512_setzero_ps();
    };
    pack_feature_block(pairs, row, high + b * pairs * 16, low + b * pairs * 16);
  }
}

ORVESSA_AMX inline void load_input_tiles(const uint16_t* first, size_t row_bytes) {
  _tile_loadd(4, first, row_bytes);
  _tile_loadd(5, first + 16 * row_bytes / 2, row_bytes);
}

ORVESSA_AMX inline void load_weight_tiles(const uint32_t* first, size_t block_words) {
  _tile_loadd(6, first, 64);
  _tile_loadd(7, first + block_words, 64);
}

ORVESSA_AMX inline void multiply_tiles() {
  _tile_dpbf16ps(0, 4, 6);
  _tile_dpbf16ps(1, 4, 7);
  _tile_dpbf16ps(2, 5, 6);
  _tile_dpbf16ps(3, 5, 7);
}

struct weight_parts {
  const uint32_t *high, *low;  // the block's first 16 features
};

// Where a block's sums start: the biases, zero, or the results already in `out`.
enum class block_start { bias, zero, out };

// out[r][f] = start + the sum over inputs [first_input, end_input) of input row r times
// weight row f, for a 32 x 32 block (out's rows `ldc` floats apart, bias 32 floats), as the
// products of the inputs' high, middle and low parts with the weights' high and low parts,
// less the two below 2^-27 of the whole (low by low, middle by low).
ORVESSA_AMX void multiply_block(input_parts rows, weight_parts weights, int padded_inputs, int first_input,
                                int end_input, block_start start, const float* bias, float* out, size_t ldc) {
  const size_t row_bytes = static_cast<size_t>(padded_inputs) * 2;
  const size_t block_words = static_cast<size_t>(padded_inputs) / 2 * 16;  // one 16-feature block
  const size_t stride = ldc * sizeof(float);
  if (start == block_start::out) {
    _tile_loadd(0, out, stride);
    _tile_loadd(1, out + 16, stride);
    _tile_loadd(2, out + 16 * ldc, stride);
    _tile_loadd(3, out + 16 * ldc + 16, stride);
  } else if (start == block_start::bias) {
    // Every row of a result tile starts from the same 16 biases: a load with stride 0.
    _tile_loadd(0, bias, 0);
    _tile_loadd(1, bias + 16, 0);
    _tile_loadd(2, bias, 0);
    _tile_loadd(3, bias + 16, 0);
  } else {
    _tile_zero(0);
    _tile_zero(1);
    _tile_zero(2);
    _tile_zero(3);
  }
  for (int k = first_input; k < end_input; k += chunk) {
    const size_t pair = static_cast<size_t>(k) / 2 * 16;
    // Smallest products first; each step reloads only one operand pair (12 tile loads for
    // the 20 multiplies).
    load_weight_tiles(weights.high + pair, block_words);
    load_input_tiles(rows.low + k, row_bytes);
    multiply_tiles();
    load_input_tiles(rows.middle + k, row_bytes);
    multiply_tiles();
    load_weight_tiles(weights.low + pair, block_words);
    multiply_tiles();
    load_input_tiles(rows.high + k, row_bytes);
    multiply_tiles();
    load_weight_tiles(weights.high + pair, block_words);
    multiply_tiles();
  }
  _tile_stored(0, out, stride);
  _tile_stored(1, out + 16, stride);
  _tile_stored(2, out + 16 * ldc, stride);
  _tile_stored(3, out + 16 * ldc + 16, stride);
}

// The block's valid rows and features of a full 32 x 32 result block.
ORVESSA_AMX void store_block(const float* results, int row_count, int feature_count, float* out, int ldc) {
  for (int half = 0; half * 16 < feature_count; ++half) {
    const auto lanes = static_cast<__mmask16>((1u << std::min(16, feature_count - half * 16)) - 1);
    for (int r = 0; r < row_count; ++r)
      _mm512_mask_storeu_ps(out + static_cast<size_t>(r) * ldc + static_cast<size_t>(half) * 16, lanes,
                            _mm512_load_ps(results + static_cast<size_t>(r) * block_size + half * 16));
  }
}

ORVESSA_AMX void load_tile_config() {
  // Static: the intrinsic tells the compiler it reads only the first 8 bytes, so the
  // stores of a local configuration could be dropped.
  static constexpr tile_config config;
  _tile_loadconfig(&config);
}

ORVESSA_AMX void release_tiles() {
  _tile_release();
}

#endif

}  // namespace

size_t amx_packed_floats(int features, int inputs) {
  return 2 * weight_part_words(features, inputs);
}

void pack_for_amx(const float* weight, int features, int inputs, int weight_stride, float* out) {
#ifdef ORVESSA_X86_KERNELS
  auto* high = reinterpret_cast<uint32_t*>(out);
  pack_weight_pairs(weight, features, inputs, weight_stride, high,
                    high + weight_part_words(features, inputs));
#else
  (void)weight, (void)features, (void)inputs, (void)weight_stride, (void)out;
#endif
}

void apply_amx(const dense_input& in, std::span<const dense_target> targets,
               std::vector<std::byte>& workspace, size_t threads) {
#ifdef ORVESSA_X86_KERNELS
  const int rows = in.rows, inputs = in.inputs;
  const int padded_inputs = padded_inputs_of(inputs);
  const int row_blocks = (rows + block_size - 1) / block_size;
  const size_t input_part = static_cast<size_t>(row_blocks) * block_size * padded_inputs;

  size_t unpacked = 0;
  for (const dense_target& t : targets)
    if (!t.packed) unpacked += amx_packed_floats(t.features, inputs);
  const size_t needed = 64 + 3 * input_part * 2 + 64 * 3 + unpacked * 4 + 64;
  if (workspace.size() < needed) workspace.resize(needed);
  std::byte* cursor = aligned_start(workspace);
  const split_rows split_inputs = take_split_rows(cursor, input_part);
  auto* unpacked_weights = aligned_part<float>(cursor, unpacked);

  struct feature_block {
    const dense_target* target;
    weight_parts weights;
    int first_feature;
  };
  std::vector<feature_block> blocks;
  double flops = 0;
  for (const dense_target& t : targets) {
    const float* packed = t.packed;
    if (!packed) {
      // Attention's keys and values: split here, once per call.
      pack_for_amx(t.weight, t.features, inputs, t.weight_stride, unpacked_weights);
      packed = unpacked_weights;
      unpacked_weights += amx_packed_floats(t.features, inputs);
    }
    const auto* high = reinterpret_cast<const uint32_t*>(packed);
    const uint32_t* low = high + weight_part_words(t.features, inputs);
    const size_t block_words = static_cast<size_t>(padded_inputs) / 2 * 16;
    for (int f = 0; f < t.features; f += block_size) {
      const size_t at = static_cast<size_t>(f / 16) * block_words;
      blocks.push_back({&t, {high + at, low + at}, f});
    }
    flops += 2.0 * rows * inputs * t.features;
  }
  const size_t parts = kernel_parts(flops, threads, blocks.size());
  const int padded_rows = row_blocks * block_size;
  std::barrier packed_by_all(static_cast<std::ptrdiff_t>(parts));
  run_parts(parts, [&](size_t part) {
    pack_inputs(in, padded_inputs, split_inputs,
                static_cast<int>(static_cast<size_t>(padded_rows) * part / parts),
                static_cast<int>(static_cast<size_t>(padded_rows) * (part + 1) / parts));
    packed_by_all.arrive_and_wait();
    load_tile_config();
    alignas(64) float results[block_size * block_size];
    const size_t end = blocks.size() * (part + 1) / parts;
    // A chunk of rows and a pass of inputs at a time: those packed inputs stay in the
    // level-2 cache while every weight block of this part goes by.
    for (int chunk_first = 0; chunk_first < row_blocks; chunk_first += row_blocks_per_chunk) {
      const int chunk_end = std::min(row_blocks, chunk_first + row_blocks_per_chunk);
      for (int first_input = 0; first_input < padded_inputs; first_input += inputs_per_pass) {
        const int end_input = std::min(padded_inputs, first_input + inputs_per_pass);
        for (size_t b = blocks.size() * part / parts; b < end; ++b) {
          const dense_target& t = *blocks[b].target;
          const int first_feature = blocks[b].first_feature;
          const int feature_count = std::min(block_size, t.features - first_feature);
          // The block's 32 biases, padded with zeros at the edge of the features.
          const float* bias = t.bias ? t.bias + first_feature : nullptr;
          alignas(64) float edge_bias[block_size] = {};
          if (bias && feature_count < block_size)
            bias = std::copy_n(bias, feature_count, edge_bias) - feature_count;
          for (int rb = chunk_first; rb < chunk_end; ++rb) {
            const size_t first_row = static_cast<size_t>(rb) * block_size;
            const size_t at = first_row * padded_inputs;
            const int row_count = std::min(block_size, rows - static_cast<int>(first_row));
            float* out = t.out + first_row * t.ldc + first_feature;
            const input_parts block_rows = split_inputs.at(at);
            if (row_count == block_size && feature_count == block_size) {
              const block_start start =
                  first_input > 0 ? block_start::out : (bias ? block_start::bias : block_start::zero);
              multiply_block(block_rows, blocks[b].weights, padded_inputs, first_input, end_input, start,
                             bias, out, static_cast<size_t>(t.ldc));
            } else if (first_input == 0) {
              // A block at the edge: all its inputs in the first pass, through a full block of
              // which only the valid part is kept.
              multiply_block(block_rows, blocks[b].weights, padded_inputs, 0, padded_inputs,
                             bias ? block_start::bias : block_start::zero, bias, results, block_size);
              store_block(results, row_count, feature_count, out, t.ldc);
            }
          }
        }
      }
    }
    release_tiles();
  });
#else
  (void)in, (void)targets, (void)workspace, (void)threads;
#endif
}

void attend_amx(const attention_head& head, float scale, std::vector<std::byte>& workspace) {
#ifdef ORVESSA_X86_KERNELS
  const int n = head.length, size = head.head_size;
  if (n <= 0 || size <= 0) return;
  const int padded_size = padded_inputs_of(size), padded_keys = padded_inputs_of(n);
  const int query_blocks = (n + block_size - 1) / block_size;
  const size_t query_part = static_cast<size_t>(query_blocks) * block_size * padded_size;
  const size_t score_part = static_cast<size_t>(block_size) * padded_keys;
  const size_t key_words = weight_part_words(n, size), value_words = weight_part_words(size, n);
  const size_t needed = 64 + 3 * (query_part * 2 + 64) + 2 * (key_words + value_words) * 4 + 64 * 4 +
                        score_part * 4 + 64 + 3 * (score_part * 2 + 64) + 64;
  if (workspace.size() < needed) workspace.resize(needed);
  std::byte* cursor = aligned_start(workspace);
  const split_rows split_queries = take_split_rows(cursor, query_part);
  auto* key_high = aligned_part<uint32_t>(cursor, key_words);
  auto* key_low = aligned_part<uint32_t>(cursor, key_words);
  auto* value_high = aligned_part<uint32_t>(cursor, value_words);
  auto* value_low = aligned_part<uint32_t>(cursor, value_words);
  auto* scores = aligned_part<float>(cursor, score_part);
  const split_rows split_scores = take_split_rows(cursor, score_part);

  // The keys are the weights of the scores' product (a feature per key), the values those
  // of the mixing product (a feature per value column, stored key by key).
  pack_inputs({head.query, n, size, head.stride}, padded_size, split_queries, 0, query_blocks * block_size);
  pack_weight_pairs(head.key, n, size, head.stride, key_high, key_low);
  pack_weight_pairs_by_input(head.value, size, n, head.stride, value_high, value_low);
  const size_t key_block_words = static_cast<size_t>(padded_size) / 2 * 16;
  const size_t value_block_words = static_cast<size_t>(padded_keys) / 2 * 16;

  load_tile_config();
  alignas(64) float results[block_size * block_size];
  for (int qb = 0; qb < query_blocks; ++qb) {
    const int first_row = qb * block_size, row_count = std::min(block_size, n - first_row);
    const size_t at = static_cast<size_t>(first_row) * padded_size;
    const input_parts queries = split_queries.at(at);
    // 32 rows of scores, padded keys included (their scores are zero and left out below).
    for (int key = 0; key < padded_keys; key += block_size) {
      const size_t key_at = static_cast<size_t>(key / 16) * key_block_words;
      multiply_block(queries, {key_high + key_at, key_low + key_at}, padded_size, 0, padded_size,
                     block_start::zero, nullptr, scores + key, static_cast<size_t>(padded_keys));
    }
    for (int r = 0; r < row_count; ++r)
      softmax_rows(scores + static_cast<size_t>(r) * padded_keys, 1, n, scale, instruction_set::amx);
    pack_inputs({scores, row_count, n, padded_keys}, padded_keys, split_scores, 0, block_size);
    const input_parts weights_of_rows = split_scores.at(0);
    for (int column = 0; column < size; column += block_size) {
      const size_t value_at = static_cast<size_t>(column / 16) * value_block_words;
      const int column_count = std::min(block_size, size - column);
      float* out = head.out + static_cast<size_t>(first_row) * head.out_stride + column;
      const weight_parts values{value_high + value_at, value_low + value_at};
      if (row_count == block_size && column_count == block_size) {
        multiply_block(weights_of_rows, values, padded_keys, 0, padded_keys, block_start::zero, nullptr, out,
                       static_cast<size_t>(head.out_stride));
      } else {
        multiply_block(weights_of_rows, values, padded_keys, 0, padded_keys, block_start::zero, nullptr,
                       results, block_size);
        store_block(results, row_count, column_count, out, head.out_stride);
      }
    }
  }
  release_tiles();
#else
  (void)head, (void)scale, (void)workspace;
#endif
}

}  // namespace orvessa::ner
