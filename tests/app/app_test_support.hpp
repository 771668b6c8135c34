#pragma once
// Helpers shared by the app tests: a scratch folder, file writing, the Qt application and a
// watcher that answers modal message boxes.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orvessa::app::testing {

// A fresh folder under the system's temporary folder, removed again with everything in it.
class scratch_folder {
 public:
  scratch_folder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("orvessa-app-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~scratch_folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream stream(path, std::ios::binary);
  stream << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The one QApplication of the test process (the offscreen platform is set by CTest).
inline QApplication& qt_application() {
  static int argc = 1;
  static char name[] = "orvessa_app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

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

}  // namespace orvessa::app::testing
