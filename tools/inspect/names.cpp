// orvessa-inspect names [FILE]: the people found by their context in a text, and the
// organisations found by their legal form, and districts with their cities.
#include <iostream>

#include <nlohmann/json.hpp>

#include "analysis/name_context.hpp"
#include "analysis/organisations.hpp"
#include "analysis/places.hpp"
#include "commands.hpp"

namespace orvessa::inspect {

int run_names(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const std::string text = read_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));

  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  std::vector<analysis::finding> found = analysis::find_names_in_context(text, {true, true, true, true});
  for (analysis::finding& organisation : analysis::find_organisations_by_legal_form(text))
    found.push_back(std::move(organisation));
  for (analysis::finding& place : analysis::find_districts_with_cities(text))
    found.push_back(std::move(place));
  for (const analysis::finding& f : found)
    out.push_back({{"word", f.text}, {"entity_group", f.label}, {"start", f.start}, {"end", f.end}});
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
