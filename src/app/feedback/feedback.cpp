#include "app/feedback/feedback.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

#include "base/process.hpp"

namespace orvessa::app {
namespace {

constexpr int progress_width = 350;
constexpr int progress_height = 230;
constexpr int progress_padding = 20;
constexpr int progress_wrap_width = 300;

QString to_qstring(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool has_environment_value(const char* name) {
  const std::optional<std::string> value = base::environment_value(name);
  return value && !value->empty();
}

// In a batch the box is kept for the summary; returns whether it still has to be shown.
bool shown_now(feedback& context, message_kind kind, const std::string& title, const std::string& text) {
  if (context.batch == nullptr) return true;
  context.batch->messages.push_back({context.batch->current_file, kind, title, text});
  return context.mode == feedback_mode::console;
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
  install_qt_translations(*application);
  return application;
#else
  (void)context;
  auto application = std::make_unique<QApplication>(argc, argv);
  install_qt_translations(*application);
  return application;
#endif
}

bool install_qt_translations(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                             QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
  for (const QString& folder : folders) {
    if (translator->load(QStringLiteral("qtbase_tr"), folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
  }
  delete translator;
  return false;
}

void show_information(feedback& context, const std::string& title, const std::string& text) {
  if (!shown_now(context, message_kind::information, title, text)) return;
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cout, title, text);
    return;
  }
  show_box(context, QMessageBox::Information, title, text);
}

void show_warning(feedback& context, const std::string& title, const std::string& text) {
  context.failure_reported = true;
  if (!shown_now(context, message_kind::warning, title, text)) return;
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cerr, title, text);
    return;
  }
  show_box(context, QMessageBox::Warning, title, text);
}

void show_error(feedback& context, const std::string& title, const std::string& text) {
  context.failure_reported = true;
  if (!shown_now(context, message_kind::error, title, text)) return;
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

void show_outcome(feedback& context, const std::string& title, const std::string& text,
                  const std::filesystem::path& folder, const std::string& details) {
  if (!shown_now(context, message_kind::information, title, text)) return;
  if (context.mode == feedback_mode::console) {
    write_console_message(std::cout, title, text);
    return;
  }
  QMessageBox box(QMessageBox::Information, to_qstring(title), to_qstring(text), QMessageBox::Ok,
                  context.main_window);
  set_window_icon(context, box);
  if (!details.empty()) box.setDetailedText(to_qstring(details));
  QPushButton* open_folder = nullptr;
  if (!folder.empty()) open_folder = box.addButton(QString::fromUtf8("Klasörü Aç"), QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  if (open_folder != nullptr && box.clickedButton() == open_folder)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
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

// The open window of a progress_window and what the worker and the window share.
struct progress_view {
  std::unique_ptr<QWidget> window;
  QLabel* message = nullptr;
  QLabel* file = nullptr;
  QLabel* stage = nullptr;
  QProgressBar* bar = nullptr;
  QPushButton* cancel_button = nullptr;
  std::atomic<bool> cancel{false};
  bool job_running = false;  // GUI thread only
  bool closing = false;      // set when the program itself closes the window
};

namespace {

void request_cancel(progress_view& view) {
  view.cancel = true;
  view.cancel_button->setEnabled(false);
  view.stage->setText(QString::fromUtf8("İptal ediliyor, lütfen bekleyin..."));
}

// The window's close button while a job runs asks first; the window itself stays until the job
// has stopped, so that its end is never hidden.
struct close_guard : QObject {
  explicit close_guard(progress_view& view) : QObject(view.window.get()), view_(view) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || view_.closing) return QObject::eventFilter(watched, event);
    event->ignore();
    if (view_.job_running && !view_.cancel) {
      const QMessageBox::StandardButton answer = QMessageBox::question(
          view_.window.get(), QString::fromUtf8("İşlem Sürüyor"),
          QString::fromUtf8("İşlem iptal edilsin mi?\n\nİptal edilirse yeni dosya yazılmaz; önceki "
                            "dosyalar olduğu gibi kalır."),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer == QMessageBox::Yes && view_.job_running) request_cancel(view_);
    }
    return true;
  }

 private:
  progress_view& view_;
};

QString elided_file_name(const QLabel& label, const std::string& name) {
  const int width = progress_width - 2 * progress_padding;
  return label.fontMetrics().elidedText(to_qstring(name), Qt::ElideMiddle, width);
}

void set_file_name(progress_view& view, const std::string& name) {
  view.file->setText(elided_file_name(*view.file, name));
  view.file->setToolTip(to_qstring(name));
  view.file->setVisible(!name.empty());
}

}  // namespace

progress_window::progress_window(std::shared_ptr<progress_view> view, bool owner)
    : view_(std::move(view)), owner_(owner) {}
progress_window::progress_window(progress_window&&) noexcept = default;
progress_window& progress_window::operator=(progress_window&& other) noexcept {
  if (this != &other) {
    close();
    view_ = std::move(other.view_);
    owner_ = other.owner_;
  }
  return *this;
}
progress_window::~progress_window() {
  close();
}

QWidget* progress_window::widget() const {
  return view_ ? view_->window.get() : nullptr;
}

void progress_window::close() {
  if (!view_) return;
  if (owner_ && view_->window) {
    view_->closing = true;
    view_->window->close();
    view_->window.reset();
    // Let the window system take the closed window off the screen before the next modal box.
    QCoreApplication::processEvents();
  }
  view_.reset();
}

const std::atomic<bool>* progress_window::cancel_flag() const {
  return view_ ? &view_->cancel : nullptr;
}

void progress_window::show_stage(const std::string& text, std::size_t done, std::size_t total) {
  if (!view_ || !view_->window) return;
  const std::weak_ptr<progress_view> weak = view_;
  // Queued to the window's thread; dropped by Qt when the window is gone before it runs.
  QMetaObject::invokeMethod(
      view_->window.get(),
      [weak, text, done, total] {
        const std::shared_ptr<progress_view> view = weak.lock();
        if (!view || view->cancel) return;
        view->stage->setText(to_qstring(text));
        const int maximum = static_cast<int>(total);
        view->bar->setRange(0, maximum);
        if (total > 0) view->bar->setValue(static_cast<int>(std::min(done, total)));
      },
      Qt::QueuedConnection);
}

namespace {

std::shared_ptr<progress_view> open_progress_view(feedback& context, const std::string& title,
                                                  const std::string& message, const std::string& file_name) {
  auto view = std::make_shared<progress_view>();
  view->window = std::make_unique<QWidget>(context.main_window, Qt::Window | Qt::WindowStaysOnTopHint);
  QWidget* window = view->window.get();
  window->setWindowTitle(to_qstring(title));
  set_window_icon(context, *window);
  window->setFixedSize(progress_width, progress_height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const window_position position =
        centred_position(area.width(), area.height(), progress_width, progress_height);
    window->move(position.x, position.y);
  }

  auto* label = new QLabel(to_qstring(message), window);
  label->setObjectName(QStringLiteral("message"));
  label->setFont(QFont("Arial", 11));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The padding leaves 310 px; the side margins make the text wrap at 300 px.
  const int side_margin = (progress_width - 2 * progress_padding - progress_wrap_width) / 2;
  label->setContentsMargins(side_margin, 0, side_margin, 0);
  view->message = label;

  view->file = new QLabel(window);
  view->file->setObjectName(QStringLiteral("file"));
  QFont bold = view->file->font();
  bold.setBold(true);
  view->file->setFont(bold);
  view->file->setAlignment(Qt::AlignCenter);
  set_file_name(*view, file_name);

  view->stage = new QLabel(QString::fromUtf8("Başlatılıyor..."), window);
  view->stage->setObjectName(QStringLiteral("stage"));
  view->stage->setAlignment(Qt::AlignCenter);
  view->stage->setWordWrap(true);

  view->bar = new QProgressBar(window);
  view->bar->setRange(0, 0);  // moving until the first stage with a count
  view->bar->setFormat(QStringLiteral("%v / %m"));

  view->cancel_button = new QPushButton(QString::fromUtf8("İptal"), window);
  view->cancel_button->setAutoDefault(false);
  progress_view* raw = view.get();
  QObject::connect(view->cancel_button, &QPushButton::clicked, window, [raw] { request_cancel(*raw); });
  window->installEventFilter(new close_guard(*view));

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(progress_padding, progress_padding, progress_padding, progress_padding);
  layout->addWidget(label);
  layout->addWidget(view->file);
  layout->addWidget(view->stage);
  layout->addWidget(view->bar);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(view->cancel_button);
  layout->addLayout(buttons);

  window->show();
  QCoreApplication::processEvents();
  return view;
}

}  // namespace

progress_window show_progress_window(feedback& context, const std::string& title, const std::string& message,
                                     const std::string& file_name) {
  if (context.mode == feedback_mode::console) {
    std::cerr << title << ": " << message << std::endl;
    return {};
  }
  if (context.batch != nullptr && context.batch->progress && context.batch->progress->window) {
    // A batch's commands share its window: the command's title and message, the batch's file line.
    progress_view& view = *context.batch->progress;
    view.window->setWindowTitle(to_qstring(title));
    view.message->setText(to_qstring(message));
    view.stage->setText(QString::fromUtf8("Başlatılıyor..."));
    view.bar->setRange(0, 0);
    QCoreApplication::processEvents();
    return progress_window(context.batch->progress, false);
  }
  return progress_window(open_progress_view(context, title, message, file_name));
}

progress_window open_batch_progress(feedback& context, const std::string& title) {
  if (context.mode == feedback_mode::console || context.batch == nullptr) return {};
  context.batch->progress = open_progress_view(context, title, {}, {});
  return progress_window(context.batch->progress);
}

void show_batch_file(feedback& context, std::size_t index, std::size_t count, const std::string& name) {
  if (context.batch == nullptr) return;
  if (context.mode == feedback_mode::console) {
    std::cerr << "Dosya " << index + 1 << "/" << count << ": " << name << std::endl;
    return;
  }
  const std::shared_ptr<progress_view>& view = context.batch->progress;
  if (!view || !view->window) return;
  set_file_name(*view, "Dosya " + std::to_string(index + 1) + "/" + std::to_string(count) + ": " + name);
  QCoreApplication::processEvents();
}

bool batch_cancelled(const feedback& context) {
  return context.batch != nullptr && context.batch->progress && context.batch->progress->cancel;
}

void show_progress_message(feedback& context, progress_window& progress, const std::string& message) {
  if (context.mode == feedback_mode::console) {
    std::cerr << message << std::endl;
    return;
  }
  QWidget* window = progress.widget();
  if (!window) return;
  if (auto* label = window->findChild<QLabel*>(QStringLiteral("message")))
    label->setText(to_qstring(message));
  window->repaint();
  QCoreApplication::processEvents();
}

void run_with_progress(progress_window& progress, const std::function<void()>& work) {
  QWidget* window = progress.widget();
  if (window == nullptr) {
    work();
    return;
  }
  // The handle holds the view until after the loop.
  progress_view* view = progress.view_.get();
  std::exception_ptr failure;
  QEventLoop loop;
  view->job_running = true;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  view->job_running = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace orvessa::app
