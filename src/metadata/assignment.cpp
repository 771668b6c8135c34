#include "metadata/assignment.hpp"

#include <cstdio>
#include <map>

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
  const std::string name = analysis::replace_literal(file_name_part(original_pdf), ".pdf", "");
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

  const auto number_for = [&](const analysis::group_record& record, std::string& category) {
    category = record.category.empty() ? "BILINMEYEN" : analysis::uppercase(record.category);
    const int number = counters.try_emplace(category, 1).first->second++;
    return format_number(number);
  };

  for (const auto& record : groups.entities) {
    metadata_item item;
    const std::string number = number_for(record, item.category);
    item.entity_id = (item.category == "KISI" ? std::string("PERSON") : item.category) + "_" + number;
    item.role = record.role.value_or("unknown");
    item.canonical_value = record.canonical_value;
    item.aliases = record.aliases;
    item.mask = "[" + item.category + "_" + number + "]";
    item.risk_level = "high";
    document.entities.push_back(std::move(item));
  }
  for (const auto& record : groups.date_entities) {
    metadata_item item;
    const std::string number = number_for(record, item.category);
    item.entity_id = "DATE_" + number;
    item.canonical_value = record.canonical_value;
    item.aliases = record.aliases;
    item.mask = "[" + item.category + "_" + number + "]";
    item.risk_level = "medium";
    document.date_entities.push_back(std::move(item));
  }
  for (const auto& record : groups.indirect_identifiers) {
    metadata_item item;
    const std::string number = number_for(record, item.category);
    item.entity_id = "INDIRECT_" + number;
    item.value = record.canonical_value;
    item.aliases = record.aliases;
    item.mask = "[" + item.category + "_" + number + "]";
    item.risk_level = "medium";
    document.indirect_identifiers.push_back(std::move(item));
  }
  return document;
}

}  // namespace orvessa::metadata
