#include "analysis/grouping.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/identifiers.hpp"
#include "analysis/labels.hpp"
#include "analysis/pattern.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

// Titles removed by cleaning, in the order they are removed.
constexpr std::array<const char*, 6> unvanlar = {"Bey", "Hanım", "Hoca", "Prof.", "Dr.", "Sayın"};

// Letters a root form loses after an apostrophe; the capital dotted İ is not among them.
constexpr const char* root_suffix_source = "\\s*['’]\\s*[a-zA-ZçğıöşüÇĞIÖŞÜ]+";

// The patterns of the cleaning, compiled once per grouping.
struct cleaning_patterns {
  pattern suffix = compile_pattern("\\s*['’]\\s*[a-z]+", {.case_insensitive = true});
  std::vector<pattern> titles;

  cleaning_patterns() {
    for (const char* title : unvanlar)
      titles.push_back(compile_pattern("\\b" + escape(title) + "\\b", {.case_insensitive = true}));
  }
};

std::string clean_with(const cleaning_patterns& patterns, std::string_view text) {
  std::string cleaned = substitute_all(patterns.suffix, text, "");
  for (const pattern& title : patterns.titles) cleaned = substitute_all(title, cleaned, "");
  std::string trimmed = trim(cleaned);
  return trimmed.empty() ? cleaned : trimmed;
}

struct parsed_entry {
  std::string raw;
  std::string clean;
  std::string cat;
};

// A map from anchor text to the raw texts that joined it, in the order anchors were created.
struct ordered_groups {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::unordered_map<std::string, std::size_t> index;

  std::vector<std::string>& operator[](const std::string& anchor) { return at(anchor, anchor); }

  // The group of `key`, made with `anchor` when it is new.
  std::vector<std::string>& at(const std::string& key, const std::string& anchor) {
    const auto [found, created] = index.try_emplace(key, groups.size());
    if (created) groups.emplace_back(anchor, std::vector<std::string>{});
    return groups[found->second].second;
  }
};

// Distinct texts in the order they were first added.
struct distinct_texts {
  std::vector<std::string> texts;
  std::unordered_set<std::string> seen;

  void add(const std::string& text) {
    if (seen.insert(text).second) texts.push_back(text);
  }
};

bool is_subset(const std::vector<std::string>& words, const std::unordered_set<std::string>& of) {
  return std::all_of(words.begin(), words.end(), [&](const std::string& word) { return of.count(word) > 0; });
}

std::vector<parsed_entry> parse_entries(const std::vector<std::string>& entries) {
  const cleaning_patterns cleaning;
  const pattern entry_shape = compile_pattern("(.*?)\\s*\\((.*?)\\)");
  std::vector<parsed_entry> parsed;
  for (const std::string& entry : entries) {
    const auto groups = match_at_start(entry_shape, entry);
    if (!groups || groups->size() < 2) continue;
    parsed_entry item;
    item.raw = trim((*groups)[0]);
    item.cat = trim((*groups)[1]);
    if (text_length(item.raw) <= 2) continue;
    item.clean = clean_with(cleaning, item.raw);
    parsed.push_back(std::move(item));
  }
  return parsed;
}

// Only the groups of the "entities" section carry a role, and it is always "unknown".
std::optional<std::string> role_in(metadata_section section) {
  if (section == metadata_section::entities) return "unknown";
  return std::nullopt;
}

bool is_person_anchor(const std::string& clean) {
  return clean.find(' ') != std::string::npos && clean.find('.') == std::string::npos;
}

// People: full names become anchors, one for all letter cases of a name ("Barış ÇİFTÇİ" in a
// signature is Barış Çiftçi; the first written form is the anchor); short forms, initials and
// single words join the anchor that holds all their words or shares their initial and last word,
// when only one anchor does.
void group_people(const personal_data_kind& kind, const std::vector<const parsed_entry*>& people,
                  std::vector<group_record>& out) {
  ordered_groups kisi_groups;
  struct anchor_words {
    std::string first_character;            // lowercased
    std::unordered_set<std::string> words;  // lowercased
  };
  std::vector<anchor_words> anchors;  // parallel to kisi_groups.groups
  const auto add_to_group = [&](const std::string& anchor, const std::string& raw) {
    const std::size_t before = kisi_groups.groups.size();
    kisi_groups.at(fold_for_matching(anchor).text, anchor).push_back(raw);
    if (kisi_groups.groups.size() != before) {
      const std::string lowered = lowercase(anchor);
      const std::vector<std::string> words = split_words(lowered);
      anchors.push_back({lowercase_first_character(anchor), {words.begin(), words.end()}});
    }
  };

  for (const parsed_entry* entry : people)
    if (is_person_anchor(entry->clean)) add_to_group(entry->clean, entry->raw);

  for (const parsed_entry* entry : people) {
    if (is_person_anchor(entry->clean)) continue;
    const std::vector<std::string> words_without_stops =
        split_words(lowercase(replace_literal(entry->clean, ".", "")));
    const std::vector<std::string> words = split_words(lowercase(entry->clean));
    const std::string initial = lowercase_first_character(entry->clean);
    const bool may_match_initial = text_length(entry->clean) > 1 && !words.empty();
    std::optional<std::size_t> joined;
    std::size_t fitting = 0;
    for (std::size_t i = 0; i < kisi_groups.groups.size() && fitting < 2; ++i) {
      const anchor_words& anchor = anchors[i];
      if (is_subset(words_without_stops, anchor.words) ||
          (may_match_initial && !kisi_groups.groups[i].first.empty() && initial == anchor.first_character &&
           anchor.words.count(words.back()) > 0)) {
        if (!joined) joined = i;
        ++fitting;
      }
    }
    // A short form that fits several people ("Murat" beside Murat Korkmaz and Murat Tekin) could
    // be any of them: it gets a group of its own, masked and restored as itself. A form without
    // words (a bare title) still joins the first.
    if (fitting > 1 && !words_without_stops.empty()) joined.reset();
    if (joined)
      kisi_groups.groups[*joined].second.push_back(entry->raw);
    else
      add_to_group(entry->clean, entry->raw);
  }

  const pattern root_suffix = compile_pattern(root_suffix_source);
  for (const auto& [anchor, raws] : kisi_groups.groups) {
    distinct_texts aliases;
    for (const std::string& raw : raws) aliases.add(raw);
    for (const std::string& raw : raws) aliases.add(trim(substitute_all(root_suffix, raw, "")));
    aliases.add(anchor);
    out.push_back({std::string(kind.category), anchor, std::move(aliases.texts), role_in(kind.section)});
  }
}

// Organisations, places and addresses: longest first, each joins the first group whose
// anchor contains it (letter case ignored).
void group_by_containment(const personal_data_kind& kind, std::vector<const parsed_entry*> organisations,
                          std::vector<group_record>& out) {
  std::stable_sort(organisations.begin(), organisations.end(),
                   [](const parsed_entry* a, const parsed_entry* b) {
                     return text_length(a->clean) > text_length(b->clean);
                   });
  ordered_groups kurum_groups;
  std::vector<std::string> lowered_anchors;  // parallel to kurum_groups.groups
  for (const parsed_entry* entry : organisations) {
    const std::string lowered = lowercase(entry->clean);
    const auto found =
        std::find_if(lowered_anchors.begin(), lowered_anchors.end(),
                     [&](const std::string& anchor) { return anchor.find(lowered) != std::string::npos; });
    if (found != lowered_anchors.end()) {
      kurum_groups.groups[static_cast<std::size_t>(found - lowered_anchors.begin())].second.push_back(
          entry->raw);
    } else {
      kurum_groups[entry->clean].push_back(entry->raw);
      lowered_anchors.push_back(lowered);
    }
  }
  for (const auto& [anchor, raws] : kurum_groups.groups) {
    distinct_texts aliases;
    for (const std::string& raw : raws) aliases.add(raw);
    aliases.add(anchor);
    out.push_back({std::string(kind.category), anchor, std::move(aliases.texts), role_in(kind.section)});
  }
}

// Dates, e-mail addresses, phone numbers and the like: one group per cleaned text, whose
// canonical value is that text (not added to the aliases).
// One group per key of an entry: its cleaned text, or the compact form of a checked number, so
// that every written form of one number is an alias of one group.
void group_by_same_key(const personal_data_kind& kind, const std::vector<const parsed_entry*>& entries,
                       std::vector<group_record>& out) {
  ordered_groups keyed;
  for (const parsed_entry* entry : entries) {
    const std::string key =
        kind.grouping == grouping_rule::same_number ? compact_identifier(entry->raw) : entry->clean;
    keyed[key].push_back(entry->raw);
  }
  for (const auto& [key, raws] : keyed.groups) {
    distinct_texts aliases;
    for (const std::string& raw : raws) aliases.add(raw);
    out.push_back({std::string(kind.category), key, std::move(aliases.texts), role_in(kind.section)});
  }
}

}  // namespace

std::string clean_entity_text(std::string_view text) {
  return clean_with(cleaning_patterns{}, text);
}

std::vector<group_record>& section_records(grouped_entities& groups, metadata_section section) {
  switch (section) {
    case metadata_section::date_entities:
      return groups.date_entities;
    case metadata_section::indirect_identifiers:
      return groups.indirect_identifiers;
    case metadata_section::entities:
      break;
  }
  return groups.entities;
}

grouped_entities deterministic_grouping_to_json(const std::vector<std::string>& entries) {
  const std::vector<parsed_entry> parsed = parse_entries(entries);

  // Each entry goes to the kind of its label; an entry whose label is of no kind is dropped here.
  const std::vector<personal_data_kind>& kinds = personal_data_kinds();
  std::vector<std::vector<const parsed_entry*>> members(kinds.size());
  for (const parsed_entry& entry : parsed)
    if (const personal_data_kind* kind = kind_for_label(entry.cat))
      members[static_cast<std::size_t>(kind - kinds.data())].push_back(&entry);

  grouped_entities result;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const personal_data_kind& kind = kinds[k];
    std::vector<group_record>& out = section_records(result, kind.section);
    switch (kind.grouping) {
      case grouping_rule::person:
        group_people(kind, members[k], out);
        break;
      case grouping_rule::containment:
        group_by_containment(kind, members[k], out);
        break;
      case grouping_rule::same_text:
      case grouping_rule::same_number:
        group_by_same_key(kind, members[k], out);
        break;
    }
  }
  return result;
}

}  // namespace orvessa::analysis
