// libFuzzer target: the pattern detector on arbitrary text. Text that is not UTF-8 must
// be refused with std::runtime_error; any other text must give detections, each a
// non-empty piece of the text, and nothing else (no match limit, no crash).
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "analysis/pattern_detector.hpp"

namespace {
bool valid_utf8(const uint8_t* data, size_t size) {
  for (int32_t i = 0, length = static_cast<int32_t>(size); i < length;) {
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!valid_utf8(data, size)) {
    try {
      orvessa::analysis::advanced_regex_parser(text);
    } catch (const std::runtime_error&) {
      return 0;
    }
    __builtin_trap();  // text that is not UTF-8 was accepted
  }
  for (const auto& found : orvessa::analysis::advanced_regex_parser(text))
    if (found.word.empty() || text.find(found.word) == std::string_view::npos) __builtin_trap();
  return 0;
}
