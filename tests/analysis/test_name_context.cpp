#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/name_context.hpp"

namespace orvessa::analysis {
namespace {

std::vector<std::string> names(const std::string& text, const name_context_rules& rules = {}) {
  std::vector<std::string> found;
  for (const finding& f : find_names_in_context(text, rules)) {
    EXPECT_EQ(f.label, "KISI");
    EXPECT_EQ(text.substr(f.start, f.end - f.start).empty(), false);
    found.push_back(f.text);
  }
  return found;
}

using texts = std::vector<std::string>;

TEST(NameContext, TheWordsAfterAFormLabelOrATitle) {
  const std::pair<std::string, texts> cases[] = {
      {"Hasta Adı: Zehra Nur Kılıçarslan\n", {"Zehra Nur Kılıçarslan"}},
      {"Adı Soyadı: Levent Sarıgül Randevu Tarihi: 12.03.2024", {"Levent Sarıgül"}},
      {"Alıcı: Kadir Oktay\nAlıcı Adresi: Akdeniz Mah.", {"Kadir Oktay"}},
      {"Davacı : Hakan Yurdakul'un vekili", {"Hakan Yurdakul"}},
      {"Av. Selin Karataş Hukuk Bürosu", {"Selin Karataş"}},  // "Hukuk" is an ordinary word
      {"Prof. Dr. Arif Güldoğan ve Doç. Dr. Şeyma Öztürk", {"Arif Güldoğan", "Şeyma Öztürk"}},
      {"Sayın Müdür,", {}},                       // an ordinary word is no name
      {"Sayın\nAhmet Yılmaz", {"Ahmet Yılmaz"}},  // the name may start the next line
      {"Gönderen: Derya\nKocabıyık", {}},         // but its words stand on one line
      {"Gönderen: B2 Blok", {}},
      {"dün Ayşe Hanım geldi, Kemal Bey de", {"Ayşe", "Kemal"}},
      {"Adı Soyadı TC Kimlik No", {}},  // a table's header row
      {"Başkan: Prof. Dr. Ağah DEĞİRMENCİ",
       {"Ağah DEĞİRMENCİ"}},  // a surname in capitals, an ordinary word too
      {"Adı Soyadı:\tTamer Gündoğdu\tEge Dijital", {"Tamer Gündoğdu"}},  // a name ends with its cell
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(names(text, {true, false, false}), expected) << text;
}

// A mail header's sender or recipient: the name words in front of an address in angle brackets.
// A word of the address's local part is the name even when it is an ordinary word too ("Tuzcu").
TEST(NameContext, TheNameBeforeAnAddressInAngleBracketsAndInitials) {
  const std::pair<std::string, texts> cases[] = {
      {"Bilgi: Onur Yalazan <onuryalazan@hotmail.com>, Alper Tuzcu <alper.tuzcu@ornek.com.tr>",
       {"Onur Yalazan", "Alper Tuzcu"}},
      {"Kime: Alper Tuzcu <Alper.Tuzcu@Ornek.com.tr>", {"Alper Tuzcu"}},
      {"Kime: Tuzcu Ahmet <ahmet@ornek.com>", {}},  // an ordinary word not in the address, one name left
      {"Kimden: Özel Falez Şifa Hastanesi <info@falezsifa.com.tr>", {}},  // an institution
      {"Kime: Muhasebe <muhasebe@ornek.com.tr>", {}},
      {"Yazan: Alper Tuzcu alper.tuzcu@ornek.com.tr", {}},  // no brackets: no header
      // after a title the label rule reads it, and the address rule again
      {"Kimden: Av. H. Tarık Sözeri <tarik@sozeri.av.tr>", {"H. Tarık Sözeri", "H. Tarık Sözeri"}},
      {"Av. M. Kaan Yücel ile", {"M. Kaan Yücel"}},
      {"Sayın A. ile görüşüldü", {}},  // an initial alone names no one
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(names(text, {true, false, false}), expected) << text;
}

// Many surnames are ordinary words ("tatlıcı", a confectioner; "bayındır", prosperous): right after
// a known given name such a word is the surname. A name that is a whole table cell is a person
// also on a line without a number (a signature row).
TEST(NameContext, AnOrdinaryWordAfterAKnownGivenNameAndANameThatFillsACell) {
  const std::pair<std::string, texts> cases[] = {
      {"VEKİLİ : Av. Cem Tatlıcı, Cumhuriyet Mahallesi", {"Cem Tatlıcı"}},
      {"11 İLKER BAYINDIR 26986696440 Bakım Teknisyeni", {"İLKER BAYINDIR"}},
      {"Sinem Avşar\tErtan Çınarlı\tSMMM Gönül Yüksel", {"Sinem Avşar", "Ertan Çınarlı"}},
      {"Hazırlayan\tMuhasebe Servisi\tOnay", {}},
      {"Ertan Çınarlı bugün geldi", {}},      // not a cell, no number: the engine's to find
      {"Birim\tDeniz Kuvvetleri\tOnay", {}},  // a word with an ending is no surname
      {"Sayın Ahmet Kuvvetleri", {"Ahmet"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(names(text), expected) << text;
}

// A given name and a surname that the engine read as a place become a person; a street, an
// avenue or a country named after someone stays a place, and so do institutions.
TEST(NameContext, APersonTakenForAPlaceIsAPerson) {
  const std::pair<std::string, std::string> cases[] = {
      {"ERCAN KUŞ", "PER"},         {"Nevra Özkardeş", "PER"}, {"Ercan", "LOC"},
      {"Alper Sokak", "LOC"},       {"Gazi Bulvarı", "LOC"},   {"Türkiye Cumhuriyeti", "LOC"},
      {"Ercan Kuş Caddesi", "LOC"}, {"Ercan Antalya", "LOC"},  {"Ercan 3. Kat", "LOC"},
  };
  for (const auto& [text, label] : cases) {
    std::vector<finding> findings = {{text, "LOC", 0, text.size(), detector::engine}};
    read_people_taken_for_places(findings);
    EXPECT_EQ(findings[0].label, label) << text;
  }
  // Institutions and the other detectors' places are left as they are.
  std::vector<finding> others = {{"Kılıç Zeytin", "ORG", 0, 12, detector::engine},
                                 {"Ercan Kuş", "LOKASYON", 0, 10, detector::pattern}};
  read_people_taken_for_places(others);
  EXPECT_EQ(others[0].label, "ORG");
  EXPECT_EQ(others[1].label, "LOKASYON");
}

TEST(NameContext, AKnownNameInCapitalsStartsAPersonInARowButNotInAHeading) {
  const std::pair<std::string, texts> cases[] = {
      {"11 İSMET GÜVENDİ 85689348506 D Blok 2", {"İSMET GÜVENDİ"}},
      {"7 NECMETTİN KARAHASANOĞLU 84109098076", {"NECMETTİN KARAHASANOĞLU"}},
      {"VEKİL EDENLER\n", {}},    // a line in capitals alone is a heading
      {"İSMET Güvendi 123", {}},  // both words in capitals
      {"BRANŞ DAHİLİYE 12", {}},  // not a name to begin with
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(names(text, {false, true, false}), expected) << text;
}

TEST(NameContext, AKnownNameInTitleCaseStartsAPersonInARowWithNumbers) {
  const std::pair<std::string, texts> cases[] = {
      {"10 Fadime Uğurlu 82943648396 C Blok 8", {"Fadime Uğurlu"}},
      {"12 Yeter Özbilgiç 91372836076 D Blok 10", {"Yeter Özbilgiç"}},
      {"Fadime Uğurlu geldi", {}},                             // prose: the engine's part
      {"Atatürk Bulvarı No: 112", {}},                         // an ordinary word with its ending
      {"Kemal Bey 3 kez aradı", {}},                           // a title is no surname
      {"1\tTamer Gündoğdu\tEge Dijital", {"Tamer Gündoğdu"}},  // the next cell is no part of it
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(names(text, {false, false, true}), expected) << text;
}

TEST(NameContext, AKnownNameInRunningTextStartsAPersonUnlessItIsMostlyNoPersonName) {
  const std::pair<std::string, texts> cases[] = {
      {"kalite sorumlumuz Melike Gümüşhaneli’ye teşekkür ederiz", {"Melike Gümüşhaneli"}},
      {"tez öğrencisi Şeyma GÜLDOĞAN tarafından", {"Şeyma GÜLDOĞAN"}},  // the surname in capitals
      {"Avrupa Birliği ile görüşmeler", {}},                            // written mostly as no person
      {"Devlet Başkanı açıkladı", {}},
      {"Fadime hanımın raporu", {}},  // one name word is not enough
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(names(text, {false, false, false, true}), expected) << text;
}

TEST(NameContext, InRunningTextAnEngineOrganisationOrPlaceOverTheNameWins) {
  const std::string text = "Ali Sami Yen Stadı'nda ve Melike Gümüşhaneli ile";
  finding stadium{"Ali Sami Yen Stadı", "LOC", 0, text.find("'nda"), detector::engine};
  finding pattern_address{"Melike Gümüşhaneli ile", "ADRES", text.find("Melike"), text.size(),
                          detector::pattern};
  std::vector<std::string> found;
  for (const finding& f : find_names_in_prose(text, {stadium, pattern_address})) found.push_back(f.text);
  EXPECT_EQ(found, texts{"Melike Gümüşhaneli"});  // only an engine finding of another kind overrules
  EXPECT_EQ(find_names_in_prose(text, {}).size(), 2u);
}

TEST(NameContext, AnOrdinaryWordOfAFoundNameWithAnApostropheSuffixIsThatName) {
  // "değirmenci" (a miller) is an ordinary word: no alias of its own, but with a suffix it is the name.
  const std::string text =
      "Başkan Ağah Değirmenci toplantıyı açtı. Değirmenci’nin önerisi kabul edildi; DEĞİRMENCİ'ye "
      "bildirilir. Değirmenci ve değirmenci'nin payı, Kaya'nın evi.";
  const std::vector<finding> people = {{"Ağah Değirmenci", "PER", 7, 23, detector::engine},
                                       {"Kaya", "KISI", 0, 0, detector::pattern}};  // one word: no parts
  texts found;
  for (const finding& f : find_ordinary_name_parts_with_suffix(text, people)) {
    EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
    EXPECT_EQ(f.label, "KISI");
    found.push_back(f.text);
  }
  EXPECT_EQ(found, (texts{"Değirmenci", "DEĞİRMENCİ"}));  // not without a suffix, nor in lower case
}

}  // namespace
}  // namespace orvessa::analysis
