#include "analysis/name_parts.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/labels.hpp"
#include "analysis/lexicon.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

bool is_person(const group_record& record) {
  const personal_data_kind* kind = kind_for_category(record.category, metadata_section::entities);
  return kind != nullptr && kind->grouping == grouping_rule::person;
}

bool all_letters(std::string_view word) {
  const std::u32string code_points = decode_utf8(word);
  for (const char32_t c : code_points)
    if (!is_letter(c)) return false;
  return !code_points.empty();
}

std::string key(std::string_view text) {
  return fold_for_matching(trim(text)).text;
}

// The parts of a full name, as written in the anchor.
std::vector<std::string> parts_of(const std::string& anchor) {
  const std::vector<std::string> words = split_words(anchor);
  std::vector<std::string> parts;
  if (words.size() < 2 || !std::all_of(words.begin(), words.end(), all_letters)) return parts;
  const std::string& surname = words.back();
  for (const std::string& word : words)
    if (text_length(word) >= 3 && !is_common_word(word)) parts.push_back(word);
  const bool initials_make_sense =
      std::all_of(words.begin(), words.end(), [](const std::string& word) { return text_length(word) >= 2; });
  for (std::size_t i = 0; initials_make_sense && i + 1 < words.size(); ++i) {
    parts.push_back(first_character(words[i]) + ". " + surname);
    parts.push_back(words[i] + " " + first_character(surname) + ".");
  }
  return parts;
}

// The one person a part goes to: its only owner, or, when several people's names hold it, the
// one whose name holds every word of the others' ("Tarık Sözeri" and "H. Tarık Sözeri" found
// apart from "Hasan Tarık Sözeri" are that person written short, and "Sözeri" alone is his).
// None when the names differ ("Ahmet Yılmaz" and "Ahmet Kaya": which Ahmet?).
std::optional<std::size_t> sole_owner(const std::set<std::size_t>& owners,
                                      const std::vector<std::set<std::string>>& words) {
  for (const std::size_t candidate : owners) {
    const bool holds_all = std::all_of(owners.begin(), owners.end(), [&](std::size_t other) {
      return std::includes(words[candidate].begin(), words[candidate].end(), words[other].begin(),
                           words[other].end());
    });
    if (holds_all) return candidate;
  }
  return std::nullopt;
}

}  // namespace

void add_name_parts(grouped_entities& groups) {
  std::vector<group_record>& records = groups.entities;
  // Which groups hold each text already, and which full names each part would go to.
  std::map<std::string, std::set<std::size_t>> holders;
  for (std::size_t r = 0; r < records.size(); ++r)
    for (const std::string& alias : records[r].aliases) holders[key(alias)].insert(r);
  std::map<std::string, std::set<std::size_t>> owners;
  std::vector<std::vector<std::string>> parts(records.size());
  std::vector<std::set<std::string>> words(records.size());  // folded, of each person's name
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!is_person(records[r])) continue;
    parts[r] = parts_of(records[r].canonical_value);
    for (const std::string& part : parts[r]) owners[key(part)].insert(r);
    for (const std::string& word : split_words(records[r].canonical_value)) words[r].insert(key(word));
  }
  const auto owner_of = [&](const std::string& k) -> std::optional<std::size_t> {
    const auto found = owners.find(k);
    if (found == owners.end()) return std::nullopt;
    return sole_owner(found->second, words);
  };

  // A single-word person group that is one person's part joins that person.
  std::vector<bool> merged(records.size(), false);
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!is_person(records[r]) || split_words(records[r].canonical_value).size() != 1) continue;
    const std::optional<std::size_t> sole = owner_of(key(records[r].canonical_value));
    if (!sole) continue;
    const std::size_t owner = *sole;
    std::vector<std::string>& aliases = records[owner].aliases;
    for (const std::string& alias : records[r].aliases) {
      if (std::find(aliases.begin(), aliases.end(), alias) == aliases.end()) aliases.push_back(alias);
      holders[key(alias)].insert(owner);
    }
    merged[r] = true;
  }

  for (std::size_t r = 0; r < records.size(); ++r) {
    for (const std::string& part : parts[r]) {
      const std::string k = key(part);
      if (owner_of(k) != r) continue;  // two people share it, or a longer name holds it
      bool held_elsewhere = false;
      for (const std::size_t holder : holders[k])
        held_elsewhere = held_elsewhere || (holder != r && !merged[holder]);
      if (held_elsewhere) continue;
      if (holders[k].count(r) > 0) continue;  // already an alias
      records[r].aliases.push_back(part);
      holders[k].insert(r);
    }
  }

  std::vector<group_record> kept;
  for (std::size_t r = 0; r < records.size(); ++r)
    if (!merged[r]) kept.push_back(std::move(records[r]));
  records = std::move(kept);
}

}  // namespace orvessa::analysis
