#pragma once
// Helpers shared by the shell tests: a temporary folder, environment overrides that never let a
// test touch the real user's folders, and the Qt application for the window tests.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include "support/scratch_folder.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace orvessa::shell::testing {

using temporary_folder = orvessa::test_support::scratch_folder;

// Sets an environment variable (or unsets it with nullopt) for the lifetime of the object.
class scoped_environment {
 public:
  scoped_environment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ~scoped_environment() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points HOME and XDG_DATA_HOME at a fresh temporary folder.
struct isolated_home {
  temporary_folder folder;
  std::filesystem::path data_home = folder.path / "data";
  scoped_environment home{"HOME", (folder.path / "home").string()};
  scoped_environment xdg{"XDG_DATA_HOME", data_home.string()};
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "orvessa_shell_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Calls a handler for every modal window that appears (a dialog, a message box) while the test
// waits in a modal loop; the handler inspects it and closes it.
class modal_watcher {
 public:
  explicit modal_watcher(std::function<void(QWidget&)> handler) : handler_(std::move(handler)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_) return;
      last_ = modal;
      handler_(*modal);
    });
    timer_.start(10);
  }

 private:
  std::function<void(QWidget&)> handler_;
  QTimer timer_;
  QPointer<QWidget> last_;
};

// A message box's title and text, or the title alone for another window.
inline std::pair<std::string, std::string> box_texts(QWidget& window) {
  auto* box = qobject_cast<QMessageBox*>(&window);
  return {window.windowTitle().toStdString(), box != nullptr ? box->text().toStdString() : "<not a box>"};
}

}  // namespace orvessa::shell::testing
