// Takes the README's screenshots from the program's own windows: the progress window while an
// example is masked, the closing box, an error box, a batch summary and the setup window.
//
//   xvfb-run -s "-screen 0 1024x768x24" build/bin/orvessa-screenshots docs/screenshots examples

#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "app/batch.hpp"
#include "app/commands.hpp"
#include "app/feedback/feedback.hpp"
#include "app/masking.hpp"
#include "app/setup_dialog.hpp"
#include "app/startup.hpp"
#include "base/process.hpp"

namespace fs = std::filesystem;
using namespace orvessa;

namespace {

void save(QWidget& window, const fs::path& file) {
  window.grab().save(QString::fromStdString(file.string()), "PNG");
  std::cout << file.string() << std::endl;
}

QWidget* visible_progress_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || qobject_cast<QDialog*>(widget)) continue;
    if (widget->findChild<QLabel*>(QStringLiteral("stage")) != nullptr) return widget;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvessa-screenshots OUTPUT_DIR EXAMPLES_DIR\n";
    return 2;
  }
  const fs::path output = fs::absolute(argv[1]);
  const fs::path examples = fs::absolute(argv[2]);
  fs::create_directories(output);
  const fs::path work = fs::temp_directory_path() / ("orvessa-screenshots-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::copy_file(examples / "sozlesme.pdf", work / "Kira Sözleşmesi.pdf",
                fs::copy_options::overwrite_existing);
  fs::copy_file(examples / "dilekce.pdf", work / "Dilekçe.pdf", fs::copy_options::overwrite_existing);
  std::ofstream(work / "Bozuk.pdf") << "%PDF-1.7\nthis is not really a PDF\n";

  app::prepare_process_environment(app::locate_program_layout(base::executable_path()));
  app::feedback context;
  context.mode = app::feedback_mode::windows;
  int qt_argc = 1;
  static_cast<void>(app::start_windows(context, qt_argc, argv).release());  // lives until the process ends
  const std::unique_ptr<QWidget> main_window = app::create_main_window(context);
  app::switch_model_store_offline();

  // The pages are read at a pace a screenshot can catch; everything else is the program's own.
  pipeline::masking_steps steps = pipeline::default_masking_steps();
  const auto extract = steps.extract_text;
  steps.extract_text = [extract](const fs::path& pdf, const documents::page_progress_callback& progress) {
    return extract(pdf, [&progress](const documents::page_progress& page) {
      if (progress) progress(page);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    });
  };

  std::string next_box;  // the file name for the next message box
  bool progress_saved = false;
  QTimer watcher;
  watcher.setInterval(50);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      save(*box, output / next_box);
      box->accept();
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      save(*dialog, output / "setup.png");
      dialog->reject();
      return;
    }
    QWidget* progress = visible_progress_window();
    if (progress && !progress_saved &&
        progress->findChild<QLabel*>(QStringLiteral("stage"))->text().startsWith("Metin okunuyor: sayfa")) {
      progress_saved = true;
      save(*progress, output / "progress.png");
    }
  });
  watcher.start();

  next_box = "outcome.png";
  app::run_masking(context, (work / "Kira Sözleşmesi.pdf").string(), steps);
  next_box = "error.png";
  app::run_masking(context, (work / "Bozuk.pdf").string(), pipeline::default_masking_steps());
  next_box = "batch.png";
  app::run_batch(context, "mask",
                 {(work / "Kira Sözleşmesi.pdf").string(), (work / "Bozuk.pdf").string(),
                  (work / "Dilekçe.pdf").string()},
                 [](app::feedback& each, const std::string& path) { app::run_masking(each, path); });
  app::show_setup_dialog(context, [](app::feedback&, const std::vector<std::string>&) {});
  fs::remove_all(work);
  return 0;
}
