// orvessa-inspect names [FILE]: what the rules beside the engine find in a text: people by their
// context and in running text, organisations by their legal form, districts with their cities,
// tax offices.
#include <algorithm>
#include <iostream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "analysis/name_context.hpp"
#include "analysis/organisations.hpp"
#include "analysis/text_rules.hpp"
#include "commands.hpp"

namespace orvessa::inspect {

int run_names(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const std::string text = read_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));

  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // The names in running text as the engine would leave them (it may overrule one), then the rules
  // beside the engine.
  std::vector<analysis::finding> found = analysis::find_names_in_prose(text, {});
  for (analysis::finding& f : analysis::find_by_text_rules(text)) found.push_back(std::move(f));
  for (analysis::finding& f : analysis::find_organisation_short_forms(text, found))
    found.push_back(std::move(f));
  // In text order, each stretch once per label (two rules may find the same name).
  std::stable_sort(found.begin(), found.end(), [](const analysis::finding& a, const analysis::finding& b) {
    return std::tie(a.start, a.end, a.label) < std::tie(b.start, b.end, b.label);
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const analysis::finding& a, const analysis::finding& b) {
                            return a.start == b.start && a.end == b.end && a.label == b.label;
                          }),
              found.end());
  for (const analysis::finding& f : found)
    out.push_back({{"word", f.text}, {"entity_group", f.label}, {"start", f.start}, {"end", f.end}});
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
