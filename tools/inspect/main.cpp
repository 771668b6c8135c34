// orvessa-inspect: the pipeline's stages one by one, for diagnostics and scripts.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "commands.hpp"

namespace orvessa::inspect {

std::string read_input(const std::optional<std::string>& path) {
  if (!path) {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open '" + *path + "'");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

nlohmann::json read_json_input(const std::optional<std::string>& path) {
  try {
    return nlohmann::json::parse(read_input(path));
  } catch (const nlohmann::json::parse_error& error) {
    throw std::runtime_error((path ? "'" + *path + "'" : std::string("input")) +
                             " is not valid JSON: " + error.what());
  }
}

std::optional<std::string> parsed_arguments::option(const std::string& name) const {
  for (const auto& [key, value] : options)
    if (key == name) return value;
  return std::nullopt;
}

bool parsed_arguments::flag(const std::string& name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

parsed_arguments parse_arguments(const arguments& args, const std::vector<std::string>& value_options,
                                 const std::vector<std::string>& flag_options) {
  parsed_arguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      if (std::find(flag_options.begin(), flag_options.end(), arg) != flag_options.end()) {
        parsed.flags.push_back(arg);
        continue;
      }
      if (std::find(value_options.begin(), value_options.end(), arg) == value_options.end())
        throw usage_error("unknown option " + arg);
      if (i + 1 >= args.size()) throw usage_error("option " + arg + " needs a value");
      parsed.options.emplace_back(arg, args[++i]);
    } else {
      parsed.positionals.push_back(arg);
    }
  }
  return parsed;
}

namespace {

struct subcommand {
  const char* name;
  int (*run)(const arguments&);
  const char* usage;
};

// Subcommands register here, one line each.
const subcommand subcommands[] = {
    {"extract", run_extract, "extract PDF                     the PDF's text"},
    {"write-pdf", run_write_pdf, "write-pdf OUT.pdf [FILE]        the text written as a PDF"},
    {"paths", run_paths, "paths PATH                      the four companion paths, JSON object"},
    {"drafts", run_drafts,
     "drafts [--all] [--model DIR | --engine-json FILE] [FILE]  the draft entries, JSON array of strings "
     "(--all: every detector, as masking runs them)"},
    {"group", run_group,
     "group [FILE]                    grouped entities from a JSON array of draft entries"},
    {"assign", run_assign,
     "assign --pdf PATH [FILE]        metadata document from grouped entities, as written"},
    {"mask", run_mask, "mask METADATA [FILE]            the text masked with METADATA"},
    {"restore", run_restore, "restore METADATA [FILE]         the text restored with METADATA"},
    {"ner", run_ner,
     "ner [--model DIR] [--offsets] [FILE]  engine results for the whole text, JSON array of {word, "
     "entity_group} (--offsets: and their byte offsets, start and end)"},
    {"eval-ner", run_eval_ner,
     "eval-ner [--model DIR] CORPUS  entity-level precision, recall, F1 per type and overall, JSON"},
    {"patterns", run_patterns,
     "patterns [FILE]                 detections of the pattern detector, JSON array of {word, "
     "entity_group}"},
    {"names", run_names,
     "names [FILE]                    what the rules beside the engine find: people by their context and "
     "in running text, organisations, districts, tax offices; JSON array of {word, entity_group, start, "
     "end} (byte offsets)"},
    {nullptr, nullptr, nullptr},
};

void print_usage(std::ostream& out) {
  out << "usage: orvessa-inspect SUBCOMMAND [ARGS]\n\nsubcommands:\n";
  for (const auto& command : subcommands)
    if (command.name) out << "  " << command.usage << "\n";
}

}  // namespace
}  // namespace orvessa::inspect

int main(int argc, char** argv) {
  using namespace orvessa::inspect;
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    print_usage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  const arguments args(argv + 2, argv + argc);
  for (const auto& command : subcommands) {
    if (!command.name || name != command.name) continue;
    try {
      return command.run(args);
    } catch (const usage_error& error) {
      std::cerr << "orvessa-inspect " << name << ": " << error.what() << "\nusage: " << command.usage << "\n";
      return 2;
    } catch (const std::exception& error) {
      std::cerr << "orvessa-inspect " << name << ": " << error.what() << "\n";
      return 1;
    }
  }
  std::cerr << "orvessa-inspect: unknown subcommand '" << name << "'\n";
  print_usage(std::cerr);
  return 2;
}
