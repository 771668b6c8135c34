#pragma once
// How a command talks to the user: modal message boxes and a progress window owned by the hidden
// main window, or, when the process has no display (a script, CI, a remote shell), the same texts
// on the console. Every command receives the one `feedback` context created at start-up.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QApplication;
class QCoreApplication;
class QWidget;

namespace orvessa::app {

enum class feedback_mode { windows, console };

struct feedback {
  feedback_mode mode = feedback_mode::console;
  // The hidden main window (never shown) that owns every window; null in console mode.
  QWidget* main_window = nullptr;
  // The program icon chosen at start-up; empty when none was found (windows keep the default icon).
  std::filesystem::path icon_file;
  // Set once a command reported that it could not do its work (error or warning box, or
  // `note_failure`); the process then exits with status 1.
  bool failure_reported = false;
  // Set while several files are handled in one run: the commands' boxes are collected there
  // instead of shown, and every command shares the batch's one progress window.
  struct batch_state* batch = nullptr;
};

enum class message_kind { information, warning, error };

// A box a command reported for one file of a batch.
struct collected_message {
  std::string file;  // the path the command was given
  message_kind kind = message_kind::information;
  std::string title;
  std::string text;
};

struct progress_view;

struct batch_state {
  std::string current_file;
  std::vector<collected_message> messages;
  std::shared_ptr<progress_view> progress;  // the batch's window; null in console mode
};

// Loads Qt's own Turkish translations (qtbase_tr from Qt's translations folder, else from a
// "translations" folder beside the program) so that standard buttons read "Tamam", "İptal".
// Returns whether they were found.
bool install_qt_translations(QCoreApplication& application);

// Console mode when no display is named: on Linux neither DISPLAY nor WAYLAND_DISPLAY is set.
// Windows always has a display.
feedback_mode detect_feedback_mode();

// Starts Qt for the windows mode. A display named by DISPLAY or WAYLAND_DISPLAY may still be
// unreachable (a stale DISPLAY in a remote shell), where Qt would abort the process: Qt then starts
// on its offscreen platform instead, this returns null and the context switches to the console.
// An explicit QT_QPA_PLATFORM is left to Qt as it stands.
std::unique_ptr<QApplication> start_windows(feedback& context, int& argc, char** argv);

// Windows: a modal message box owned by the main window; returns once the user closed it.
// Console: the text on standard output (information) or standard error (warning, error), preceded
// by the title. Warnings and errors mark the context as failed.
void show_information(feedback& context, const std::string& title, const std::string& text);
void show_warning(feedback& context, const std::string& title, const std::string& text);
void show_error(feedback& context, const std::string& title, const std::string& text);

// Windows: a modal dialog owned by the main window that asks for an existing file, opening in
// `folder` and offering the files `filter` names (Qt's form, "Metadata JSON (*.json)"); the chosen
// path (UTF-8), or nullopt when the user cancels. Console: nullopt at once, nothing is asked.
std::optional<std::string> ask_for_file(feedback& context, const std::string& title,
                                        const std::string& folder, const std::string& filter);

// The closing box of a finished job: like show_information, with a "Klasörü Aç" button that opens
// `folder` in the file manager (none when `folder` is empty) and `details` behind the box's
// details button (windows mode). The console prints title and text only.
void show_outcome(feedback& context, const std::string& title, const std::string& text,
                  const std::filesystem::path& folder, const std::string& details = {});

// One line on standard output, in either mode (lost silently when there is no console).
void console_line(const std::string& text);

// Marks the context as failed without showing anything (for failures reported as console lines).
void note_failure(feedback& context);

// Creates the hidden main window (never shown) with the program icon and makes it the owner of
// every window of the context. It covers the screen, so that message boxes, which are centred on
// their owner, appear in the middle of the screen. Needs a QApplication.
std::unique_ptr<QWidget> create_main_window(feedback& context);

// Gives a window the program icon, if one was found; failures are ignored.
void set_window_icon(const feedback& context, QWidget& window);

// An open progress window (windows mode) or the progress line already printed (console mode).
// Closes on destruction; `close` may be called earlier and more than once. The window shows the
// command's message, the file's name, the stage and a bar, and an "İptal" button; cancelling, or
// closing the window and confirming, sets the cancel flag that the job checks.
class progress_window {
 public:
  progress_window() = default;
  explicit progress_window(std::shared_ptr<progress_view> view, bool owner = true);
  progress_window(progress_window&&) noexcept;
  progress_window& operator=(progress_window&&) noexcept;
  ~progress_window();

  void close();
  // The window itself while it is open (null in console mode or once closed); for tests.
  QWidget* widget() const;

  // The stage line and the bar (a moving bar when total is 0). Safe to call from any thread: the
  // window shows it at the next turn of its event loop.
  void show_stage(const std::string& text, std::size_t done, std::size_t total);
  // The job's cancel flag; null in console mode (Ctrl+C ends a console run).
  const std::atomic<bool>* cancel_flag() const;

 private:
  friend void run_with_progress(progress_window& progress, const std::function<void()>& work);
  std::shared_ptr<progress_view> view_;
  bool owner_ = true;  // a batch's commands share its window and leave it open
};

// Windows: a stay-on-top window centred on the screen, 350 pixels wide, with the message in a
// wrapped, centred label, the file's name, the stage, a bar and "İptal".
// Console: "title: message" on standard error, message line breaks kept.
progress_window show_progress_window(feedback& context, const std::string& title, const std::string& message,
                                     const std::string& file_name = {});

// Replaces the progress window's message and draws it at once; in console mode prints
// "message" as a line on standard error. Nothing happens once the window is closed. GUI thread only.
void show_progress_message(feedback& context, progress_window& progress, const std::string& message);

// The batch's one progress window, shared by the commands it runs (windows mode; nothing in the
// console or without a batch).
progress_window open_batch_progress(feedback& context, const std::string& title);

// Names the batch's current file ("Dosya 2/3: name") in its window, or as a line on standard error
// in console mode, and files the boxes that follow under it.
void show_batch_file(feedback& context, std::size_t index, std::size_t count, const std::string& name);

// Whether the batch's "İptal" was used.
bool batch_cancelled(const feedback& context);

// Runs `work` on a worker thread while the progress window keeps answering (painting, "İptal",
// the close button); returns once the work ended and raises what it raised. Without a window
// (console mode) the work runs right here.
void run_with_progress(progress_window& progress, const std::function<void()>& work);

// Top-left corner that centres a window of the given size on a screen of the given size,
// truncated toward zero (screen/2 - size/2).
struct window_position {
  int x = 0;
  int y = 0;
};
window_position centred_position(int screen_width, int screen_height, int window_width, int window_height);

}  // namespace orvessa::app
