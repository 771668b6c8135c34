#pragma once
// How a command talks to the user: modal message boxes and a progress window owned by the hidden
// main window, or, when the process has no display (a script, CI, a remote shell), the same texts
// on the console. Every command receives the one `feedback` context created at start-up.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QApplication;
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
};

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
// Closes on destruction; `close` may be called earlier and more than once.
class progress_window {
 public:
  progress_window() = default;
  explicit progress_window(std::unique_ptr<QWidget> window);
  progress_window(progress_window&&) noexcept;
  progress_window& operator=(progress_window&&) noexcept;
  ~progress_window();

  void close();
  // The window itself while it is open (null in console mode or once closed); for tests.
  QWidget* widget() const { return window_.get(); }

 private:
  std::unique_ptr<QWidget> window_;
};

// Windows: a 350x120 stay-on-top window centred on the screen with the message in a wrapped,
// centred label, drawn at once (there is no event loop while the command works).
// Console: "title: message" on standard error, message line breaks kept.
progress_window show_progress_window(feedback& context, const std::string& title, const std::string& message);

// Replaces the progress window's message and draws it at once; in console mode prints
// "message" as a line on standard error. Nothing happens once the window is closed.
void show_progress_message(feedback& context, progress_window& progress, const std::string& message);

// Top-left corner that centres a window of the given size on a screen of the given size,
// truncated toward zero (screen/2 - size/2).
struct window_position {
  int x = 0;
  int y = 0;
};
window_position centred_position(int screen_width, int screen_height, int window_width, int window_height);

}  // namespace orvessa::app
