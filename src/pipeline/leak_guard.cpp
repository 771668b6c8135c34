#include "pipeline/leak_guard.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "analysis/labels.hpp"
#include "analysis/text.hpp"
#include "base/utf8.hpp"
#include "metadata/literal_search.hpp"

namespace orvessa::pipeline {

namespace {

// A folded text without its whitespace; `spaced[k]` tells whether whitespace stood before byte k.
struct compact_text {
  std::string text;
  std::vector<bool> spaced;
};

compact_text compact(std::string_view text) {
  const std::string folded = analysis::fold_for_matching(text).text;
  compact_text out;
  bool pending = false;
  for (std::size_t pos = 0; pos < folded.size();) {
    const std::size_t start = pos;
    const char32_t c = base::read_code_point(folded, pos);
    if (analysis::is_whitespace(c)) {
      pending = true;
      continue;
    }
    out.spaced.push_back(pending);
    out.spaced.resize(out.text.size() + (pos - start), false);
    out.text.append(folded, start, pos - start);
    pending = false;
  }
  return out;
}

bool word_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && analysis::is_word_character(base::read_code_point(text, pos));
}

bool word_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return false;
  std::size_t start = base::previous_code_point_start(text, pos);
  return analysis::is_word_character(base::read_code_point(text, start));
}

// Whether a draft's word holds the inside of a mask code ("KISI_010" from "[KISI_010]"): a
// category's name, an underscore and a digit.
bool holds_code_body(std::string_view draft) {
  const std::string_view word = draft.substr(0, draft.rfind(" ("));
  for (const analysis::personal_data_kind& kind : analysis::personal_data_kinds()) {
    const std::string prefix = std::string(kind.category) + "_";
    for (std::size_t at = word.find(prefix); at != std::string_view::npos; at = word.find(prefix, at + 1))
      if (at + prefix.size() < word.size() && word[at + prefix.size()] >= '0' &&
          word[at + prefix.size()] <= '9')
        return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> new_drafts(const std::vector<std::string>& found,
                                    const std::vector<std::string>& known) {
  const std::unordered_set<std::string> seen(known.begin(), known.end());
  std::vector<std::string> fresh;
  for (const std::string& draft : found)
    if (draft.find_first_of("[]") == std::string::npos && !holds_code_body(draft) && seen.count(draft) == 0 &&
        std::find(fresh.begin(), fresh.end(), draft) == fresh.end())
      fresh.push_back(draft);
  return fresh;
}

std::vector<readable_value> readable_aliases(std::string_view masked_text,
                                             const metadata::metadata_document& document) {
  std::vector<readable_value> values;
  std::vector<std::string> literals;
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const metadata::metadata_item& item : *section)
      for (const std::string& alias : item.aliases) {
        std::string key = compact(alias).text;
        if (key.empty()) continue;
        values.push_back({item.category, alias});
        literals.push_back(std::move(key));
      }
  const compact_text text = compact(masked_text);
  std::set<std::size_t> readable;
  metadata::search_literals(
      metadata::build_literal_search(literals), text.text, [&](std::int32_t id, std::size_t end) {
        const auto index = static_cast<std::size_t>(id);
        const std::string& key = literals[index];
        const std::size_t begin = end - key.size();
        // Whole words: where the value begins or ends with a word character, whitespace or a
        // character that is no word character stands beside it.
        const bool open_left =
            !word_at(key, 0) || begin == 0 || text.spaced[begin] || !word_before(text.text, begin);
        const bool open_right = !word_before(key, key.size()) || end == text.text.size() ||
                                text.spaced[end] || !word_at(text.text, end);
        if (open_left && open_right) readable.insert(index);
        return true;
      });
  std::vector<readable_value> found;
  found.reserve(readable.size());
  for (const std::size_t index : readable) found.push_back(values[index]);
  return found;
}

void refuse_readable_aliases(std::string_view masked_text, const metadata::metadata_document& document) {
  const std::vector<readable_value> readable = readable_aliases(masked_text, document);
  if (readable.empty()) return;
  std::vector<std::string> kinds;
  for (const readable_value& value : readable) {
    std::string name = value.category;
    for (const analysis::personal_data_kind& kind : analysis::personal_data_kinds())
      if (kind.category == value.category) name = std::string(kind.turkish_name);
    if (std::find(kinds.begin(), kinds.end(), name) == kinds.end()) kinds.push_back(name);
  }
  std::string list;
  for (const std::string& kind : kinds) list += (list.empty() ? "" : ", ") + kind;
  throw masking_leak("Maskelenmiş metinde bazı kişisel veriler hâlâ okunabiliyor (" + list +
                     "). Güvenlik için maskelenmiş PDF ve meta veri dosyası yazılmadı.");
}

}  // namespace orvessa::pipeline
