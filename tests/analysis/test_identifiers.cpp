#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/identifiers.hpp"

#include "analysis/pattern_detector.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {
namespace {

TEST(IdentifierChecks, ValidAndInvalidNumbers) {
  struct check_case {
    bool (*valid)(std::string_view);
    const char* name;
    std::vector<const char*> good;
    std::vector<const char*> bad;
  };
  const check_case cases[] = {
      {tckn_is_valid,
       "tckn",
       {"10000000146", "12345678950", "11111111110"},
       // a check digit off, the first digit 0, a length off, a letter
       {"10000000147", "10000000156", "01234567890", "1000000014", "100000001460", "1000000014a", ""}},
      {vkn_is_valid,
       "vkn",
       {"1234567890", "2125551234"},
       {"1234567891", "123456789", "12345678901", "123456789a"}},
      {iban_is_valid,
       "iban",
       {"TR330006100519786457841326", "tr330006100519786457841326", "DE89370400440532013000",
        "GB82WEST12345698765432", "NO9386011117947"},
       // check digits off, a Turkish IBAN with a letter, a length off, an unknown country
       {"TR330006100519786457841327", "TR34000610051978645784132A", "TR33000610051978645784132",
        "DE8937040044053201300", "XX89370400440532013000", "TR33 0006 1005 1978 6457 8413 26"}},
      {luhn_is_valid,
       "luhn",
       {"79927398713", "4111111111111111", "00"},
       {"79927398710", "4111111111111112", "x"}},
      {card_number_is_valid,
       "card",
       {"4111111111111111", "5500000000000004", "378282246310005", "6011111111111117", "4222222222222"},
       // Luhn holds but: no network starts with 0 or 8; 12 and 20 digits
       {"0000000000000000", "8000000000000002", "411111111113", "41111111111111111113", "4111111111111112"}},
      {plate_is_valid,
       "plate",
       {"34ABC123", "06A1234", "35AB1234", "01A12345", "81ZZ999", "34ABC12"},
       // province 00 and 82; the plate alphabet has no Q, W, X; wrong letter and digit counts
       {"00ABC123", "82ABC123", "34QAB123", "34A123", "34ABCD12", "34AB12", "34ABC1234", "34abc123",
        "3ABC123"}},
      {turkish_area_code, "area", {"212", "216", "312", "488", "380"}, {"211", "850", "532", "444", "21"}},
  };
  for (const auto& c : cases) {
    for (const char* good : c.good) EXPECT_TRUE(c.valid(good)) << c.name << " " << good;
    for (const char* bad : c.bad) EXPECT_FALSE(c.valid(bad)) << c.name << " " << bad;
  }
}

struct found_case {
  std::string text;
  std::vector<std::pair<std::string, std::string>> found;  // label, text
};

void expect_findings(const std::vector<found_case>& cases) {
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const identifier_finding& f : find_identifiers(c.text)) {
      const std::string written = c.text.substr(f.begin, f.end - f.begin);
      EXPECT_EQ(written.find('\n') == std::string::npos ? written : as_read(written), f.text) << c.text;
      got.emplace_back(f.label, f.text);
    }
    EXPECT_EQ(got, c.found) << "in '" << c.text << "'";
  }
}

TEST(FindIdentifiers, WrittenFormsOfIdentityTaxAndCardNumbers) {
  expect_findings({
      {"T.C. Kimlik No: 10000000146", {{"TCKN", "10000000146"}}},
      {"TCKN:100 000 001 46.", {{"TCKN", "100 000 001 46"}}},
      {"(100.000.001.46)", {{"TCKN", "100.000.001.46"}}},
      {"100-000-001-46'nın", {{"TCKN", "100-000-001-46"}}},
      {"10000000147", {}},                                // check digit
      {"TC10000000146", {}},                              // glued to letters: a code, not a number of its own
      {"10000000146,00 TL", {}},                          // an amount
      {"1.10000000146", {}},                              // inside a longer number
      {"110000000146", {}},                               // 12 digits
      {"1 100 000 001 46", {}},                           // the groups run on
      {"100 000 001 46 12", {}},                          // the groups run on
      {"Sıra 1 10000000146", {{"TCKN", "10000000146"}}},  // a table column before it
      {"10000000146 12", {{"TCKN", "10000000146"}}},      // and after it
      {"100 0000 0146", {{"TCKN", "100 0000 0146"}}},
      {"1000 00001 46", {}},  // a group of five
      {"Vergi No: 1234567890", {{"VKN", "1234567890"}}},
      {"VKN 123 456 7890", {{"VKN", "123 456 7890"}}},
      {"1234567891", {}},
      {"Sipariş No: 2024-1234567890", {}},
      {"4111 1111 1111 1111", {{"KART", "4111 1111 1111 1111"}}},
      {"4111-1111-1111-1111", {{"KART", "4111-1111-1111-1111"}}},
      {"Kart: 4111111111111111.", {{"KART", "4111111111111111"}}},
      {"3782 822463 10005", {{"KART", "3782 822463 10005"}}},
      {"4111 1111 1111 1112", {}},
      {"4111.1111.1111.1111", {}},       // dots join amounts, not cards
      {"4111 1111 1111 1111 1111", {}},  // twenty digits
  });
}

TEST(FindIdentifiers, WrittenFormsOfIbansAndPlates) {
  expect_findings({
      {"IBAN: TR33 0006 1005 1978 6457 8413 26", {{"IBAN", "TR33 0006 1005 1978 6457 8413 26"}}},
      {"IBAN:TR330006100519786457841326.", {{"IBAN", "TR330006100519786457841326"}}},
      {"tr33 0006 1005 1978 6457 8413 26", {{"IBAN", "tr33 0006 1005 1978 6457 8413 26"}}},
      {"TR33\u00A00006\u00A01005\u00A01978\u00A06457\u00A08413\u00A026",
       {{"IBAN", "TR33\u00A00006\u00A01005\u00A01978\u00A06457\u00A08413\u00A026"}}},
      {"DE89 3704 0044 0532 0130 00", {{"IBAN", "DE89 3704 0044 0532 0130 00"}}},
      {"GB82 WEST 1234 5698 7654 32 numaralı", {{"IBAN", "GB82 WEST 1234 5698 7654 32"}}},
      {"TR33 0006 1005 1978 6457 8413 27", {}},
      {"TR33 00061 0051 9786 4578 4132 6", {}},  // not in fours
      {"TR330006100519786457841326X", {}},
      // running text breaks an IBAN over a line end between its groups, and it reads as one line
      {"açılmış TR33 0006 1005\n1978 6457 8413 26 IBAN", {{"IBAN", "TR33 0006 1005 1978 6457 8413 26"}}},
      {"TR33 0006 1005 \r\n 1978 6457 8413 26", {{"IBAN", "TR33 0006 1005 1978 6457 8413 26"}}},
      {"TR33 0006 10\n05 1978 6457 8413 26", {}},   // but not inside a group
      {"TR33 0006 1005\n\n1978 6457 8413 26", {}},  // nor over a paragraph's end
      {"de 12 ay boyunca tahsil edilir", {}},
      {"Plaka: 34 ABC 123", {{"PLAKA", "34 ABC 123"}}},
      {"06 A 1234, 35AB1234 ve 34-AB-1234",
       {{"PLAKA", "06 A 1234"}, {"PLAKA", "35AB1234"}, {"PLAKA", "34-AB-1234"}}},
      {"15 TL 250", {}},      // an amount and a unit
      {"90 ABC 123", {}},     // no province 90
      {"34 abc 123", {}},     // plates are written in capitals
      {"34 ABC 123456", {}},  // too many digits
      {"12 ARALIK 2024", {}},
  });
}

TEST(FindIdentifiers, LandlineServiceAndMobileForms) {
  expect_findings({
      {"0212 555 12 34", {{"TELEFON", "0212 555 12 34"}}},
      {"(0212) 555 12 34", {{"TELEFON", "0212) 555 12 34"}}},
      {"0 (212) 555-12-34", {{"TELEFON", "212) 555-12-34"}}},
      {"+90 212 555 12 34", {{"TELEFON", "+90 212 555 12 34"}}},
      {"+90 (212) 555 12 34", {{"TELEFON", "212) 555 12 34"}}},
      {"Tel: 212 555 12 34", {{"TELEFON", "212 555 12 34"}}},
      {"Faks No: 0312 444 55 66", {{"TELEFON", "0312 444 55 66"}}},
      {"Tel: 02125551234", {{"TELEFON", "02125551234"}}},
      {"0850 222 33 44 / 0800 211 00 00 / 0 850 222 0 600",
       {{"TELEFON", "0850 222 33 44"}, {"TELEFON", "0800 211 00 00"}, {"TELEFON", "0 850 222 0 600"}}},
      {"Çağrı merkezi: 444 12 34, 444 0 444", {{"TELEFON", "444 12 34"}, {"TELEFON", "444 0 444"}}},
      {"0532-123-45-67, 0532.123.45.67, +90-532-123-45-67",
       {{"TELEFON", "0532-123-45-67"}, {"TELEFON", "0532.123.45.67"}, {"TELEFON", "+90-532-123-45-67"}}},
      {"0090 532 123 45 67", {{"TELEFON", "0090 532 123 45 67"}}},
      // bare geographic numbers only after a phone label; compact ones likewise
      {"212 555 12 35", {}},
      {"Tel: 212 555 12 35", {{"TELEFON", "212 555 12 35"}}},
      {"Vergi No: 212 555 12 34", {{"VKN", "212 555 12 34"}}},  // its check digit holds
      {"02125551234", {}},
      {"4441234", {}},
      // not an area code; the groups run on; inside a longer number
      {"0123 456 78 90", {}},
      {"0212-555-12-34-56", {}},
      {"10212 555 12 34", {}},
      {"0212 555 12 345", {}},
  });
}

TEST(FindIdentifiers, FieldLabels) {
  for (const char* label : {"T.C. Kimlik No", "T.C.", "TC", "KİMLİK NO:", "Kimlik Numarası", "Vergi No",
                            "VKN", "IBAN", "Tel", "Tel.", "Faks", "TELEFON", "GSM"})
    EXPECT_TRUE(is_field_label(label)) << label;
  for (const char* word :
       {"Ahmet Yılmaz", "Kimlik", "Vergi Dairesi Başkanlığı", "Telekom", "T.C. Ziraat Bankası", ""})
    EXPECT_FALSE(is_field_label(word)) << word;
}

std::vector<std::pair<std::string, std::string>> all_detections(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const detection& d : find_all_detections(text)) got.emplace_back(d.entity_group, d.word);
  return got;
}

TEST(FindAllDetections, PiecesOfAValidatedNumberAreNotReportedAsPhonesOrDates) {
  using found = std::vector<std::pair<std::string, std::string>>;
  // The mobile pattern has no boundaries: it takes ten digits inside an identity number, an IBAN
  // and "0090 ..."; masked first, such a piece would leave the rest of the number readable.
  EXPECT_EQ(advanced_regex_parser("TC 15321234584").front().word, "5321234584");
  EXPECT_EQ(all_detections("TC 15321234584"), (found{{"TCKN", "15321234584"}}));
  EXPECT_EQ(all_detections("0090 532 123 45 67"), (found{{"TELEFON", "0090 532 123 45 67"}}));
  EXPECT_EQ(all_detections("12-34-56-78-950"), (found{{"TCKN", "12-34-56-78-950"}}));
  // An address that ends at the first group of a number takes the whole number.
  EXPECT_EQ(advanced_regex_parser("Gül Sokak, T.C. Kimlik No: 100 000 001 46")[0].word,
            "Sokak, T.C. Kimlik No: 100");
  EXPECT_EQ(all_detections("Gül Sokak, T.C. Kimlik No: 100 000 001 46"),
            (found{{"ADRES", "Sokak, T.C. Kimlik No: 100 000 001 46"}, {"TCKN", "100 000 001 46"}}));
  // The same text found by the mobile pattern and as a tax number stays a phone number.
  ASSERT_TRUE(vkn_is_valid("5321234565"));
  EXPECT_EQ(all_detections("5321234565 ve 0532 123 45 67"),
            (found{{"TELEFON", "5321234565"}, {"TELEFON", "0532 123 45 67"}}));
  // Everything else of the detector is unchanged, new phone forms come after the mobile ones.
  EXPECT_EQ(
      all_detections("a@b.com 0532 123 45 67 (0212) 555 12 34 05.03.2024 IBAN TR330006100519786457841326"),
      (found{{"EPOSTA", "a@b.com"},
             {"TELEFON", "0532 123 45 67"},
             {"TELEFON", "0212) 555 12 34"},
             {"TARIH", "05.03.2024"},
             {"IBAN", "TR330006100519786457841326"}}));
}

// Dates in words beside or instead of the digits, as notaries and courts write them.
TEST(FindAllDetections, DatesInWordsAndInDigits) {
  using found = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, found> cases[] = {
      {"14.12.2026 (On dört Aralık İki bin yirmi altı) günü",
       {{"TARIH", "14.12.2026"}, {"TARIH", "On dört Aralık İki bin yirmi altı"}}},
      {"ON DÖRT ARALIK İKİ BİN YİRMİ ALTI", {{"TARIH", "ON DÖRT ARALIK İKİ BİN YİRMİ ALTI"}}},
      {"21 Mart bin dokuz yüz seksen beş doğumlu", {{"TARIH", "21 Mart bin dokuz yüz seksen beş"}}},
      {"yirmi bir mart 2027 tarihinde", {{"TARIH", "yirmi bir mart 2027"}}},
      {"21 Mart 1985", {{"TARIH", "21 Mart 1985"}}},  // all in digits: the date pass's, once
      {"on iki bin lira, beş mart, iki bin yirmi altı", {}},
      {"Onbeş Aralık", {}},
      // a date in digits repeats its separator; two different ones are a time span
      {"hafta içi 08.30-17.00 saatleri, 14-12-2026 ve 14/12/26",
       {{"TARIH", "14-12-2026"}, {"TARIH", "14/12/26"}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(all_detections(text), expected) << text;
}

// An address keyword runs to its nearest house number, postcode or city only when that is near:
// far away, it is another address's, and the words in between are no address.
TEST(FindAllDetections, AnAddressKeywordDoesNotRunOnToAFarHouseNumber) {
  using found = std::vector<std::pair<std::string, std::string>>;
  const std::string powers =
      "Zeytinli Mahallesi, 214 ada, 7 parsel sayılı taşınmazdaki hissemi dilediği kişiye dilediği bedelle "
      "satmaya, bedelini peşin almaya, tapuda ferağ vermeye, taşınmaz üzerine ipotek tesis ettirmeye ve "
      "ipoteği fek ettirmeye yetki verdim.\nYevmiye No: 28417";
  EXPECT_EQ(all_detections(powers), found{});
  EXPECT_EQ(advanced_regex_parser(powers).size(), 1u);  // the plain pass runs on to it
  EXPECT_EQ(all_detections("Adres: Güzeloba Mahallesi 2246. Sokak No: 7 Muratpaşa"),
            (found{{"ADRES", "Mahallesi 2246. Sokak No: 7"}}));
}

TEST(FindAllDetections, WebAddressesAndHandles) {
  using found = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, found> cases[] = {
      {"LinkedIn: linkedin.com/in/pinar-sahbaz", {{"WEB", "linkedin.com/in/pinar-sahbaz"}}},
      {"Ayrıntılar için www.pinarsahbaz.com.tr.", {{"WEB", "www.pinarsahbaz.com.tr"}}},
      {"(bkz. https://github.com/psahbaz?tab=repos), ek", {{"WEB", "https://github.com/psahbaz?tab=repos"}}},
      {"https://tr.wikipedia.org/wiki/Kapaklı_(Tekirdağ)",
       {{"WEB", "https://tr.wikipedia.org/wiki/Kapaklı_(Tekirdağ)"}}},
      {"EGE.COM.TR ve ege.com.tr", {{"WEB", "EGE.COM.TR"}, {"WEB", "ege.com.tr"}}},
      {"Instagram: @burcu.senturk_91.", {{"WEB", "@burcu.senturk_91"}}},
      {"birim @ 5, @@x ve @", {}},
      // an e-mail's domain is the e-mail's, and words with dots are no addresses
      {"tamer.gundogdu@egedijital.com.tr", {{"EPOSTA", "tamer.gundogdu@egedijital.com.tr"}}},
      {"T.C. Ziraat Bankası A.Ş. ile Ltd.Şti. rapor.pdf No.12 vb.", {}},
      {"ege.company ve x.comtr", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(all_detections(text), expected) << text;
}

}  // namespace
}  // namespace orvessa::analysis
