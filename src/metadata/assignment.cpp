#include "metadata/assignment.hpp"

#include <cstdio>
#include <map>

#include "analysis/labels.hpp"
#include "analysis/text.hpp"
#include "base/utf8.hpp"
#include "metadata/companion_files.hpp"

namespace orvessa::metadata {

namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The counter in decimal, padded with zeros to at least three digits.
std::string format_number(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return digits;
}

}  // namespace

std::string make_document_id(std::string_view original_pdf) {
  // A Linux file name need not be UTF-8: its malformed bytes count as one character each.
  const std::string name =
      analysis::replace_literal(base::valid_utf8(file_name_part(original_pdf)), ".pdf", "");
  std::string id;
  for (const char c : name) {
    if (is_ascii_alphanumeric(c))
      id += c;
    else if (!base::is_continuation_byte(c))
      id += '_';  // one underscore per code point, whatever its length in bytes
  }
  return analysis::uppercase(id);
}

metadata_document format_and_assign_ids(const analysis::grouped_entities& groups,
                                        const std::string& document_id) {
  metadata_document document;
  document.document_id = document_id;
  std::map<std::string, int> counters;  // next number per category, across sections

  const auto assign = [&](const analysis::group_record& record, analysis::metadata_section section) {
    metadata_item item;
    item.category = record.category.empty() ? "BILINMEYEN" : analysis::uppercase(record.category);
    const std::string number = format_number(counters.try_emplace(item.category, 1).first->second++);
    // A category outside its row's section (possible only in hand-made input) gets the section's
    // defaults: the category itself, DATE or INDIRECT; "high" in entities, "medium" elsewhere.
    const analysis::personal_data_kind* kind = analysis::kind_for_category(item.category, section);
    switch (section) {
      case analysis::metadata_section::entities:
        item.entity_id = std::string(kind ? kind->entity_id_prefix : item.category) + "_" + number;
        item.role = record.role.value_or("unknown");
        item.canonical_value = record.canonical_value;
        item.risk_level = kind ? kind->risk_level : "high";
        break;
      case analysis::metadata_section::date_entities:
        item.entity_id = std::string(kind ? kind->entity_id_prefix : "DATE") + "_" + number;
        item.canonical_value = record.canonical_value;
        item.risk_level = kind ? kind->risk_level : "medium";
        break;
      case analysis::metadata_section::indirect_identifiers:
        item.entity_id = std::string(kind ? kind->entity_id_prefix : "INDIRECT") + "_" + number;
        item.value = record.canonical_value;
        item.risk_level = kind ? kind->risk_level : "medium";
        break;
    }
    item.aliases = record.aliases;
    item.mask = "[" + item.category + "_" + number + "]";
    section_items(document, section).push_back(std::move(item));
  };

  for (const auto& record : groups.entities) assign(record, analysis::metadata_section::entities);
  for (const auto& record : groups.date_entities) assign(record, analysis::metadata_section::date_entities);
  for (const auto& record : groups.indirect_identifiers)
    assign(record, analysis::metadata_section::indirect_identifiers);
  return document;
}

}  // namespace orvessa::metadata
