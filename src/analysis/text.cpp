#include "analysis/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace orvessa::analysis {
namespace {

constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the code point at `pos` and advances `pos`; returns `invalid` (leaving
// `pos` where the bad sequence starts) for anything that is not well-formed UTF-8.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (pos + length > text.size()) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  pos += length;
  return value;
}

[[noreturn]] void throw_invalid(std::size_t offset) {
  throw std::runtime_error("invalid UTF-8 text at byte " + std::to_string(offset));
}

char32_t decode_at(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  const char32_t code_point = next_code_point(text, pos);
  if (code_point == invalid) throw_invalid(start);
  return code_point;
}

// Start of the last code point of a valid, non-empty text ending at `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t pos = end - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

icu::UnicodeString to_icu(std::string_view text) {
  check_utf8(text);
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

void check_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII fast path: most of the text of a Turkish document is ASCII.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    decode_at(text, pos);
  }
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(decode_at(text, pos));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw std::runtime_error("invalid code point " + std::to_string(c));
    append_utf8(out, c);
  }
  return out;
}

bool is_whitespace(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  if (u_charType(code_point) == U_SPACE_SEPARATOR) return true;
  const UCharDirection direction = u_charDirection(code_point);
  return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
         direction == U_SEGMENT_SEPARATOR;
}

bool is_word_character(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  return c == U'_' || (U_GET_GC_MASK(code_point) & U_GC_L_MASK) != 0 ||
         u_getIntPropertyValue(code_point, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_letter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

std::string trim(std::string_view text) {
  check_utf8(text);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_whitespace(decode_at(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = previous_start(text, end);
    std::size_t pos = start;
    if (!is_whitespace(decode_at(text, pos))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const bool space = is_whitespace(decode_at(text, pos));
    if (space && word_start != std::string_view::npos) {
      words.emplace_back(text.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
  return words;
}

std::string lowercase(std::string_view text) {
  icu::UnicodeString value = to_icu(text);
  value.toLower(icu::Locale::getRoot());
  return from_icu(value);
}

std::string lowercase_first_character(std::string_view text) {
  return lowercase(first_character(text));
}

std::string uppercase(std::string_view text) {
  icu::UnicodeString value = to_icu(text);
  value.toUpper(icu::Locale::getRoot());
  return from_icu(value);
}

std::string replace_literal(std::string_view text, std::string_view from, std::string_view to) {
  check_utf8(text);
  check_utf8(from);
  check_utf8(to);
  if (from.empty()) return std::string(text);
  // Byte search is code point exact: a valid UTF-8 sequence never matches in the
  // middle of another code point.
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos));
    out.append(to);
    pos = found + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::size_t text_length(std::string_view text) {
  check_utf8(text);
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool has_non_whitespace(std::string_view text) {
  std::size_t pos = 0;
  bool found = false;
  while (pos < text.size()) found = !is_whitespace(decode_at(text, pos)) || found;
  return found;
}

std::string first_character(std::string_view text) {
  check_utf8(text);
  if (text.empty()) return {};
  std::size_t pos = 0;
  decode_at(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace orvessa::analysis
