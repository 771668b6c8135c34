// The progress window while a (stand-in, slow) job runs on its worker thread: it repaints with
// each stage, "İptal" and the confirmed close button stop the job with the earlier outputs intact,
// and a batch keeps one window and ends in one summary.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <set>
#include <thread>

#include "app/command_line.hpp"
#include "app/masking.hpp"
#include "app_test_support.hpp"

namespace orvessa::app {
namespace {

using testing::folder_listing;
using testing::qt_application;
using testing::read_file;
using testing::scratch_folder;
using testing::windows_feedback;
using testing::write_file;

constexpr int slow_pages = 30;

// Reads `slow_pages` pages slowly (telling each one); a file named "bozuk" cannot be read.
pipeline::masking_steps slow_steps() {
  pipeline::masking_steps steps = testing::keyword_steps();
  steps.extract_text = [](const std::filesystem::path& pdf,
                          const documents::page_progress_callback& progress) {
    if (pdf.filename().string().find("bozuk") != std::string::npos) throw std::runtime_error("not a PDF");
    for (int page = 1; page <= slow_pages; ++page) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      progress({page, slow_pages, false});
    }
    return read_file(pdf);
  };
  return steps;
}

// Whether a stage text tells a page from the third on: the watcher polls, and on a busy machine
// it can miss any one page's stage.
bool past_second_page(const QString& stage) {
  const QString prefix = "Metin okunuyor: sayfa ";
  if (!stage.startsWith(prefix)) return false;
  return stage.mid(prefix.size()).section('/', 0, 0).toInt() >= 3;
}

// The visible progress window: the top-level window with an "İptal" button.
QWidget* progress_window_on_screen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || qobject_cast<QMessageBox*>(widget)) continue;
    for (QPushButton* button : widget->findChildren<QPushButton*>())
      if (button->text() == QString("İptal")) return widget;
  }
  return nullptr;
}

// Watches the screen every 10 ms while a command runs: what the progress window shows, and the
// boxes (a confirmation is answered with `confirm`, every other box is recorded and closed).
struct screen_watcher {
  std::function<void(QWidget& window, const QString& stage)> on_progress;
  QMessageBox::StandardButton confirm = QMessageBox::Yes;
  std::vector<QString> stages;
  std::vector<QImage> frames;
  std::set<QWidget*> progress_windows;
  std::vector<std::pair<QString, QString>> boxes;  // title, text
  std::vector<QStringList> box_buttons;
  QTimer timer;

  screen_watcher() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (QAbstractButton* answer = box->button(confirm); answer && box->button(QMessageBox::No)) {
          answer->click();
          return;
        }
        boxes.emplace_back(box->windowTitle(), box->text());
        QStringList labels;
        for (QAbstractButton* each : box->buttons()) labels << each->text();
        box_buttons.push_back(labels);
        box->accept();
        return;
      }
      QWidget* window = progress_window_on_screen();
      if (window == nullptr) return;
      progress_windows.insert(window);
      const QString stage = window->findChild<QLabel*>(QStringLiteral("stage"))->text();
      if (stages.empty() || stages.back() != stage) stages.push_back(stage);
      frames.push_back(window->grab().toImage());
      if (on_progress) on_progress(*window, stage);
    });
    timer.start();
  }
};

struct earlier_outputs {
  scratch_folder folder;
  earlier_outputs() {
    write_file(folder.path / "r.pdf", "İşçi Ahmet Yılmaz ile yapılmıştır.\n");
    write_file(folder.path / "r_masked.pdf", "earlier masked bytes \x01\x02");
    write_file(folder.path / "r_metadata.json", R"({"entities": [{"canonical_value": "Eski Kişi"}]})");
  }
  void expect_intact() const {
    EXPECT_EQ(read_file(folder.path / "r_masked.pdf"), "earlier masked bytes \x01\x02");
    EXPECT_EQ(read_file(folder.path / "r_metadata.json"),
              R"({"entities": [{"canonical_value": "Eski Kişi"}]})");
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"r.pdf", "r_masked.pdf", "r_metadata.json"}));
  }
};

TEST(ProgressWindow, RepaintsWithEachPageWhileTheJobRuns) {
  windows_feedback windows;
  earlier_outputs outputs;
  screen_watcher watcher;
  run_masking(windows.context, outputs.folder.file("r.pdf"), slow_steps());

  // The GUI thread stayed free: the stage moved on page by page and the window drew it.
  std::set<QString> page_stages;
  for (const QString& stage : watcher.stages)
    if (stage.startsWith("Metin okunuyor: sayfa ")) page_stages.insert(stage);
  EXPECT_GE(page_stages.size(), 3u);
  std::size_t changes = 0;
  for (std::size_t i = 1; i < watcher.frames.size(); ++i)
    changes += watcher.frames[i] != watcher.frames[i - 1];
  EXPECT_GE(changes, 2u);
  ASSERT_EQ(watcher.boxes.size(), 1u);
  EXPECT_EQ(watcher.boxes[0].first.toStdString(), "Başarılı");
  EXPECT_TRUE(watcher.box_buttons[0].contains("Klasörü Aç"))
      << watcher.box_buttons[0].join(", ").toStdString();
  EXPECT_FALSE(windows.context.failure_reported);
}

TEST(ProgressWindow, CancelMidRunKeepsTheEarlierOutputsByteForByte) {
  // "İptal" clicked, or the close button confirmed with "Evet": the job stops before it writes.
  for (const bool by_close_button : {false, true}) {
    windows_feedback windows;
    earlier_outputs outputs;
    screen_watcher watcher;
    bool asked = false;
    watcher.on_progress = [&](QWidget& window, const QString& stage) {
      if (asked || !past_second_page(stage)) return;
      asked = true;
      // Outside the watcher's own tick, so that the watcher can answer the confirmation.
      if (by_close_button)
        QTimer::singleShot(0, &window, [&window] { window.close(); });
      else
        window.findChild<QPushButton*>()->click();
    };
    run_masking(windows.context, outputs.folder.file("r.pdf"), slow_steps());

    EXPECT_TRUE(asked);
    outputs.expect_intact();
    ASSERT_EQ(watcher.boxes.size(), 1u) << by_close_button;
    EXPECT_EQ(watcher.boxes[0].first.toStdString(), "İptal Edildi");
    EXPECT_EQ(watcher.boxes[0].second.toStdString(),
              "İşlem iptal edildi. Yeni dosya yazılmadı; önceki dosyalar olduğu gibi duruyor.");
    EXPECT_TRUE(windows.context.failure_reported);
    EXPECT_EQ(progress_window_on_screen(), nullptr);
  }
}

TEST(ProgressWindow, ClosingWithoutConfirmingLetsTheJobFinish) {
  windows_feedback windows;
  earlier_outputs outputs;
  screen_watcher watcher;
  watcher.confirm = QMessageBox::No;
  bool asked = false;
  watcher.on_progress = [&](QWidget& window, const QString& stage) {
    if (asked || !past_second_page(stage)) return;
    asked = true;
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  };
  run_masking(windows.context, outputs.folder.file("r.pdf"), slow_steps());
  EXPECT_TRUE(asked);
  ASSERT_EQ(watcher.boxes.size(), 1u);
  EXPECT_EQ(watcher.boxes[0].first.toStdString(), "Başarılı");
  EXPECT_NE(read_file(outputs.folder.path / "r_masked.pdf").find("[KISI_001]"), std::string::npos);
}

TEST(Batch, OneProgressWindowAndOneSummaryThatNamesTheDamagedFile) {
  windows_feedback windows;
  scratch_folder folder;
  for (const char* name : {"a.pdf", "bozuk.pdf", "c.pdf"})
    write_file(folder.path / name, "Ahmet Yılmaz geldi.\n");
  command_handlers handlers = default_command_handlers();
  handlers.mask = [](feedback& context, const std::string& path) {
    run_masking(context, path, slow_steps());
  };
  screen_watcher watcher;
  const int status = run_command_line(
      windows.context, {"mask", folder.file("a.pdf"), folder.file("bozuk.pdf"), folder.file("c.pdf")},
      handlers);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(watcher.progress_windows.size(), 1u);
  ASSERT_EQ(watcher.boxes.size(), 1u);
  EXPECT_EQ(watcher.boxes[0].first.toStdString(), "Toplu İşlem Özeti");
  const std::string summary = watcher.boxes[0].second.toStdString();
  EXPECT_EQ(summary.rfind("3 dosyadan 2 tanesi tamamlandı.", 0), 0u) << summary;
  EXPECT_NE(summary.find("✘ bozuk.pdf: İşlem sırasında hata oluştu.\n    Ne yapmalı: PDF okunamadı;"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("not a PDF"), std::string::npos) << "the technical line stays in the log";
  EXPECT_NE(summary.find("✔ a.pdf"), std::string::npos);
  EXPECT_NE(summary.find("✔ c.pdf"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder.path / "c_masked.pdf"));
  EXPECT_FALSE(std::filesystem::exists(folder.path / "bozuk_masked.pdf"));
}

}  // namespace
}  // namespace orvessa::app
