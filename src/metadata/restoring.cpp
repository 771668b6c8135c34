#include "metadata/restoring.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "analysis/text.hpp"
#include "metadata/literal_search.hpp"
#include "metadata/masking.hpp"

namespace orvessa::metadata {

namespace {

// A letter of a category word as codes are compared: ASCII upper case, the Turkish letters as
// their base letters (KİŞİ, kişi and KISI are one word); 0 for any other code point.
char category_letter(char32_t c) {
  if (c >= U'a' && c <= U'z') return static_cast<char>(c - U'a' + U'A');
  if (c >= U'A' && c <= U'Z') return static_cast<char>(c);
  switch (c) {
    case U'İ':
    case U'ı':
      return 'I';
    case U'Ş':
    case U'ş':
      return 'S';
    case U'Ç':
    case U'ç':
      return 'C';
    case U'Ğ':
    case U'ğ':
      return 'G';
    case U'Ö':
    case U'ö':
      return 'O';
    case U'Ü':
    case U'ü':
      return 'U';
    default:
      return 0;
  }
}

bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

bool is_letter_or_digit(char32_t c) {
  return analysis::is_letter(c) || is_digit(c) || (analysis::is_word_character(c) && c != U'_');
}

// Markdown emphasis and spaces an AI puts inside the brackets of a code.
bool is_padding(char32_t c) {
  return c == U'*' || c == U'_' || analysis::is_whitespace(c);
}

// What separates the words of a category and the number inside brackets.
bool is_bracketed_separator(char32_t c) {
  return c == U'_' || c == U'-' || analysis::is_whitespace(c);
}

// Bounds that keep the recogniser linear: a code is short.
constexpr std::size_t most_category_letters = 40;
constexpr std::size_t most_padding = 4;
constexpr std::size_t most_digits = 7;

// A text as code points with the byte offset of each (and of the end).
struct decoded_text {
  std::u32string points;
  std::vector<std::size_t> offsets;
};

decoded_text decode(std::string_view text) {
  decoded_text d;
  d.points.reserve(text.size());
  d.offsets.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    d.offsets.push_back(pos);
    d.points.push_back(base::read_code_point(text, pos));
  }
  d.offsets.push_back(text.size());
  return d;
}

// A code read at a place: the index of the code point after it, and its key: the category's
// letters without separators, "#" and the number without padding ("KISI#1").
struct read_code {
  std::size_t end;
  std::string key;
};

// Reads a code that begins at code point i: bracketed ([ ( or {) with padding, separators and
// any letter case inside, or bare, beginning a word, with one underscore before the number and
// no letter or digit after it.
std::optional<read_code> read_code_at(const std::u32string& p, std::size_t i) {
  const std::size_t n = p.size();
  char32_t close = 0;
  if (p[i] == U'[') close = U']';
  if (p[i] == U'(') close = U')';
  if (p[i] == U'{') close = U'}';
  const bool bracketed = close != 0;
  std::size_t j = i;
  if (bracketed) {
    ++j;
    for (std::size_t k = 0; j < n && k < most_padding && is_padding(p[j]); ++k) ++j;
  } else if (i > 0 && is_letter_or_digit(p[i - 1])) {
    return std::nullopt;
  }
  std::string key;
  std::size_t separators = 0;
  while (true) {
    const std::size_t start = j;
    while (j < n && category_letter(p[j]) != 0) {
      if (key.size() >= most_category_letters) return std::nullopt;
      key += category_letter(p[j++]);
    }
    if (j == start) return std::nullopt;
    const std::size_t separator_start = j;
    if (bracketed) {
      while (j < n && j - separator_start < 3 && is_bracketed_separator(p[j])) ++j;
    } else if (j < n && p[j] == U'_') {
      ++j;
    }
    separators = j - separator_start;
    if (separators == 0 || j >= n || category_letter(p[j]) == 0) break;
  }
  if (!bracketed && separators != 1) return std::nullopt;
  const std::size_t digits_start = j;
  std::uint32_t number = 0;
  while (j < n && is_digit(p[j]) && j - digits_start < most_digits) number = number * 10 + (p[j++] - U'0');
  if (j == digits_start || (j < n && is_digit(p[j]))) return std::nullopt;
  if (bracketed) {
    for (std::size_t k = 0; j < n && k < most_padding && is_padding(p[j]); ++k) ++j;
    if (j >= n || p[j] != close) return std::nullopt;
    ++j;
  } else if (j < n && is_letter_or_digit(p[j])) {
    return std::nullopt;
  }
  return read_code{j, key + "#" + std::to_string(number)};
}

// The distinct masks of a document with what restores them.
struct code_table {
  std::vector<std::string> masks;
  std::vector<std::optional<std::string>> values;         // the first value that is not blank
  std::vector<const std::vector<std::string>*> recorded;  // the written forms, if recorded
  std::unordered_map<std::string, std::size_t> by_mask;
  std::unordered_map<std::string, std::size_t> by_key;  // masks of the form [CATEGORY_NUMBER]
};

code_table make_code_table(const metadata_document& document) {
  code_table table;
  for_each_item(document, [&](const metadata_item& item) {
    if (item.mask.empty()) return;
    const auto [found, created] = table.by_mask.try_emplace(item.mask, table.masks.size());
    if (created) {
      table.masks.push_back(item.mask);
      table.values.emplace_back();
      table.recorded.push_back(nullptr);
      const std::u32string points = analysis::decode_utf8(item.mask);
      const std::optional<read_code> code = read_code_at(points, 0);
      if (code && code->end == points.size() && points.front() == U'[')
        table.by_key.try_emplace(code->key, found->second);
    }
    const std::size_t id = found->second;
    std::string value = item.canonical_value.value_or(item.value.value_or(""));
    if (!table.values[id] && analysis::has_non_whitespace(value)) table.values[id] = std::move(value);
  });
  for (const auto& [mask, forms] : document.occurrences) {
    const auto found = table.by_mask.find(mask);
    if (found != table.by_mask.end() && !forms.empty()) table.recorded[found->second] = &forms;
  }
  return table;
}

struct code_at {
  std::size_t begin;
  std::size_t end;
  std::size_t id;
};

// Where each mask occurs exactly as written, the longest at each place, by where they begin.
// The longest mask beginning at each place is the longest reversed mask ending there in the
// reversed text.
std::vector<code_at> exact_codes(std::string_view text, const code_table& table) {
  std::vector<std::string> reversed_masks;
  for (const std::string& mask : table.masks) reversed_masks.emplace_back(mask.rbegin(), mask.rend());
  const std::string reversed_text(text.rbegin(), text.rend());
  std::vector<code_at> codes;  // last begin first
  search_longest_literals(build_literal_search(reversed_masks), reversed_text,
                          [&](std::int32_t id, std::size_t end) {
                            const std::size_t begin = text.size() - end;
                            const std::size_t mask = static_cast<std::size_t>(id);
                            codes.push_back({begin, begin + table.masks[mask].size(), mask});
                          });
  return {codes.rbegin(), codes.rend()};
}

// The codes of the table in the text, left to right: at each place the longest, exact or
// recognised; the scan goes on after it.
std::vector<code_at> codes_in(std::string_view text, const code_table& table) {
  const std::vector<code_at> exact = exact_codes(text, table);
  const decoded_text d = decode(text);
  std::vector<code_at> codes;
  std::size_t next_exact = 0;
  for (std::size_t i = 0; i < d.points.size();) {
    const std::size_t pos = d.offsets[i];
    while (next_exact < exact.size() && exact[next_exact].begin < pos) ++next_exact;
    std::optional<code_at> best;
    if (next_exact < exact.size() && exact[next_exact].begin == pos) best = exact[next_exact];
    const char32_t c = d.points[i];
    if (!table.by_key.empty() && (category_letter(c) != 0 || c == U'[' || c == U'(' || c == U'{')) {
      if (const std::optional<read_code> code = read_code_at(d.points, i)) {
        const auto found = table.by_key.find(code->key);
        if (found != table.by_key.end() && (!best || d.offsets[code->end] > best->end))
          best = code_at{pos, d.offsets[code->end], found->second};
      }
    }
    if (!best) {
      ++i;
      continue;
    }
    codes.push_back(*best);
    while (i < d.points.size() && d.offsets[i] < best->end) ++i;
  }
  return codes;
}

}  // namespace

std::vector<found_code> find_mask_codes(std::string_view text, const metadata_document& document) {
  analysis::check_utf8(text);
  const code_table table = make_code_table(document);
  std::vector<found_code> found;
  for (const code_at& code : codes_in(text, table))
    found.push_back({code.begin, code.end, table.masks[code.id]});
  return found;
}

std::vector<text_replacement> plan_restoring(std::string_view text, const metadata_document& document) {
  analysis::check_utf8(text);
  const code_table table = make_code_table(document);
  const std::vector<code_at> codes = codes_in(text, table);
  std::vector<std::size_t> count(table.masks.size(), 0);
  for (const code_at& code : codes) ++count[code.id];
  // The record speaks for the masked text only: a text with another number of codes in all (an
  // AI's answer, a text where codes were added or removed) gets the canonical values, even where
  // one code happens to occur as often as it was recorded.
  std::size_t recorded_in_all = 0;
  for (const auto& [mask, forms] : document.occurrences) recorded_in_all += forms.size();
  const bool record_speaks = recorded_in_all == codes.size();
  std::vector<std::size_t> seen(table.masks.size(), 0);
  std::vector<text_replacement> plan;
  plan.reserve(codes.size());
  for (const code_at& code : codes) {
    const std::size_t k = seen[code.id]++;
    const std::vector<std::string>* recorded = table.recorded[code.id];
    if (record_speaks && recorded != nullptr && recorded->size() == count[code.id])
      plan.push_back({code.begin, code.end, (*recorded)[k]});
    else if (table.values[code.id])
      plan.push_back({code.begin, code.end, *table.values[code.id]});
  }
  return plan;
}

std::string apply_replacements(std::string_view text, const std::vector<text_replacement>& replacements) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const text_replacement& r : replacements) {
    out.append(text.substr(copied, r.begin - copied));
    out.append(r.text);
    copied = r.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string restore_masks_from_json(std::string_view text, const metadata_document& document) {
  return apply_replacements(text, plan_restoring(text, document));
}

}  // namespace orvessa::metadata
