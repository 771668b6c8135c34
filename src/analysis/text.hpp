#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text rules shared by every stage: texts are UTF-8 std::strings of Unicode code
// points, and every length, character and word below counts code points. Each
// function raises std::runtime_error on input that is not valid UTF-8.
namespace orvessa::analysis {

// Raises std::runtime_error naming the byte offset when text is not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF are invalid).
void check_utf8(std::string_view text);

// The code points of a UTF-8 text, and back.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t code_point);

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

}  // namespace orvessa::analysis
