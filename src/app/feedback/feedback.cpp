#include "app/feedback/feedback.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "base/process.hpp"

namespace orvessa::app {
namespace {

constexpr int progress_width = 350;
constexpr int progress_height = 120;
constexpr int progress_padding = 20;
constexpr int progress_wrap_width = 300;

QString to_qstring(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool has_environment_value(const char* name) {
  const std::optional<std::string> value = base::environment_value(name);
  return value && !value->empty();
}

void show_box(feedback& context, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
  QMessageBox box(icon, to_qstring(title), to_qstring(text), QMessageBox::Ok, context.main_window);
  set_window_icon(context, box);
  box.exec();
}

void write_console_message(std::ostream& stream, const std::string& title, const std::string& text) {
  stream << title << '\n' << text << std::endl;
}

}  // namespace

feedback_mode detect_feedback_mode() {
#ifdef _WIN32
  return feedback_mode::windows;
#else
  if (has_environment_value("DISPLAY") || has_environment_value("WAYLAND_DISPLAY"))
    return feedback_mode::windows;
  return feedback_mode::console;
#endif
}

std::unique_ptr<QApplication> start_windows(feedback& context, int& argc, char** argv) {
#ifndef _WIN32
  const bool platform_chosen = has_environment_value("QT_QPA_PLATFORM");
  if (!platform_chosen) {
    // Qt tries the platforms in order and takes the first that connects.
    const char* platforms =
        has_environment_value("DISPLAY") ? "xcb;wayland;offscreen" : "wayland;xcb;offscreen";
    setenv("QT_QPA_PLATFORM", platforms, 1);
  }
  auto application = std::make_unique<QApplication>(argc, argv);
  if (!platform_chosen) {
    unsetenv("QT_QPA_PLATFORM");  // programs started from here choose for themselves
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      context.mode = feedback_mode::console;
      return nullptr;
    }
  }
  return application;
#else
  (void)context;
  return std::make_unique<QApplication>(argc, argv);
#endif
}

void show_information(feedback& context, const std::string& title, const std::string& text) {
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cout, title, text);
    return;
  }
  show_box(context, QMessageBox::Information, title, text);
}

void show_warning(feedback& context, const std::string& title, const std::string& text) {
  context.failure_reported = true;
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cerr, title, text);
    return;
  }
  show_box(context, QMessageBox::Warning, title, text);
}

void show_error(feedback& context, const std::string& title, const std::string& text) {
  context.failure_reported = true;
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cerr, title, text);
    return;
  }
  show_box(context, QMessageBox::Critical, title, text);
}

std::optional<std::string> ask_for_file(feedback& context, const std::string& title,
                                        const std::string& folder, const std::string& filter) {
  if (context.mode != feedback_mode::windows) return std::nullopt;
  QFileDialog dialog(context.main_window, to_qstring(title), to_qstring(folder), to_qstring(filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  set_window_icon(context, dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QByteArray chosen = dialog.selectedFiles().front().toUtf8();
  return std::string(chosen.constData(), static_cast<std::size_t>(chosen.size()));
}

void console_line(const std::string& text) {
  // Without a console (started from the file manager) the stream is simply lost.
  std::cout << text << std::endl;
}

void note_failure(feedback& context) {
  context.failure_reported = true;
}

void set_window_icon(const feedback& context, QWidget& window) {
  if (context.icon_file.empty()) return;
  std::error_code error;
  if (!std::filesystem::exists(context.icon_file, error)) return;
  const QIcon icon(QString::fromStdString(context.icon_file.string()));
  if (!icon.isNull()) window.setWindowIcon(icon);
}

std::unique_ptr<QWidget> create_main_window(feedback& context) {
  auto window = std::make_unique<QWidget>();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->geometry());
  set_window_icon(context, *window);
  context.main_window = window.get();
  return window;
}

window_position centred_position(int screen_width, int screen_height, int window_width, int window_height) {
  // Halves as real numbers, then truncation toward zero, so odd sizes and small screens come out right.
  return {static_cast<int>(screen_width / 2.0 - window_width / 2.0),
          static_cast<int>(screen_height / 2.0 - window_height / 2.0)};
}

progress_window::progress_window(std::unique_ptr<QWidget> window) : window_(std::move(window)) {}
progress_window::progress_window(progress_window&&) noexcept = default;
progress_window& progress_window::operator=(progress_window&& other) noexcept {
  if (this != &other) {
    close();
    window_ = std::move(other.window_);
  }
  return *this;
}
progress_window::~progress_window() {
  close();
}

void progress_window::close() {
  if (!window_) return;
  window_->close();
  window_.reset();
  // Let the window system take the closed window off the screen before the next modal box.
  QCoreApplication::processEvents();
}

progress_window show_progress_window(feedback& context, const std::string& title,
                                     const std::string& message) {
  if (context.mode == feedback_mode::console) {
    std::cerr << title << ": " << message << std::endl;
    return {};
  }
  auto window = std::make_unique<QWidget>(context.main_window, Qt::Window | Qt::WindowStaysOnTopHint);
  window->setWindowTitle(to_qstring(title));
  set_window_icon(context, *window);
  window->setFixedSize(progress_width, progress_height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const window_position position =
        centred_position(area.width(), area.height(), progress_width, progress_height);
    window->move(position.x, position.y);
  }

  auto* label = new QLabel(to_qstring(message), window.get());
  label->setFont(QFont("Arial", 11));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The padding leaves 310 px; the side margins make the text wrap at 300 px.
  const int side_margin = (progress_width - 2 * progress_padding - progress_wrap_width) / 2;
  label->setContentsMargins(side_margin, 0, side_margin, 0);

  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(progress_padding, progress_padding, progress_padding, progress_padding);
  layout->addWidget(label);

  window->show();
  // There is no event loop while the command works: draw the window now.
  QCoreApplication::processEvents();
  return progress_window(std::move(window));
}

void show_progress_message(feedback& context, progress_window& progress, const std::string& message) {
  if (context.mode == feedback_mode::console) {
    std::cerr << message << std::endl;
    return;
  }
  QWidget* window = progress.widget();
  if (!window) return;
  if (auto* label = window->findChild<QLabel*>()) label->setText(to_qstring(message));
  window->repaint();
  QCoreApplication::processEvents();
}

}  // namespace orvessa::app
