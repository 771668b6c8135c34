#include "ner/dense_kernels.hpp"

#include <algorithm>
#include <cstdint>

#include "ner/parallel.hpp"
#include "ner/x86_intrinsics.hpp"

namespace orvessa::ner {

namespace {

// Features per panel, and per pair of panels (one register tile's width on AVX-512).
constexpr int panel_width = 16;
constexpr int pair_width = 2 * panel_width;

int padded_features(int features) {
  return (features + pair_width - 1) / pair_width * pair_width;
}

}  // namespace

// Packs weight rows [0, features) into `out` (avx_packed_floats floats), input by input so
// that the writes run straight through the panel while the reads walk 16 rows side by side.
void pack_for_avx(const float* weight, int features, int inputs, int weight_stride, float* out) {
  const int stride = row_stride(weight_stride, inputs);
  const int panels = padded_features(features) / panel_width;
  for (int p = 0; p < panels; ++p) {
    const float* rows[panel_width];
    for (int j = 0; j < panel_width; ++j) {
      const int f = p * panel_width + j;
      rows[j] = f < features ? weight + static_cast<size_t>(f) * stride : nullptr;
    }
    float* panel = out + static_cast<size_t>(p) * inputs * panel_width;
    for (int k = 0; k < inputs; ++k)
      for (int j = 0; j < panel_width; ++j)
        panel[static_cast<size_t>(k) * panel_width + j] = rows[j] ? rows[j][k] : 0.0f;
  }
}

namespace {

// Inputs per pass over a block of rows: the rows' inputs of one pass stay in the level-2
// cache while every weight panel of the pass goes by.
constexpr int inputs_per_pass = 768;
// Rows per chunk: the weight panels of one pass are read once per chunk of rows.
constexpr int rows_per_chunk = 240;

struct tile_job {
  const float* in;  // the first row of the tile, at the pass's first input
  size_t in_stride;
  const float* panels;  // the pass's first input in the panel pair (panel_width floats per input)
  size_t panel_gap;     // floats from the first panel of the pair to the second
  int inputs;           // in this pass
  const float* bias;    // the pair's 32 (for the first pass; nullptr: none or a later pass)
  bool first_pass;
  float* out;  // the tile's first row, first feature
  size_t ldc;
  int features;  // valid features of the pair, 1 to 32
};

#ifdef ORVESSA_X86_KERNELS

// `rows` x 32 results: each row's 32 sums in two registers across the inputs of the pass,
// each input one broadcast of the row's value times the pair's two weight vectors.
template <int rows>
ORVESSA_AVX512 void tile_avx512(const tile_job& job) {
  __m512 sums[rows][2];
  const __mmask16 low = static_cast<__mmask16>((1u << std::min(16, job.features)) - 1);
  const __mmask16 high = static_cast<__mmask16>((1u << std::clamp(job.features - 16, 0, 16)) - 1);
#pragma GCC unroll 16
  for (int r = 0; r < rows; ++r) {
    if (job.first_pass) {
      sums[r][0] = job.bias ? _mm512_maskz_loadu_ps(low, job.bias) : _mm512_setzero_ps();
      sums[r][1] = job.bias ? _mm512_maskz_loadu_ps(high, job.bias + 16) : _mm512_setzero_ps();
    } else {
      sums[r][0] = _mm512_maskz_loadu_ps(low, job.out + r * job.ldc);
      sums[r][1] = _mm512_maskz_loadu_ps(high, job.out + r * job.ldc + 16);
    }
  }
  const float* first = job.panels;
  const float* second = job.panels + job.panel_gap;
  for (int k = 0; k < job.inputs; ++k) {
    const __m512 w0 = _mm512_load_ps(first + static_cast<size_t>(k) * panel_width);
    const __m512 w1 = _mm512_load_ps(second + static_cast<size_t>(k) * panel_width);
#pragma GCC unroll 16
    for (int r = 0; r < rows; ++r) {
      const __m512 a = _mm512_set1_ps(job.in[r * job.in_stride + k]);
      sums[r][0] = _mm512_fmadd_ps(a, w0, sums[r][0]);
      sums[r][1] = _mm512_fmadd_ps(a, w1, sums[r][1]);
    }
  }
#pragma GCC unroll 16
  for (int r = 0; r < rows; ++r) {
    _mm512_mask_storeu_ps(job.out + r * job.ldc, low, sums[r][0]);
    _mm512_mask_storeu_ps(job.out + r * job.ldc + 16, high, sums[r][1]);
  }
}

constexpr int avx512_rows = 12;

ORVESSA_AVX512 void tiles_avx512(const tile_job& job, int rows) {
  switch (rows) {
    case 1:
      return tile_avx512<1>(job);
    case 2:
      return tile_avx512<2>(job);
    case 3:
      return tile_avx512<3>(job);
    case 4:
      return tile_avx512<4>(job);
    case 5:
      return tile_avx512<5>(job);
    case 6:
      return tile_avx512<6>(job);
    case 7:
      return tile_avx512<7>(job);
    case 8:
      return tile_avx512<8>(job);
    case 9:
      return tile_avx512<9>(job);
    case 10:
      return tile_avx512<10>(job);
    case 11:
      return tile_avx512<11>(job);
    default:
      return tile_avx512<12>(job);
  }
}

// `rows` x 16 results on AVX2: one panel's 16 features in two registers per row.
template <int rows>
ORVESSA_AVX2 void tile_avx2(const tile_job& job, const float* panel, const float* bias, float* out,
                            int features) {
  __m256 sums[rows][2];
#pragma GCC unroll 8
  for (int r = 0; r < rows; ++r) {
    if (job.first_pass) {
      sums[r][0] = bias ? load_first(bias, features) : _mm256_setzero_ps();
      sums[r][1] = bias ? load_first(bias + 8, features - 8) : _mm256_setzero_ps();
    } else {
      sums[r][0] = load_first(out + r * job.ldc, features);
      sums[r][1] = load_first(out + r * job.ldc + 8, features - 8);
    }
  }
  for (int k = 0; k < job.inputs; ++k) {
    const __m256 w0 = _mm256_load_ps(panel + static_cast<size_t>(k) * panel_width);
    const __m256 w1 = _mm256_load_ps(panel + static_cast<size_t>(k) * panel_width + 8);
#pragma GCC unroll 8
    for (int r = 0; r < rows; ++r) {
      const __m256 a = _mm256_broadcast_ss(job.in + r * job.in_stride + k);
      sums[r][0] = _mm256_fmadd_ps(a, w0, sums[r][0]);
      sums[r][1] = _mm256_fmadd_ps(a, w1, sums[r][1]);
    }
  }
#pragma GCC unroll 8
  for (int r = 0; r < rows; ++r) {
    store_first(out + r * job.ldc, features, sums[r][0]);
    store_first(out + r * job.ldc + 8, features - 8, sums[r][1]);
  }
}

constexpr int avx2_rows = 6;

// The pair's two panels one after the other (features past the first 16 in the second).
template <int rows>
ORVESSA_AVX2 void pair_avx2(const tile_job& job) {
  tile_avx2<rows>(job, job.panels, job.bias, job.out, std::min(16, job.features));
  if (job.features > 16)
    tile_avx2<rows>(job, job.panels + job.panel_gap, job.bias ? job.bias + 16 : nullptr, job.out + 16,
                    job.features - 16);
}

ORVESSA_AVX2 void tiles_avx2(const tile_job& job, int rows) {
  switch (rows) {
    case 1:
      return pair_avx2<1>(job);
    case 2:
      return pair_avx2<2>(job);
    case 3:
      return pair_avx2<3>(job);
    case 4:
      return pair_avx2<4>(job);
    case 5:
      return pair_avx2<5>(job);
    default:
      return pair_avx2<6>(job);
  }
}

#endif

struct pair_of_target {
  const dense_target* target;
  const float* packed;
  int first_feature;
};

}  // namespace

size_t avx_packed_floats(int features, int inputs) {
  return static_cast<size_t>(padded_features(features)) * inputs;
}

void apply_avx(const dense_input& in, std::span<const dense_target> targets,
               std::vector<std::byte>& workspace, bool avx512, size_t threads) {
#ifdef ORVESSA_X86_KERNELS
  // Targets without packed weights are packed into the workspace, one after another.
  size_t unpacked = 0;
  for (const dense_target& t : targets)
    if (!t.packed) unpacked += avx_packed_floats(t.features, in.inputs);
  const size_t needed = unpacked * sizeof(float) + 64;
  if (workspace.size() < needed) workspace.resize(needed);
  std::byte* start = aligned_start(workspace);
  auto* cursor = aligned_part<float>(start, unpacked);

  std::vector<pair_of_target> pairs;
  double flops = 0;
  for (const dense_target& t : targets) {
    const float* packed = t.packed;
    if (!packed) {
      pack_for_avx(t.weight, t.features, in.inputs, t.weight_stride, cursor);
      packed = cursor;
      cursor += avx_packed_floats(t.features, in.inputs);
    }
    for (int f = 0; f < t.features; f += pair_width) pairs.push_back({&t, packed, f});
    flops += 2.0 * in.rows * in.inputs * t.features;
  }
  const size_t parts = kernel_parts(flops, threads, pairs.size());
  const size_t in_stride = row_stride(in.stride, in.inputs);
  run_parts(parts, [&](size_t part) {
    const size_t first_pair = pairs.size() * part / parts, end_pair = pairs.size() * (part + 1) / parts;
    for (int pass = 0; pass < in.inputs; pass += inputs_per_pass) {
      const int pass_inputs = std::min(inputs_per_pass, in.inputs - pass);
      for (int chunk = 0; chunk < in.rows; chunk += rows_per_chunk) {
        const int chunk_end = std::min(in.rows, chunk + rows_per_chunk);
        for (size_t p = first_pair; p < end_pair; ++p) {
          const dense_target& t = *pairs[p].target;
          const int f = pairs[p].first_feature;
          tile_job job{};
          job.in_stride = in_stride;
          job.panels = pairs[p].packed +
                       (static_cast<size_t>(f) * in.inputs + static_cast<size_t>(pass) * panel_width);
          job.panel_gap = static_cast<size_t>(in.inputs) * panel_width;
          job.inputs = pass_inputs;
          job.first_pass = pass == 0;
          job.bias = job.first_pass && t.bias ? t.bias + f : nullptr;
          job.ldc = static_cast<size_t>(t.ldc);
          job.features = std::min(pair_width, t.features - f);
          const int tile_rows = avx512 ? avx512_rows : avx2_rows;
          for (int r = chunk; r < chunk_end; r += tile_rows) {
            job.in = in.data + static_cast<size_t>(r) * in_stride + pass;
            job.out = t.out + static_cast<size_t>(r) * t.ldc + f;
            if (avx512)
              tiles_avx512(job, std::min(tile_rows, chunk_end - r));
            else
              tiles_avx2(job, std::min(tile_rows, chunk_end - r));
          }
        }
      }
    }
  });
#else
  (void)in, (void)targets, (void)workspace, (void)avx512, (void)threads;
#endif
}

}  // namespace orvessa::ner
