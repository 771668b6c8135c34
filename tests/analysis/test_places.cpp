#include "analysis/places.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {
namespace {

using texts = std::vector<std::string>;
using place_cases = std::vector<std::pair<std::string, texts>>;

// Each case's findings are places standing at their offsets, with the texts expected.
void expect_places(std::vector<finding> (*find)(std::string_view), const place_cases& cases) {
  for (const auto& [text, expected] : cases) {
    texts found;
    for (const finding& f : find(text)) {
      EXPECT_EQ(f.label, "LOKASYON");
      EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
      found.push_back(f.text);
    }
    EXPECT_EQ(found, expected) << text;
  }
}

TEST(Places, ADistrictAndItsCityAsAddressesEndAreBothPlaces) {
  const place_cases cases = {
      {"6. Sokak No: 3 Kapaklı/Tekirdağ", {"Kapaklı", "Tekirdağ"}},
      {"No: 19 Daire 4 Konak / İzmir", {"Konak", "İzmir"}},
      {"Evet/Hayır, Alıcı/Satıcı", {}},    // words, not places
      {"Kapaklı/Satış Müdürlüğü", {}},     // both must be places
      {"https://Kadıköy/İstanbul/x", {}},  // a path is no address
      {"kadıköy/istanbul", {}},            // places are written with a capital
  };
  expect_places(find_districts_with_cities, cases);
}

TEST(Places, ATaxOfficeAfterItsLabel) {
  const place_cases cases = {
      {"Vergi Dairesi: Erciyes VKN: 1007435777", {"Erciyes"}},  // the next field's label is not
      {"Vergi Dairesi / No: Mesir / 2728983722", {"Mesir"}},
      {"Vergi Dairesi / No:\tMesir / 2728983722", {"Mesir"}},  // label and name in two cells
      {"Vergi Dairesi\tKonak\tVKN\t123", {"Konak"}},
      {"V.D.: Büyük Mükellefler\tTel: 0212", {"Büyük Mükellefler"}},
      {"VERGİ DAİRESİ: KADIKÖY", {"KADIKÖY"}},
      {"Vergi Dairesi: 123", {}},
      {"VD: VKN: 12", {}},
      {"vergi dairesine başvurdu", {}},
  };
  expect_places(find_tax_offices, cases);
}

TEST(Places, StreetsWithoutTheAddressKeywordsAndLandParcels) {
  const place_cases cases = {
      {"Adres: Organize Sanayi Bölgesi 12. Cadde No: 7 Kayseri",
       {"Sanayi Bölgesi 12. Cadde No: 7"}},  // up to three words
      {"Merkez: Eskişehir Yolu 9. km No: 214 Çankaya/Ankara", {"Eskişehir Yolu 9. km No: 214"}},
      {"Lale Sk. No: 4/2, Gazi Bulvar No: 3", {"Lale Sk. No: 4/2", "Gazi Bulvar No: 3"}},
      {"Arsin Organize Sanayi Bölgesi 4. Cadde No:\n18 Arsin", {"Sanayi Bölgesi 4. Cadde No: 18"}},
      {"Zeytinli Mahallesi, 214 ada, 7 parsel üzerindeki", {"214 ada, 7 parsel"}},
      {"Cadde No: 7", {}},                   // a street needs its name
      {"Ankara Yolu üzerinde\nNo: 12", {}},  // and its number on its line
      {"yeni yolu No: 5", {}},               // a name is written with a capital
      {"Atatürk Caddesi No: 5", {}},         // the address pattern's own keyword
  };
  for (const auto& [text, expected] : cases) {
    texts found;
    for (const finding& f : find_other_addresses(text)) {
      EXPECT_EQ(f.label, "ADRES");
      EXPECT_EQ(as_read(text.substr(f.start, f.end - f.start)), f.text);
      found.push_back(f.text);
    }
    EXPECT_EQ(found, expected) << text;
  }
}

// A finding of `label` at the first occurrence of `word` in `text`.
finding at(const std::string& text, const std::string& word, const std::string& label) {
  const std::size_t start = text.find(word);
  return {word, label, start, start + word.size(), label == "ADRES" ? detector::pattern : detector::engine};
}

TEST(Places, AnAddressJoinsTheNamesBeforeItAndThePlacesOverlappingIt) {
  struct join_case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> findings;  // word, label; ADRES from the pattern
    texts expected;
  };
  const std::vector<join_case> cases = {
      // The neighbourhood's name before the keyword, found by no one or by the engine.
      {"Adres: Kurupelit Mahallesi Hastane Caddesi No: 88 Atakum/Samsun",
       {{"Mahallesi Hastane Caddesi No: 88", "ADRES"}},
       {"Kurupelit Mahallesi Hastane Caddesi No: 88"}},
      {"Tanık: Mehmet Demir, Kocatepe Mahallesi Mithatpaşa Caddesi No: 33",
       {{"Mehmet Demir", "PER"},
        {"Kocatepe Mahallesi Mithatpaşa Caddesi", "LOC"},
        {"Mahallesi Mithatpaşa Caddesi No: 33", "ADRES"}},
       {"Kocatepe Mahallesi Mithatpaşa Caddesi No: 33"}},
      // Two names and an ordinal, and the rest of a house number.
      {"Hacı İlbey Mahallesi 2246. Sokak No: 41/5 Karesi",
       {{"Mahallesi 2246. Sokak No: 41", "ADRES"}},
       {"Hacı İlbey Mahallesi 2246. Sokak No: 41/5"}},
      // A person before the street stays a person; the lead stops at the line's start.
      {"Müvekkil Ahmet Yılmaz Bağdat Caddesi No: 5",
       {{"Ahmet Yılmaz", "PER"}, {"Caddesi No: 5", "ADRES"}},
       {"Bağdat Caddesi No: 5"}},
      {"Adres: Lale Sokak No: 7", {{"Lale", "PER"}, {"Sokak No: 7", "ADRES"}}, {}},
      {"DAVACI : Ahmet Yılmaz\nCumhuriyet Mahallesi Lale Sokak No: 7",
       {{"Yılmaz\nCumhuriyet", "PER"}, {"Mahallesi Lale Sokak No: 7", "ADRES"}},
       {}},
      // A place inside the address or none at all: nothing to join. A place far from any address
      // stays as it is.
      {"Şirket merkezi 5 numaralı Caddesi No: 5", {{"Caddesi No: 5", "ADRES"}}, {}},
      {"Lale Sokak No: 7 ve Kadıköy",
       {{"Lale Sokak", "LOC"}, {"Kadıköy", "LOC"}, {"Sokak No: 7", "ADRES"}},
       {"Lale Sokak No: 7"}},
  };
  for (const join_case& c : cases) {
    std::vector<finding> findings;
    for (const auto& [word, label] : c.findings) findings.push_back(at(c.text, word, label));
    texts joined;
    for (const finding& f : join_addresses_with_places(c.text, findings)) {
      EXPECT_EQ(f.label, "ADRES");
      EXPECT_EQ(c.text.substr(f.start, f.end - f.start), f.text);
      joined.push_back(f.text);
    }
    EXPECT_EQ(joined, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace orvessa::analysis
