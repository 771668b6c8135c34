#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Subcommands of orvessa-inspect. Each takes the arguments after its own name,
// writes its result to standard output and returns the exit status; failures are
// raised and reported once by main. A usage_error exits with status 2.
namespace orvessa::inspect {

using arguments = std::vector<std::string>;

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The UTF-8 text of a file, or of standard input when no path is given.
std::string read_input(const std::optional<std::string>& path);

// The JSON document of a file, or of standard input when no path is given.
nlohmann::json read_json_input(const std::optional<std::string>& path);

// The arguments as options, flags and positionals: "--name value" pairs listed in
// value_options go to options, the "--name" words listed in flag_options to flags; everything
// else is positional, in order.
struct parsed_arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> flags;
  std::vector<std::string> positionals;
  std::optional<std::string> option(const std::string& name) const;
  bool flag(const std::string& name) const;
};
parsed_arguments parse_arguments(const arguments& args, const std::vector<std::string>& value_options,
                                 const std::vector<std::string>& flag_options = {});

int run_extract(const arguments& args);
int run_write_pdf(const arguments& args);

// Companion files, grouping, numbering, masking and restoring.
int run_paths(const arguments& args);
int run_drafts(const arguments& args);
int run_group(const arguments& args);
int run_assign(const arguments& args);
int run_mask(const arguments& args);
int run_restore(const arguments& args);

// The named-entity engine alone.
int run_ner(const arguments& args);

// People found by their context, without the engine.
int run_names(const arguments& args);

// Named-entity model quality on a labelled corpus.
int run_eval_ner(const arguments& args);

// The pattern detector alone.
int run_patterns(const arguments& args);

}  // namespace orvessa::inspect
