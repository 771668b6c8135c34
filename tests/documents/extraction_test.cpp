// The text a reader sees, read from PDFs made by a real typesetter, a scanner's kind of PDF and
// PDFs written byte by byte for one fault each (tests/fixtures/documents/make-layout-fixtures.sh).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/pdf_text.hpp"
#include "documents/test_support.hpp"

namespace orvessa::documents {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path fixtures = std::filesystem::path(ORVESSA_FIXTURES_DIR) / "documents";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// A scan shows no difference between the typographic apostrophe and the plain one.
std::string plain_apostrophes(std::string text) {
  for (size_t at; (at = text.find("\u2019")) != std::string::npos;) text.replace(at, 3, "'");
  return text;
}

// The share of the expected words that the text holds in the same order (longest common
// subsequence of the two word lists).
double word_accuracy(const std::string& text, const std::string& expected) {
  const std::vector<std::string> got = words_of(plain_apostrophes(text));
  const std::vector<std::string> want = words_of(plain_apostrophes(expected));
  std::vector<size_t> row(got.size() + 1, 0);
  for (const std::string& word : want) {
    size_t diagonal = 0;
    for (size_t j = 1; j <= got.size(); ++j) {
      const size_t above = row[j];
      row[j] = word == got[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return want.empty() ? 1.0 : static_cast<double>(row.back()) / static_cast<double>(want.size());
}

const std::string accents_page =
    "KOCAELİ ÜNİVERSİTESİ\n"
    "Küçük Şahin ile Doğan Ağaoğlu, İstanbul’daki Şişli şubesinde görüştü. Özge\n"
    "Çelik, Iğdır’dan gelen dilekçeyi imzaladı.\n"
    "Ofisteki flüt ve affedilmez bir şikayet: final, akış, effaf, suffle.\n";

TEST(Extraction, LatexAccentsDrawnApartFromTheirLettersComeBackAsTurkishLetters) {
  const std::string text = extract_pdf_text(fixtures / "latex-ot1-accents.pdf");
  EXPECT_EQ(lines_of(text), lines_of(accents_page));
  for (const char* accent : {"\u02D9", "\u00A8", "\u00B8", "\u02D8"})
    EXPECT_THAT(text, Not(HasSubstr(accent)));
}

TEST(Extraction, TwoColumnsAreReadColumnByColumnWithHyphenatedWordsWhole) {
  const std::string text = extract_pdf_text(fixtures / "latex-two-columns.pdf");
  EXPECT_EQ(words_of(text),
            words_of("Bilirkişi Raporu Davacı Mehmet Karaduman, davalı şirketin muhasebe kayıtlarının "
                     "incelenmesini talep etmiştir. Mahkemenin görevlendirdiği bilirkişi Fatma Yıldırım, "
                     "dosyadaki belgeleri ayrıntılı biçimde inceleyerek değerlendirmiştir. Tutanakların "
                     "tamamı Ankara’daki bölge müdürlüğünde saklanmaktadır. Sol sütunun bittiği yerde sağ "
                     "sütun başlar. Bilirkişinin vardığı sonuçlar, tarafların itirazları da göz önünde "
                     "bulundurularak mahkemeye sunulmuştur. Rapor üç nüsha olarak düzenlenmiş ve "
                     "imzalanmıştır."));
}

TEST(Extraction, EachTableRowIsOneLineWithItsCellsInOrder) {
  EXPECT_THAT(
      lines_of(extract_pdf_text(fixtures / "latex-table.pdf")),
      ElementsAre("Fatura No: 2024-0173\tTarih: 12.03.2024", "Ad Soyad\tHizmet\tMiktar\tTutar",
                  "Ahmet Yılmaz\tDanışmanlık\t3\t1.250,00 TL",
                  "Ayşe Öztürk\tYazılım desteği\t12\t14.400,00 TL", "Şule Çelik\tEğitim\t1\t900,00 TL",
                  "Toplam\t16.550,00 TL", "Ödeme Yapılacak Hesap: Yapı Kredi Bankası Kadıköy Şubesi."));
}

TEST(Extraction, SoftHyphensLigaturesAndALetterDrawnLateGiveTheWordsAReaderSees) {
  EXPECT_EQ(extract_pdf_text(fixtures / "soft-hyphens-ligatures-late-letter.pdf"),
            "Dava Karaduman ile Ali Yilmaz arasinda.\nOfis ve flüt defilesi.\nŞAHİN Bey\n");
}

TEST(Extraction, ScannedPageIsReadByTextRecognition) {
  std::vector<page_progress> reports;
  const std::string text = extract_pdf_text(fixtures / "scan-image-only.pdf",
                                            [&](const page_progress& p) { reports.push_back(p); });
  EXPECT_GE(word_accuracy(text, accents_page), 0.95) << text;
  for (const char* name : {"KOCAELİ ÜNİVERSİTESİ", "Küçük Şahin", "Doğan Ağaoğlu", "Özge", "Iğdır"})
    EXPECT_THAT(text, HasSubstr(name));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].page, 1);
  EXPECT_EQ(reports[0].pages, 1);
  EXPECT_TRUE(reports[0].ocr);
}

TEST(Extraction, InAMixedDocumentOnlyTheScannedPageIsRecognized) {
  std::vector<page_progress> reports;
  const std::string text = extract_pdf_text(fixtures / "mixed-text-and-scan.pdf",
                                            [&](const page_progress& p) { reports.push_back(p); });
  const std::string table = extract_pdf_text(fixtures / "latex-table.pdf");
  ASSERT_EQ(text.substr(0, table.size()), table);
  EXPECT_GE(word_accuracy(text.substr(table.size()), accents_page), 0.95);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].page, 1);
  EXPECT_FALSE(reports[0].ocr);
  EXPECT_EQ(reports[1].page, 2);
  EXPECT_EQ(reports[1].pages, 2);
  EXPECT_TRUE(reports[1].ocr);
}

struct environment_variable {
  std::string name;
  std::optional<std::string> old_value;
  environment_variable(std::string variable, const std::string& value) : name(std::move(variable)) {
    if (const char* old = std::getenv(name.c_str())) old_value = old;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~environment_variable() {
    if (old_value)
      setenv(name.c_str(), old_value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(Extraction, MissingTurkishRecognitionDataIsNamedWhenAScanNeedsIt) {
  testing::scratch_folder empty;
  const environment_variable data("TESSDATA_PREFIX", empty.path.string());
  try {
    extract_pdf_text(fixtures / "scan-image-only.pdf");
    FAIL() << "a scan was read without recognition data";
  } catch (const std::runtime_error& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("tur.traineddata"));
    EXPECT_THAT(failure.what(), HasSubstr("tesseract-ocr-tur"));
  }
  // Text pages need no recognition data.
  EXPECT_THAT(extract_pdf_text(fixtures / "latex-table.pdf"), HasSubstr("Şule Çelik"));
}

}  // namespace
}  // namespace orvessa::documents
