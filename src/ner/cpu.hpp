#pragma once

// Kernels for x86-64 vector extensions are compiled per function (target attributes) and
// chosen at run time, so one binary runs on every x86-64 processor.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVESSA_X86_KERNELS 1
#define ORVESSA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,fma")))
#define ORVESSA_AMX __attribute__((target("amx-tile,amx-bf16,avx512f,avx512bw,avx512vl,avx512dq,fma")))
#endif

namespace orvessa::ner {

// Whether this processor runs the AVX-512 kernels (F, BW, VL and DQ).
inline bool processor_has_avx512() {
#ifdef ORVESSA_X86_KERNELS
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
  return false;
#endif
}

}  // namespace orvessa::ner
