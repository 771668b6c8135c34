#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app_test_support.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::app {
namespace {

using testing::message_box_answerer;
using testing::qt_application;
using testing::scratch_folder;
using testing::write_file;

const std::string rule(41, '-');

std::string expected_summary(const std::string& file, int e, int d, int i, int t) {
  return "Gizlilik Raporu Özeti\n" + rule + "\n📄 Dosya: " + file + "\n" + rule +
         "\nKişi / Kurum / Adres : " + std::to_string(e) + "\nTarih                : " + std::to_string(d) +
         "\nDolaylı Bilgiler     : " + std::to_string(i) + "\n" + rule +
         "\nToplam Maskelenecek Öğe: " + std::to_string(t);
}

struct console_run {
  std::string out, err;
  bool failed;
};

console_run report_in_console(const std::string& path) {
  feedback context;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run_report(context, path);
  console_run run;
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  run.failed = context.failure_reported;
  return run;
}

TEST(PrivacySummary, HasNineLinesWithAlignedColonsAndNoFinalLineFeed) {
  const std::string summary = privacy_summary("rapor_masked.pdf", 12, 3, 105);
  EXPECT_EQ(summary, expected_summary("rapor_masked.pdf", 12, 3, 105, 120));
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 8);
  EXPECT_NE(summary.back(), '\n');
  EXPECT_NE(summary.find("\xF0\x9F\x93\x84 Dosya: rapor_masked.pdf"), std::string::npos);  // U+1F4C4
}

TEST(Report, CountsTheGroupsOfEachListOfTheMetadataFile) {
  scratch_folder folder;
  const std::string item = R"({"entity_id": "X", "aliases": ["a"], "mask": "[X_001]"})";
  struct row {
    std::string json;
    int e, d, i;
  };
  const row rows[] = {
      {R"({"entities": [], "date_entities": [], "indirect_identifiers": []})", 0, 0, 0},
      {"{\"entities\": [" + item + "," + item + "], \"indirect_identifiers\": [" + item + "]}", 2, 0, 1},
      {"{\"document_id\": \"d\", \"date_entities\": [" + item + "], \"other\": 5}", 0, 1, 0},
  };
  for (const row& r : rows) {
    write_file(folder.path / "rapor_metadata.json", r.json);
    // Started from the masked PDF: the metadata file of the base is read, the clicked name is shown.
    const console_run run = report_in_console(folder.file("rapor_MASKED.pdf"));
    EXPECT_FALSE(run.failed) << run.err;
    EXPECT_EQ(run.out, "Gizlilik Raporu\n" +
                           expected_summary("rapor_MASKED.pdf", r.e, r.d, r.i, r.e + r.d + r.i) + "\n");
    EXPECT_EQ(run.err, "Rapor Hazırlanıyor: Gizlilik raporu oluşturuluyor, lütfen bekleyin...\n");
  }
}

// With a masked PDF beside the metadata, the report adds what it holds: the groups per category
// whose codes stand in it (a group found but not applied counts in the summary only), codes an AI
// rewrote included.
TEST(Report, CountsTheGroupsWhoseCodesAreInTheMaskedPdf) {
  scratch_folder folder;
  write_file(
      folder.path / "rapor_metadata.json",
      R"({"entities": [{"category": "KISI", "mask": "[KISI_001]"}, {"category": "KISI", "mask": "[KISI_002]"},)"
      R"( {"category": "KURUM_VEYA_ADRES", "mask": "[KURUM_VEYA_ADRES_001]"}],)"
      R"( "date_entities": [{"category": "TARIH", "mask": "[TARIH_001]"}],)"
      R"( "indirect_identifiers": [{"category": "EPOSTA", "mask": "[EPOSTA_001]"}]})");
  documents::write_text_pdf(folder.path / "rapor_masked.pdf",
                            "[KISI_001] ile [KISI_001] ve KİŞİ_2, [TARIH_001] tarihinde; [KISI_009]\n");
  const console_run run = report_in_console(folder.file("rapor.pdf"));
  EXPECT_FALSE(run.failed) << run.err;
  EXPECT_EQ(run.out, "Gizlilik Raporu\n" + expected_summary("rapor.pdf", 3, 1, 1, 5) +
                         "\n\nMaskeli PDF'te uygulanan gruplar (rapor_masked.pdf):\n"
                         "KISI                 : 2\n"
                         "KURUM_VEYA_ADRES     : 0\n"
                         "TARIH                : 1\n"
                         "EPOSTA               : 0\n"
                         "Toplam Uygulanan Öğe: 3\n");

  write_file(folder.path / "rapor_masked.pdf", "not a pdf");
  const console_run broken = report_in_console(folder.file("rapor.pdf"));
  EXPECT_FALSE(broken.failed) << broken.err;
  EXPECT_EQ(
      broken.out.rfind(
          "Gizlilik Raporu\n" + expected_summary("rapor.pdf", 3, 1, 1, 5) + "\n\nMaskeli PDF okunamadı: ", 0),
      0u)
      << broken.out;
}

TEST(Report, WarnsWithoutProgressWhenTheMetadataFileIsMissing) {
  scratch_folder folder;
  const console_run run = report_in_console(folder.file("Sözleşme.PDF"));
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Gizlilik Raporu\nMetadata JSON bulunamadı!\n(Sözleşme_metadata.json)\n\n"
            "Lütfen önce 'AI için hazırla' seçeneğini çalıştırın.\n");
}

TEST(Report, BrokenMetadataGivesConsoleLineAndErrorBox) {
  scratch_folder folder;
  const std::string rows[] = {"{ not json", "[1, 2]", "{\"entities\": 5}", std::string("{\"a\": \"\xFF\"}")};
  for (const std::string& json : rows) {
    write_file(folder.path / "r_metadata.json", json);
    const console_run run = report_in_console(folder.file("r.pdf"));
    EXPECT_TRUE(run.failed) << json;
    ASSERT_FALSE(run.out.empty()) << json;
    const std::string message = run.out.substr(0, run.out.size() - 1);  // the console line
    EXPECT_EQ(run.err,
              "Rapor Hazırlanıyor: Gizlilik raporu oluşturuluyor, lütfen bekleyin...\n"
              "Hata\nRapor oluşturulurken hata oluştu:\n" +
                  message + "\n")
        << json;
  }
}

TEST(Report, WindowsModeShowsTheSummaryBoxAndClosesTheProgressWindow) {
  qt_application();
  scratch_folder folder;
  write_file(folder.path / "r_metadata.json", R"({"entities": [{}], "date_entities": [{}, {}]})");
  QWidget main_window;
  feedback context;
  context.mode = feedback_mode::windows;
  context.main_window = &main_window;
  message_box_answerer answerer;
  run_report(context, folder.file("r.pdf"));

  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(answerer.boxes[0].title, QString("Gizlilik Raporu"));
  EXPECT_EQ(answerer.boxes[0].text.toStdString(), expected_summary("r.pdf", 1, 2, 0, 3));
  EXPECT_TRUE(main_window.findChildren<QWidget*>().isEmpty());  // no window left behind
}

}  // namespace
}  // namespace orvessa::app
