#include "analysis/places.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
}  // namespace orvessa::analysis
