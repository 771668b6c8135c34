#pragma once
// The program's command line: an optional action and an optional path.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/feedback/feedback.hpp"

namespace orvessa::app {

struct command_request {
  std::string action;    // empty when absent
  std::string filepath;  // empty when absent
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

// Runs the one command the request names: install/uninstall with console reporting, a document
// command when a path is given, otherwise the setup dialog.
void dispatch_command(feedback& context, const command_request& request);

// The whole entry after start-up: parse, dispatch, and the exit status (1 once a failure was
// reported).
int run_command_line(feedback& context, const std::vector<std::string>& arguments);

}  // namespace orvessa::app
