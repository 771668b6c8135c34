#include "app/command_line.hpp"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/batch.hpp"
#include "app/commands.hpp"
#include "app/setup_dialog.hpp"
#include "shell/context_menu.hpp"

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
  parser.add_option("filepath", request.filepaths, "PDF dosyasının yolu (birden çok dosya verilebilir)");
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
  if (!request.filepaths.empty()) request.filepath = request.filepaths.front();
  return {request, 0};
}

command_handlers default_command_handlers() {
  command_handlers handlers;
  handlers.mask = run_masking;
  handlers.unmask = [](feedback& context, const std::string& path) { run_unmasking(context, path); };
  handlers.unmask_with_metadata = [](feedback& context, const std::string& path,
                                     const std::string& metadata) { run_unmasking(context, path, metadata); };
  handlers.report = run_report;
  handlers.install = [](feedback& context) { install_context_menu(context, false); };
  handlers.uninstall = [](feedback& context) { uninstall_context_menu(context, false); };
  handlers.setup_dialog = [](feedback& context) {
    show_setup_dialog(context, [](feedback& ui, const std::vector<std::string>& paths) {
      if (paths.size() == 1)
        run_masking(ui, paths.front());
      else
        run_batch(ui, "mask", paths,
                  [](feedback& each, const std::string& path) { run_masking(each, path); });
    });
  };
  return handlers;
}

void dispatch_command(feedback& context, const command_request& request, const command_handlers& handlers) {
  std::vector<std::string> paths = request.filepaths;
  if (paths.empty() && !request.filepath.empty()) paths.push_back(request.filepath);
  if (request.action == "install") {
    handlers.install(context);
  } else if (request.action == "uninstall") {
    handlers.uninstall(context);
  } else if (request.action.empty() || paths.empty()) {
    handlers.setup_dialog(context);
  } else {
    // An AI's answers restored with a metadata file given by name; one file or a batch.
    const std::function<void(feedback&, const std::string&)> command =
        request.action == "mask"     ? handlers.mask
        : request.action == "report" ? handlers.report
        : request.metadata.empty()   ? handlers.unmask
                                     : [&](feedback& each, const std::string& path) {
                                       handlers.unmask_with_metadata(each, path, request.metadata);
                                     };
    if (paths.size() == 1)
      command(context, paths.front());
    else
      run_batch(context, request.action, paths, command);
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
