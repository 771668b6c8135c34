#pragma once
// UTF-8 text, decoded and encoded with ICU's utf8.h macros. Strict decoding accepts only
// well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvessa::base {

// What `next_code_point` returns for a sequence that is not well-formed UTF-8.
inline constexpr char32_t not_a_code_point = 0xFFFFFFFF;

// Whether a byte continues a code point (10xxxxxx) rather than starting one.
constexpr bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Decodes the code point that starts at byte `pos` and moves `pos` past it. For a malformed
// sequence it returns not_a_code_point and leaves `pos` where the sequence starts.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Like next_code_point, but a malformed sequence raises std::runtime_error naming its byte offset.
char32_t read_code_point(std::string_view text, std::size_t& pos);

// Like next_code_point, but a malformed sequence reads as U+FFFD and `pos` moves past its
// longest ill-formed part (at least one byte), as a lenient reader of arbitrary bytes does.
char32_t next_code_point_or_replacement(std::string_view text, std::size_t& pos);

// The start of the code point that ends at byte `end` (> 0) of a valid text.
std::size_t previous_code_point_start(std::string_view text, std::size_t end);

bool is_valid_utf8(std::string_view text);

// The text with every malformed sequence replaced by U+FFFD (see next_code_point_or_replacement):
// for showing or deriving names from bytes that need not be UTF-8, such as Linux file names.
std::string valid_utf8(std::string_view text);

// Raises std::runtime_error naming the byte offset when the text is not valid UTF-8.
void check_utf8(std::string_view text);

// The code points of a valid UTF-8 text (std::runtime_error otherwise), and back. Encoding
// raises std::runtime_error for surrogates and values above U+10FFFF.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);
// Appends one valid code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orvessa::base
