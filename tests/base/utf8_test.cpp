#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orvessa::base {
namespace {

TEST(Utf8, ValidityFollowsTheStrictRules) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"Şükrü Öğüt İĞDIR", true},
      {"\xF0\x9F\x93\x84", true},   // U+1F4C4
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"ab\xC3", false},            // cut short at the end
      {"\x80", false},              // a lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    if (c.valid)
      EXPECT_NO_THROW(check_utf8(c.text));
    else
      EXPECT_THROW(check_utf8(c.text), std::runtime_error);
  }
}

TEST(Utf8, ErrorsNameTheByteOffsetAndDecodingRoundTrips) {
  try {
    check_utf8("ab\xC3\xA7\xFF");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "invalid UTF-8 text at byte 4");
  }
  const std::string text = "Çağrı \xF0\x9F\x93\x84";
  EXPECT_EQ(decode_utf8(text), std::u32string(U"Çağrı \U0001F4C4"));
  EXPECT_EQ(encode_utf8(decode_utf8(text)), text);
  EXPECT_THROW(encode_utf8(std::u32string(1, 0xD800)), std::runtime_error);
  EXPECT_EQ(previous_code_point_start(text, text.size()), text.size() - 4);
}

TEST(Utf8, LenientReadingTurnsEachMalformedPartIntoOneReplacement) {
  const std::string text =
      "a\xE0\xA0"
      "b\xFF\xC3\xA7";
  std::u32string read;
  for (std::size_t pos = 0; pos < text.size();) read += next_code_point_or_replacement(text, pos);
  EXPECT_EQ(read, std::u32string(U"a\uFFFDb\uFFFDç"));

  std::size_t pos = 1;
  EXPECT_EQ(next_code_point(text, pos), not_a_code_point);
  EXPECT_EQ(pos, 1u);  // a strict read leaves the position at the bad sequence
}

}  // namespace
}  // namespace orvessa::base
