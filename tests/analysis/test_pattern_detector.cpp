#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/pattern.hpp"
#include "analysis/pattern_detector.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {
namespace {

std::vector<std::string> words_of(const std::vector<detection>& found, const std::string& label) {
  std::vector<std::string> words;
  for (const detection& d : found)
    if (d.entity_group == label) words.push_back(d.word);
  std::sort(words.begin(), words.end());
  return words;
}

struct detector_case {
  std::string text;
  std::string label;
  std::vector<std::string> words;  // sorted
};

void expect_detections(const std::vector<detector_case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(words_of(advanced_regex_parser(c.text), c.label), c.words)
        << c.label << " in '" << c.text << "'";
}

TEST(PatternDetector, EmailAddresses) {
  expect_detections({
      {"a@b.com, a@b.com ve a@b.com", "EPOSTA", {"a@b.com"}},
      {"Yazın: ahmet.yılmaz@FİRMA.com.tr", "EPOSTA", {"ahmet.yılmaz@FİRMA.com.tr"}},
      {"ayşe@x.com", "EPOSTA", {"e@x.com"}},  // ş is outside the local-part class
      {"x@y.c x@y", "EPOSTA", {}},            // a top-level part needs two letters
      {"a@b.com_c@d.org", "EPOSTA", {"_c@d.org", "a@b.com"}},
      {"....a@b.co.uk.", "EPOSTA", {"....a@b.co.uk"}},
  });
}

TEST(PatternDetector, MobileNumbersInEveryWrittenForm) {
  expect_detections({
      {"Tel: 0532 123 45 67", "TELEFON", {"0532 123 45 67"}},
      {"Tel:05321234567", "TELEFON", {"05321234567"}},
      {"+90 532 123 45 67 / +905321234567", "TELEFON", {"+90 532 123 45 67", "+905321234567"}},
      {"90 5321234567", "TELEFON", {"90 5321234567"}},
      {"ara 532 123 45 67", "TELEFON", {"532 123 45 67"}},  // the leading space is trimmed away
      {"ara\u00A0532 123 45 67", "TELEFON", {"532 123 45 67"}},
      {"0532-123-45-67", "TELEFON", {}},                        // hyphens break the groups
      {"12345321234567", "TELEFON", {"5321234567"}},            // no boundary: starts inside a digit run
      {"05٣٢١٢٣٤٥٦٧ 0٥٣٢١٢٣٤٥٦٧", "TELEFON", {"05٣٢١٢٣٤٥٦٧"}},  // the leading 5 is literal
  });
}

TEST(PatternDetector, StreetAddresses) {
  expect_detections({
      {"Atatürk Mahallesi Gül Sokak No: 12 Kadıköy", "ADRES", {"Mahallesi Gül Sokak No: 12"}},
      {"Gül Sokak\nNo:5", "ADRES", {"Sokak\nNo:5"}},
      {"Bağdat Cad. 34728 Kadıköy", "ADRES", {"Cad. 34728"}},
      {"Cad. 347280 yok", "ADRES", {}},  // not a whole five-digit word
      {"Kızılay Mah. ANKARA / Gazi Bulvarı İzmir", "ADRES", {"Bulvarı İzmir", "Mah. ANKARA"}},
      {"Mah. istanbul, Mah. ISTANBUL, Mah. İstanbul, Mah. ıstanbul",
       "ADRES",
       {"Mah. ISTANBUL", "Mah. istanbul", "Mah. İstanbul", "Mah. ıstanbul"}},
      {"MAHALLESİ bursa sokak adana", "ADRES", {"MAHALLESİ bursa", "sokak adana"}},
      {"Gül Sokak ve Çınar Caddesi, numarası yok", "ADRES", {}},
      {"Sokak 1 Sokak no:7", "ADRES", {"Sokak 1 Sokak no:7"}},
  });
}

TEST(PatternDetector, Dates) {
  expect_detections({
      {"05.03.2024 ve 5/3/24 ile 1-12.2024", "TARIH", {"05.03.2024", "1-12.2024", "5/3/24"}},
      {"12 Mart 2024, 1 ŞUBAT 2023, 3 ağustos 2020, 9 AĞUSTOS 2021, 7 Mayis 2022",
       "TARIH",
       {"1 ŞUBAT 2023", "12 Mart 2024", "3 ağustos 2020", "7 Mayis 2022", "9 AĞUSTOS 2021"}},
      {"05.03.2024x 123.4.2024 12 Mart 20245", "TARIH", {}},
      {"١٢/٠٣/٢٠٢٤", "TARIH", {"١٢/٠٣/٢٠٢٤"}},
  });
}

TEST(PatternDetector, PriceAmounts) {
  expect_detections({
      {"1.250,50 TL ile 300 Lira ve 45TL", "FIYAT_TEKLIFI", {"1.250,50 TL", "300 Lira", "45TL"}},
      {"100 ₺ ödendi", "FIYAT_TEKLIFI", {}},  // "₺" is no word end before a space
      {"100₺x", "FIYAT_TEKLIFI", {"100₺"}},
      {"1.000.000.000 TL", "FIYAT_TEKLIFI", {"1.000.000.000 TL"}},
      {"a1.000 TL", "FIYAT_TEKLIFI", {"000 TL"}},
      {"1234.567 TL ve 1.5 lira", "FIYAT_TEKLIFI", {"5 lira", "567 TL"}},
  });
}

TEST(PatternDetector, PassesComeInOrderAndOverlapsAreKept) {
  const auto found = advanced_regex_parser(
      "Fiyat 500 TL. Tarih 01.02.2024. Adres: Gül Sokak 01.02.2024 No: 3. Tel +90 555 111 22 33. "
      "E-posta x@y.com");
  const std::vector<detection> expected = {
      {"x@y.com", "EPOSTA"},   {"+90 555 111 22 33", "TELEFON"}, {"Sokak 01.02.2024 No: 3", "ADRES"},
      {"01.02.2024", "TARIH"}, {"500 TL", "FIYAT_TEKLIFI"},
  };
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(advanced_regex_parser("").empty());
  EXPECT_THROW(advanced_regex_parser("Sokak\xC3 No: 1"), std::runtime_error);
}

// The detector runs linear-time forms of three patterns; on random texts built from
// the pieces that matter they must find exactly what the defining patterns find.
TEST(PatternDetector, LinearFormsFindWhatTheDefiningPatternsFind) {
  const std::vector<std::string> pieces = {
      "a",    "Z",     "ı",         "İ",     "ş",     "1",     "5",        "05",     "123",   "0000",  ".",
      ",",    "@",     "-",         "_",     " ",     "\n",    "\u00A0",   "TL",     "₺",     "Lira",  "lıra",
      "Mah.", "Sokak", "cad.",      "No:",   "No : ", "34000", "İstanbul", "ankara", "x.com", "@a.co", "/",
      "+",    "%",     "Mahallesi", "bursa", "000",   ".000",  ",50",      " TL"};
  const pattern email = compile_pattern(email_pattern, {true, false});
  const pattern address = compile_pattern(
      std::string(address_keyword_pattern) + ".*?" + std::string(address_terminator_pattern), {true, true});
  const pattern price = compile_pattern(price_pattern, {true, false});

  const auto expected_words = [](const pattern& p, const std::string& text, bool trimmed) {
    std::set<std::string> words;
    for (const std::string& m : find_all(p, text)) words.insert(trimmed ? trim(m) : m);
    return std::vector<std::string>(words.begin(), words.end());
  };

  std::mt19937 random(20261215);
  for (int round = 0; round < 800; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const auto found = advanced_regex_parser(text);
    ASSERT_EQ(words_of(found, "EPOSTA"), expected_words(email, text, false)) << text;
    ASSERT_EQ(words_of(found, "ADRES"), expected_words(address, text, true)) << text;
    ASSERT_EQ(words_of(found, "FIYAT_TEKLIFI"), expected_words(price, text, true)) << text;
  }
}

TEST(PatternDetector, NearestEndSearchMatchesTheLazyPattern) {
  const pattern start = compile_pattern("ab|c", {});
  const pattern end = compile_pattern(R"(\bx|yy)", {});
  const pattern lazy = compile_pattern(R"((?:ab|c).*?(?:\bx|yy))", {false, true});
  const std::string alphabet[] = {"a", "b", "c", "x", "y", " ", "\n", "ab"};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 25); i > 0; --i)
      text += alphabet[random() % std::size(alphabet)];
    ASSERT_EQ(find_all_to_nearest(start, end, text), find_all_spans(lazy, text)) << text;
    // With a longest match: as if a start whose nearest end lies too far had no end.
    for (const std::size_t longest : {std::size_t{2}, std::size_t{4}, std::size_t{9}}) {
      std::vector<match_span> expected;
      for (std::size_t pos = 0; pos <= text.size();) {
        const auto head = find_first(start, text, pos);
        if (!head) break;
        const auto tail = find_first(end, text, head->end);
        if (tail && tail->end - head->begin <= longest) {
          expected.push_back({head->begin, tail->end});
          pos = tail->end;
        } else {
          pos = head->begin + 1;
        }
      }
      ASSERT_EQ(find_all_to_nearest(start, end, text, longest), expected) << text << ", longest " << longest;
    }
  }
  EXPECT_THROW(find_all_to_nearest(compile_pattern("a*"), end, "x"), std::invalid_argument);
}

}  // namespace
}  // namespace orvessa::analysis
