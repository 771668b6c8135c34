#pragma once
// Helpers shared by the app tests: a scratch folder, file writing, the Qt application and a
// watcher that answers modal message boxes.

#include "app/feedback/feedback.hpp"
#include "pipeline/jobs.hpp"
#include "support/scratch_folder.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvessa::app::testing {

using orvessa::test_support::scratch_folder;

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream stream(path, std::ios::binary);
  stream << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Steps that need no model and no PDF library: the "PDF" is the text itself, and the engine finds
// "Ahmet Yılmaz" wherever it stands. A missing file cannot be read.
inline pipeline::masking_steps keyword_steps() {
  pipeline::masking_steps steps;
  steps.load_engine = [] {
    return pipeline::loaded_engine{[](const std::string& chunk) {
                                     std::vector<analysis::detection> found;
                                     if (chunk.find("Ahmet Yılmaz") != std::string::npos)
                                       found.push_back({"Ahmet Yılmaz", "PER"});
                                     return found;
                                   },
                                   "keyword stand-in"};
  };
  steps.extract_text = [](const std::filesystem::path& pdf, const documents::page_progress_callback&) {
    if (!std::filesystem::exists(pdf)) throw std::runtime_error("cannot open");
    return read_file(pdf);
  };
  steps.write_pdf_file = [](const std::filesystem::path& pdf, std::string_view text) {
    write_file(pdf, std::string(text));
  };
  return steps;
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The one QApplication of the test process (the offscreen platform is set by CTest).
inline QApplication& qt_application() {
  static int argc = 1;
  static char name[] = "orvessa_app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

// Feedback in windows mode with its main window, as the program starts it.
struct windows_feedback {
  feedback context;
  std::unique_ptr<QWidget> main_window;
  windows_feedback() {
    qt_application();
    context.mode = feedback_mode::windows;
    main_window = create_main_window(context);
  }
};

struct seen_box {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
  bool modal = false;
  QRect geometry;
};

// Answers every message box that opens while it lives, recording what each one showed.
class message_box_answerer {
 public:
  message_box_answerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget(), box->isModal(),
                       box->frameGeometry()});
      box->accept();
    });
    timer_.start();
  }

  std::vector<seen_box> boxes;

 private:
  QTimer timer_;
};

// Cancels every file dialog that opens while it lives, recording each dialog's title. (Choosing
// a file is not simulated: the dialog reads folders in the background and accepts a choice only
// once that is done, which no test can wait for reliably.)
class file_dialog_canceller {
 public:
  file_dialog_canceller() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      titles.push_back(dialog->windowTitle().toStdString());
      dialog->reject();
    });
    timer_.start();
  }

  std::vector<std::string> titles;

 private:
  QTimer timer_;
};

}  // namespace orvessa::app::testing
