#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/text.hpp"

namespace orvessa::analysis {
namespace {

// Every whitespace class the program treats as a separator, and look-alikes that are not.
const std::vector<char32_t> whitespace = {U'\t',     U'\n',     U'\v',     U'\f',     U'\r',
                                          U' ',      U'\x1C',   U'\x1D',   U'\x1E',   U'\x1F',
                                          U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                                          U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
const std::vector<char32_t> not_whitespace = {U'\u200B', U'\u180E', U'\u2060', U'\uFEFF',
                                              U'\x1B',   U'a',      U'_'};

TEST(TextRules, WhitespaceIsZsOrBidiWsBS) {
  for (char32_t c : whitespace) EXPECT_TRUE(is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : not_whitespace) EXPECT_FALSE(is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TextRules, WordCharactersAreLettersNumbersAndUnderscore) {
  // Letters of any script, decimal digits of any script, other numbers, underscore.
  for (char32_t c : {U'a', U'İ', U'ı', U'ſ', U'ǅ', U'ʰ', U'中', U'_', U'٣', U'１', U'²', U'½', U'Ⅻ'})
    EXPECT_TRUE(is_word_character(c)) << std::hex << static_cast<unsigned>(c);
  // Combining marks, punctuation, symbols and separators are not.
  for (char32_t c : {U'\u0307', U'\u0301', U'-', U'+', U'.', U'@', U'₺', U' ', U'\u200B'})
    EXPECT_FALSE(is_word_character(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TextRules, TrimRemovesEveryWhitespaceClassFromBothEnds) {
  std::string all;
  for (char32_t c : whitespace) append_utf8(all, c);
  EXPECT_EQ(trim(all), "");
  EXPECT_EQ(trim(all + "Ahmet Yılmaz" + all), "Ahmet Yılmaz");
  EXPECT_EQ(trim("\u200BAhmet\u200B"), "\u200BAhmet\u200B");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("\u00A0x"), "x");
}

TEST(TextRules, SplitWords) {
  struct split_case {
    std::string text;
    std::vector<std::string> words;
  };
  const split_case cases[] = {
      {"Ahmet\u00A0Yılmaz", {"Ahmet", "Yılmaz"}},
      {"Ahmet\u200BYılmaz", {"Ahmet\u200BYılmaz"}},
      {"  a \t\n b\u2028c\u0085d\x1C"
       "e  ",
       {"a", "b", "c", "d", "e"}},
      {" \t\u3000\n", {}},
      {"", {}},
      {"tek", {"tek"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

TEST(TextRules, LowercaseUsesDefaultFullMappingWithoutTurkishTailoring) {
  struct case_pair {
    std::string text;
    std::string lower;
  };
  const case_pair cases[] = {
      {"Aİ", "ai\u0307"},                         // İ becomes two code points
      {"IĞDIR", "iğdir"},                         // I becomes i, not ı
      {"ılık", "ılık"},                           // ı stays
      {"ŞÜÇÖ", "şüçö"},   {"ΟΔΟΣ", "οδο\u03C2"},  // final sigma in context
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase(c.text), c.lower) << c.text;
  EXPECT_EQ(text_length("Aİ"), 2u);
  EXPECT_EQ(text_length(lowercase("Aİ")), 3u);
}

TEST(TextRules, FirstCharacterAndItsLowercase) {
  EXPECT_EQ(first_character("İstanbul"), "İ");
  EXPECT_EQ(first_character(""), "");
  EXPECT_EQ(lowercase_first_character("İstanbul"), "i\u0307");
  EXPECT_EQ(lowercase_first_character("IRMAK"), "i");
  EXPECT_EQ(lowercase_first_character("ırmak"), "ı");
  EXPECT_EQ(lowercase_first_character(""), "");
  // Only the first code point is considered: Σ alone is σ, never the final form.
  EXPECT_EQ(lowercase_first_character("ΣΑ"), "σ");
}

TEST(TextRules, UppercaseAndLength) {
  EXPECT_EQ(uppercase("kisi_001"), "KISI_001");
  EXPECT_EQ(uppercase("straße"), "STRASSE");
  EXPECT_EQ(text_length("ğüşiöçİı"), 8u);
  EXPECT_EQ(text_length("😀a"), 2u);
  EXPECT_EQ(text_length(""), 0u);
}

TEST(TextRules, ReplaceLiteralScansLeftToRightWithoutRescanning) {
  EXPECT_EQ(replace_literal("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_literal("ab", "a", "aa"), "aab");
  EXPECT_EQ(replace_literal("dosya.pdf.pdf", ".pdf", ""), "dosya");
  EXPECT_EQ(replace_literal("[KISI_001] ve [KISI_001]", "[KISI_001]", "Ahmet"), "Ahmet ve Ahmet");
  EXPECT_EQ(replace_literal("abc", "", "x"), "abc");
  EXPECT_EQ(replace_literal("İİ", "İ", "I"), "II");
}

TEST(TextRules, HasNonWhitespace) {
  EXPECT_FALSE(has_non_whitespace(""));
  EXPECT_FALSE(has_non_whitespace(" \u00A0\u2028\x1F"));
  EXPECT_TRUE(has_non_whitespace(" \u200B "));
  EXPECT_TRUE(has_non_whitespace("  x"));
}

TEST(TextRules, InvalidUtf8IsRejectedByEveryOperation) {
  const std::string bad[] = {
      "\xC3",              // truncated
      "a\xC0\xAF",         // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",              // never valid
      "ok\x80",            // stray continuation byte
  };
  for (const std::string& text : bad) {
    EXPECT_THROW(check_utf8(text), std::runtime_error);
    EXPECT_THROW(trim(text), std::runtime_error);
    EXPECT_THROW(split_words(text), std::runtime_error);
    EXPECT_THROW(lowercase(text), std::runtime_error);
    EXPECT_THROW(uppercase(text), std::runtime_error);
    EXPECT_THROW(text_length(text), std::runtime_error);
    EXPECT_THROW(has_non_whitespace(text), std::runtime_error);
    EXPECT_THROW(replace_literal(text, "a", "b"), std::runtime_error);
    EXPECT_THROW(decode_utf8(text), std::runtime_error);
  }
  EXPECT_THROW(first_character("\xC3"), std::runtime_error);
}

}  // namespace
}  // namespace orvessa::analysis

namespace orvessa::analysis {
namespace {

TEST(FoldForMatching, CaseLineBreaksAndHyphenationFoldAndEveryByteKnowsItsOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"AHMET YILMAZ", "ahmet yilmaz"},
      {"İpek Işık ıIiİ", "ipek işik iiii"},
      {"I\u0307 i\u0307", "i i"},  // a combining dot above after an i vanishes
      {"Ahmet \n\t Yılmaz", "ahmet yilmaz"},
      {"Kah-\n ramanmaraşlı", "kahramanmaraşli"},
      {"Kah- raman, Kaya -\nDemir", "kah- raman, kaya - demir"},
      {"Ay\u00adşe", "ayşe"},
      {"ÇĞÖŞÜ", "çğöşü"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(fold_for_matching(text).text, folded) << text;

  const std::string text = "Işıl Kah-\nraman";
  const folded_text f = fold_for_matching(text);
  ASSERT_EQ(f.begin.size(), f.text.size());
  ASSERT_EQ(f.end.size(), f.text.size());
  const std::size_t r = f.text.find('r');
  EXPECT_EQ(text.substr(f.begin[0], f.end[0] - f.begin[0]), "I");
  EXPECT_EQ(text.substr(f.begin[1], f.end[1] - f.begin[1]), "ş");  // both bytes of ş
  EXPECT_EQ(text.substr(f.begin[r], f.end.back() - f.begin[r]), "raman");
  EXPECT_EQ(f.begin[r], text.find('r'));  // the hyphen and the line break are skipped
}

}  // namespace
}  // namespace orvessa::analysis
