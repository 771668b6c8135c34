#include <gtest/gtest.h>

#include "metadata/companion_files.hpp"

namespace orvessa::metadata {
namespace {

struct base_case {
  const char* path;
  const char* base;
};

TEST(CompanionPaths, BaseNameFromEveryKindOfClickedFile) {
  const base_case cases[] = {
      {"C:\\Belgeler\\Sözleşme.PDF", "C:\\Belgeler\\Sözleşme"},
      {"rapor.pdf", "rapor"},
      {"rapor_masked.pdf", "rapor"},
      {"rapor_MASKED.pdf", "rapor"},
      {"rapor_Masked.Pdf", "rapor"},
      {"rapor_unmasked.pdf", "rapor_unmasked"},
      {"rapor", "rapor"},
      {"rapor_masked", "rapor"},
      {"rapor.pdf_masked", "rapor.pdf"},
      {"rapor.pdf.pdf", "rapor.pdf"},
      {"rapor_masked_masked.pdf", "rapor_masked"},
      {"belgeler/../İş/rapor.pdf", "belgeler/../İş/rapor"},
      {".pdf", ""},
      {"_masked.pdf", ""},
      {"pdf", "pdf"},
      {"", ""},
      {"Dosya_mas\u212Aed.pdf", "Dosya"},  // the Kelvin sign lowercases to k
      {"İ.pdf", "İ"},
      {"ş_masked.pdf", "ş"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const companion_paths paths = get_base_name_and_paths(c.path);
    const std::string base = c.base;
    EXPECT_EQ(paths.original_pdf, base + ".pdf");
    EXPECT_EQ(paths.masked_pdf, base + "_masked.pdf");
    EXPECT_EQ(paths.unmasked_pdf, base + "_unmasked.pdf");
    EXPECT_EQ(paths.json_path, base + "_metadata.json");
  }
}

TEST(CompanionPaths, MetadataNameOfUppercaseWindowsPath) {
  EXPECT_EQ(get_base_name_and_paths("C:\\Belgeler\\Sözleşme.PDF").json_path,
            "C:\\Belgeler\\Sözleşme_metadata.json");
}

TEST(CompanionPaths, MaskedPdfNames) {
  for (const char* masked : {"rapor_masked.pdf", "rapor_MASKED.PDF", "rapor_masked", "C:\\B\\ş_masked.pdf"})
    EXPECT_TRUE(is_masked_pdf_name(masked)) << masked;
  for (const char* other : {"rapor.pdf", "rapor_unmasked.pdf", "rapor.pdf_masked.txt", "masked.pdf", ""})
    EXPECT_FALSE(is_masked_pdf_name(other)) << other;
}

TEST(CompanionPaths, AnswersOfEveryFormat) {
  const struct {
    const char* path;
    const char* unmasked;
    const char* json;
  } cases[] = {
      {"cevap.txt", "cevap_unmasked.txt", "cevap_metadata.json"},
      {"C:\\Belgeler\\rapor_masked.MD", "C:\\Belgeler\\rapor_unmasked.MD",
       "C:\\Belgeler\\rapor_metadata.json"},
      {"a.b/cevap.docx", "a.b/cevap_unmasked.docx", "a.b/cevap_metadata.json"},
      {"rapor_masked.pdf", "rapor_unmasked.pdf", "rapor_metadata.json"},
      {"cevap.PDF", "cevap_unmasked.pdf", "cevap_metadata.json"},
      {"klasör.d/cevap", "klasör.d/cevap_unmasked.pdf", "klasör.d/cevap_metadata.json"},
      {"rapor.pdf_masked", "rapor.pdf_unmasked.pdf", "rapor.pdf_metadata.json"},
      {"cevap.odt", "cevap.odt_unmasked.pdf", "cevap.odt_metadata.json"},
      {"cevap.Markdown", "cevap_unmasked.Markdown", "cevap_metadata.json"},
  };
  for (const auto& c : cases) {
    const answer_companions paths = get_answer_companions(c.path);
    EXPECT_EQ(paths.unmasked, c.unmasked) << c.path;
    EXPECT_EQ(paths.json_path, c.json) << c.path;
  }
}

TEST(FileNamePart, AfterLastSeparatorAndDrive) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Belgeler\\Sözleşme.pdf", "Sözleşme.pdf"},
      {"/home/ali/rapor_masked.pdf", "rapor_masked.pdf"},
      {"a/b\\c.pdf", "c.pdf"},
      {"a\\b/c.pdf", "c.pdf"},
      {"C:rapor.pdf", "rapor.pdf"},
      {"rapor.pdf", "rapor.pdf"},
      {"klasör/", ""},
      {"", ""},
      {"ş:x", "ş:x"},  // not a drive prefix
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(file_name_part(path), expected) << path;
}

}  // namespace
}  // namespace orvessa::metadata
