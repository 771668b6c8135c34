#include "documents/docx.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/docx_files.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::documents {
namespace {

using test_support::docx_paragraph;
using test_support::scratch_folder;

// Edits every occurrence of the literal `from` by `to`.
text_edit_plan replace_all(std::vector<std::pair<std::string, std::string>> pairs) {
  return [pairs](std::string_view text) {
    std::vector<text_edit> edits;
    for (std::size_t pos = 0; pos < text.size();) {
      bool found = false;
      for (const auto& [from, to] : pairs)
        if (text.substr(pos, from.size()) == from) {
          edits.push_back({pos, pos + from.size(), to});
          pos += from.size();
          found = true;
          break;
        }
      if (!found) ++pos;
    }
    return edits;
  };
}

// Word splits text into runs anywhere (a spelling mark, a change of formatting): a code split
// over three runs is still replaced, in the run where it begins, and every run keeps its own
// formatting; headers are edited too and the other parts stay byte for byte.
TEST(Docx, EditsSpanningRunsGoIntoTheFirstRunAndFormattingStays) {
  scratch_folder folder;
  const std::vector<docx_paragraph> body = {{{"Müvekkil [KI", "<w:b/>"},
                                             {"SI_0", "<w:i/>"},
                                             {"01] ile ", ""},
                                             {"görüştü.", "<w:u w:val=\"single\"/>"}},
                                            {{"[TARIH_001]", ""}},
                                            {{"Boş paragraf yok", ""}}};
  test_support::write_docx(folder / "cevap.docx", body, {{{" [KISI_001] ", "<w:sz w:val=\"18\"/>"}}});
  EXPECT_EQ(docx_text(folder / "cevap.docx"),
            "Müvekkil [KISI_001] ile görüştü.\n[TARIH_001]\nBoş paragraf yok\n [KISI_001] \n");

  rewrite_docx_text(folder / "cevap.docx", folder / "out.docx",
                    replace_all({{"[KISI_001]", "Ahmet Yılmaz"}, {"[TARIH_001]", "5 Mart 2024"}}));
  EXPECT_EQ(docx_text(folder / "out.docx"),
            "Müvekkil Ahmet Yılmaz ile görüştü.\n5 Mart 2024\nBoş paragraf yok\n Ahmet Yılmaz \n");
  const std::string document = test_support::zip_part(folder / "out.docx", "word/document.xml");
  EXPECT_NE(document.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">Müvekkil Ahmet Yılmaz</w:t>"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("<w:i/></w:rPr><w:t xml:space=\"preserve\"></w:t>"), std::string::npos) << document;
  EXPECT_NE(document.find("<w:t xml:space=\"preserve\"> ile </w:t>"), std::string::npos) << document;
  EXPECT_NE(document.find("<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">görüştü.</w:t>"),
            std::string::npos)
      << document;
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u)
      << document;
  EXPECT_EQ(test_support::zip_part(folder / "out.docx", "[Content_Types].xml"),
            test_support::zip_part(folder / "cevap.docx", "[Content_Types].xml"));
  EXPECT_NE(test_support::zip_part(folder / "out.docx", "word/header1.xml").find(" Ahmet Yılmaz "),
            std::string::npos);
}

TEST(Docx, AFileThatIsNoDocxIsRefusedWithAClearMessage) {
  scratch_folder folder;
  { std::ofstream(folder / "bozuk.docx") << "not a zip"; }
  try {
    rewrite_docx_text(folder / "bozuk.docx", folder / "out.docx", replace_all({}));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("DOCX dosyası okunamadı"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace orvessa::documents
