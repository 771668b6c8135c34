#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

// Text rules shared by every stage: texts are UTF-8 std::strings of Unicode code
// points, and every length, character and word below counts code points. Each
// function raises std::runtime_error on input that is not valid UTF-8.
namespace orvessa::analysis {

// UTF-8 checking, decoding and encoding (base/utf8.hpp), under the names the text rules use.
using base::append_utf8;
using base::check_utf8;
using base::decode_utf8;
using base::encode_utf8;

// Whitespace: general category Zs, or bidirectional class WS, B or S (tab, line
// feed, U+001C..U+001F, U+0085, U+00A0, U+2028, ...). U+200B is not whitespace.
bool is_whitespace(char32_t code_point);
// Word character: a letter (L*), a code point with a numeric type, or the
// underscore. Combining marks are not word characters.
bool is_word_character(char32_t code_point);
// Letter: general category Lu, Ll, Lt, Lm or Lo.
bool is_letter(char32_t code_point);

// Removes whitespace from both ends.
std::string trim(std::string_view text);
// The text cut at every run of whitespace; never yields an empty word.
std::vector<std::string> split_words(std::string_view text);
// Unicode default full lowercase mapping, the same in every locale: I -> i,
// İ (U+0130) -> i + U+0307, ı (U+0131) unchanged.
std::string lowercase(std::string_view text);
// The lowercase of the first code point alone ("" for an empty text); it can be
// two code points long (İ -> i + U+0307).
std::string lowercase_first_character(std::string_view text);
// Unicode default full uppercase mapping.
std::string uppercase(std::string_view text);
// Replaces every non-overlapping occurrence of `from`, left to right; the inserted
// text is never rescanned. An empty `from` leaves the text unchanged.
std::string replace_literal(std::string_view text, std::string_view from, std::string_view to);
// Number of code points.
std::size_t text_length(std::string_view text);
// True when the text holds at least one code point that is not whitespace.
bool has_non_whitespace(std::string_view text);
// The first code point as UTF-8 ("" for an empty text).
std::string first_character(std::string_view text);
// The text without the endings it closes with, taken off again and again while one is there
// ("Denetim).," gives "Denetim"); the text itself is never taken off whole.
std::string_view without_closing(std::string_view text, std::initializer_list<std::string_view> endings);

// A text as it is compared when letter case, line breaks and line-end hyphenation must not
// matter (a name in a heading, broken over two lines or hyphenated at a line end is still the
// name). Each code point is lowercased by its simple mapping, with i, I, ı and İ read as one
// letter i (so both Turkish and ASCII capitals match) and ſ as s; a combining dot above after an
// i, and soft hyphens, vanish; a run of whitespace becomes one space; and a hyphen at a line end
// between two word characters vanishes with the line break ("Kah-\nraman" reads "kahraman").
// `begin[k]` and `end[k]` are the bytes of the original text that byte k of `text` stands for.
struct folded_text {
  std::string text;
  std::vector<std::size_t> begin;
  std::vector<std::size_t> end;
};
folded_text fold_for_matching(std::string_view text);

}  // namespace orvessa::analysis
