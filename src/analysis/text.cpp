#include "analysis/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace orvessa::analysis {
namespace {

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
    if (!is_whitespace(base::read_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = base::previous_code_point_start(text, end);
    std::size_t pos = start;
    if (!is_whitespace(base::read_code_point(text, pos))) break;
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
    const bool space = is_whitespace(base::read_code_point(text, pos));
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
  for (char c : text) count += !base::is_continuation_byte(c);
  return count;
}

bool has_non_whitespace(std::string_view text) {
  std::size_t pos = 0;
  bool found = false;
  while (pos < text.size()) found = !is_whitespace(base::read_code_point(text, pos)) || found;
  return found;
}

std::string first_character(std::string_view text) {
  check_utf8(text);
  if (text.empty()) return {};
  std::size_t pos = 0;
  base::read_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

namespace {

char32_t fold_code_point(char32_t c) {
  if (c == U'I' || c == U'\u0130' || c == U'\u0131') return U'i';
  if (c == U'\u017f') return U's';
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool is_hyphen(char32_t c) {
  return c == U'-' || c == U'\u2010' || c == U'\u00ad';
}

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' || c == U'\u0085';
}

// Where a line-end hyphenation that starts with the hyphen at `pos` ends (the first byte of
// the next line's word), or `pos` when there is none there. The caller knows a word character
// precedes.
std::size_t hyphenation_end(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  base::read_code_point(text, next);
  bool line_broken = false;
  while (next < text.size()) {
    std::size_t after = next;
    const char32_t c = base::read_code_point(text, after);
    if (!is_whitespace(c)) return line_broken && is_word_character(c) ? next : pos;
    line_broken = line_broken || is_line_break(c);
    next = after;
  }
  return pos;
}

}  // namespace

std::string_view without_closing(std::string_view text, std::initializer_list<std::string_view> endings) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const std::string_view ending : endings)
      if (text.size() > ending.size() && text.ends_with(ending)) {
        text.remove_suffix(ending.size());
        stripped = true;
      }
  }
  return text;
}

folded_text fold_for_matching(std::string_view text) {
  check_utf8(text);
  folded_text folded;
  folded.text.reserve(text.size());
  folded.begin.reserve(text.size());
  folded.end.reserve(text.size());
  const auto emit = [&](char32_t c, std::size_t begin, std::size_t end) {
    append_utf8(folded.text, c);
    folded.begin.resize(folded.text.size(), begin);
    folded.end.resize(folded.text.size(), end);
  };
  char32_t last = 0;  // the last code point emitted
  bool last_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = base::read_code_point(text, pos);
    if (is_whitespace(c)) {
      while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_whitespace(base::read_code_point(text, next))) break;
        pos = next;
      }
      emit(U' ', start, pos);
      last = U' ', last_word = false;
      continue;
    }
    if (is_hyphen(c) && last_word) {
      const std::size_t joined = hyphenation_end(text, start);
      if (joined != start) {
        pos = joined;
        continue;
      }
    }
    if (c == U'\u00ad' || (c == U'\u0307' && last == U'i')) continue;
    const char32_t f = fold_code_point(c);
    emit(f, start, pos);
    last = f, last_word = is_word_character(f);
  }
  return folded;
}

}  // namespace orvessa::analysis
