#pragma once

// The x86 intrinsics of the kernels compiled per function for AVX2, AVX-512 and AMX
// (cpu.hpp); nothing elsewhere.

#include "ner/cpu.hpp"

#ifdef ORVESSA_X86_KERNELS
#include <immintrin.h>
// GCC 12's AVX-512 intrinsics start from an undefined register and warn about it where
// they are inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace orvessa::ner {

// Eight lanes [0, count) of a maskload/maskstore mask, count clamped to [0, 8].
ORVESSA_AVX2 inline __m256i first_lanes(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The first `count` of eight floats (the others zero) and their store, count clamped to [0, 8].
// A whole vector goes through a plain load or store: masked ones cost many cycles on some
// processors (AMD's), where a kernel's tile would spend more on its stores than on its sums.
ORVESSA_AVX2 inline __m256 load_first(const float* from, int count) {
  return count >= 8 ? _mm256_loadu_ps(from) : _mm256_maskload_ps(from, first_lanes(count));
}
ORVESSA_AVX2 inline void store_first(float* to, int count, __m256 v) {
  if (count >= 8)
    _mm256_storeu_ps(to, v);
  else
    _mm256_maskstore_ps(to, first_lanes(count), v);
}

// The largest and the smallest of eight lanes.
ORVESSA_AVX2 inline float horizontal_max(__m256 v) {
  __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_movehdup_ps(m));
  return _mm_cvtss_f32(m);
}
ORVESSA_AVX2 inline float horizontal_min(__m256 v) {
  __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  m = _mm_min_ps(m, _mm_movehl_ps(m, m));
  m = _mm_min_ss(m, _mm_movehdup_ps(m));
  return _mm_cvtss_f32(m);
}

}  // namespace orvessa::ner
#endif
