#pragma once

// Kernels for x86-64 vector extensions are compiled per function (target attributes) and
// chosen at run time, so one binary runs on every x86-64 processor.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVESSA_X86_KERNELS 1
#define ORVESSA_AVX2 __attribute__((target("avx2,fma")))
#define ORVESSA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,fma")))
#define ORVESSA_AMX __attribute__((target("amx-tile,amx-bf16,avx512f,avx512bw,avx512vl,avx512dq,fma")))
#endif

#include <optional>
#include <string_view>
#include <vector>

namespace orvessa::ner {

// The instruction sets the engine has kernels for, each including the ones before it:
// portable C++ (Eigen and OpenBLAS), AVX2 with FMA, AVX-512 (F, BW, VL, DQ), AVX-512 with
// VNNI byte dot products, and AMX tiles with bfloat16 on top of them.
enum class instruction_set { portable, avx2, avx512, avx512_vnni, amx };

// The widest set this processor and its operating system run. On Linux this asks the
// kernel once for permission to use the AMX tile registers.
instruction_set processor_instruction_set();

// The set the engine uses: the processor's, capped by the environment variable
// ORVESSA_MAX_ISA ("portable", "avx2", "avx512", "avx512_vnni" or "amx") when it is set, so that the
// narrower kernels can be tested and timed on a wider processor. An unknown value is
// ignored.
instruction_set usable_instruction_set();

// `widest` and every narrower set, narrowest first.
std::vector<instruction_set> instruction_sets_up_to(instruction_set widest);

std::string_view instruction_set_name(instruction_set set);
std::optional<instruction_set> parse_instruction_set(std::string_view name);

}  // namespace orvessa::ner
