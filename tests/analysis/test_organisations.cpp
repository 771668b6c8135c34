#include "analysis/organisations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvessa::analysis {
namespace {

using texts = std::vector<std::string>;

texts organisations(const std::string& text) {
  texts found;
  for (const finding& f : find_organisations_by_legal_form(text)) {
    EXPECT_EQ(f.label, "KURUM");
    EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
    found.push_back(f.text);
  }
  return found;
}

TEST(Organisations, TheWordsBeforeALegalFormAreTheOrganisationAndItsNameAlone) {
  const std::pair<std::string, texts> cases[] = {
      {"denetim firması Ekinci Belgelendirme Hizmetleri Ltd. Şti. tarafından",
       {"Ekinci Belgelendirme Hizmetleri Ltd. Şti.", "Ekinci Belgelendirme Hizmetleri"}},
      {"2021 - Günümüz\tEge Dijital Çözümler A.Ş.\tKıdemli",  // its own table cell
       {"Ege Dijital Çözümler A.Ş.", "Ege Dijital Çözümler"}},
      {"Davalı Yıldız Yazılım A.Ş. ile", {"Yıldız Yazılım A.Ş.", "Yıldız Yazılım"}},  // the label is not
      // an ordinary word first may be the sentence's: the name is read with it and without it
      {"Sözleşme Ege Dijital Çözümler A.Ş. ile imzalandı",
       {"Sözleşme Ege Dijital Çözümler A.Ş.", "Sözleşme Ege Dijital Çözümler", "Ege Dijital Çözümler A.Ş.",
        "Ege Dijital Çözümler"}},
      {"DEMİR & ÇELİK SAN. TİC. LTD. ŞTİ.", {"DEMİR & ÇELİK SAN. TİC. LTD. ŞTİ.", "DEMİR & ÇELİK SAN. TİC."}},
      {"Çevre ve Kültür Vakfı", {"Çevre ve Kültür Vakfı", "Çevre ve Kültür"}},
      {"Tarih Vakfı üyeleri", {"Tarih Vakfı"}},  // one ordinary word alone is no alias
      {"Sabancı Holding", {"Sabancı Holding", "Sabancı"}},
      {"şirketimiz A.Ş. olarak", {}},                     // no name in front of the form
      {"Ege Dijital\nÇözümler A.Ş.", {"Çözümler A.Ş."}},  // a name stays on its line
      {"Derneğimiz ve Vakfımız", {}},
      // a law office carries its lawyer's name
      {"Sözeri Hukuk Bürosu\nKazım Dirik Caddesi", {"Sözeri Hukuk Bürosu", "Sözeri"}},
      {"YÜCEL AVUKATLIK ORTAKLIĞI", {"YÜCEL AVUKATLIK ORTAKLIĞI", "YÜCEL"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text), expected) << text;
}

TEST(Organisations, AShortFormIsTheFirstWordAndLaterWordsOfAFoundName) {
  // Found further on in the document.
  const std::vector<finding> found = {
      {"Denge Bağımsız Denetim ve Danışmanlık A.Ş.", "KURUM", 1000, 1045, detector::pattern},
      {"Güneş Gayrimenkul", "ORG", 1100, 1118, detector::engine},
      {"Ayşe Denge", "KISI", 1200, 1211, detector::engine},  // a person's name has no short form
  };
  const std::pair<std::string, texts> cases[] = {
      {"Rapor Denge Denetim’in onayından geçti.", {"Denge Denetim"}},
      {"rapor (Denge Danışmanlık) ve DENGE DENETİM, Denge Bağımsız ekindedir",
       {"Denge Danışmanlık", "DENGE DENETİM", "Denge Bağımsız"}},
      {"Denge ve denge; Denge’nin. Denge Denetim ve Denge\nDenetim",
       {"Denge Denetim"}},                                   // one word alone is none,
      {"Denge Danışmanlık Denetim", {"Denge Danışmanlık"}},  // nor are the words out of order,
      {"Güneş Gayrimenkul’e", {"Güneş Gayrimenkul"}},
      {"Denge\tDenetim", {}},  // nor across cells
  };
  for (const auto& [text, expected] : cases) {
    texts short_forms;
    for (const finding& f : find_organisation_short_forms(text, found)) {
      EXPECT_EQ(f.label, "KURUM");
      EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
      short_forms.push_back(f.text);
    }
    EXPECT_EQ(short_forms, expected) << text;
  }
  // The found name itself, or a stretch inside it, is no short form of its own.
  const std::string text = "Sözleşme Denge Bağımsız Denetim A.Ş. ile";
  EXPECT_TRUE(find_organisation_short_forms(
                  text, {{"Sözleşme Denge Bağımsız Denetim A.Ş.", "KURUM", 0, 36, detector::pattern}})
                  .empty());
}

}  // namespace
}  // namespace orvessa::analysis
