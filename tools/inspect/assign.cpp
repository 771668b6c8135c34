// orvessa-inspect assign --pdf PATH [FILE]: the metadata document for grouped entities,
// exactly as the metadata file is written.
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "metadata/assignment.hpp"
#include "metadata/companion_files.hpp"
#include "metadata/metadata_document.hpp"

namespace orvessa::inspect {

namespace {

std::string text_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<analysis::group_record> records_from_json(const nlohmann::json& top, const char* name) {
  std::vector<analysis::group_record> records;
  const auto section = top.find(name);
  if (section == top.end()) return records;
  if (!section->is_array()) throw std::runtime_error(std::string("\"") + name + "\" must be a list");
  for (const auto& element : *section) {
    if (!element.is_object())
      throw std::runtime_error(std::string("every record of \"") + name + "\" must be an object");
    analysis::group_record record;
    record.category = text_member(element, "category");
    record.canonical_value = text_member(element, "canonical_value");
    const auto aliases = element.find("aliases");
    if (aliases != element.end() && aliases->is_array())
      for (const auto& alias : *aliases)
        if (alias.is_string()) record.aliases.push_back(alias.get<std::string>());
    const auto role = element.find("role");
    if (role != element.end() && role->is_string()) record.role = role->get<std::string>();
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

int run_assign(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {"--pdf"});
  const auto pdf = parsed.option("--pdf");
  if (!pdf) throw usage_error("--pdf PATH is required");
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const nlohmann::json input = read_json_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));
  if (!input.is_object()) throw std::runtime_error("input must be a JSON object of grouped entities");
  analysis::grouped_entities groups;
  groups.entities = records_from_json(input, "entities");
  groups.date_entities = records_from_json(input, "date_entities");
  groups.indirect_identifiers = records_from_json(input, "indirect_identifiers");

  const std::string document_id =
      metadata::make_document_id(metadata::get_base_name_and_paths(*pdf).original_pdf);
  std::cout << metadata::metadata_document_to_text(metadata::format_and_assign_ids(groups, document_id));
  return 0;
}

}  // namespace orvessa::inspect
