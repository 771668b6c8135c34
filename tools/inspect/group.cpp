// orvessa-inspect group [FILE]: grouped entities from a JSON array of draft entries.
#include <iostream>

#include <nlohmann/json.hpp>

#include "analysis/grouping.hpp"
#include "commands.hpp"

namespace orvessa::inspect {

int run_group(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const nlohmann::json input = read_json_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));
  if (!input.is_array()) throw std::runtime_error("input must be a JSON array of draft entries");
  std::vector<std::string> entries;
  for (const auto& entry : input) {
    if (!entry.is_string()) throw std::runtime_error("every draft entry must be a string");
    entries.push_back(entry.get<std::string>());
  }

  const analysis::grouped_entities groups = analysis::deterministic_grouping_to_json(entries);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const std::pair<const char*, const std::vector<analysis::group_record>*> sections[] = {
      {"entities", &groups.entities},
      {"date_entities", &groups.date_entities},
      {"indirect_identifiers", &groups.indirect_identifiers}};
  for (const auto& [name, records] : sections) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& record : *records) {
      nlohmann::ordered_json item = {{"category", record.category},
                                     {"canonical_value", record.canonical_value},
                                     {"aliases", record.aliases}};
      if (record.role) item["role"] = *record.role;
      list.push_back(std::move(item));
    }
    out[name] = std::move(list);
  }
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
