#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ner/dense_kernels.hpp"
#include "ner/parallel.hpp"
#include "ner/x86_intrinsics.hpp"

namespace orvessa::ner {

namespace {

// Features per panel (one register of 32-bit sums), and per pair of panels (one tile).
constexpr int panel_width = 16;
constexpr int pair_width = 2 * panel_width;
// Inputs per dot-product step: each 32-bit lane sums four byte products.
constexpr int group = 4;

int padded_features(int features) {
  return (features + pair_width - 1) / pair_width * pair_width;
}

int padded_inputs(int inputs) {
  return (inputs + group - 1) / group * group;
}

// A target's packed form, in one buffer (a multiple of 32 floats, so the next one stays
// aligned): the weight bytes (panels of 16 features, each
// input group of 4 as 64 bytes: feature after feature, its four inputs side by side), then
// each feature's scale, then the sum of each feature's weights as its bytes give them (the
// share of an input row's lowest value in every result).
struct int8_layout {
  int features, inputs;  // padded
  size_t weight_bytes() const { return static_cast<size_t>(features) * inputs; }
  size_t floats() const { return weight_bytes() / sizeof(float) + 2 * static_cast<size_t>(features); }
};

int8_layout layout_of(int features, int inputs) {
  return {padded_features(features), padded_inputs(inputs)};
}

}  // namespace

size_t int8_packed_floats(int features, int inputs) {
  return layout_of(features, inputs).floats();
}

namespace {

// Each feature's weights in signed bytes of its own scale (its largest magnitude maps to
// `largest_step`, rounded to nearest), laid out as int8_layout says.
void pack_bytes(const float* weight, int features, int inputs, int weight_stride, float* out,
                int largest_step) {
  const int stride = row_stride(weight_stride, inputs);
  const int8_layout layout = layout_of(features, inputs);
  const auto steps = static_cast<float>(largest_step);
  auto* bytes = reinterpret_cast<int8_t*>(out);
  auto* scales = out + layout.weight_bytes() / sizeof(float);
  float* sums = scales + layout.features;
  for (int f = 0; f < layout.features; ++f) {
    const float* row = f < features ? weight + static_cast<size_t>(f) * stride : nullptr;
    float largest = 0;
    for (int k = 0; row && k < inputs; ++k) largest = std::max(largest, std::abs(row[k]));
    const float scale = largest / steps;
    const float inverse = largest > 0 ? steps / largest : 0.0f;
    int32_t sum = 0;
    int8_t* panel = bytes + static_cast<size_t>(f / panel_width) * layout.inputs * panel_width;
    for (int k = 0; k < layout.inputs; ++k) {
      const int8_t q = row && k < inputs
                           ? static_cast<int8_t>(std::lrint(std::clamp(row[k] * inverse, -steps, steps)))
                           : 0;
      sum += q;
      panel[static_cast<size_t>(k / group) * panel_width * group + (f % panel_width) * group + k % group] = q;
    }
    scales[f] = scale;
    sums[f] = scale * static_cast<float>(sum);
  }
}

}  // namespace

void pack_for_int8(const float* weight, int features, int inputs, int weight_stride, float* out) {
  pack_bytes(weight, features, inputs, weight_stride, out, avx512_weight_steps);
}

void pack_for_avx2_int8(const float* weight, int features, int inputs, int weight_stride, float* out) {
  pack_bytes(weight, features, inputs, weight_stride, out, avx2_weight_steps);
}

namespace {

constexpr int tile_rows = 12;
// Rows per chunk: the chunk's input bytes stay in the level-2 cache while every weight
// pair goes by (240 rows of 3,072 inputs: 720 KB).
constexpr int rows_per_chunk = 240;

struct int8_tile_job {
  const uint8_t* in;  // the tile's first row of input bytes
  size_t in_stride;   // bytes
  const float* row_scales;
  const float* row_lows;
  const int8_t* panels;  // the pair's first panel; the second follows it
  size_t panel_bytes;
  int groups;
  const float* scales;  // the pair's 32 feature scales
  const float* sums;    // and weight sums
  const float* bias;    // the pair's 32, or nullptr
  float* out;
  size_t ldc;
  int features;  // valid features of the pair, 1 to 32
};

#ifdef ORVESSA_X86_KERNELS

#define ORVESSA_AVX512_VNNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni,fma")))

// Each row's input bytes, unsigned, in 255 steps from the row's lowest value to its highest,
// rounded to nearest: a row after GELU lies mostly above zero, and steps over its own range
// keep more of it than steps over its largest magnitude. The padding inputs are 0 (their
// weights are zero).
ORVESSA_AVX512_VNNI void quantize_rows(const float* in, size_t in_stride, int rows, int inputs, int padded,
                                       uint8_t* out, float* row_scales, float* row_lows) {
  for (int r = 0; r < rows; ++r) {
    const float* row = in + r * in_stride;
    uint8_t* bytes = out + static_cast<size_t>(r) * padded;
    __m512 lows = _mm512_set1_ps(row[0]), highs = lows;
    int k = 0;
    for (; k + 16 <= inputs; k += 16) {
      const __m512 x = _mm512_loadu_ps(row + k);
      lows = _mm512_min_ps(lows, x);
      highs = _mm512_max_ps(highs, x);
    }
    float low = _mm512_reduce_min_ps(lows), high = _mm512_reduce_max_ps(highs);
    for (int j = k; j < inputs; ++j) low = std::min(low, row[j]), high = std::max(high, row[j]);
    constexpr auto steps = static_cast<float>(avx512_input_steps);
    const float inverse = high > low ? steps / (high - low) : 0.0f;
    row_scales[r] = (high - low) / steps;
    row_lows[r] = low;
    const __m512 low_vector = _mm512_set1_ps(low), inverse_vector = _mm512_set1_ps(inverse);
    for (k = 0; k + 16 <= inputs; k += 16) {
      const __m512 steps = _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(row + k), low_vector), inverse_vector);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k),
                       _mm512_cvtusepi32_epi8(_mm512_cvtps_epu32(steps)));
    }
    for (; k < inputs; ++k)
      bytes[k] = static_cast<uint8_t>(std::clamp(std::lrint((row[k] - low) * inverse), 0L, 255L));
    for (; k < padded; ++k) bytes[k] = 0;
  }
}

// `rows` x 32 results: each row's 32 sums of byte products in two registers over all the
// inputs, then scaled by the row's and each feature's scale, with the row's lowest value
// times each feature's weight sum and the bias added.
template <int rows>
ORVESSA_AVX512_VNNI void tile_int8(const int8_tile_job& job) {
  const __mmask16 low = static_cast<__mmask16>((1u << std::min(16, job.features)) - 1);
  const __mmask16 high = static_cast<__mmask16>((1u << std::clamp(job.features - 16, 0, 16)) - 1);
  __m512i sums[rows][2];
#pragma GCC unroll 16
  for (int r = 0; r < rows; ++r) sums[r][0] = sums[r][1] = _mm512_setzero_si512();
  const int8_t* first = job.panels;
  const int8_t* second = job.panels + job.panel_bytes;
  for (int g = 0; g < job.groups; ++g) {
    const __m512i w0 = _mm512_load_si512(first + static_cast<size_t>(g) * 64);
    const __m512i w1 = _mm512_load_si512(second + static_cast<size_t>(g) * 64);
#pragma GCC unroll 16
    for (int r = 0; r < rows; ++r) {
      int32_t four;
      std::memcpy(&four, job.in + r * job.in_stride + static_cast<size_t>(g) * group, sizeof four);
      const __m512i a = _mm512_set1_epi32(four);
      sums[r][0] = _mm512_dpbusd_epi32(sums[r][0], a, w0);
      sums[r][1] = _mm512_dpbusd_epi32(sums[r][1], a, w1);
    }
  }
  const __m512 scale0 = _mm512_load_ps(job.scales), scale1 = _mm512_load_ps(job.scales + 16);
  const __m512 weight_sum0 = _mm512_load_ps(job.sums), weight_sum1 = _mm512_load_ps(job.sums + 16);
  const __m512 bias0 = job.bias ? _mm512_maskz_loadu_ps(low, job.bias) : _mm512_setzero_ps();
  const __m512 bias1 = job.bias ? _mm512_maskz_loadu_ps(high, job.bias + 16) : _mm512_setzero_ps();
#pragma GCC unroll 16
  for (int r = 0; r < rows; ++r) {
    const __m512 row_scale = _mm512_set1_ps(job.row_scales[r]), row_low = _mm512_set1_ps(job.row_lows[r]);
    const __m512 out0 = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sums[r][0]), _mm512_mul_ps(row_scale, scale0),
                                        _mm512_fmadd_ps(row_low, weight_sum0, bias0));
    const __m512 out1 = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sums[r][1]), _mm512_mul_ps(row_scale, scale1),
                                        _mm512_fmadd_ps(row_low, weight_sum1, bias1));
    _mm512_mask_storeu_ps(job.out + r * job.ldc, low, out0);
    _mm512_mask_storeu_ps(job.out + r * job.ldc + 16, high, out1);
  }
}

ORVESSA_AVX512_VNNI void tiles_int8(const int8_tile_job& job, int rows) {
  switch (rows) {
    case 1:
      return tile_int8<1>(job);
    case 2:
      return tile_int8<2>(job);
    case 3:
      return tile_int8<3>(job);
    case 4:
      return tile_int8<4>(job);
    case 5:
      return tile_int8<5>(job);
    case 6:
      return tile_int8<6>(job);
    case 7:
      return tile_int8<7>(job);
    case 8:
      return tile_int8<8>(job);
    case 9:
      return tile_int8<9>(job);
    case 10:
      return tile_int8<10>(job);
    case 11:
      return tile_int8<11>(job);
    default:
      return tile_int8<12>(job);
  }
}

// Eight values' steps above `low`, rounded to nearest.
ORVESSA_AVX2 inline __m256i steps_of(const float* values, __m256 low, __m256 inverse) {
  return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(values), low), inverse));
}

// The same rounding on AVX2, in avx2_input_steps steps.
ORVESSA_AVX2 void quantize_rows_avx2(const float* in, size_t in_stride, int rows, int inputs, int padded,
                                     uint8_t* out, float* row_scales, float* row_lows) {
  constexpr auto steps = static_cast<float>(avx2_input_steps);
  for (int r = 0; r < rows; ++r) {
    const float* row = in + r * in_stride;
    uint8_t* bytes = out + static_cast<size_t>(r) * padded;
    __m256 lows = _mm256_set1_ps(row[0]), highs = lows;
    int k = 0;
    for (; k + 8 <= inputs; k += 8) {
      const __m256 x = _mm256_loadu_ps(row + k);
      lows = _mm256_min_ps(lows, x);
      highs = _mm256_max_ps(highs, x);
    }
    float low = horizontal_min(lows), high = horizontal_max(highs);
    for (int j = k; j < inputs; ++j) low = std::min(low, row[j]), high = std::max(high, row[j]);
    const float inverse = high > low ? steps / (high - low) : 0.0f;
    row_scales[r] = (high - low) / steps;
    row_lows[r] = low;
    const __m256 low_vector = _mm256_set1_ps(low), inverse_vector = _mm256_set1_ps(inverse);
    // 32 values a step: four registers of 32-bit steps packed to bytes with unsigned
    // saturation, which interleaves the registers' 128-bit halves; the permute undoes it.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (k = 0; k + 32 <= inputs; k += 32) {
      const __m256i words0 = _mm256_packus_epi32(steps_of(row + k, low_vector, inverse_vector),
                                                 steps_of(row + k + 8, low_vector, inverse_vector));
      const __m256i words1 = _mm256_packus_epi32(steps_of(row + k + 16, low_vector, inverse_vector),
                                                 steps_of(row + k + 24, low_vector, inverse_vector));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + k),
                          _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words0, words1), order));
    }
    for (; k < inputs; ++k)
      bytes[k] = static_cast<uint8_t>(
          std::clamp(std::lrint((row[k] - low) * inverse), 0L, static_cast<long>(avx2_input_steps)));
    for (; k < padded; ++k) bytes[k] = 0;
  }
}

// `rows` x 16 results of one panel on AVX2: per group of four inputs, the row's four bytes
// times each feature's four weights, summed in pairs into 16 bits (vpmaddubsw, which the
// steps keep from saturating), the pairs into 32 bits (vpmaddwd by ones), then into the sums.
template <int rows>
ORVESSA_AVX2 void panel_avx2_int8(const int8_tile_job& job, const int8_t* panel, const float* scales,
                                  const float* weight_sums, const float* bias, float* out, int features) {
  __m256i sums[rows][2];
#pragma GCC unroll 8
  for (int r = 0; r < rows; ++r) sums[r][0] = sums[r][1] = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  for (int g = 0; g < job.groups; ++g) {
    const __m256i w0 =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(panel + static_cast<size_t>(g) * 64));
    const __m256i w1 =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(panel + static_cast<size_t>(g) * 64 + 32));
#pragma GCC unroll 8
    for (int r = 0; r < rows; ++r) {
      int32_t four;
      std::memcpy(&four, job.in + r * job.in_stride + static_cast<size_t>(g) * group, sizeof four);
      const __m256i a = _mm256_set1_epi32(four);
      sums[r][0] = _mm256_add_epi32(sums[r][0], _mm256_madd_epi16(_mm256_maddubs_epi16(a, w0), ones));
      sums[r][1] = _mm256_add_epi32(sums[r][1], _mm256_madd_epi16(_mm256_maddubs_epi16(a, w1), ones));
    }
  }
  const __m256 scale0 = _mm256_load_ps(scales), scale1 = _mm256_load_ps(scales + 8);
  const __m256 weight_sum0 = _mm256_load_ps(weight_sums), weight_sum1 = _mm256_load_ps(weight_sums + 8);
  const __m256 bias0 = bias ? load_first(bias, features) : _mm256_setzero_ps();
  const __m256 bias1 = bias ? load_first(bias + 8, features - 8) : _mm256_setzero_ps();
#pragma GCC unroll 8
  for (int r = 0; r < rows; ++r) {
    const __m256 row_scale = _mm256_set1_ps(job.row_scales[r]), row_low = _mm256_set1_ps(job.row_lows[r]);
    const __m256 out0 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(sums[r][0]), _mm256_mul_ps(row_scale, scale0),
                                        _mm256_fmadd_ps(row_low, weight_sum0, bias0));
    const __m256 out1 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(sums[r][1]), _mm256_mul_ps(row_scale, scale1),
                                        _mm256_fmadd_ps(row_low, weight_sum1, bias1));
    store_first(out + r * job.ldc, features, out0);
    store_first(out + r * job.ldc + 8, features - 8, out1);
  }
}

constexpr int avx2_tile_rows = 4;

// The pair's two panels one after the other (features past the first 16 in the second).
template <int rows>
ORVESSA_AVX2 void pair_avx2_int8(const int8_tile_job& job) {
  panel_avx2_int8<rows>(job, job.panels, job.scales, job.sums, job.bias, job.out, std::min(16, job.features));
  if (job.features > 16)
    panel_avx2_int8<rows>(job, job.panels + job.panel_bytes, job.scales + 16, job.sums + 16,
                          job.bias ? job.bias + 16 : nullptr, job.out + 16, job.features - 16);
}

ORVESSA_AVX2 void tiles_avx2_int8(const int8_tile_job& job, int rows) {
  switch (rows) {
    case 1:
      return pair_avx2_int8<1>(job);
    case 2:
      return pair_avx2_int8<2>(job);
    case 3:
      return pair_avx2_int8<3>(job);
    default:
      return pair_avx2_int8<4>(job);
  }
}

#endif

struct int8_pair {
  const dense_target* target;
  const float* packed;
  int first_feature;
};

}  // namespace

void apply_int8(const dense_input& in, std::span<const dense_target> targets,
                std::vector<std::byte>& workspace, bool avx512_vnni, size_t threads) {
#ifdef ORVESSA_X86_KERNELS
  const int padded = padded_inputs(in.inputs);
  size_t unpacked = 0;
  for (const dense_target& t : targets)
    if (!t.packed) unpacked += int8_packed_floats(t.features, in.inputs);
  const size_t input_bytes = static_cast<size_t>(in.rows) * padded;
  const size_t needed = unpacked * sizeof(float) + (input_bytes + 63) / 64 * 64 +
                        2 * ((static_cast<size_t>(in.rows) * sizeof(float) + 63) / 64 * 64) + 64;
  if (workspace.size() < needed) workspace.resize(needed);
  std::byte* cursor = aligned_start(workspace);
  auto* packing = aligned_part<float>(cursor, unpacked);
  auto* input = aligned_part<uint8_t>(cursor, input_bytes);
  auto* row_scales = aligned_part<float>(cursor, static_cast<size_t>(in.rows));
  auto* row_lows = aligned_part<float>(cursor, static_cast<size_t>(in.rows));

  std::vector<int8_pair> pairs;
  double flops = 0;
  for (const dense_target& t : targets) {
    const float* packed = t.packed;
    if (!packed) {
      (avx512_vnni ? pack_for_int8 : pack_for_avx2_int8)(t.weight, t.features, in.inputs, t.weight_stride,
                                                         packing);
      packed = packing;
      packing += int8_packed_floats(t.features, in.inputs);
    }
    for (int f = 0; f < t.features; f += pair_width) pairs.push_back({&t, packed, f});
    flops += 2.0 * in.rows * in.inputs * t.features;
  }
  const size_t in_stride = row_stride(in.stride, in.inputs);
  const size_t row_parts = kernel_parts(flops / 8, threads, static_cast<size_t>(in.rows));
  run_parts(row_parts, [&](size_t part) {
    const size_t first = in.rows * part / row_parts, end = in.rows * (part + 1) / row_parts;
    (avx512_vnni ? quantize_rows : quantize_rows_avx2)(
        in.data + first * in_stride, in_stride, static_cast<int>(end - first), in.inputs, padded,
        input + first * padded, row_scales + first, row_lows + first);
  });

  const size_t parts = kernel_parts(flops, threads, pairs.size());
  run_parts(parts, [&](size_t part) {
    const size_t first_pair = pairs.size() * part / parts, end_pair = pairs.size() * (part + 1) / parts;
    for (int chunk = 0; chunk < in.rows; chunk += rows_per_chunk) {
      const int chunk_end = std::min(in.rows, chunk + rows_per_chunk);
      for (size_t p = first_pair; p < end_pair; ++p) {
        const dense_target& t = *pairs[p].target;
        const int f = pairs[p].first_feature;
        const int8_layout layout = layout_of(t.features, in.inputs);
        const auto* bytes = reinterpret_cast<const int8_t*>(pairs[p].packed);
        const float* scales = pairs[p].packed + layout.weight_bytes() / sizeof(float);
        const float* sums = scales + layout.features;
        int8_tile_job job{};
        job.in_stride = static_cast<size_t>(padded);
        job.panels = bytes + static_cast<size_t>(f) * padded;
        job.panel_bytes = static_cast<size_t>(padded) * panel_width;
        job.groups = padded / group;
        job.scales = scales + f;
        job.sums = sums + f;
        job.bias = t.bias ? t.bias + f : nullptr;
        job.ldc = static_cast<size_t>(t.ldc);
        job.features = std::min(pair_width, t.features - f);
        const int rows_per_tile = avx512_vnni ? tile_rows : avx2_tile_rows;
        for (int r = chunk; r < chunk_end; r += rows_per_tile) {
          job.in = input + static_cast<size_t>(r) * padded;
          job.row_scales = row_scales + r;
          job.row_lows = row_lows + r;
          job.out = t.out + static_cast<size_t>(r) * t.ldc + f;
          if (avx512_vnni)
            tiles_int8(job, std::min(rows_per_tile, chunk_end - r));
          else
            tiles_avx2_int8(job, std::min(rows_per_tile, chunk_end - r));
        }
      }
    }
  });
#else
  (void)in, (void)targets, (void)workspace, (void)avx512_vnni, (void)threads;
#endif
}

}  // namespace orvessa::ner
