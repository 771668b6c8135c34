#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {
namespace {

// An engine finding of `piece` at `start`, as the engine would give it.
finding engine_finding(const std::string& piece, std::size_t start) {
  return {piece, "PER", start, start + piece.size(), detector::engine};
}

finding over(const std::string& text, const std::string& piece, std::size_t from = 0) {
  return engine_finding(piece, text.find(piece, from));
}

TEST(WordAlignment, GroupsAreCutToTheWordsWhoseFirstPieceTheyHold) {
  struct alignment_case {
    const char* name;
    std::string text;
    std::string piece;   // the engine's group, found in text
    std::string result;  // "" when the finding is dropped
  };
  const alignment_case cases[] = {
      {"a group ending inside a word takes the rest of it", "Davacı VELİ TOPAL geldi", "VELİ TOPA",
       "VELİ TOPAL"},
      {"a group starting inside a word drops that word", "Transfer MEHMET K. ile", "fer MEHMET K.",
       "MEHMET K."},
      {"a word piece alone is dropped", "Example metin", "xamp", ""},
      {"an ordinary word alone is dropped", "FATURA No: 12", "FATURA", ""},
      {"so is a code in capitals", "Toplam 100 TRY", "TRY", ""},
      {"and a legal form", "Ege Dijital Çözümler A.Ş. ile", "A.Ş.", ""},
      {"a person of one word without a capital is no name", "temerrüt hâlinde kira", "hâlinde", ""},
      {"but two such words are", "sayın ahmet yılmaz", "ahmet yılmaz", "ahmet yılmaz"},
      {"an ordinary word at the start of a name stays", "Derya Kaya geldi", "Derya Kaya", "Derya Kaya"},
      {"a person ends before ordinary words that follow", "Levent Sarıgül Randevu Tarihi",
       "Levent Sarıgül Randevu", "Levent Sarıgül"},
      {"also in capitals and with an ending", "SERKAN KILIÇARSLAN Tutarı", "SERKAN KILIÇARSLAN Tutarı",
       "SERKAN KILIÇARSLAN"},
      {"a surname in capitals after a name in title case stays, an ordinary word or not",
       "Prof. Dr. Ağah DEĞİRMENCİ Başkan", "Ağah DEĞİRMENCİ", "Ağah DEĞİRMENCİ"},
      {"but not after a name in capitals", "AHMET DEĞİRMENCİ", "AHMET DEĞİRMENCİ", "AHMET"},
      {"nor on the next line", "Av. Elif Şahin\n\nEKLER:", "Elif Şahin\n\nEKLER", "Elif Şahin"},
      {"both ends at once", "xAhmet Yılmazlar", "Ahmet Yılmaz", "Yılmazlar"},
      {"whole words stay as they are", "Sayın Ahmet Yılmaz'ın", "Ahmet Yılmaz", "Ahmet Yılmaz"},
      {"a name over two lines is read with one space", "Ahmet\n  Yılmaz geldi", "Ahmet\n  Yılmaz",
       "Ahmet Yılmaz"},
      {"a line-end hyphenation joins the word", "Işıl Kah-\nramanmaraşlıoğlu geldi", "Işıl Kah",
       "Işıl Kahramanmaraşlıoğlu"},
      {"a soft hyphen inside a name vanishes", "Ab\u00addülkerim Ünaldı", "Ab\u00addülkerim Ünal",
       "Abdülkerim Ünaldı"},
      {"a combining accent belongs to its word", "Ay\u0306se Kaya", "Ay", "Ay\u0306se"},
      {"a greeting is no part of a name", "Sevgili Alper,", "Sevgili Alper", "Alper"},
      {"in capitals too", "SAYIN AHMET YILMAZ", "SAYIN AHMET YILMAZ", "AHMET YILMAZ"},
      {"nor a word without a capital from the line above", "bilirkişi ve sulh\nTarık Bey merhaba",
       "sulh\nTarık", "Tarık"},
      {"unless no word of the group has one", "sulh ahmet yılmaz", "sulh ahmet yılmaz", "sulh ahmet yılmaz"},
  };
  for (const auto& c : cases) {
    const std::vector<finding> aligned = align_to_words(c.text, {over(c.text, c.piece)});
    if (c.result.empty()) {
      EXPECT_TRUE(aligned.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(aligned.size(), 1u) << c.name;
    EXPECT_EQ(aligned[0].text, c.result) << c.name;
    EXPECT_EQ(as_read(c.text.substr(aligned[0].start, aligned[0].end - aligned[0].start)), c.result)
        << c.name;
  }
}

TEST(WordAlignment, AGroupOverTableCellsOrParagraphsIsOneFindingPerCellOrParagraph) {
  using texts = std::vector<std::string>;
  const struct {
    std::string text;
    std::string group;
    texts expected;
  } cases[] = {
      {"Adı Soyadı\tNevin Demirci\tUmut Kaya\t Barış Çiftçi\nKira",
       "Nevin Demirci\tUmut Kaya\t Barış Çiftçi",
       {"Nevin Demirci", "Umut Kaya", "Barış Çiftçi"}},
      {"İnsan Kaynakları Müdürü\nNecati BOZ\n\nSelma ARI\nMuhasebe",
       "Necati BOZ\n\nSelma ARI",
       {"Necati BOZ", "Selma ARI"}},
      {"Necati BOZ\n \r\nSelma ARI", "Necati BOZ\n \r\nSelma ARI", {"Necati BOZ", "Selma ARI"}},
      {"Sayın Serdar\nKalaycıoğlu’na",
       "Serdar\nKalaycıoğlu",
       {"Serdar Kalaycıoğlu"}},  // one line break joins
  };
  for (const auto& c : cases) {
    texts found;
    for (const finding& f : align_to_words(c.text, {over(c.text, c.group)})) {
      EXPECT_EQ(as_read(c.text.substr(f.start, f.end - f.start)), f.text);
      found.push_back(f.text);
    }
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

TEST(WordAlignment, TwoGroupsInOneWordLeaveItToTheFirst) {
  // "TOP" and "##AL" tagged as two entities: the word is the first one's.
  const std::string text = "VELİ TOPAL";
  const std::vector<finding> aligned =
      align_to_words(text, {over(text, "VELİ TOP"), engine_finding("AL", text.find("AL"))});
  ASSERT_EQ(aligned.size(), 1u);
  EXPECT_EQ(aligned[0].text, "VELİ TOPAL");
}

TEST(WordAlignment, PatternFindingsAndOffsetLessEngineFindings) {
  const std::string text = "Tel 0532 123 45 67";
  const std::vector<finding> findings = {
      {"532 123 45 67", "TELEFON", 5, 18, detector::pattern},  // patterns are left alone
      {" ##xamp", "ORG", finding::no_offset, finding::no_offset, detector::engine},
      {"Ayşe Kaya", "PER", finding::no_offset, finding::no_offset, detector::engine},
  };
  const std::vector<finding> aligned = align_to_words(text, findings);
  ASSERT_EQ(aligned.size(), 2u);
  EXPECT_EQ(aligned[0].text, "532 123 45 67");
  EXPECT_EQ(aligned[1].text, "Ayşe Kaya");
}

TEST(WordAlignment, AsRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Ahmet \n\t Yılmaz ", "Ahmet Yılmaz"},
      {"Kah-\n  raman", "Kahraman"},
      {"Kah- raman", "Kah- raman"},       // no line break: a dash
      {"Kaya -\nDemir", "Kaya - Demir"},  // no word before the hyphen
      {"Ay\u00adşe", "Ayşe"},
      {"", ""},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(as_read(text), read) << text;
}

}  // namespace
}  // namespace orvessa::analysis
