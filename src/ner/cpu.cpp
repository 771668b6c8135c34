/*
 * Picks the widest instruction set by testing features from narrow to wide and stopping at the
 * first one missing, so each answer implies all the narrower sets. An environment variable can
 * then lower that answer but not raise it. Names, numbers and the narrow-to-wide order all rest on
 * the enum's values, which are cast directly to indexes and back.
 */
#include "ner/cpu.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#ifdef ORVESSA_X86_KERNELS
#include <cpuid.h>
#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif
#endif

namespace orvessa::ner {

namespace {

// Indexed by the enum's value in both directions, so the order must match instruction_set: entry
// 2, "avx512", is instruction_set::avx512.
constexpr std::array<std::string_view, 5> names = {"portable", "avx2", "avx512", "avx512_vnni", "amx"};

#ifdef ORVESSA_X86_KERNELS

bool processor_has_avx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}

bool processor_has_amx() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (d & (1u << 22)) && (d & (1u << 24));  // AMX-BF16, AMX-TILE
}

bool system_allows_amx() {
#if defined(__linux__)
  // Linux hands out the 8 KB tile state only on request (ARCH_REQ_XCOMP_PERM for
  // XFEATURE_XTILEDATA); the permission holds for the whole process.
  constexpr long request_permission = 0x1023, tile_data = 18;
  return syscall(SYS_arch_prctl, request_permission, tile_data) == 0;
#else
  // Elsewhere the state is usable when the system enabled it in XCR0 (tile config and data).
  unsigned eax = 0, edx = 0;
  // With ecx 0 this reads XCR0, whose low half in eax holds both bits tested below.
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  constexpr unsigned tile_state = (1u << 17) | (1u << 18);
  return (eax & tile_state) == tile_state;
#endif
}

#endif

}  // namespace

instruction_set processor_instruction_set() {
#ifdef ORVESSA_X86_KERNELS
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return instruction_set::portable;
  if (!processor_has_avx512()) return instruction_set::avx2;
  if (!__builtin_cpu_supports("avx512vnni")) return instruction_set::avx512;
  // The order matters: permission is requested only once AMX is known to be present, and a refusal
  // falls back to avx512_vnni.
  if (!processor_has_amx() || !system_allows_amx()) return instruction_set::avx512_vnni;
  return instruction_set::amx;
#else
  return instruction_set::portable;
#endif
}

instruction_set usable_instruction_set() {
  const instruction_set here = processor_instruction_set();
  const char* cap = std::getenv("ORVESSA_MAX_ISA");
  const std::optional<instruction_set> limit = cap ? parse_instruction_set(cap) : std::nullopt;
  // The minimum follows enum order: a cap of avx2 (1) on an amx processor (4) gives avx2, while a
  // cap of amx on an avx2 processor still gives avx2.
  return limit ? std::min(here, *limit) : here;
}

std::vector<instruction_set> instruction_sets_up_to(instruction_set widest) {
  std::vector<instruction_set> sets;
  for (size_t i = 0; i <= static_cast<size_t>(widest); ++i) sets.push_back(static_cast<instruction_set>(i));
  return sets;
}

std::string_view instruction_set_name(instruction_set set) {
  return names.at(static_cast<size_t>(set));
}

std::optional<instruction_set> parse_instruction_set(std::string_view name) {
  const auto* found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<instruction_set>(found - names.begin());
}

}  // namespace orvessa::ner
