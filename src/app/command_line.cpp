#include "app/command_line.hpp"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/commands.hpp"
#include "shell/context_menu.hpp"
#include "shell/setup_dialog.hpp"

namespace orvessa::app {
namespace {

const std::vector<std::string> actions = {"mask", "unmask", "report", "install", "uninstall"};

// The usage line of the parser's own help text.
std::string usage_line(const CLI::App& parser) {
  const std::string help = parser.help();
  const std::size_t start = help.find("Usage:");
  if (start == std::string::npos) return "Usage: orvessa [action] [filepath]";
  return help.substr(start, help.find('\n', start) - start);
}

}  // namespace

parse_outcome parse_command_line(const std::vector<std::string>& arguments, std::ostream& out,
                                 std::ostream& err) {
  CLI::App parser("Orvessa Context Menu Handler", "orvessa");
  command_request request;
  parser.add_option("action", request.action, "Uygulanacak eylem")->check(CLI::IsMember(actions));
  parser.add_option("filepath", request.filepath, "PDF dosyasının yolu");
  parser.add_option(
      "--metadata", request.metadata,
      "unmask: kullanılacak metadata JSON dosyası (dosya PDF, TXT, Markdown veya DOCX olabilir)");

  std::vector<const char*> argv = {"orvessa"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    parser.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << parser.help();
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& error) {
    err << usage_line(parser) << '\n' << "orvessa: error: " << error.what() << std::endl;
    return {std::nullopt, 2};
  }
  if (!request.metadata.empty() && request.action != "unmask") {
    err << usage_line(parser) << '\n'
        << "orvessa: error: --metadata only goes with the action unmask" << std::endl;
    return {std::nullopt, 2};
  }
  return {request, 0};
}

command_handlers default_command_handlers() {
  command_handlers handlers;
  handlers.mask = run_masking;
  handlers.unmask = [](feedback& context, const std::string& path) { run_unmasking(context, path); };
  handlers.unmask_with_metadata = [](feedback& context, const std::string& path,
                                     const std::string& metadata) { run_unmasking(context, path, metadata); };
  handlers.report = run_report;
  handlers.install = [](feedback& context) { shell::install_context_menu(context, false); };
  handlers.uninstall = [](feedback& context) { shell::uninstall_context_menu(context, false); };
  handlers.setup_dialog = shell::ask_install_uninstall;
  return handlers;
}

void dispatch_command(feedback& context, const command_request& request, const command_handlers& handlers) {
  if (request.action == "install") {
    handlers.install(context);
  } else if (request.action == "uninstall") {
    handlers.uninstall(context);
  } else if (request.action.empty() || request.filepath.empty()) {
    handlers.setup_dialog(context);
  } else if (request.action == "mask") {
    handlers.mask(context, request.filepath);
  } else if (request.action == "unmask" && !request.metadata.empty()) {
    handlers.unmask_with_metadata(context, request.filepath, request.metadata);
  } else if (request.action == "unmask") {
    handlers.unmask(context, request.filepath);
  } else if (request.action == "report") {
    handlers.report(context, request.filepath);
  }
}

int run_command_line(feedback& context, const std::vector<std::string>& arguments,
                     const command_handlers& handlers) {
  const parse_outcome outcome = parse_command_line(arguments, std::cout, std::cerr);
  if (!outcome.request) return outcome.exit_status;
  dispatch_command(context, *outcome.request, handlers);
  return context.failure_reported ? 1 : 0;
}

}  // namespace orvessa::app
