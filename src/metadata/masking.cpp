#include "metadata/masking.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/pattern.hpp"
#include "analysis/text.hpp"

namespace orvessa::metadata {

namespace {

// An apostrophe suffix after an alias: the ASCII apostrophe or U+2019, whitespace around it,
// then letters of the Turkish alphabet (the capital dotted İ is not among them).
constexpr const char* suffix_source = "(?:\\s*['’]\\s*[a-zA-ZçğıöşüÇĞIÖŞÜ]+\\b)?";

// The pattern of one alias: the alias exactly as written, with its apostrophe suffix, as a
// whole word. The word-boundary test applies only at an end of the alias that is a word
// character; at an end such as the "+" of "+90..." or the stop of "A.Ş." it would demand a
// letter or digit outside the alias and leave the alias unmasked beside a space.
std::string alias_pattern_source(const std::string& alias) {
  const std::u32string code_points = analysis::decode_utf8(alias);
  std::string source;
  if (analysis::is_word_character(code_points.front())) source += "\\b";
  source += analysis::escape(alias);
  source += suffix_source;
  if (analysis::is_word_character(code_points.back())) source += "\\b";
  return source;
}

template <typename visit>
void for_each_item(const metadata_document& document, visit&& f) {
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const metadata_item& item : *section) f(item);
}

}  // namespace

std::string apply_masking_from_json(std::string_view text, const metadata_document& document) {
  struct replacement {
    std::string alias;
    std::string mask;
    std::size_t length;  // in characters
  };
  std::vector<replacement> replace_map;
  for_each_item(document, [&](const metadata_item& item) {
    for (const std::string& alias : item.aliases) {
      std::string trimmed = analysis::trim(alias);
      if (trimmed.empty()) continue;
      const std::size_t length = analysis::text_length(trimmed);
      replace_map.push_back({std::move(trimmed), item.mask, length});
    }
  });
  std::stable_sort(replace_map.begin(), replace_map.end(),
                   [](const replacement& a, const replacement& b) { return a.length > b.length; });

  std::string masked(text);
  for (const replacement& pair : replace_map) {
    // Every match holds the alias literally, so a text without it cannot change.
    if (masked.find(pair.alias) == std::string::npos) continue;
    const analysis::pattern alias_pattern = analysis::compile_pattern(alias_pattern_source(pair.alias));
    masked = analysis::substitute_all(alias_pattern, masked, pair.mask);
  }
  return masked;
}

std::string restore_masks_from_json(std::string_view text, const metadata_document& document) {
  std::string restored(text);
  for_each_item(document, [&](const metadata_item& item) {
    const std::string value = item.canonical_value.value_or(item.value.value_or(""));
    if (item.mask.empty() || !analysis::has_non_whitespace(value)) return;
    restored = analysis::replace_literal(restored, item.mask, value);
  });
  return restored;
}

}  // namespace orvessa::metadata
