// The orvessa program: prepares the process, then runs the one command its command line names.

#include <QApplication>
#include <QWidget>
#include <exception>
#include <iostream>
#include <memory>

#include "app/command_line.hpp"
#include "app/feedback/feedback.hpp"
#include "app/platform.hpp"
#include "app/startup.hpp"
#include "base/paths.hpp"
#include "base/process.hpp"

int main(int argc, char** argv) {
  using namespace orvessa::app;
  try {
    const program_layout layout = locate_program_layout(orvessa::base::executable_path());
    prepare_process_environment(layout);

    feedback context;
    context.mode = detect_feedback_mode();
    context.icon_file = find_icon_file(layout);

    // Without a display there is no GUI context: every command reports on the console.
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QWidget> main_window;
    if (context.mode == feedback_mode::windows) {
      // Qt gets only the program name, so that it takes none of the command's own arguments.
      static int qt_argc = 1;
      static char* qt_argv[] = {argv[0], nullptr};
      application = start_windows(context, qt_argc, qt_argv);
      if (application) main_window = create_main_window(context);
    }
    switch_model_store_offline();
    return run_command_line(context, utf8_arguments(argc, argv));
  } catch (const std::exception& error) {
    // Commands report their own failures; this is only reached when start-up itself fails.
    std::cerr << "orvessa: " << error.what() << std::endl;
    return 1;
  }
}
