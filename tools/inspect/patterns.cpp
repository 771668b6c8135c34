// orvessa-inspect patterns [FILE]: the pattern detector's findings for a text.
#include <iostream>

#include <nlohmann/json.hpp>

#include "analysis/pattern_detector.hpp"
#include "commands.hpp"

namespace orvessa::inspect {

int run_patterns(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const std::string text = read_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));

  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const analysis::detection& found : analysis::advanced_regex_parser(text))
    out.push_back({{"word", found.word}, {"entity_group", found.entity_group}});
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
