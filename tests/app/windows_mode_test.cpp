// The document commands with windows (Qt's offscreen platform): the progress window is up while
// the work runs and gone before the closing message box, also when the work fails.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/commands.hpp"
#include "app/masking.hpp"
#include "app_test_support.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::app {
namespace {

using testing::file_dialog_canceller;
using testing::message_box_answerer;
using testing::qt_application;
using testing::read_file;
using testing::scratch_folder;
using testing::windows_feedback;
using testing::write_file;

// Titles of the visible top-level windows other than message boxes.
std::vector<std::string> visible_windows() {
  std::vector<std::string> titles;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && !qobject_cast<QMessageBox*>(widget))
      titles.push_back(widget->windowTitle().toStdString());
  return titles;
}

pipeline::masking_steps observed_steps(std::vector<std::string>& windows_during_work, bool fail) {
  pipeline::masking_steps steps;
  steps.load_engine = [] {
    return pipeline::loaded_engine{[](const std::string&) { return std::vector<analysis::detection>{}; },
                                   "no findings"};
  };
  steps.extract_text = [&windows_during_work, fail](const std::filesystem::path&,
                                                    const documents::page_progress_callback&) -> std::string {
    // The job runs on its own thread: the windows are read on the GUI thread.
    QMetaObject::invokeMethod(
        qApp, [&windows_during_work] { windows_during_work = visible_windows(); },
        Qt::BlockingQueuedConnection);
    if (fail) throw std::runtime_error("bozuk PDF");
    return "Metin 12.03.2024\n";
  };
  steps.write_pdf_file = [](const std::filesystem::path& pdf, std::string_view text) {
    write_file(pdf, std::string(text));
  };
  return steps;
}

TEST(WindowsMode, MaskingShowsProgressDuringTheWorkThenTheSuccessBox) {
  windows_feedback windows;
  scratch_folder folder;
  write_file(folder.path / "r.pdf", "x");
  std::vector<std::string> during;
  message_box_answerer answerer;
  run_masking(windows.context, folder.file("r.pdf"), observed_steps(during, false));

  EXPECT_EQ(during, std::vector<std::string>{"AI İçin Hazırlanıyor"});
  EXPECT_TRUE(visible_windows().empty());
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(answerer.boxes[0].title.toStdString(), "Başarılı");
  EXPECT_EQ(
      answerer.boxes[0].text.toStdString().rfind(
          "Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: r_masked.pdf\nMetadata JSON: r_metadata.json\n\n"
          "Klasör: " +
              folder.path.string(),
          0),
      0u);
  EXPECT_FALSE(windows.context.failure_reported);
}

TEST(WindowsMode, MaskingFailureClosesProgressAndShowsTheErrorBox) {
  windows_feedback windows;
  scratch_folder folder;
  write_file(folder.path / "r.pdf", "x");
  std::vector<std::string> during;
  message_box_answerer answerer;
  run_masking(windows.context, folder.file("r.pdf"), observed_steps(during, true));

  EXPECT_EQ(during, std::vector<std::string>{"AI İçin Hazırlanıyor"});
  EXPECT_TRUE(visible_windows().empty());
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.boxes[0].text.toStdString(),
            "İşlem sırasında hata oluştu:\nstd::runtime_error: bozuk PDF\n\nAyrıntılı hata kaydı:\n" +
                (folder.path / "orvessa_error.log").string() +
                "\n\nNe yapmalı: PDF okunamadı; bozuk ya da parola korumalı olabilir. Dosyayı bir PDF "
                "okuyucuda açıp \"PDF olarak yazdır\" ile yeniden kaydedin ve tekrar deneyin.");
  EXPECT_TRUE(windows.context.failure_reported);
}

TEST(WindowsMode, UnmaskingRestoresTheMaskedPdfAndReportsTheRestoredName) {
  windows_feedback windows;
  scratch_folder folder;
  documents::write_text_pdf(folder.path / "rapor.pdf", "Kaynak metin Ahmet Yılmaz\n");
  documents::write_text_pdf(folder.path / "rapor_masked.pdf", "Sayın [KISI_001] ve [TARIH_001]\n");
  write_file(
      folder.path / "rapor_metadata.json",
      R"({"entities": [{"canonical_value": "Ahmet Yılmaz", "aliases": ["Ahmet Yılmaz"], "mask": "[KISI_001]"}],)"
      R"( "date_entities": [{"canonical_value": "12.03.2024", "aliases": [], "mask": "[TARIH_001]"}]})");
  message_box_answerer answerer;
  run_unmasking(windows.context, folder.file("rapor.pdf"));

  EXPECT_TRUE(visible_windows().empty());
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text.toStdString(),
            "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\nrapor_unmasked.pdf");
  std::string restored = documents::extract_pdf_text(folder.path / "rapor_unmasked.pdf");
  restored.erase(restored.find_last_not_of('\n') + 1);  // the writer's layout adds blank lines at the end
  EXPECT_EQ(restored, "Sayın Ahmet Yılmaz ve 12.03.2024");
}

TEST(WindowsMode, UnmaskingFailureAndMissingMetadata) {
  windows_feedback windows;
  scratch_folder folder;
  write_file(folder.path / "rapor.pdf", "not a pdf");
  {
    // Without a metadata file beside it, a file dialog asks for one; cancelled, the warning stands.
    file_dialog_canceller cancel;
    message_box_answerer answerer;
    run_unmasking(windows.context, folder.file("rapor.pdf"));
    EXPECT_EQ(cancel.titles, std::vector<std::string>{"Metadata JSON dosyasını seçin"});
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.boxes[0].title.toStdString(), "Hata");
    EXPECT_EQ(answerer.boxes[0].text.toStdString(),
              "Geri yükleme işlemi için JSON dosyası bulunamadı!\n(rapor_metadata.json)");
  }
  write_file(folder.path / "rapor_metadata.json", "{}");
  message_box_answerer answerer;
  ::testing::internal::CaptureStdout();
  run_unmasking(windows.context, folder.file("rapor.pdf"));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(visible_windows().empty());
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.boxes[0].text.toStdString(),
            "Geri yükleme sırasında hata oluştu:\n" + console.substr(0, console.size() - 1));
  EXPECT_FALSE(std::filesystem::exists(folder.path / "rapor_unmasked.pdf"));
}

// An AI's answer saved somewhere else has no metadata file beside it: a file dialog asks for one
// (cancelled here: the warning stands), and the metadata file chosen restores it into
// cevap_unmasked.txt beside the answer.
TEST(WindowsMode, UnmaskingAnAnswerAsksForTheMetadataFile) {
  windows_feedback windows;
  scratch_folder folder;
  std::filesystem::create_directory(folder.path / "belgeler");
  write_file(folder.path / "belgeler" / "rapor_metadata.json",
             R"({"entities": [{"canonical_value": "Ahmet Yılmaz", "mask": "[KISI_001]"}]})");
  write_file(folder.path / "cevap.txt", "Özet: **[KİŞİ_1]** haklıdır.\n");
  {
    file_dialog_canceller cancel;
    message_box_answerer answerer;
    run_unmasking(windows.context, folder.file("cevap.txt"));
    EXPECT_EQ(cancel.titles, std::vector<std::string>{"Metadata JSON dosyasını seçin"});
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text.toStdString(),
              "Geri yükleme işlemi için JSON dosyası bulunamadı!\n(cevap_metadata.json)");
  }
  message_box_answerer answerer;
  run_unmasking(windows.context, folder.file("cevap.txt"), folder.file("belgeler/rapor_metadata.json"));
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text.toStdString(),
            "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\ncevap_unmasked.txt");
  EXPECT_EQ(read_file(folder.path / "cevap_unmasked.txt"), "Özet: **Ahmet Yılmaz** haklıdır.\n");
  EXPECT_TRUE(visible_windows().empty());
}

}  // namespace
}  // namespace orvessa::app
