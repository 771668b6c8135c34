#pragma once
// The program's command line: an optional action and optional paths (several files are handled in
// one run, with one progress window and one summary).

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/feedback/feedback.hpp"

namespace orvessa::app {

struct command_request {
  std::string action;                  // empty when absent
  std::string filepath;                // the first path; empty when absent
  std::vector<std::string> filepaths;  // every path given; empty when only `filepath` was set
  std::string metadata;                // --metadata JSON (unmask only); empty when absent
};

// Parses the arguments after the program name. Returns the request, or nothing when the
// process should end at once with `exit_status`: 0 after --help (help on `out`), 2 after a usage
// error (usage and error on `err`).
struct parse_outcome {
  std::optional<command_request> request;
  int exit_status = 0;
};
parse_outcome parse_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                 std::ostream& err);

// What each action runs; the program's own are `default_command_handlers`.
struct command_handlers {
  std::function<void(feedback&, const std::string&)> mask;
  std::function<void(feedback&, const std::string&)> unmask;
  std::function<void(feedback&, const std::string& path, const std::string& metadata)> unmask_with_metadata;
  std::function<void(feedback&, const std::string&)> report;
  std::function<void(feedback&)> install;    // console reporting
  std::function<void(feedback&)> uninstall;  // console reporting
  std::function<void(feedback&)> setup_dialog;
};
command_handlers default_command_handlers();

// Runs the command the request names: install/uninstall (the paths are ignored), a document
// command when a path is given (for each path, as one batch when there are several), otherwise
// the setup dialog.
void dispatch_command(feedback& context, const command_request& request, const command_handlers& handlers);

// The whole entry after start-up: parse, dispatch, and the exit status (1 once a failure was
// reported, 0 otherwise, 2 after a usage error).
int run_command_line(feedback& context, const std::vector<std::string>& arguments,
                     const command_handlers& handlers = default_command_handlers());

}  // namespace orvessa::app
