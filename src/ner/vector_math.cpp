#include "ner/vector_math.hpp"

#include <Eigen/Core>
#include <cmath>
#include <numbers>
#include <unsupported/Eigen/SpecialFunctions>

#include "ner/parallel.hpp"
#include "ner/x86_intrinsics.hpp"

namespace orvessa::ner {

namespace {

constexpr float inverse_sqrt2 = std::numbers::sqrt2_v<float> / 2;

void softmax_rows_portable(float* x, int rows, int width, float scale) {
  for (int r = 0; r < rows; ++r) {
    Eigen::Map<Eigen::ArrayXf> row(x + static_cast<size_t>(r) * width, width);
    row = ((row - row.maxCoeff()) * scale).exp();
    row /= row.sum();
  }
}

void activate_portable(float* x, size_t count, activation kind) {
  Eigen::Map<Eigen::ArrayXf> values(x, static_cast<Eigen::Index>(count));
  switch (kind) {
    case activation::gelu:
      values = 0.5f * values * (1.0f + (values * inverse_sqrt2).erf());
      break;
    case activation::gelu_tanh:
      values = 0.5f * values * (1.0f + (0.7978845608f * (values + 0.044715f * values.cube())).tanh());
      break;
    case activation::relu:
      values = values.max(0.0f);
      break;
  }
}

#ifdef ORVESSA_X86_KERNELS

// e^x to about 1 ulp (Cephes' expf polynomial after reducing by multiples of ln 2);
// 0 below -87.3, where single precision would turn subnormal.
ORVESSA_AVX512 inline __m512 exp16(__m512 x) {
  x = _mm512_max_ps(_mm512_min_ps(x, _mm512_set1_ps(88.3f)), _mm512_set1_ps(-87.3f));
  const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(1.44269504088896341f)),
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512 r = _mm512_fnmadd_ps(n, _mm512_set1_ps(0.693359375f), x);
  r = _mm512_fnmadd_ps(n, _mm512_set1_ps(-2.12194440e-4f), r);
  __m512 p = _mm512_set1_ps(1.9875691500e-4f);
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.3981999507e-3f));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(8.3334519073e-3f));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(4.1665795894e-2f));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.6666665459e-1f));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(5.0000001201e-1f));
  p = _mm512_fmadd_ps(p, _mm512_mul_ps(r, r), _mm512_add_ps(r, _mm512_set1_ps(1.0f)));
  const __m512 result = _mm512_scalef_ps(p, n);
  return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(x, _mm512_set1_ps(-87.3f), _CMP_GT_OQ), result);
}

// erf(x) with the rational approximation Eigen vectorises (exact to single precision;
// +-1 beyond +-4).
ORVESSA_AVX512 inline __m512 erf16(__m512 x) {
  x = _mm512_max_ps(_mm512_min_ps(x, _mm512_set1_ps(4.0f)), _mm512_set1_ps(-4.0f));
  const __m512 x2 = _mm512_mul_ps(x, x);
  __m512 p =
      _mm512_fmadd_ps(x2, _mm512_set1_ps(-2.72614225801306e-10f), _mm512_set1_ps(2.77068142495902e-08f));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(-2.10102402082508e-06f));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(-5.69250639462346e-05f));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(-7.34990630326855e-04f));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(-2.95459980854025e-03f));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(-1.60960333262415e-02f));
  p = _mm512_mul_ps(x, p);
  __m512 q =
      _mm512_fmadd_ps(x2, _mm512_set1_ps(-1.45660718464996e-05f), _mm512_set1_ps(-2.13374055278905e-04f));
  q = _mm512_fmadd_ps(x2, q, _mm512_set1_ps(-1.68282697438203e-03f));
  q = _mm512_fmadd_ps(x2, q, _mm512_set1_ps(-7.37332916720468e-03f));
  q = _mm512_fmadd_ps(x2, q, _mm512_set1_ps(-1.42647390514189e-02f));
  return _mm512_div_ps(p, q);
}

ORVESSA_AVX512 inline __mmask16 lanes_from(int first, int end) {
  return static_cast<__mmask16>((1u << std::min(16, end - first)) - 1);
}

ORVESSA_AVX512 void softmax_rows_avx512(float* x, int rows, int width, float scale) {
  for (int r = 0; r < rows; ++r) {
    float* row = x + static_cast<size_t>(r) * width;
    __m512 largest = _mm512_set1_ps(-INFINITY);
    for (int i = 0; i < width; i += 16)
      largest = _mm512_max_ps(largest, _mm512_mask_loadu_ps(largest, lanes_from(i, width), row + i));
    const __m512 shift = _mm512_set1_ps(_mm512_reduce_max_ps(largest)), factor = _mm512_set1_ps(scale);
    __m512 sum = _mm512_setzero_ps();
    for (int i = 0; i < width; i += 16) {
      const __mmask16 lanes = lanes_from(i, width);
      const __m512 e =
          exp16(_mm512_mul_ps(_mm512_sub_ps(_mm512_maskz_loadu_ps(lanes, row + i), shift), factor));
      _mm512_mask_storeu_ps(row + i, lanes, e);
      sum = _mm512_mask_add_ps(sum, lanes, sum, e);
    }
    const __m512 normalise = _mm512_set1_ps(1.0f / _mm512_reduce_add_ps(sum));
    for (int i = 0; i < width; i += 16) {
      const __mmask16 lanes = lanes_from(i, width);
      _mm512_mask_storeu_ps(row + i, lanes, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, row + i), normalise));
    }
  }
}

ORVESSA_AVX512 void gelu_avx512(float* x, size_t count) {
  for (size_t i = 0; i < count; i += 16) {
    const __mmask16 lanes = lanes_from(0, static_cast<int>(std::min<size_t>(16, count - i)));
    const __m512 v = _mm512_maskz_loadu_ps(lanes, x + i);
    const __m512 e = erf16(_mm512_mul_ps(v, _mm512_set1_ps(inverse_sqrt2)));
    const __m512 half_v = _mm512_mul_ps(v, _mm512_set1_ps(0.5f));
    _mm512_mask_storeu_ps(x + i, lanes, _mm512_fmadd_ps(half_v, e, half_v));
  }
}

// The same two functions on eight lanes of AVX2 with FMA.
ORVESSA_AVX2 inline __m256 exp8(__m256 x) {
  x = _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(88.3f)), _mm256_set1_ps(-87.3f));
  const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
  r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
  __m256 p = _mm256_set1_ps(1.9875691500e-4f);
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.3981999507e-3f));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(8.3334519073e-3f));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(4.1665795894e-2f));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.6666665459e-1f));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(5.0000001201e-1f));
  p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
  // 2^n built in the exponent bits; n lies in [-126, 128) after the clamp above, and
  // 2^128 (n = 128 at the top) is split into two factors to stay finite.
  const __m256i whole = _mm256_cvtps_epi32(n);
  const __m256i half = _mm256_srai_epi32(whole, 1);
  const __m256 first =
      _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(half, _mm256_set1_epi32(127)), 23));
  const __m256 second = _mm256_castsi256_ps(
      _mm256_slli_epi32(_mm256_add_epi32(_mm256_sub_epi32(whole, half), _mm256_set1_epi32(127)), 23));
  const __m256 result = _mm256_mul_ps(_mm256_mul_ps(p, first), second);
  return _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(-87.3f), _CMP_GT_OQ), result);
}

ORVESSA_AVX2 inline __m256 erf8(__m256 x) {
  x = _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(4.0f)), _mm256_set1_ps(-4.0f));
  const __m256 x2 = _mm256_mul_ps(x, x);
  __m256 p =
      _mm256_fmadd_ps(x2, _mm256_set1_ps(-2.72614225801306e-10f), _mm256_set1_ps(2.77068142495902e-08f));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(-2.10102402082508e-06f));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(-5.69250639462346e-05f));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(-7.34990630326855e-04f));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(-2.95459980854025e-03f));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(-1.60960333262415e-02f));
  p = _mm256_mul_ps(x, p);
  __m256 q =
      _mm256_fmadd_ps(x2, _mm256_set1_ps(-1.45660718464996e-05f), _mm256_set1_ps(-2.13374055278905e-04f));
  q = _mm256_fmadd_ps(x2, q, _mm256_set1_ps(-1.68282697438203e-03f));
  q = _mm256_fmadd_ps(x2, q, _mm256_set1_ps(-7.37332916720468e-03f));
  q = _mm256_fmadd_ps(x2, q, _mm256_set1_ps(-1.42647390514189e-02f));
  return _mm256_div_ps(p, q);
}

ORVESSA_AVX2 inline float horizontal_sum(__m256 v) {
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_movehdup_ps(s));
  return _mm_cvtss_f32(s);
}

// Whole vectors through plain loads and stores, a row's last, partial one masked (load_first).
ORVESSA_AVX2 void softmax_rows_avx2(float* x, int rows, int width, float scale) {
  for (int r = 0; r < rows; ++r) {
    float* row = x + static_cast<size_t>(r) * width;
    __m256 largest = _mm256_set1_ps(-INFINITY);
    for (int i = 0; i < width; i += 8)
      largest =
          _mm256_max_ps(largest, _mm256_blendv_ps(_mm256_set1_ps(-INFINITY), load_first(row + i, width - i),
                                                  _mm256_castsi256_ps(first_lanes(width - i))));
    const __m256 shift = _mm256_set1_ps(horizontal_max(largest)), factor = _mm256_set1_ps(scale);
    __m256 sum = _mm256_setzero_ps();
    for (int i = 0; i < width; i += 8) {
      const __m256 e =
          _mm256_and_ps(exp8(_mm256_mul_ps(_mm256_sub_ps(load_first(row + i, width - i), shift), factor)),
                        _mm256_castsi256_ps(first_lanes(width - i)));
      store_first(row + i, width - i, e);
      sum = _mm256_add_ps(sum, e);
    }
    const __m256 normalise = _mm256_set1_ps(1.0f / horizontal_sum(sum));
    for (int i = 0; i < width; i += 8)
      store_first(row + i, width - i, _mm256_mul_ps(load_first(row + i, width - i), normalise));
  }
}

ORVESSA_AVX2 __m256 gelu8(__m256 v) {
  const __m256 e = erf8(_mm256_mul_ps(v, _mm256_set1_ps(inverse_sqrt2)));
  const __m256 half_v = _mm256_mul_ps(v, _mm256_set1_ps(0.5f));
  return _mm256_fmadd_ps(half_v, e, half_v);
}

ORVESSA_AVX2 void gelu_avx2(float* x, size_t count) {
  for (size_t i = 0; i < count; i += 8) {
    const int lanes = static_cast<int>(std::min<size_t>(8, count - i));
    store_first(x + i, lanes, gelu8(load_first(x + i, lanes)));
  }
}

#endif

}  // namespace

void softmax_rows(float* x, int rows, int width, float scale, instruction_set instructions) {
#ifdef ORVESSA_X86_KERNELS
  if (instructions >= instruction_set::avx512) return softmax_rows_avx512(x, rows, width, scale);
  if (instructions == instruction_set::avx2) return softmax_rows_avx2(x, rows, width, scale);
#endif
  softmax_rows_portable(x, rows, width, scale);
}

void activate(float* x, size_t count, activation kind, instruction_set instructions) {
  parallel_ranges(count, 1 << 19, [&](size_t, size_t begin, size_t end) {
#ifdef ORVESSA_X86_KERNELS
    if (instructions >= instruction_set::avx512 && kind == activation::gelu)
      return gelu_avx512(x + begin, end - begin);
    if (instructions == instruction_set::avx2 && kind == activation::gelu)
      return gelu_avx2(x + begin, end - begin);
#endif
    activate_portable(x + begin, end - begin, kind);
  });
}

}  // namespace orvessa::ner
