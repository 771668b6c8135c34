#include "metadata/masking.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/pattern.hpp"
#include "base/utf8.hpp"
#include "analysis/text.hpp"
#include "metadata/literal_search.hpp"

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

// The code point that starts at byte `pos`, and its length in bytes.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  const char32_t c = base::read_code_point(text, end);
  return {c, end - pos};
}

bool is_apostrophe(char32_t c) {
  return c == U'\'' || c == U'\u2019';
}

bool is_suffix_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         std::u32string_view(U"çğıöşüÇĞIÖŞÜ").find(c) != std::u32string_view::npos;
}

// End of the text an alias pattern can examine after an occurrence that ends at `pos`: a run
// of whitespace, then, after an apostrophe, whitespace and a run of suffix letters, and the
// one code point that follows (for the word-boundary test).
std::size_t end_of_examined_text(std::string_view text, std::size_t pos) {
  const auto skip = [&](auto&& belongs) {
    while (pos < text.size()) {
      const auto [c, length] = code_point_at(text, pos);
      if (!belongs(c)) break;
      pos += length;
    }
  };
  skip([](char32_t c) { return analysis::is_whitespace(c); });
  if (pos < text.size() && is_apostrophe(code_point_at(text, pos).first)) {
    pos += code_point_at(text, pos).second;
    skip([](char32_t c) { return analysis::is_whitespace(c); });
    skip(is_suffix_letter);
  }
  return pos < text.size() ? pos + code_point_at(text, pos).second : pos;
}

// The compiled pattern of each distinct alias, made on first use.
struct alias_patterns {
  std::vector<std::string> aliases;
  std::vector<std::optional<analysis::pattern>> with_previous;
  std::vector<std::optional<analysis::pattern>> plain;

  // The pattern that first takes the character before an occurrence, so that the
  // word-boundary test sees it; its first group is the match proper.
  const analysis::pattern& get_with_previous(std::size_t id) {
    if (!with_previous[id])
      with_previous[id] =
          analysis::compile_pattern(".(" + alias_pattern_source(aliases[id]) + ")", {.dot_all = true});
    return *with_previous[id];
  }
  const analysis::pattern& get_plain(std::size_t id) {
    if (!plain[id]) plain[id] = analysis::compile_pattern(alias_pattern_source(aliases[id]));
    return *plain[id];
  }
  std::size_t add(std::string alias) {
    aliases.push_back(std::move(alias));
    with_previous.emplace_back();
    plain.emplace_back();
    return aliases.size() - 1;
  }
};

// Beyond this many occurrences of an alias in one text, one regular-expression pass over the
// whole text is cheaper than one short match per occurrence.
constexpr int occurrences_for_whole_pass = 32;

// One masking pass: every match of the alias pattern replaced by the mask, as substitute_all
// would do it, but the pattern is run only where the alias occurs literally (every match
// starts with it), on the few characters it can examine there.
void mask_alias(std::string& text, alias_patterns& patterns, std::size_t id, const std::string& mask) {
  const std::string& alias = patterns.aliases[id];
  std::size_t occurrence = text.find(alias);
  if (occurrence == std::string::npos) return;
  int count = 0;
  for (std::size_t pos = occurrence; pos != std::string::npos && count < occurrences_for_whole_pass;
       pos = text.find(alias, pos + 1))
    ++count;
  if (count >= occurrences_for_whole_pass) {
    text = analysis::substitute_all(patterns.get_plain(id), text, mask);
    return;
  }
  const analysis::pattern& alias_pattern = patterns.get_with_previous(id);
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  while (occurrence != std::string::npos) {
    const std::size_t window_end = end_of_examined_text(text, occurrence + alias.size());
    std::optional<std::vector<std::string>> groups;
    if (occurrence == 0) {
      // At the start of the text a space stands in for the character before: both are non-word sides.
      groups = analysis::match_at_start(alias_pattern, " " + text.substr(0, window_end));
    } else {
      const std::size_t previous = base::previous_code_point_start(text, occurrence);
      groups = analysis::match_at_start(alias_pattern,
                                        std::string_view(text).substr(previous, window_end - previous));
    }
    if (groups) {
      out.append(text, copied, occurrence - copied);
      out.append(mask);
      changed = true;
      copied = occurrence + (*groups)[0].size();
      occurrence = text.find(alias, copied);
    } else {
      occurrence = text.find(alias, occurrence + 1);
    }
  }
  if (!changed) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

struct replacement {
  std::size_t alias_id;  // into alias_patterns
  std::string mask;
  std::size_t length;  // of the alias, in characters
};

// Whether masking can be split into independent pieces of text: true when every mask code is
// bracketed and no alias holds a bracket or lies inside a mask code. Then an alias can occur
// in the text of a later pass only where it occurred in the original text, since it can
// neither overlap nor lie inside an inserted mask code.
bool occurrences_only_in_original(const std::vector<replacement>& replace_map,
                                  const alias_patterns& patterns) {
  std::vector<std::string_view> masks;
  bool in_masks[256] = {};
  for (const replacement& pair : replace_map) {
    if (pair.mask.size() < 2 || pair.mask.front() != '[' || pair.mask.back() != ']') return false;
    masks.push_back(pair.mask);
    for (const char c : pair.mask) in_masks[static_cast<unsigned char>(c)] = true;
  }
  for (const std::string& alias : patterns.aliases) {
    if (alias.find_first_of("[]") != std::string::npos) return false;
    const bool could_be_inside_mask = std::all_of(
        alias.begin(), alias.end(), [&](char c) { return in_masks[static_cast<unsigned char>(c)]; });
    if (could_be_inside_mask)
      for (const std::string_view mask : masks)
        if (mask.find(alias) != std::string_view::npos) return false;
  }
  return true;
}

// Where the text can be cut into pieces that are masked one by one with the same result: at
// a character that no match ever takes and that every pass sees as a non-word side, like the
// start or end of a text. Those are ASCII punctuation that occurs in no alias and no mask
// code, and ASCII whitespace that no occurrence of an alias covers and that an apostrophe
// suffix cannot run across (the nearest visible characters on both sides are no apostrophes).
// Masks inserted by earlier passes never change these conditions: they start and end with
// brackets and replace only whole matches.
std::vector<bool> cut_points(std::string_view text, const std::vector<replacement>& replace_map,
                             const alias_patterns& patterns, const std::vector<int>& covered) {
  bool punctuation[256] = {};
  for (const char c : std::string_view("!\"#$%&()*+,-./:;<=>?@\\^`{|}~"))
    punctuation[static_cast<unsigned char>(c)] = true;
  for (const std::string& alias : patterns.aliases)
    for (const char c : alias) punctuation[static_cast<unsigned char>(c)] = false;
  for (const replacement& pair : replace_map)
    for (const char c : pair.mask) punctuation[static_cast<unsigned char>(c)] = false;

  std::vector<bool> cut(text.size(), false);
  // Forward: is the nearest visible character before each position an apostrophe?
  std::vector<bool> apostrophe_before(text.size(), false);
  bool last_visible_is_apostrophe = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [c, length] = code_point_at(text, pos);
    apostrophe_before[pos] = last_visible_is_apostrophe;
    if (!analysis::is_whitespace(c)) last_visible_is_apostrophe = is_apostrophe(c);
    pos += length;
  }
  // Backward: the same after each position; only single-byte whitespace is a candidate.
  bool next_visible_is_apostrophe = false;
  for (std::size_t pos = text.size(); pos-- > 0;) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (base::is_continuation_byte(text[pos])) continue;
    const char32_t c = code_point_at(text, pos).first;
    if (byte < 0x80) {
      if (punctuation[byte])
        cut[pos] = true;
      else if (analysis::is_whitespace(c))
        cut[pos] = covered[pos] == 0 && !apostrophe_before[pos] && !next_visible_is_apostrophe;
    }
    if (!analysis::is_whitespace(c)) next_visible_is_apostrophe = is_apostrophe(c);
  }
  return cut;
}

// The passes run piece by piece: each piece of text between cut points gets only the passes
// of the aliases that occur in it, found for all aliases in one scan of the text. Gives up
// (nullopt) when aliases overlap so much that their occurrences far outnumber the characters.
std::optional<std::string> mask_by_pieces(std::string_view text, const std::vector<replacement>& replace_map,
                                          alias_patterns& patterns) {
  struct occurrence {
    std::size_t alias_id;
    std::size_t begin;
  };
  std::vector<occurrence> occurrences;
  std::vector<int> covered(text.size() + 1, 0);
  const std::size_t most_occurrences = 4 * text.size() + 65536;
  search_literals(build_literal_search(patterns.aliases), text, [&](std::int32_t id, std::size_t end) {
    const std::size_t begin = end - patterns.aliases[static_cast<std::size_t>(id)].size();
    occurrences.push_back({static_cast<std::size_t>(id), begin});
    ++covered[begin];
    --covered[end];
    return occurrences.size() <= most_occurrences;
  });
  if (occurrences.size() > most_occurrences) return std::nullopt;
  for (std::size_t pos = 1; pos < covered.size(); ++pos) covered[pos] += covered[pos - 1];
  const std::vector<bool> cut = cut_points(text, replace_map, patterns, covered);

  struct piece {
    std::size_t begin;
    std::size_t end;
    std::vector<std::size_t> passes;  // indexes into replace_map
  };
  std::vector<piece> pieces;
  std::size_t begin = 0;
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    if (pos == text.size() || cut[pos]) {
      pieces.push_back({begin, pos, {}});
      begin = pos + 1;
    }
  }

  std::vector<std::vector<std::size_t>> passes_of_alias(patterns.aliases.size());
  for (std::size_t pass = 0; pass < replace_map.size(); ++pass)
    passes_of_alias[replace_map[pass].alias_id].push_back(pass);
  for (const occurrence& found : occurrences) {
    // The piece that holds the occurrence: the last one that begins at or before it.
    const auto holder = std::upper_bound(pieces.begin(), pieces.end(), found.begin,
                                         [](std::size_t pos, const piece& p) { return pos < p.begin; }) -
                        1;
    const auto& passes = passes_of_alias[found.alias_id];
    holder->passes.insert(holder->passes.end(), passes.begin(), passes.end());
  }

  std::string masked;
  masked.reserve(text.size());
  for (piece& p : pieces) {
    if (p.passes.empty()) {
      masked.append(text.substr(p.begin, p.end - p.begin));
    } else {
      std::sort(p.passes.begin(), p.passes.end());
      p.passes.erase(std::unique(p.passes.begin(), p.passes.end()), p.passes.end());
      std::string part(text.substr(p.begin, p.end - p.begin));
      for (const std::size_t pass : p.passes)
        mask_alias(part, patterns, replace_map[pass].alias_id, replace_map[pass].mask);
      masked.append(part);
    }
    if (p.end < text.size()) masked.push_back(text[p.end]);
  }
  return masked;
}

// The first and the last code point of a non-empty UTF-8 word.
char32_t first_code_point(std::string_view word) {
  return code_point_at(word, 0).first;
}
char32_t last_code_point(std::string_view word) {
  return code_point_at(word, base::previous_code_point_start(word, word.size())).first;
}

// The spellings of a multi-word alias in the text with other whitespace between its words, such
// as a name that a PDF broke over two lines ("Ahmet\nYılmaz" for the alias "Ahmet Yılmaz"). The
// engine rebuilds such a name with single spaces, so without these the name would stay readable
// in the masked text. The engine also puts a space between a punctuation mark and what follows
// it ("A. Ş." for "A.Ş."), so where a word of the alias ends or the next one starts with a
// character that is not a word character, the words may touch in the text. Distinct spellings in
// order of appearance; the alias itself is not among them.
std::vector<std::string> whitespace_variants(std::string_view text, const std::string& alias) {
  const std::vector<std::string> words = analysis::split_words(alias);
  std::vector<std::string> variants;
  if (words.size() < 2) return variants;
  std::vector<bool> may_touch(words.size(), false);
  for (std::size_t i = 1; i < words.size(); ++i)
    may_touch[i] = !analysis::is_word_character(last_code_point(words[i - 1])) ||
                   !analysis::is_word_character(first_code_point(words[i]));
  for (std::size_t begin = text.find(words.front()); begin != std::string_view::npos;
       begin = text.find(words.front(), begin + 1)) {
    std::size_t pos = begin + words.front().size();
    bool complete = true;
    for (std::size_t i = 1; i < words.size() && complete; ++i) {
      const std::size_t gap = pos;
      while (pos < text.size() && analysis::is_whitespace(code_point_at(text, pos).first))
        pos += code_point_at(text, pos).second;
      complete = (pos > gap || may_touch[i]) && text.substr(pos, words[i].size()) == words[i];
      pos += words[i].size();
    }
    if (!complete) continue;
    const std::string_view found = text.substr(begin, pos - begin);
    if (found != alias && std::find(variants.begin(), variants.end(), found) == variants.end())
      variants.emplace_back(found);
  }
  return variants;
}

}  // namespace

std::string apply_masking_from_json(std::string_view text, const metadata_document& document) {
  analysis::check_utf8(text);
  alias_patterns patterns;
  std::unordered_map<std::string, std::size_t> alias_ids;
  std::vector<replacement> replace_map;
  for_each_item(document, [&](const metadata_item& item) {
    for (const std::string& alias : item.aliases) {
      std::string trimmed = analysis::trim(alias);
      if (trimmed.empty()) continue;
      const std::size_t length = analysis::text_length(trimmed);
      std::vector<std::string> spellings = whitespace_variants(text, trimmed);
      spellings.insert(spellings.begin(), std::move(trimmed));
      // Other spellings follow their alias and sort with its length, so they run right after it.
      for (std::string& spelling : spellings) {
        const auto [found, created] = alias_ids.try_emplace(spelling, patterns.aliases.size());
        if (created) patterns.add(std::move(spelling));
        replace_map.push_back({found->second, item.mask, length});
      }
    }
  });
  // Longest alias first; aliases of equal length keep the order of the document.
  std::stable_sort(replace_map.begin(), replace_map.end(),
                   [](const replacement& a, const replacement& b) { return a.length > b.length; });

  if (occurrences_only_in_original(replace_map, patterns))
    if (std::optional<std::string> masked = mask_by_pieces(text, replace_map, patterns))
      return *std::move(masked);
  std::string masked(text);
  for (const replacement& pair : replace_map) mask_alias(masked, patterns, pair.alias_id, pair.mask);
  return masked;
}

namespace {

bool is_bracketed_code(std::string_view mask) {
  return mask.size() >= 2 && mask.front() == '[' && mask.back() == ']' &&
         mask.substr(1, mask.size() - 2).find_first_of("[]") == std::string_view::npos;
}

// Whether the brackets of the text alternate, opening and closing, with no two of a kind in a row.
bool brackets_alternate(std::string_view text) {
  char last = 0;
  for (std::size_t pos = text.find_first_of("[]"); pos != std::string_view::npos;
       pos = text.find_first_of("[]", pos + 1)) {
    if (text[pos] == last) return false;
    last = text[pos];
  }
  return true;
}

}  // namespace

std::string restore_masks_from_json(std::string_view text, const metadata_document& document) {
  analysis::check_utf8(text);
  // Items without a mask or a value are left out; of several items with one mask the first
  // one left in restores it, since it leaves nothing for the others.
  std::vector<std::pair<std::string, std::string>> replacements;  // mask, canonical value
  for_each_item(document, [&](const metadata_item& item) {
    std::string value = item.canonical_value.value_or(item.value.value_or(""));
    if (item.mask.empty() || !analysis::has_non_whitespace(value)) return;
    replacements.emplace_back(item.mask, std::move(value));
  });

  // Bracketed mask codes never overlap one another. When no value holds a bracket and the
  // brackets of the text alternate, no replacement can form a mask code with the text around
  // it either, so one scan that replaces every code at once gives what replacing them one
  // item after the other gives.
  const bool one_scan =
      brackets_alternate(text) && std::all_of(replacements.begin(), replacements.end(), [](const auto& r) {
        return is_bracketed_code(r.first) && r.second.find_first_of("[]") == std::string::npos;
      });
  if (!one_scan) {
    std::string restored(text);
    for (const auto& [mask, value] : replacements)
      restored = analysis::replace_literal(restored, mask, value);
    return restored;
  }
  std::unordered_map<std::string_view, std::string_view> value_of_mask;
  for (const auto& [mask, value] : replacements) value_of_mask.try_emplace(mask, value);
  std::string restored;
  restored.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) break;
    const auto found = value_of_mask.find(text.substr(open, close + 1 - open));
    if (found == value_of_mask.end()) continue;
    restored.append(text.substr(copied, open - copied));
    restored.append(found->second);
    copied = close + 1;
    open = close;
  }
  restored.append(text.substr(copied));
  return restored;
}

}  // namespace orvessa::metadata
