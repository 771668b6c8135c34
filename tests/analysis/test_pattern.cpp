#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/pattern.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {
namespace {

constexpr pattern_flags exact{};
constexpr pattern_flags ignore_case{true, false};
constexpr pattern_flags dot_all{false, true};

struct find_case {
  const char* pattern;
  pattern_flags flags;
  std::string text;
  std::vector<std::string> found;
};

void expect_finds(const std::vector<find_case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(find_all(compile_pattern(c.pattern, c.flags), c.text), c.found)
        << "pattern " << c.pattern << " on '" << c.text << "'";
}

TEST(PatternDialect, ClassEscapesFollowTheTextRules) {
  expect_finds({
      {R"(\d+)", exact, "a ١٢٣ ۴ １２ 7", {"١٢٣", "۴", "１２", "7"}},
      {R"(\d)", exact, "² ½ Ⅻ", {}},  // numbers, but not decimal digits
      {R"(x\sy)",
       exact,
       "x\u00A0y x\u0085y x\x1Cy x\u2028y x\u200By x\ty",
       {"x\u00A0y", "x\u0085y", "x\x1Cy", "x\u2028y", "x\ty"}},
      {R"(\S+)", exact, "a\u200Bb c", {"a\u200Bb", "c"}},
      {R"(\w+)", exact, "ab_1² i\u0307x", {"ab_1²", "i", "x"}},
      {R"([\d\s]+)", exact, "a١ 2\u00A0b", {"١ 2\u00A0"}},
      {R"([^\s]+)", exact, "a b\u2029c", {"a", "b", "c"}},
      {R"([\W\d]+)", exact, "a-1b ٣.", {"-1", " ٣."}},
      {R"([^\Wa]+)", exact, "abc-d", {"bc", "d"}},
      {R"([^\Wa]+)", ignore_case, "Abc-Ad", {"bc", "d"}},
      {R"([\W]{2})", exact, "a--b", {"--"}},
      {R"(N[^\Wç]?x)", exact, "Nçx Nx Nax", {"Nx", "Nax"}},
  });
}

TEST(PatternDialect, WordBoundary) {
  expect_finds({
      {R"(\b\+)", exact, " +90", {}},  // neither side is a word character
      {R"(\+\b)", exact, " +90", {"+"}},
      {R"(\bi\b)", exact, "i\u0307", {"i"}},  // combining marks are not word characters
      {R"(\b\d{5}\b)", exact, "34000 340001 ٣٤٠٠٠x 06100", {"34000", "06100"}},
      {R"(\b5\b)", exact, "5²", {}},  // ² is a word character
      {R"(\Bb\B)", exact, "abc b", {"b"}},
      {R"(\b)", exact, "", {}},
      // Optional word atoms beside \b guarantee nothing about that side.
      {R"(\b\d*-)", exact, " - 1-", {"1-"}},
      {R"(\d?\b-)", exact, "a - 1-", {"1-"}},
      {R"(\d{0,2}\b-)", exact, " - 12-", {"12-"}},
      {R"(-\b\d{1,2}\b)", exact, "-1 -123 -12x -45", {"-1", "-45"}},
      {R"(ş\B\w)", ignore_case, "Şa ş b", {"Şa"}},
  });
}

TEST(PatternDialect, DotAndLazyStar) {
  expect_finds({
      {"a.c", exact, "abc a\nc a\u2028c", {"abc", "a\u2028c"}},
      {"a.c", dot_all, "a\nc", {"a\nc"}},
      {"a.*?b", exact, "aXbYb", {"aXb"}},
      {"a.*b", exact, "aXbYb", {"aXbYb"}},
      {"<.*?>", dot_all, "<a\nb><c>", {"<a\nb>", "<c>"}},
      {"Mah\\.|Mahallesi", exact, "Mahallesi Mah.", {"Mahallesi", "Mah."}},
      {"a|ab", exact, "ab", {"a"}},  // first alternative wins
  });
}

TEST(PatternDialect, CaseInsensitiveMatchingJoinsTheFourTurkishIs) {
  for (const char* city : {"İstanbul", "Istanbul", "istanbul", "ıstanbul", "ISTANBUL", "İSTANBUL"})
    EXPECT_EQ(find_all(compile_pattern("[İi]STANBUL", ignore_case), city), std::vector<std::string>{city});
  for (const char* letter : {"i", "I", "ı", "İ"}) {
    EXPECT_EQ(find_all(compile_pattern("i", ignore_case), letter).size(), 1u) << letter;
    EXPECT_EQ(find_all(compile_pattern("İ", ignore_case), letter).size(), 1u) << letter;
    EXPECT_EQ(find_all(compile_pattern("ı", ignore_case), letter).size(), 1u) << letter;
  }
  expect_finds({
      {"s", ignore_case, "sSſ", {"s", "S", "ſ"}},
      {"ſ", ignore_case, "sSſ", {"s", "S", "ſ"}},
      {"k", ignore_case, "kK\u212A", {"k", "K", "\u212A"}},
      {"Şubat", ignore_case, "ŞUBAT şubat", {"ŞUBAT", "şubat"}},
      {"σ", ignore_case, "Σσς", {"Σ", "σ"}},  // only equal simple lowercase mappings
      {"i", exact, "iIıİ", {"i"}},
      {"ISTANBUL", exact, "İSTANBUL ISTANBUL", {"ISTANBUL"}},
  });
}

TEST(PatternDialect, CaseInsensitiveClassesTakeCasePartners) {
  const pattern letters = compile_pattern("[a-z]", ignore_case);
  for (const char* in : {"a", "Z", "ı", "İ", "ſ", "\u212A"})
    EXPECT_EQ(find_all(letters, in).size(), 1u) << in;
  for (const char* out : {"ç", "ğ", "ö", "ş", "ü", "Ç", "Ğ", "Ö", "Ş", "Ü", "1", "é"})
    EXPECT_TRUE(find_all(letters, out).empty()) << out;

  const pattern run = compile_pattern("[a-z]+", ignore_case);
  EXPECT_EQ(match_at_start(compile_pattern("([a-z]+)", ignore_case), "dır"), std::vector<std::string>{"dır"});
  EXPECT_FALSE(match_at_start(run, "ün").has_value());
  // A negated class excludes a code point when any of its partners is listed.
  EXPECT_TRUE(find_all(compile_pattern("[^a-z]", ignore_case), "İıſ\u212A").empty());
  EXPECT_EQ(find_all(compile_pattern("[^a-z]", exact), "İı"), (std::vector<std::string>{"İ", "ı"}));
}

TEST(PatternDialect, EmptyMatchesFollowLeftmostResumeRule) {
  expect_finds({
      {"x*", exact, "axb", {"", "x", "", ""}},
      {"|a", exact, "a", {"", "a", ""}},
      {"ı*", exact, "ğıı", {"", "ıı", ""}},
  });
  EXPECT_EQ(substitute_all(compile_pattern("x*"), "axb", "-"), "-a--b-");
}

TEST(PatternDialect, SubstituteAllInsertsReplacementLiterally) {
  const pattern p = compile_pattern("Ahmet");
  EXPECT_EQ(substitute_all(p, "Ahmet ve Ahmet'in", R"([$1\g<0>\1])"), R"([$1\g<0>\1] ve [$1\g<0>\1]'in)");
  EXPECT_EQ(substitute_all(p, "yok", "[KISI_001]"), "yok");
  EXPECT_EQ(substitute_all(compile_pattern("aa"), "aaa", "a"), "aa");  // inserted text is not rescanned
  EXPECT_EQ(
      substitute_all(compile_pattern(R"(\s*['’]\s*[a-z]+)", ignore_case), "Ahmet'ın Ayşe ’ye Ali'ün", ""),
      "Ahmet Ayşe Ali'ün");
}

TEST(PatternDialect, MatchAtStartYieldsGroups) {
  const pattern entry = compile_pattern(R"((.*?)\s*\((.*?)\))");
  EXPECT_EQ(match_at_start(entry, "Ahmet Yılmaz (KISI)"), (std::vector<std::string>{"Ahmet Yılmaz", "KISI"}));
  EXPECT_EQ(match_at_start(entry, "A (B) (C) sonra"), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(match_at_start(entry, "Gül Sokak\nNo: 5 (ADRES)").has_value());
  EXPECT_EQ(match_at_start(entry, "önce x (KISI)"), (std::vector<std::string>{"önce x", "KISI"}));
  EXPECT_FALSE(match_at_start(compile_pattern("b"), "ab").has_value());
  EXPECT_EQ(match_at_start(compile_pattern("(a)|(b)"), "b"), (std::vector<std::string>{"", "b"}));
  EXPECT_EQ(match_at_start(compile_pattern("a"), "abc"), std::vector<std::string>{});
}

TEST(PatternDialect, EscapeMatchesExactlyTheText) {
  const std::string texts[] = {"A.Ş.", "Dr.", "+90 532", "a|b(c)[d]{2}*?^$\\-", "İ.ı", "x{1,2}"};
  for (const std::string& text : texts) {
    const pattern exact_text = compile_pattern(escape(text));
    EXPECT_EQ(find_all(exact_text, "<" + text + ">" + text), (std::vector<std::string>{text, text})) << text;
  }
  EXPECT_TRUE(find_all(compile_pattern(escape("A.Ş.")), "AxŞy").empty());
  // The masking pattern: an alias ending in a full stop needs a word character after it.
  const pattern alias =
      compile_pattern(R"(\b)" + escape("A.Ş.") + R"((?:\s*[\'’]\s*[a-zA-ZçğıöşüÇĞIÖŞÜ]+)?\b)");
  EXPECT_TRUE(find_all(alias, "Acme A.Ş. ile").empty());
  EXPECT_EQ(find_all(alias, "Acme A.Ş.x"), std::vector<std::string>{"A.Ş."});
}

TEST(PatternDialect, QuantifiersAndLiteralBraces) {
  expect_finds({
      {"a{2}", exact, "aaaaa", {"aa", "aa"}},
      {"a{2,}", exact, "aaaaa", {"aaaaa"}},
      {"a{,2}b", exact, "aaab", {"aab"}},
      {"a{1,2}?", exact, "aaa", {"a", "a", "a"}},
      {"a{", exact, "a{", {"a{"}},
      {"a{x}", exact, "a{x}", {"a{x}"}},
      {"]", exact, "a]", {"]"}},
      {"[]a]+", exact, "]a]b", {"]a]"}},
      {"[a-]+", exact, "-a-b", {"-a-"}},
      {R"([\]\\]+)", exact, R"(x]\y)", {R"(]\)"}},
      {R"(\x41\u0130\.)", exact, "Aİ.", {"Aİ."}},
  });
}

TEST(PatternDialect, MalformedPatternsRaise) {
  for (const char* bad : {"(", ")", "a)", "[a", "[b-a]", "a**", "a+*", "*a", "|*", "{1}", R"(\q)", R"(\1)",
                          "a{3,2}", "\\", "(?P<x>a)", "(?i)a", R"([\q])", R"(\x4)"})
    EXPECT_THROW(compile_pattern(bad), std::runtime_error) << bad;
  EXPECT_THROW(compile_pattern("a\xC3"), std::runtime_error);
}

TEST(PatternDialect, InvalidUtf8TextRaises) {
  const pattern p = compile_pattern("a");
  for (const std::string text : {"a\xC3", "\xED\xA0\x80", "\xFF"}) {
    EXPECT_THROW(find_all(p, text), std::runtime_error);
    EXPECT_THROW(substitute_all(p, text, "x"), std::runtime_error);
    EXPECT_THROW(match_at_start(p, text), std::runtime_error);
    EXPECT_THROW(find_first(p, text), std::runtime_error);
  }
}

TEST(PatternDialect, PatternClassesAgreeWithTextRulesOnTheWholeBmp) {
  std::u32string all;
  for (char32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  for (char32_t c : {U'\U0001D7CE', U'\U00010107', U'\U0001F600', U'\U00020000', U'\U000E0001'})
    all.push_back(c);
  const std::string text = encode_utf8(all);

  std::set<char32_t> spaces, words, digits;
  for (const std::string& m : find_all(compile_pattern(R"(\s)"), text)) spaces.insert(decode_utf8(m)[0]);
  for (const std::string& m : find_all(compile_pattern(R"(\w)"), text)) words.insert(decode_utf8(m)[0]);
  for (const std::string& m : find_all(compile_pattern(R"(\d)"), text)) digits.insert(decode_utf8(m)[0]);
  for (char32_t c : all) {
    ASSERT_EQ(spaces.count(c) == 1, is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(words.count(c) == 1, is_word_character(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(digits.count(U'٣'), 1u);
  EXPECT_EQ(digits.count(U'²'), 0u);
}

TEST(PatternDialect, LongLazySpansAndLongRunsAreMatched) {
  const std::string filler(2'000'000, 'x');
  const std::string text = "Sokak " + filler + "\n" + filler + " No: 12";
  const auto spans = find_all_spans(compile_pattern(R"(Sokak.*?No\s?:\s?\d+)", dot_all), text);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (match_span{0, text.size()}));
  const auto groups = match_at_start(compile_pattern(R"((.*?)\s*\((.*?)\))"), filler + " (KISI)");
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ((*groups)[0].size(), filler.size());
}

TEST(PatternDialect, CopiesShareTheCompiledCode) {
  pattern copy;
  {
    const pattern original = compile_pattern("[İi]zmir", ignore_case);
    copy = original;
  }
  EXPECT_EQ(find_all(copy, "IZMIR izmir"), (std::vector<std::string>{"IZMIR", "izmir"}));
}

}  // namespace
}  // namespace orvessa::analysis
