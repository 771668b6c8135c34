#include "metadata/masking.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/text.hpp"
#include "base/utf8.hpp"
#include "metadata/literal_search.hpp"

namespace orvessa::metadata {

namespace {

// Every alias is masked where it stands as a whole word, in any letter case, across line breaks
// and line-end hyphenation, together with an apostrophe suffix after it. Occurrences are found
// in the folded text (analysis::fold_for_matching: "AHMET YILMAZ", "Ahmet\nYılmaz" and
// "Ah-\nmet" all read as the alias "Ahmet Yılmaz" or "Ahmet" does), and then tested in the
// terms of the program's pattern dialect (text.hpp for \b, \s and word characters):
//   \b alias (?:\s*['’]\s*[a-zA-ZçğıöşüÇĞIÖŞÜ]+\b)? \b
// where the two \b outside the suffix apply, in the folded text, only at an end of the alias
// that is a word character: at an end such as the "+" of "+90..." or the stop of "A.Ş." they
// would demand a letter or digit outside the alias and leave the alias unmasked beside a space.
// The suffix is read in the original text, as written (a capital İ does not continue it).

// The code point that starts at byte `pos`, and its length in bytes.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  const char32_t c = base::read_code_point(text, end);
  return {c, end - pos};
}

// The code point that ends just before byte `pos` (pos > 0).
char32_t code_point_before(std::string_view text, std::size_t pos) {
  return code_point_at(text, base::previous_code_point_start(text, pos)).first;
}

bool is_apostrophe(char32_t c) {
  return c == U'\'' || c == U'\u2019';
}

// The letters an apostrophe suffix is made of: ASCII letters and ç ğ ı ö ş ü Ç Ğ I Ö Ş Ü (the
// capital dotted İ is not among them).
bool is_suffix_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         std::u32string_view(U"çğıöşüÇĞIÖŞÜ").find(c) != std::u32string_view::npos;
}

struct alias_spelling {
  std::string text;  // folded
  bool starts_with_word_character = false;
  bool ends_with_word_character = false;
};

alias_spelling make_spelling(std::string text) {
  const std::u32string code_points = analysis::decode_utf8(text);
  return {std::move(text), analysis::is_word_character(code_points.front()),
          analysis::is_word_character(code_points.back())};
}

struct replacement {
  std::size_t spelling;  // into the list of spellings
  std::string mask;
  std::size_t length;  // of the alias, in characters
};

// An occurrence of an alias: where it stands in the folded text and in the original text.
struct occurrence {
  std::size_t folded_begin;
  std::size_t folded_end;
  std::size_t begin;
  std::size_t end;
};

// A stretch of the original text that a mask code replaces.
struct masked_span {
  std::size_t end;
  const std::string* mask;
};

// The text as a masking pass sees it: the original text with the stretches masked by earlier
// passes. Every mask code in it begins with "[" and ends with "]", neither of them whitespace,
// an apostrophe, a suffix letter or a word character, so the tests of a match need to know of
// a masked stretch only where it begins or ends. (Where mask codes are not of that form, the
// passes run on the masked string itself, which then has no masked stretches.)
struct text_being_masked {
  std::string_view original;
  const analysis::folded_text& folded;
  std::map<std::size_t, masked_span> spans;  // by where they begin
  // The end of the run of whitespace or of suffix letters that starts at a position of the
  // original text, found once for each position asked about.
  std::unordered_map<std::size_t, std::size_t> whitespace_run_end;
  std::unordered_map<std::size_t, std::size_t> letter_run_end;

  template <typename predicate>
  std::size_t run_end(std::unordered_map<std::size_t, std::size_t>& known, std::size_t pos,
                      predicate belongs) {
    const auto [found, created] = known.try_emplace(pos, pos);
    if (!created) return found->second;
    std::size_t end = pos;
    while (end < original.size()) {
      const auto [c, length] = code_point_at(original, end);
      if (!belongs(c)) break;
      end += length;
    }
    return found->second = end;
  }

  // Where the next masked stretch at or after `pos` begins; the end of the text if none.
  std::size_t next_span_begin(std::size_t pos) const {
    const auto next = spans.lower_bound(pos);
    return next == spans.end() ? original.size() : next->first;
  }

  // Whether [begin, end) shares a character with a masked stretch.
  bool overlaps_span(std::size_t begin, std::size_t end) const {
    auto next = spans.lower_bound(end);
    return next != spans.begin() && std::prev(next)->second.end > begin;
  }

  // Whether a word character stands at `pos`, where `stop` is the next masked stretch.
  bool word_character_at(std::size_t pos, std::size_t stop) const {
    return pos < stop && analysis::is_word_character(code_point_at(original, pos).first);
  }
};

// Whether a word character of the folded text stands just before, or at, a folded position. A
// masked stretch beside an occurrence never decides here: a stretch that ends in a word character
// was itself not followed by one, and one that starts with a word character not preceded by one.
bool folded_word_before(const analysis::folded_text& folded, std::size_t pos) {
  return pos > 0 && analysis::is_word_character(code_point_before(folded.text, pos));
}
bool folded_word_at(const analysis::folded_text& folded, std::size_t pos) {
  return pos < folded.text.size() && analysis::is_word_character(code_point_at(folded.text, pos).first);
}

// Where the match of an alias that begins with its occurrence ends in the original text: past
// the apostrophe suffix when there is one; nullopt when the alias does not stand as a whole word.
// The suffix's whitespace and letters are each taken as one run: the pattern can give back
// neither, since an apostrophe or a letter must follow the whitespace and a non-word character
// the letters.
std::optional<std::size_t> match_end(text_being_masked& t, const occurrence& at,
                                     const alias_spelling& alias) {
  if (alias.starts_with_word_character && folded_word_before(t.folded, at.folded_begin)) return std::nullopt;
  const std::size_t end = at.end;
  const std::size_t stop = t.next_span_begin(end);
  const auto whitespace = [](char32_t c) { return analysis::is_whitespace(c); };
  std::size_t pos = std::min(t.run_end(t.whitespace_run_end, end, whitespace), stop);
  if (pos < stop && is_apostrophe(code_point_at(t.original, pos).first)) {
    pos += code_point_at(t.original, pos).second;
    pos = std::min(t.run_end(t.whitespace_run_end, pos, whitespace), stop);
    const std::size_t letters_end = std::min(t.run_end(t.letter_run_end, pos, is_suffix_letter), stop);
    if (letters_end > pos && !t.word_character_at(letters_end, stop)) return letters_end;
  }
  if (alias.ends_with_word_character && folded_word_at(t.folded, at.folded_end)) return std::nullopt;
  return end;
}

// One pass of an alias: its matches from left to right, the search going on after each match,
// all tested on the text as it was before the pass. `begins` are the alias's occurrences in
// the folded text, in order.
std::vector<std::pair<std::size_t, masked_span>> pass_matches(text_being_masked& t,
                                                              const std::vector<std::size_t>& begins,
                                                              const alias_spelling& alias,
                                                              const std::string& mask) {
  std::vector<std::pair<std::size_t, masked_span>> matches;
  std::size_t resume = 0;
  for (const std::size_t folded_begin : begins) {
    const std::size_t folded_end = folded_begin + alias.text.size();
    const occurrence at{folded_begin, folded_end, t.folded.begin[folded_begin], t.folded.end[folded_end - 1]};
    if (at.begin < resume || t.overlaps_span(at.begin, at.end)) continue;
    if (const std::optional<std::size_t> match = match_end(t, at, alias)) {
      matches.push_back({at.begin, {*match, &mask}});
      resume = *match;
    }
  }
  return matches;
}

// The original text with the masked stretches replaced by their codes.
std::string with_spans_replaced(std::string_view original,
                                const std::vector<std::pair<std::size_t, masked_span>>& spans) {
  std::string masked;
  masked.reserve(original.size());
  std::size_t copied = 0;
  for (const auto& [begin, span] : spans) {
    masked.append(original.substr(copied, begin - copied));
    masked.append(*span.mask);
    copied = span.end;
  }
  masked.append(original.substr(copied));
  return masked;
}

// The begin of every occurrence of each literal in the text, overlapping ones included, in
// order; nullopt once there are more than `most` in all.
std::optional<std::vector<std::vector<std::size_t>>> occurrences_of(const std::vector<std::string>& literals,
                                                                    std::string_view text, std::size_t most) {
  std::vector<std::vector<std::size_t>> begins(literals.size());
  std::size_t count = 0;
  search_literals(build_literal_search(literals), text, [&](std::int32_t id, std::size_t end) {
    begins[static_cast<std::size_t>(id)].push_back(end - literals[static_cast<std::size_t>(id)].size());
    return ++count <= most;
  });
  if (count > most) return std::nullopt;
  return begins;
}

// Whether every occurrence of an alias in the text of any pass is one in the original text:
// true when every mask code is bracketed and no alias holds a bracket or lies inside a mask
// code. An alias can then neither overlap an inserted mask code nor lie inside one, and the
// passes can all be run on the original text, with masked stretches.
bool occurrences_only_in_original(const std::vector<replacement>& replace_map,
                                  const std::vector<alias_spelling>& spellings) {
  std::vector<std::string> masks;
  bool in_masks[256] = {};
  for (const replacement& pair : replace_map) {
    if (pair.mask.size() < 2 || pair.mask.front() != '[' || pair.mask.back() != ']') return false;
    masks.push_back(analysis::fold_for_matching(pair.mask).text);
    for (const char c : masks.back()) in_masks[static_cast<unsigned char>(c)] = true;
  }
  for (const alias_spelling& spelling : spellings) {
    const std::string& alias = spelling.text;
    if (alias.find_first_of("[]") != std::string::npos) return false;
    const bool could_be_inside_mask = std::all_of(
        alias.begin(), alias.end(), [&](char c) { return in_masks[static_cast<unsigned char>(c)]; });
    if (could_be_inside_mask)
      for (const std::string_view mask : masks)
        if (mask.find(alias) != std::string_view::npos) return false;
  }
  return true;
}

// The masked text and, in order, each code in it with the stretch of the original it replaced.
masked_text with_spans_recorded(std::string_view original,
                                const std::vector<std::pair<std::size_t, masked_span>>& spans) {
  masked_text result{with_spans_replaced(original, spans), {}};
  result.occurrences.reserve(spans.size());
  for (const auto& [begin, span] : spans)
    result.occurrences.push_back({*span.mask, std::string(original.substr(begin, span.end - begin))});
  return result;
}

// All passes on the original text, with the occurrences of every alias found in one scan.
// Gives up (nullopt) when aliases overlap so much that their occurrences far outnumber the
// characters of the text.
std::optional<masked_text> mask_in_one_scan(std::string_view text, const analysis::folded_text& folded,
                                            const std::vector<replacement>& replace_map,
                                            const std::vector<alias_spelling>& spellings) {
  std::vector<std::string> literals;
  literals.reserve(spellings.size());
  for (const alias_spelling& spelling : spellings) literals.push_back(spelling.text);
  const std::optional<std::vector<std::vector<std::size_t>>> begins =
      occurrences_of(literals, folded.text, 4 * folded.text.size() + 65536);
  if (!begins) return std::nullopt;
  text_being_masked t{text, folded, {}, {}, {}};
  for (const replacement& pair : replace_map) {
    const auto matches = pass_matches(t, (*begins)[pair.spelling], spellings[pair.spelling], pair.mask);
    t.spans.insert(matches.begin(), matches.end());
  }
  return with_spans_recorded(text, {t.spans.begin(), t.spans.end()});
}

// A piece of the text during pass-by-pass masking: plain text, or a mask code inserted by a pass
// with the original text it stands for.
struct masked_piece {
  std::string text;
  std::optional<std::string> original;
};

// The pieces after one pass: the matches are stretches of the concatenated pieces, and each
// becomes a code whose original is the original of what it covers (a code it swallows gives
// back its own original).
std::vector<masked_piece> replace_in_pieces(const std::vector<masked_piece>& pieces,
                                            const std::vector<std::pair<std::size_t, masked_span>>& matches) {
  std::vector<masked_piece> result;
  std::size_t piece = 0, piece_begin = 0;  // the piece that holds the position `at`, and where it begins
  std::size_t at = 0;
  // Appends the text of [at, end) as it stands, plain, and advances.
  const auto copy_until = [&](std::size_t end, std::string* original) {
    while (at < end) {
      const masked_piece& p = pieces[piece];
      const std::size_t piece_end = piece_begin + p.text.size();
      const std::size_t stop = std::min(end, piece_end);
      if (original) {
        // A code covered whole gives its original; part of a code gives its characters.
        if (p.original && at == piece_begin && stop == piece_end)
          *original += *p.original;
        else
          original->append(p.text, at - piece_begin, stop - at);
      } else if (p.original && at == piece_begin && stop == piece_end) {
        result.push_back(p);
      } else {
        result.push_back({p.text.substr(at - piece_begin, stop - at), std::nullopt});
      }
      at = stop;
      if (at == piece_end) {
        piece_begin = piece_end;
        ++piece;
      }
    }
  };
  std::size_t total = 0;
  for (const masked_piece& p : pieces) total += p.text.size();
  for (const auto& [begin, span] : matches) {
    copy_until(begin, nullptr);
    std::string original;
    copy_until(span.end, &original);
    result.push_back({*span.mask, std::move(original)});
  }
  copy_until(total, nullptr);
  return result;
}

// The passes one after the other on the masked string itself: for mask codes that are not
// bracketed and aliases that hold brackets, where inserted codes can make new occurrences.
masked_text mask_pass_by_pass(std::string_view text, const std::vector<replacement>& replace_map,
                              const std::vector<alias_spelling>& spellings) {
  std::vector<masked_piece> pieces = {{std::string(text), std::nullopt}};
  std::string masked(text);
  for (const replacement& pair : replace_map) {
    const alias_spelling& alias = spellings[pair.spelling];
    const analysis::folded_text folded = analysis::fold_for_matching(masked);
    const auto begins = occurrences_of({alias.text}, folded.text, std::numeric_limits<std::size_t>::max());
    text_being_masked t{masked, folded, {}, {}, {}};
    const auto matches = pass_matches(t, begins->front(), alias, pair.mask);
    if (matches.empty()) continue;
    pieces = replace_in_pieces(pieces, matches);
    masked = with_spans_replaced(masked, matches);
  }
  masked_text result{std::move(masked), {}};
  for (masked_piece& p : pieces)
    if (p.original) result.occurrences.push_back({std::move(p.text), std::move(*p.original)});
  return result;
}

// The first and the last code point of a non-empty UTF-8 word.
char32_t first_code_point(std::string_view word) {
  return code_point_at(word, 0).first;
}
char32_t last_code_point(std::string_view word) {
  return code_point_at(word, base::previous_code_point_start(word, word.size())).first;
}

// The spellings of a multi-word alias in the (folded) text with other whitespace between its
// words. The engine puts a space between a punctuation mark and what follows it ("A. Ş." for
// "A.Ş."), so where a word of the alias ends or the next one starts with a character that is not
// a word character, the words may touch in the text. Distinct spellings in order of appearance;
// the alias itself is not among them.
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

// The folded alias without the hyphens that stand between two word characters.
std::string without_inner_hyphens(const std::string& folded_alias) {
  const auto word_byte = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0;
  };
  std::string joined;
  joined.reserve(folded_alias.size());
  for (std::size_t i = 0; i < folded_alias.size(); ++i) {
    const bool inner_hyphen = folded_alias[i] == '-' && i > 0 && i + 1 < folded_alias.size() &&
                              word_byte(folded_alias[i - 1]) && word_byte(folded_alias[i + 1]);
    if (!inner_hyphen) joined += folded_alias[i];
  }
  return joined;
}

}  // namespace

std::string apply_masking_from_json(std::string_view text, const metadata_document& document) {
  return apply_masking_with_record(text, document).text;
}

masked_text apply_masking_with_record(std::string_view text, const metadata_document& document) {
  analysis::check_utf8(text);
  const analysis::folded_text folded = analysis::fold_for_matching(text);
  std::vector<alias_spelling> spellings;
  std::unordered_map<std::string, std::size_t> spelling_ids;
  std::vector<replacement> replace_map;
  for_each_item(document, [&](const metadata_item& item) {
    for (const std::string& alias : item.aliases) {
      const std::string trimmed = analysis::trim(alias);
      std::string spelling = analysis::fold_for_matching(trimmed).text;
      if (spelling.empty()) continue;
      const std::size_t length = analysis::text_length(trimmed);
      std::vector<std::string> texts = whitespace_variants(folded.text, spelling);
      // A hyphenated name broken at its own hyphen at a line end folds without the hyphen
      // ("Kaya-\nDemir" reads "kayademir"): that spelling is the name too.
      std::string joined = without_inner_hyphens(spelling);
      if (joined != spelling) texts.push_back(std::move(joined));
      texts.insert(texts.begin(), std::move(spelling));
      // Other spellings follow their alias and sort with its length, so they run right after it.
      for (std::string& spelling : texts) {
        const auto [found, created] = spelling_ids.try_emplace(spelling, spellings.size());
        if (created) spellings.push_back(make_spelling(std::move(spelling)));
        replace_map.push_back({found->second, item.mask, length});
      }
    }
  });
  // Longest alias first; aliases of equal length keep the order of the document.
  std::stable_sort(replace_map.begin(), replace_map.end(),
                   [](const replacement& a, const replacement& b) { return a.length > b.length; });

  if (occurrences_only_in_original(replace_map, spellings))
    if (std::optional<masked_text> masked = mask_in_one_scan(text, folded, replace_map, spellings))
      return *std::move(masked);
  return mask_pass_by_pass(text, replace_map, spellings);
}

void record_occurrences(metadata_document& document, const std::vector<masked_occurrence>& occurrences) {
  document.occurrences.clear();
  for (const masked_occurrence& occurrence : occurrences)
    document.occurrences[occurrence.mask].push_back(occurrence.written);
}

}  // namespace orvessa::metadata
