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

}  // namespace orvessa::ner
#endif
