#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvessa::analysis {

// One group of written forms with its canonical value (the anchor). `role` is set only
// for the groups of the "entities" section, where it is always "unknown".
struct group_record {
  std::string category;
  std::string canonical_value;
  std::vector<std::string> aliases;  // distinct texts
  std::optional<std::string> role;

  bool operator==(const group_record&) const = default;
};

// The grouping's result: people, then organisations, places and addresses in `entities`;
// dates; then e-mail addresses and phone numbers.
struct grouped_entities {
  std::vector<group_record> entities;
  std::vector<group_record> date_entities;
  std::vector<group_record> indirect_identifiers;

  bool operator==(const grouped_entities&) const = default;
};

// Removes apostrophe suffixes (the apostrophe, the whitespace around it and the run of
// letters after it) and the titles Bey, Hanım, Hoca, Prof., Dr. and Sayın; trims the
// result unless that leaves nothing.
std::string clean_entity_text(std::string_view text);

// Groups draft entries such as "Ahmet Yılmaz (KISI)" by fixed text rules: people by their
// words and initials, organisations, places and addresses by containment, dates, e-mail
// addresses and phone numbers by their cleaned text. Entries with other labels are dropped.
grouped_entities deterministic_grouping_to_json(const std::vector<std::string>& entries);

}  // namespace orvessa::analysis
