#include "base/utf8.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace orvessa::base {
namespace {

[[noreturn]] void throw_invalid(std::size_t offset) {
  throw std::runtime_error("invalid UTF-8 text at byte " + std::to_string(offset));
}

// Decodes at `pos` with U8_NEXT, given at most the four bytes a code point can take; negative for malformed
// input.
UChar32 decode_at(std::string_view text, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // U8_NEXT reads at most four bytes ahead and stops at the length given.
  const std::size_t window = std::min<std::size_t>(text.size() - pos, 4);
  int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(bytes + pos, offset, static_cast<int32_t>(window), c);
  pos += static_cast<std::size_t>(offset);
  return c;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  std::size_t next = pos;
  const UChar32 c = decode_at(text, next);
  if (c < 0) return not_a_code_point;
  pos = next;
  return static_cast<char32_t>(c);
}

char32_t read_code_point(std::string_view text, std::size_t& pos) {
  const char32_t c = next_code_point(text, pos);
  if (c == not_a_code_point) throw_invalid(pos);
  return c;
}

char32_t next_code_point_or_replacement(std::string_view text, std::size_t& pos) {
  const UChar32 c = decode_at(text, pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::size_t previous_code_point_start(std::string_view text, std::size_t end) {
  std::size_t pos = end - 1;
  while (pos > 0 && is_continuation_byte(text[pos])) --pos;
  return pos;
}

std::string valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) append_utf8(out, next_code_point_or_replacement(text, pos));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII fast path: most of the text of a Turkish document is ASCII.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (next_code_point(text, pos) == not_a_code_point) return false;
  }
  return true;
}

void check_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    read_code_point(text, pos);
  }
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(read_code_point(text, pos));
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(code_point), error);
  if (error) throw std::runtime_error("invalid code point " + std::to_string(code_point));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw std::runtime_error("invalid code point " + std::to_string(c));
    append_utf8(out, c);
  }
  return out;
}

}  // namespace orvessa::base
