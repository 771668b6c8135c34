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
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text), expected) << text;
}

}  // namespace
}  // namespace orvessa::analysis
