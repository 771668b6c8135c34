#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mupdf/pdf.h>

#include <cstdio>
#include <string>
#include <vector>

#include "documents/pdf_text.hpp"
#include "documents/test_support.hpp"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace orvessa::documents {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::scratch_folder;
using testing::write_file;

const std::filesystem::path fixtures = std::filesystem::path(ORVESSA_FIXTURES_DIR) / "documents";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text between whitespace, in order.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (!is_space(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The whitespace between consecutive words (gaps[i] lies between words i and i + 1),
// and the lines of the text, for checking where line breaks fall.
std::vector<std::string> gaps_of(const std::string& text) {
  std::vector<std::string> gaps;
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  while (i < text.size()) {
    while (i < text.size() && !is_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i < text.size()) gaps.push_back(text.substr(start, i - start));
  }
  return gaps;
}

size_t count_of(const std::string& text, char c) {
  return std::count(text.begin(), text.end(), c);
}

size_t code_points(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

int page_count(const std::filesystem::path& path) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* document = nullptr;
  int pages = -1;
  fz_var(document);
  fz_try(ctx) {
    document = pdf_open_document(ctx, path.string().c_str());
    pages = pdf_count_pages(ctx, document);
  }
  fz_always(ctx) {
    pdf_drop_document(ctx, document);
  }
  fz_catch(ctx) {
    pages = -1;
  }
  fz_drop_context(ctx);
  return pages;
}

// The text read by poppler's pdftotext, an independent reader; empty if it cannot run.
std::string pdftotext(const std::filesystem::path& pdf) {
  const std::string command = "pdftotext -q -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  // pdftotext wraps right-to-left runs in embedding marks (U+202A..U+202C): not text.
  for (const char* mark : {"\u202a", "\u202b", "\u202c"})
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, 3);
  return text;
}

std::string lines(int count, const std::string& prefix = "Satır ") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

// A varied Turkish text: every Turkish letter in both cases, mask codes, e-mails,
// numbers, a paragraph several lines long, blank lines, tabs, a few Greek, Cyrillic
// and Arabic words, and enough numbered lines to fill about sixty pages.
std::string varied_turkish_text() {
  std::string text =
      "ÇĞİÖŞÜ çğıöşü Iı İi ÂÎÛ âîû\n"
      "Sayın Ahmet Yılmaz'ın vekili [KISI_001], [KURUM_VEYA_ADRES_012] ve [TARIH_003] kayıtlarını "
      "ahmet.yilmaz@ornek-hukuk.com.tr adresine, 0532 123 45 67 numarasına bildirdi.\n"
      "\n"
      "Ad\tSoyad\tŞehir\n"
      "Ayşe\tÖztürk\tİstanbul\n"
      "\n\n"
      "Ελληνικά γράμματα, русский текст, نص عربي قصير\n";
  for (int i = 0; i < 12; ++i)
    text +=
        "Bu uzun paragraf, satır sonuna gelindiğinde kelime sınırından bölünmeli ve hiçbir kelimesini "
        "kaybetmemelidir; Çağrı Şişli'ye ığdırlı bir öğüt verdi. ";
  text += "\n";
  for (int i = 1; i <= 60 * 53; ++i)
    text += "Satır " + std::to_string(i) + ": Gülşen Çelik, [EPOSTA_" + std::to_string(100 + i % 900) +
            "] ile Ünye'de görüştü.\n";
  return text;
}

TEST(PdfText, VariedTurkishTextReadsBackWordForWordWithLineBreaksOnlyAtLineEndsAndWraps) {
  scratch_folder folder;
  const std::filesystem::path pdf = folder / "metin.pdf";
  const std::string original = varied_turkish_text();
  write_text_pdf(pdf, original);
  const std::string extracted = extract_pdf_text(pdf);

  const std::vector<std::string> words = words_of(original);
  ASSERT_EQ(words_of(extracted), words);
  EXPECT_GE(page_count(pdf), 60);

  // Words align, so the whitespace between them does too.
  const std::vector<std::string> original_gaps = gaps_of(original);
  const std::vector<std::string> extracted_gaps = gaps_of(extracted);
  ASSERT_EQ(extracted_gaps.size(), original_gaps.size());
  size_t wraps = 0;
  size_t line_start = 0;  // where the extracted line holding the current word begins
  size_t position = extracted.find(words.front());
  for (size_t i = 0; i < original_gaps.size(); ++i) {
    const size_t gap_start = extracted.find(extracted_gaps[i], position + words[i].size());
    const size_t had = count_of(original_gaps[i], '\n');
    const size_t has = count_of(extracted_gaps[i], '\n');
    if (had > 0) {
      EXPECT_GE(has, 1u) << "line break lost after word " << i << " '" << words[i] << "'";
    } else if (has > 0) {
      // A line break the text did not have: only where a line was full.
      ++wraps;
      EXPECT_GE(code_points(extracted.substr(line_start, gap_start - line_start)), 70u)
          << "line broken early after word " << i << " '" << words[i] << "'";
    }
    // At most the page's end (two line feeds) comes on top of the text's own breaks.
    EXPECT_LE(has, std::max<size_t>(had, 1) + 2) << "after word " << i << " '" << words[i] << "'";
    position = gap_start + extracted_gaps[i].size();
    if (has > 0) line_start = position;
  }
  EXPECT_GE(wraps, 12u);  // the long paragraph wraps at least once per sentence's length
}

TEST(PdfText, IndependentReaderReadsTheSameWords) {
  scratch_folder folder;
  const std::filesystem::path pdf = folder / "metin.pdf";
  const std::string original = varied_turkish_text();
  write_text_pdf(pdf, original);
  const std::string text = pdftotext(pdf);
  if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  EXPECT_EQ(words_of(text), words_of(original));
}

TEST(PdfText, PagesFollowTheLengthOfTheText) {
  // 53 lines of 5 mm fit between the 10 mm top margin and the page break 20 mm above
  // the bottom of an A4 page.
  const struct {
    std::string text;
    int pages;
  } cases[] = {
      {"", 1},
      {lines(1), 1},
      {lines(53), 1},
      {lines(53) + "\n", 2},  // one final line feed ends the last line; a second starts a line
      {lines(54), 2},
      {lines(53 * 7 + 1), 8},
  };
  scratch_folder folder;
  for (const auto& c : cases) {
    const std::filesystem::path pdf = folder / "sayfalar.pdf";
    write_text_pdf(pdf, c.text);
    EXPECT_EQ(page_count(pdf), c.pages) << code_points(c.text) << " characters";
    EXPECT_EQ(words_of(extract_pdf_text(pdf)), words_of(c.text));
  }
}

TEST(PdfText, EmptyTextGivesOneEmptyPage) {
  scratch_folder folder;
  write_text_pdf(folder / "bos.pdf", "");
  EXPECT_EQ(extract_pdf_text(folder / "bos.pdf"), "\n");
}

TEST(PdfText, WordLongerThanALineIsBrokenInsideWithoutLosingOrAddingCharacters) {
  scratch_folder folder;
  std::string word;
  for (int i = 0; i < 40; ++i) word += "ĞÜŞİÖÇ" + std::to_string(i);
  write_text_pdf(folder / "uzun.pdf", "önce " + word + " sonra\n");
  const std::string extracted = extract_pdf_text(folder / "uzun.pdf");
  std::string joined;
  for (const auto& part : words_of(extracted)) joined += part;
  EXPECT_EQ(joined, "önce" + word + "sonra");
  EXPECT_GE(count_of(extracted, '\n'), 4u) << extracted;
}

// A long paragraph is laid out a few kilobytes at a time; across those seams no word may be
// broken, lost or repeated, and a word longer than many lines keeps every character.
TEST(PdfText, LongParagraphsAndVeryLongWordsKeepEveryWordAndCharacter) {
  scratch_folder folder;
  std::string prose, expected_prose;
  for (int i = 0; i < 400; ++i) {
    const std::string words = "Sayın Çağrı Şişli'ye " + std::to_string(i) + ". öğüt [KISI_00" +
                              std::to_string(i % 10) + "] ığdırlı İstanbul’da ";
    prose += words + (i % 37 == 0 ? "\U0010FFFD " : "");
    expected_prose += words + (i % 37 == 0 ? "\uFFFD " : "");
  }
  write_text_pdf(folder / "paragraf.pdf", prose + "\nson satır\n");
  EXPECT_EQ(words_of(extract_pdf_text(folder / "paragraf.pdf")), words_of(expected_prose + "\nson satır\n"));

  std::string long_words = "önce";
  for (int w = 0; w < 3; ++w) {
    long_words += ' ';
    for (int i = 0; i < 1500; ++i) long_words += "ğüş" + std::to_string(i % 10) + "ı";
  }
  long_words += " sonra";
  write_text_pdf(folder / "uzun.pdf", long_words);
  std::string joined;
  for (const auto& part : words_of(extract_pdf_text(folder / "uzun.pdf"))) joined += part;
  std::string expected;
  for (const auto& part : words_of(long_words)) expected += part;
  EXPECT_EQ(joined, expected);
}

TEST(PdfText, TabsLineBreaksAndControlCharactersKeepWordsApart) {
  scratch_folder folder;
  const std::string text =
      "tab:a\tb\n"
      "crlf:a\r\nb\n"
      "cr:a\rb\n"
      "formfeed:a\fb\n"
      "nul:a" +
      std::string(1, '\0') +
      "b\n"
      "bell:a\ab\n"
      "nel:a\u0085b\n";
  write_text_pdf(folder / "denetim.pdf", text);
  const std::vector<std::string> expected = {"tab:a", "b", "crlf:a", "b", "cr:a",  "b", "formfeed:a", "b",
                                             "nul:a", "b", "bell:a", "b", "nel:a", "b"};
  const std::string extracted = extract_pdf_text(folder / "denetim.pdf");
  EXPECT_EQ(words_of(extracted), expected);
  // The carriage returns and the form feed each break the line.
  EXPECT_THAT(extracted, HasSubstr("crlf:a\nb\n"));
  EXPECT_THAT(extracted, HasSubstr("cr:a\nb\n"));
  EXPECT_THAT(extracted, HasSubstr("formfeed:a\nb\n"));
}

TEST(PdfText, CharacterNoFontHasIsWrittenAsReplacementCharacterAndTheRestReadsBack) {
  // U+10FFFD is a private-use character that no installed font draws.
  scratch_folder folder;
  write_text_pdf(folder / "eksik.pdf", "önce \U0010FFFD sonra\nikinci satır\n");
  EXPECT_EQ(extract_pdf_text(folder / "eksik.pdf"), "önce \uFFFD sonra\nikinci satır\n");
}

TEST(PdfText, InvalidUtf8IsRefusedAndLeavesTheOldFile) {
  scratch_folder folder;
  write_file(folder / "eski.pdf", "eski içerik");
  EXPECT_THROW(write_text_pdf(folder / "eski.pdf", "geçerli \xff\xfe değil"), std::runtime_error);
  EXPECT_EQ(read_file(folder / "eski.pdf"), "eski içerik");
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("eski.pdf"));
}

TEST(PdfText, WritingReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  scratch_folder folder;
  write_text_pdf(folder / "cikti.pdf", "ilk sürüm\n");
  write_text_pdf(folder / "cikti.pdf", "ikinci sürüm\n");
  EXPECT_EQ(words_of(extract_pdf_text(folder / "cikti.pdf")), words_of("ikinci sürüm"));
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("cikti.pdf"));
}

TEST(PdfText, UnwritableTargetsFailAndLeaveNothingBehind) {
  scratch_folder folder;
  write_file(folder / "dosya.txt", "sıradan bir dosya");
  std::filesystem::create_directory(folder / "klasor.pdf");
  const std::filesystem::path targets[] = {
      folder / "olmayan-klasor" / "cikti.pdf",  // the folder does not exist
      folder / "dosya.txt" / "cikti.pdf",       // a path under a regular file
      folder / "klasor.pdf",                    // a folder of that name
  };
  for (const auto& target : targets) {
    EXPECT_THROW(write_text_pdf(target, "metin\n"), std::runtime_error) << target;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "klasor.pdf"));
  EXPECT_EQ(read_file(folder / "dosya.txt"), "sıradan bir dosya");
  EXPECT_THAT(folder.file_names(), ::testing::UnorderedElementsAre("dosya.txt", "klasor.pdf"));
}

#ifndef _WIN32
TEST(PdfText, WriteFailingHalfwayKeepsTheOldFileAndRemovesTheTemporaryOne) {
  // A file size limit makes the disk "full" after a few kilobytes.
  scratch_folder folder;
  write_text_pdf(folder / "eski.pdf", "eski sürüm\n");
  const std::string old_content = read_file(folder / "eski.pdf");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    write_text_pdf(folder / "eski.pdf", lines(2000, "Yeni satır "));
  } catch (const std::runtime_error&) {
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_TRUE(failed);
  EXPECT_EQ(read_file(folder / "eski.pdf"), old_content);
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("eski.pdf"));
}
#endif

TEST(PdfText, PagesWithoutTextGiveOneLineFeedEach) {
  EXPECT_EQ(extract_pdf_text(fixtures / "no-text-layer.pdf"), "\n\n");
}

TEST(PdfText, PdfsThatOpenWithoutAPasswordOrNeedRepairAreRead) {
  // A wrong offset to the cross-reference table, as left by careless editors: MuPDF
  // rebuilds the table from the objects themselves.
  scratch_folder folder;
  std::string broken = read_file(fixtures / "one-page.pdf");
  const size_t offset = broken.find("startxref\n") + 10;
  broken.replace(offset, broken.find('\n', offset) - offset, "123");
  write_file(folder / "bozuk-xref.pdf", broken);

  const std::filesystem::path inputs[] = {fixtures / "owner-password-only.pdf", folder / "bozuk-xref.pdf"};
  for (const auto& input : inputs)
    EXPECT_EQ(words_of(extract_pdf_text(input)), words_of("Gizli belge metni")) << input;
}

TEST(PdfText, UnreadableInputsFailWithAMessageNamingTheFileAndTheReason) {
  scratch_folder folder;
  write_text_pdf(folder / "tam.pdf", lines(200));
  const std::string whole = read_file(folder / "tam.pdf");
  write_file(folder / "yarim.pdf", whole.substr(0, whole.size() / 2));
  write_file(folder / "bos.pdf", "");
  std::filesystem::create_directory(folder / "klasor.pdf");

  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {folder / "olmayan.pdf", "bulunamadı"},
      {folder / "klasor.pdf", "klasör"},
      {folder / "bos.pdf", "PDF değil"},
      {fixtures / "not-a-pdf.pdf", "PDF değil"},
      {folder / "yarim.pdf", "bozuk"},
      {fixtures / "encrypted.pdf", "parola korumalı"},
      {fixtures / "zero-pages.pdf", "hiç sayfa yok"},
  };
  for (const auto& c : cases) {
    try {
      extract_pdf_text(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.path;
      EXPECT_THAT(error.what(), HasSubstr(c.path.filename().string())) << c.path;
    }
  }
}

#ifdef __linux__
size_t open_file_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(PdfText, ReadingClosesTheFileWhetherItSucceedsOrFails) {
  const std::filesystem::path inputs[] = {fixtures / "owner-password-only.pdf", fixtures / "encrypted.pdf",
                                          fixtures / "zero-pages.pdf", fixtures / "not-a-pdf.pdf"};
  const size_t before = open_file_descriptors();
  for (const auto& input : inputs) {
    try {
      extract_pdf_text(input);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(open_file_descriptors(), before) << input;
  }
}
#endif

}  // namespace
}  // namespace orvessa::documents
