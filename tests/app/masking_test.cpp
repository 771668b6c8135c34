#include "app/masking.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app_test_support.hpp"

namespace orvessa::app {
namespace {

using testing::folder_listing;
using testing::read_file;
using testing::scratch_folder;
using testing::write_file;

const std::string source_text =
    "Sözleşme\nİşçi Ahmet Yılmaz ile işveren arasında yapılmıştır. Ahmet Yılmaz'ın e-postası "
    "ahmet.yilmaz@example.com adresidir.\n";

pipeline::masking_steps text_steps() {
  return testing::keyword_steps();
}

struct console_run {
  std::string out, err;
  bool failed;
};

console_run mask_in_console(const std::string& path, const pipeline::masking_steps& steps) {
  feedback context;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run_masking(context, path, steps);
  console_run run{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr(),
                  context.failure_reported};
  return run;
}

const std::string progress_line =
    "AI İçin Hazırlanıyor: Yapay Zeka modeli yükleniyor ve metin analiz ediliyor...\n"
    "Bu işlem dosya boyutuna göre uzun sürebilir.\n";

TEST(Masking, WritesTheMaskedFileAndTheMetadataAndNamesThemInTheSuccessBox) {
  scratch_folder folder;
  write_file(folder.path / "Sözleşme.PDF", source_text);
  const console_run run = mask_in_console(folder.file("Sözleşme.PDF"), text_steps());

  EXPECT_FALSE(run.failed) << run.err;
  // The fixed lines first, then the folder, the groups per category and the metadata notice.
  EXPECT_EQ(run.out.rfind("Başarılı\nMaskeleme işlemi tamamlandı!\n\nMaskeli PDF: Sözleşme_masked.pdf\n"
                          "Metadata JSON: Sözleşme_metadata.json\n\nKlasör: " +
                              folder.path.string() +
                              "\n\nMaskelenen gruplar:\n  E-posta (EPOSTA): 1\n  Kişi (KISI): 1\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(
      run.out.find("\n\nÖnemli: Sözleşme_metadata.json gerçek kimlikleri içerir ve bu bilgisayarda kalır"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, progress_line);
  EXPECT_EQ(folder_listing(folder.path),
            (std::vector<std::string>{"Sözleşme.PDF", "Sözleşme_masked.pdf", "Sözleşme_metadata.json"}));

  const std::string masked = read_file(folder.path / "Sözleşme_masked.pdf");
  EXPECT_EQ(masked.find("Ahmet"), std::string::npos) << masked;
  EXPECT_EQ(masked.find("ahmet.yilmaz@example.com"), std::string::npos) << masked;
  EXPECT_NE(masked.find("[KISI_001]"), std::string::npos) << masked;

  const auto metadata = nlohmann::ordered_json::parse(read_file(folder.path / "Sözleşme_metadata.json"));
  EXPECT_EQ(metadata["document_id"], "S_ZLE_ME");
  EXPECT_EQ(metadata["entities"][0]["canonical_value"], "Ahmet Yılmaz");
  EXPECT_EQ(metadata["entities"][0]["mask"], "[KISI_001]");
  EXPECT_EQ(metadata["indirect_identifiers"][0]["value"], "ahmet.yilmaz@example.com");
}

TEST(Masking, AFileNamedRelativeToTheWorkingFolderStillNamesItsFolder) {
  scratch_folder folder;
  write_file(folder.path / "Sözleşme.PDF", source_text);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  const console_run run = mask_in_console("Sözleşme.PDF", text_steps());
  std::filesystem::current_path(before);

  EXPECT_FALSE(run.failed) << run.err;
  EXPECT_NE(run.out.find("\n\nKlasör: " + std::filesystem::canonical(folder.path).string() + "\n\n"),
            std::string::npos)
      << run.out;
}

TEST(Masking, AFailedPdfWriteLeavesTheEarlierPairUntouchedAndNoTemporaryFiles) {
  scratch_folder folder;
  write_file(folder.path / "rapor.pdf", source_text);
  write_file(folder.path / "rapor_masked.pdf", "old masked text with [KISI_001]");
  write_file(folder.path / "rapor_metadata.json", R"({"entities": [{"canonical_value": "Eski Kişi"}]})");

  pipeline::masking_steps steps = text_steps();
  steps.write_pdf_file = [](const std::filesystem::path& pdf, std::string_view) {
    write_file(pdf, "half a PDF");  // a partial file, as a crashed writer would leave it
    throw std::runtime_error("disk full");
  };
  const console_run run = mask_in_console(folder.file("rapor.pdf"), steps);

  EXPECT_TRUE(run.failed);
  EXPECT_EQ(read_file(folder.path / "rapor_masked.pdf"), "old masked text with [KISI_001]");
  EXPECT_EQ(read_file(folder.path / "rapor_metadata.json"),
            R"({"entities": [{"canonical_value": "Eski Kişi"}]})");
  EXPECT_EQ(folder_listing(folder.path),
            (std::vector<std::string>{"orvessa_error.log", "rapor.pdf", "rapor_masked.pdf",
                                      "rapor_metadata.json"}));

  const std::string log_path = (folder.path / "orvessa_error.log").string();
  EXPECT_EQ(run.err, progress_line +
                         "Hata\nİşlem sırasında hata oluştu:\nstd::runtime_error: disk full\n\n"
                         "Ayrıntılı hata kaydı:\n" +
                         log_path +
                         "\n\nNe yapmalı: Dosyalar yazılamadı. Klasöre yazma izniniz ve diskte yer "
                         "olduğundan emin olun; maskeli PDF başka bir programda açıksa kapatıp tekrar "
                         "deneyin.\n");
  const std::string log = read_file(log_path);
  for (const std::string& part : std::vector<std::string>{
           "Error kind: std::runtime_error", "Message: disk full", "Model: keyword stand-in",
           "writing the masked PDF", "masking '" + folder.file("rapor.pdf") + "'"})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  EXPECT_LT(log.find("masking '"), log.find("writing the masked PDF"));  // outermost first
}

// The metadata file is the only key to the identities of a masked text: masking a masked PDF, or
// a text that holds codes of the metadata beside it, must leave it byte for byte and write nothing.
TEST(Masking, RefusesToMaskAMaskedTextAndKeepsTheMetadataByteForByte) {
  const std::string metadata =
      "{\"entities\": [{\"canonical_value\": \"Ahmet Yılmaz\", \"mask\": \"[KISI_001]\"}]}";
  const struct {
    const char* name;
    const char* clicked;
    std::string text;
    const char* in_message;
  } cases[] = {
      {"the masked PDF", "rapor_masked.pdf", "[KISI_001] ile görüşüldü.", "'rapor.pdf'"},
      {"the masked PDF in capitals", "rapor_MASKED.PDF", "Ahmet Yılmaz geldi.", "'rapor.pdf'"},
      {"a copy under the original's name", "rapor.pdf", "Müvekkil [KISI_001] geldi.", "([KISI_001])"},
      {"a code an AI rewrote", "rapor.pdf", "Müvekkil **KİŞİ_1** geldi.", "(KİŞİ_1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_folder folder;
    write_file(folder.path / c.clicked, c.text);
    write_file(folder.path / "rapor_metadata.json", metadata);
    const console_run run = mask_in_console(folder.file(c.clicked), text_steps());
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(read_file(folder.path / "rapor_metadata.json"), metadata);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{c.clicked, "rapor_metadata.json"}));
    EXPECT_NE(run.err.find("Hata\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.in_message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("hiçbir dosya yazılmadı"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Ayrıntılı hata kaydı"), std::string::npos) << run.err;
  }

  // Codes that the metadata beside it does not hold are no reason to refuse.
  scratch_folder folder;
  write_file(folder.path / "rapor.pdf", source_text + " [KISI_009] KISI_0011");
  write_file(folder.path / "rapor_metadata.json", metadata);
  const console_run run = mask_in_console(folder.file("rapor.pdf"), text_steps());
  EXPECT_FALSE(run.failed) << run.err;
  EXPECT_NE(read_file(folder.path / "rapor_metadata.json"), metadata);
}

TEST(Masking, MissingInputIsReportedWithoutProgressOrLog) {
  scratch_folder folder;
  const std::string path = folder.file("yok.pdf");
  const console_run run = mask_in_console(path, text_steps());
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.err, "Hata\n'" + path + "' bulunamadı!\n");
  EXPECT_TRUE(folder_listing(folder.path).empty());
}

TEST(Masking, AnUnwritableLogIsReplacedByThePlaceholder) {
  scratch_folder folder;
  write_file(folder.path / "r.pdf", source_text);
  // Neither the log nor the metadata file can be written where a folder holds their names.
  std::filesystem::create_directories(folder.path / "orvessa_error.log" / "x");
  std::filesystem::create_directories(folder.path / "r_metadata.json" / "x");
  const console_run run = mask_in_console(folder.file("r.pdf"), text_steps());
  EXPECT_TRUE(run.failed);
  EXPECT_NE(run.err.find("\n\nAyrıntılı hata kaydı:\n(log dosyası yazılamadı)\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("İşlem sırasında hata oluştu:\nstd::filesystem::filesystem_error: "),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder.path / "r_masked.pdf"));
}

TEST(Masking, AModelFailureNamesItsKindAndTheLoadingStep) {
  scratch_folder folder;
  write_file(folder.path / "r.pdf", source_text);
  pipeline::masking_steps steps = text_steps();
  steps.load_engine = []() -> pipeline::loaded_engine {
    throw std::invalid_argument("model.safetensors missing");
  };
  const console_run run = mask_in_console(folder.file("r.pdf"), steps);
  EXPECT_NE(run.err.find("std::invalid_argument: model.safetensors missing"), std::string::npos) << run.err;
  EXPECT_NE(read_file(folder.path / "orvessa_error.log").find("loading the named-entity model"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.path / "r_metadata.json"));
}

TEST(Masking, ADocumentWithoutReadableTextIsRefusedAndNothingIsWritten) {
  // A scan that text recognition could not read gives empty pages; a page of stray marks is no
  // better. Neither may end in a success box over an empty masked PDF.
  for (const std::string text : {"\n\n\n", " \t\n\u00A0\n", "--- . ,\n"}) {
    scratch_folder folder;
    write_file(folder.path / "tarama.pdf", text);
    const console_run run = mask_in_console(folder.file("tarama.pdf"), text_steps());
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("İşlem sırasında hata oluştu:\nstd::runtime_error: Belgede okunabilir metin "
                           "bulunamadı. Taranmış bir belgeyse metin tanıma (OCR) da metin çıkaramadı; belge "
                           "maskelenmedi."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"orvessa_error.log", "tarama.pdf"}));
  }
}

TEST(Masking, TheAdviceFollowsTheStepThatFailed) {
  const std::pair<std::string, std::string> rows[] = {
      {"loading the named-entity model", "Ne yapmalı: Yapay zeka modeli yüklenemedi."},
      {"extracting the text of the PDF", "Ne yapmalı: PDF okunamadı;"},
      {"checking that the text is readable", "Ne yapmalı: Belgeyi daha net taratın"},
      {"checking the masked text", "Ne yapmalı: Maskeli metinde gerçek bir değer"},
      {"writing the metadata file", "Ne yapmalı: Dosyalar yazılamadı."},
      {"replacing the masked PDF and the metadata file", "Ne yapmalı: Dosyalar yazılamadı."},
      {"grouping the entities", "Ne yapmalı: Tekrar deneyin;"},
  };
  for (const auto& [step, advice] : rows) {
    const base::failure_description failure{"std::runtime_error", "x", {"masking 'a.pdf'", step}};
    EXPECT_EQ(failure_advice(failure).rfind(advice, 0), 0u) << step << ": " << failure_advice(failure);
  }
}

TEST(Masking, ScannedPagesBeingRecognizedAreNamedInTheProgress) {
  scratch_folder folder;
  write_file(folder.path / "karma.pdf", source_text);
  pipeline::masking_steps steps = text_steps();
  steps.extract_text = [](const std::filesystem::path& pdf,
                          const documents::page_progress_callback& progress) {
    progress({1, 3, false});
    progress({2, 3, true});
    progress({3, 3, false});
    return read_file(pdf);
  };
  const console_run run = mask_in_console(folder.file("karma.pdf"), steps);
  EXPECT_FALSE(run.failed) << run.err;
  EXPECT_EQ(run.err, progress_line + "Sayfa 2/3: taranmış sayfa, metin tanıma (OCR) ile okunuyor...\n");
}

}  // namespace
}  // namespace orvessa::app
