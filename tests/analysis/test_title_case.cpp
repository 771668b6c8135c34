#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/title_case.hpp"

namespace orvessa::analysis {
namespace {

TEST(TitleCase, RunsOfCapitalsBecomeTurkishTitleCaseWithTheirOrigins) {
  const std::pair<const char*, const char*> cases[] = {
      {"AHMET YILMAZ geldi", "Ahmet Yılmaz geldi"},
      {"İSMET GÜVENDİ, IŞIL ÇİFTÇİ", "İsmet Güvendi, Işıl Çiftçi"},
      {"TC No ve SGK kaydı", "TC No ve SGK kaydı"},  // a lone word in capitals is an abbreviation
      {"AHMET\nYILMAZ", "AHMET\nYILMAZ"},            // a run stays on one line
      {"A B", "A B"},
  };
  for (const auto& [text, copy] : cases) {
    const title_cased_text t = title_case_capital_runs(text);
    EXPECT_EQ(t.text, copy) << text;
    ASSERT_EQ(t.origin.size(), t.text.size() + 1) << text;
  }
  const std::string text = "SAYIN IŞIL";
  const title_cased_text t = title_case_capital_runs(text);
  const std::size_t dotless = t.text.find("ı");  // I (one byte) became ı (two bytes)
  EXPECT_EQ(t.origin[dotless], text.find('I'));
  EXPECT_EQ(t.origin[dotless + 1], text.find('I'));
  EXPECT_EQ(t.origin.back(), text.size());
}

// The engine reads the title-cased chunks only; what it finds is placed in the original text.
TEST(TitleCase, FindingsOfTheCopyCarryTheOriginalTextAndOffsets) {
  const std::string text = "Dosya\nDAVACI İSMET GÜVENDİ\nHESAP ÖZETİ\n";
  std::vector<std::string> read;
  const ner_pipeline engine = [&](const std::string& chunk) {
    read.push_back(chunk);
    std::vector<detection> found;
    for (const std::string name : {"İsmet Güvendi", "Hesap Özeti"})
      if (const std::size_t at = chunk.find(name); at != std::string::npos)
        found.push_back({name, "PER", at, at + name.size()});
    return found;
  };
  const std::vector<finding> found = collect_title_case_findings(text, engine);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(found.size(), 1u);  // "HESAP ÖZETİ" is ordinary words
  EXPECT_EQ(found[0].text, "İSMET GÜVENDİ");
  EXPECT_EQ(text.substr(found[0].start, found[0].end - found[0].start), "İSMET GÜVENDİ");
  EXPECT_EQ(found[0].source, detector::engine);
  EXPECT_TRUE(collect_title_case_findings("Ahmet Yılmaz", engine).empty());
}

}  // namespace
}  // namespace orvessa::analysis
