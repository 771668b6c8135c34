#include "ner/dense.hpp"

#include <cblas.h>

#include <algorithm>
#include <barrier>
#include <cstdint>

#include "ner/cpu.hpp"
#include "ner/dense_packed.hpp"
#include "ner/parallel.hpp"

#ifdef ORVESSA_X86_KERNELS
#include <immintrin.h>
// GCC 12's AVX-512 intrinsics start from an undefined register and warn about it where
// they are inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace orvessa::ner {

namespace {

int row_stride(int stride, int inputs) {
  return stride > 0 ? stride : inputs;
}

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

#ifdef ORVESSA_X86_KERNELS

// The tile shapes: A tiles are 16 weight rows of 32 bfloat16 inputs; B tiles 16 input
// pairs of 16 rows (the VNNI layout: each row's two inputs side by side); C tiles 16
// weight rows by 16 input rows in single precision. Tiles 0-3 hold a 32 x 32 block of
// results, 4-5 two A tiles, 6-7 two B tiles.
struct alignas(64) tile_config {
  uint8_t palette = 1;
  uint8_t start_row = 0;
  uint8_t reserved[14] = {};
  uint16_t bytes_per_row[16] = {64, 64, 64, 64, 64, 64, 64, 64};
  uint8_t rows[16] = {16, 16, 16, 16, 16, 16, 16, 16};
};

constexpr int block_size = 32;  // weight rows and input rows per result block
constexpr int chunk = 32;       // inputs per tile multiply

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

// Input rows as B tiles: for every block of 16 rows and every pair of inputs (2p, 2p+1),
// 16 lanes of (row's input 2p, row's input 2p+1), [row block][pair][row], once for each
// of the three parts (`high`, `middle`, `low`). Inputs past `inputs` and rows past
// `rows` are zero.
ORVESSA_AMX void pack_inputs(const dense_input& in, int padded_inputs, uint32_t* high, uint32_t* middle,
                             uint32_t* low, int first_block, int end_block) {
  const int rows = in.rows, inputs = in.inputs, stride = row_stride(in.stride, in.inputs);
  const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i offsets = _mm512_mullo_epi32(lane, _mm512_set1_epi32(stride));
  const size_t pairs = static_cast<size_t>(padded_inputs) / 2;
  for (int b = first_block; b < end_block; ++b) {
    const int first_row = b * 16;
    const auto mask = static_cast<__mmask16>((1u << std::clamp(rows - first_row, 0, 16)) - 1);
    const float* source = in.data + static_cast<size_t>(std::min(first_row, rows - 1)) * stride;
    const auto gather = [&](int k) ORVESSA_AMX {
      return k < inputs ? _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, offsets, source + k, 4)
                        : _mm512_setzero_ps();
    };
    for (size_t p = 0; p < pairs; ++p) {
      const split_thirds even = split_three(gather(static_cast<int>(2 * p)));
      const split_thirds odd = split_three(gather(static_cast<int>(2 * p + 1)));
      const size_t at = (b * pairs + p) * 16;
      _mm512_store_si512(high + at, _mm512_or_si512(_mm512_srli_epi32(even.high, 16), odd.high));
      _mm512_store_si512(middle + at, _mm512_or_si512(_mm512_srli_epi32(even.middle, 16), odd.middle));
      _mm512_store_si512(low + at, _mm512_or_si512(_mm512_srli_epi32(even.low, 16), odd.low));
    }
  }
}

// 32 weight rows from `first_feature` as A tiles: their high and low bfloat16 parts,
// row-major with `padded_inputs` per row; inputs past `inputs` and rows past the target's
// features are zero.
ORVESSA_AMX void split_weights(const dense_target& t, int inputs, int padded_inputs, int first_feature,
                               uint16_t* high, uint16_t* low) {
  for (int r = 0; r < block_size; ++r) {
    uint16_t* h = high + static_cast<size_t>(r) * padded_inputs;
    uint16_t* l = low + static_cast<size_t>(r) * padded_inputs;
    if (first_feature + r >= t.features) {
      std::fill_n(h, padded_inputs, uint16_t{0});
      std::fill_n(l, padded_inputs, uint16_t{0});
      continue;
    }
    const float* source =
        t.weight + static_cast<size_t>(first_feature + r) * row_stride(t.weight_stride, inputs);
    for (int k = 0; k < padded_inputs; k += 16) {
      const auto mask = static_cast<__mmask16>((1u << std::clamp(inputs - k, 0, 16)) - 1);
      const split_halves s = split(_mm512_maskz_loadu_ps(mask, source + std::min(k, inputs)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(h + k),
                         _mm512_cvtepi32_epi16(_mm512_srli_epi32(s.high, 16)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(l + k),
                         _mm512_cvtepi32_epi16(_mm512_srli_epi32(s.low, 16)));
    }
  }
}

// Tiles 4-5: 16 weight rows each, `stride` bytes apart; tiles 6-7: two 16-row blocks of
// input pairs, `row_block` words apart; tiles 0-3 += their four products.
ORVESSA_AMX inline void load_weight_tiles(const uint16_t* first, const uint16_t* second, size_t stride) {
  _tile_loadd(4, first, stride);
  _tile_loadd(5, second, stride);
}

ORVESSA_AMX inline void load_row_tiles(const uint32_t* first, size_t row_block) {
  _tile_loadd(6, first, 64);
  _tile_loadd(7, first + row_block, 64);
}

ORVESSA_AMX inline void multiply_tiles() {
  _tile_dpbf16ps(0, 4, 6);
  _tile_dpbf16ps(1, 4, 7);
  _tile_dpbf16ps(2, 5, 6);
  _tile_dpbf16ps(3, 5, 7);
}

// results[f][r] = sum over inputs of weight row f times input row r, for a 32 x 32 block,
// as the products of the weights' high and low parts with the rows' high, middle and low
// parts, less the two below 2^-27 of the whole (low by middle, low by low).
ORVESSA_AMX void multiply_block(const uint16_t* weight_high, const uint16_t* weight_low,
                                const uint32_t* rows_high, const uint32_t* rows_middle,
                                const uint32_t* rows_low, int padded_inputs, float* results,
                                std::span<const float> prefetch) {
  const size_t weight_stride = static_cast<size_t>(padded_inputs) * 2;
  const size_t row_block = static_cast<size_t>(padded_inputs) / 2 * 16;  // one 16-row block
  const uint16_t* weight_high_2 = weight_high + 16 * static_cast<size_t>(padded_inputs);
  const uint16_t* weight_low_2 = weight_low + 16 * static_cast<size_t>(padded_inputs);
  _tile_zero(0);
  _tile_zero(1);
  _tile_zero(2);
  _tile_zero(3);
  // While the tiles multiply, the weights split next are fetched from memory, which is
  // otherwise what the splitting waits for.
  const size_t prefetch_lines = prefetch.size_bytes() / 64,
               steps = static_cast<size_t>(padded_inputs) / chunk;
  const auto* prefetch_bytes = reinterpret_cast<const char*>(prefetch.data());
  for (int k = 0; k < padded_inputs; k += chunk) {
    const size_t step = static_cast<size_t>(k) / chunk;
    for (size_t line = prefetch_lines * step / steps; line < prefetch_lines * (step + 1) / steps; ++line)
      _mm_prefetch(prefetch_bytes + line * 64, _MM_HINT_T1);
    const size_t b = static_cast<size_t>(k) / 2 * 16;
    // Smallest products first; each step reloads only one operand pair (12 tile loads for
    // the 20 multiplies).
    load_weight_tiles(weight_high + k, weight_high_2 + k, weight_stride);
    load_row_tiles(rows_low + b, row_block);
    multiply_tiles();
    load_row_tiles(rows_middle + b, row_block);
    multiply_tiles();
    load_weight_tiles(weight_low + k, weight_low_2 + k, weight_stride);
    multiply_tiles();
    load_row_tiles(rows_high + b, row_block);
    multiply_tiles();
    load_weight_tiles(weight_high + k, weight_high_2 + k, weight_stride);
    multiply_tiles();
  }
  _tile_stored(0, results, 128);
  _tile_stored(1, results + 16, 128);
  _tile_stored(2, results + size_t{16} * block_size, 128);
  _tile_stored(3, results + size_t{16} * block_size + 16, 128);
}

// out[r][f] = results[f][r] + bias[f] (if any) for the block's valid rows and features: each
// output row is a column of the block, gathered 16 features at a time.
ORVESSA_AMX void store_block(const float* results, const float* bias, int row_count, int feature_count,
                             float* out, int ldc) {
  const __m512i column = _mm512_mullo_epi32(
      _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi32(block_size));
  for (int half = 0; half * 16 < feature_count; ++half) {
    const auto lanes = static_cast<__mmask16>((1u << std::min(16, feature_count - half * 16)) - 1);
    const __m512 bias_part =
        bias ? _mm512_maskz_loadu_ps(lanes, bias + static_cast<ptrdiff_t>(half) * 16) : _mm512_setzero_ps();
    const float* part = results + static_cast<size_t>(half) * 16 * block_size;
    for (int r = 0; r < row_count; ++r) {
      const __m512 values = _mm512_i32gather_ps(column, part + r, 4);
      _mm512_mask_storeu_ps(out + static_cast<size_t>(r) * ldc + static_cast<size_t>(half) * 16, lanes,
                            _mm512_add_ps(values, bias_part));
    }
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

template <class T>
T* aligned_part(std::byte*& cursor, size_t count) {
  auto* start = reinterpret_cast<T*>(cursor);
  cursor += (count * sizeof(T) + 63) / 64 * 64;
  return start;
}

void apply_amx(const dense_input& in, std::span<const dense_target> targets,
               std::vector<std::byte>& workspace, size_t threads) {
  const int rows = in.rows, inputs = in.inputs;
  const int padded_inputs = (inputs + chunk - 1) / chunk * chunk;
  const int row_blocks = (rows + block_size - 1) / block_size;
  const size_t packed_words = static_cast<size_t>(row_blocks) * block_size * padded_inputs / 2;
  const size_t weight_part_size = static_cast<size_t>(block_size) * padded_inputs;

  struct feature_block {
    const dense_target* target;
    int first_feature;
  };
  std::vector<feature_block> blocks;
  double flops = 0;
  for (const dense_target& t : targets) {
    for (int f = 0; f < t.features; f += block_size) blocks.push_back({&t, f});
    flops += 2.0 * rows * inputs * t.features;
  }
  // Starting a thread costs tens of microseconds: small products stay on this one.
  const size_t parts = flops < 4e6 ? 1 : std::min(threads > 0 ? threads : core_count(), blocks.size());

  const size_t needed = 64 + 3 * packed_words * 4 + parts * (2 * weight_part_size * 2 + 128);
  if (workspace.size() < needed) workspace.resize(needed);
  std::byte* cursor = workspace.data();
  cursor += (64 - reinterpret_cast<uintptr_t>(cursor) % 64) % 64;
  uint32_t* rows_high = aligned_part<uint32_t>(cursor, packed_words);
  uint32_t* rows_middle = aligned_part<uint32_t>(cursor, packed_words);
  uint32_t* rows_low = aligned_part<uint32_t>(cursor, packed_words);
  struct part_buffers {
    uint16_t *weight_high, *weight_low;
  };
  std::vector<part_buffers> buffers(parts);
  for (part_buffers& b : buffers) {
    b.weight_high = aligned_part<uint16_t>(cursor, weight_part_size);
    b.weight_low = aligned_part<uint16_t>(cursor, weight_part_size);
  }

  const int packed_blocks = row_blocks * 2;  // of 16 rows
  std::barrier packed_by_all(static_cast<std::ptrdiff_t>(parts));
  run_parts(parts, [&](size_t part) {
    pack_inputs(in, padded_inputs, rows_high, rows_middle, rows_low,
                static_cast<int>(packed_blocks * part / parts),
                static_cast<int>(packed_blocks * (part + 1) / parts));
    packed_by_all.arrive_and_wait();
    load_tile_config();
    const part_buffers& own = buffers[part];
    const size_t row_block_words = static_cast<size_t>(block_size) * padded_inputs / 2;
    alignas(64) float results[block_size * block_size];
    const size_t end = blocks.size() * (part + 1) / parts;
    for (size_t b = blocks.size() * part / parts; b < end; ++b) {
      const dense_target& t = *blocks[b].target;
      const int first_feature = blocks[b].first_feature;
      const int feature_count = std::min(block_size, t.features - first_feature);
      split_weights(t, inputs, padded_inputs, first_feature, own.weight_high, own.weight_low);
      // The next block's weights, fetched ahead while this one multiplies, when its rows
      // lie side by side (the dense layers' weights; not attention's keys and values).
      std::span<const float> next_weights;
      if (b + 1 < end && row_stride(blocks[b + 1].target->weight_stride, inputs) == inputs) {
        const feature_block& next = blocks[b + 1];
        const int count = std::min(block_size, next.target->features - next.first_feature);
        next_weights = {next.target->weight + static_cast<size_t>(next.first_feature) * inputs,
                        static_cast<size_t>(count) * inputs};
      }
      for (int rb = 0; rb < row_blocks; ++rb) {
        const size_t prefetch_first = next_weights.size() * rb / row_blocks;
        const size_t prefetch_end = next_weights.size() * (rb + 1) / row_blocks;
        multiply_block(own.weight_high, own.weight_low, rows_high + rb * row_block_words,
                       rows_middle + rb * row_block_words, rows_low + rb * row_block_words, padded_inputs,
                       results, next_weights.subspan(prefetch_first, prefetch_end - prefetch_first));
        const int first_row = rb * block_size;
        store_block(results, t.bias ? t.bias + first_feature : nullptr,
                    std::min(block_size, rows - first_row), feature_count,
                    t.out + static_cast<size_t>(first_row) * t.ldc + first_feature, t.ldc);
      }
    }
    release_tiles();
  });
}

#endif

}  // namespace

dense_kernel best_dense_kernel(instruction_set instructions) {
  switch (instructions) {
    case instruction_set::portable:
      return dense_kernel::blas;
    case instruction_set::avx2:
      return dense_kernel::avx2;
    case instruction_set::avx512:
      return dense_kernel::avx512;
    case instruction_set::amx:
      return dense_kernel::amx;
  }
  return dense_kernel::blas;
}

void apply_dense(const dense_input& in, std::span<const dense_target> targets,
                 std::vector<std::byte>& workspace, dense_kernel kernel, size_t threads) {
  if (in.rows <= 0 || targets.empty()) return;
#ifdef ORVESSA_X86_KERNELS
  if (kernel == dense_kernel::amx && in.inputs > 0) return apply_amx(in, targets, workspace, threads);
  if ((kernel == dense_kernel::avx2 || kernel == dense_kernel::avx512) && in.inputs > 0)
    return apply_packed(in, targets, workspace, kernel == dense_kernel::avx512, threads);
#endif
  apply_blas(in, targets);
}

}  // namespace orvessa::ner
