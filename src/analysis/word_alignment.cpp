#include "analysis/word_alignment.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "analysis/lexicon.hpp"
#include "analysis/organisations.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

bool is_soft_hyphen(char32_t c) {
  return c == U'\u00ad';
}

bool is_hyphen(char32_t c) {
  return c == U'-' || c == U'\u2010' || is_soft_hyphen(c);
}

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' || c == U'\u0085';
}

// A character inside a word: a word character, a combining mark or a soft hyphen.
bool is_word_piece(char32_t c) {
  return is_word_character(c) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0 ||
         is_soft_hyphen(c);
}

char32_t at(std::string_view text, std::size_t pos) {
  return base::read_code_point(text, pos);
}

char32_t before(std::string_view text, std::size_t pos) {
  return at(text, base::previous_code_point_start(text, pos));
}

std::size_t after(std::string_view text, std::size_t pos) {
  base::read_code_point(text, pos);
  return pos;
}

// Where a line-end hyphenation that begins at `pos` (a hyphen after a word character) ends: at
// the first character of the next line's word; `pos` when there is none.
std::size_t past_hyphenation(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_hyphen(at(text, pos))) return pos;
  bool broken = false;
  for (std::size_t next = after(text, pos); next < text.size(); next = after(text, next)) {
    const char32_t c = at(text, next);
    if (!is_whitespace(c)) return broken && is_word_character(c) ? next : pos;
    broken = broken || is_line_break(c);
  }
  return pos;
}

// Whether `pos` lies inside a word: a word piece on both sides, or a line-end hyphenation
// joining the two sides.
bool inside_word(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos >= text.size() || !is_word_piece(before(text, pos))) return false;
  return is_word_piece(at(text, pos)) || past_hyphenation(text, pos) != pos;
}

// The end of the word that `pos` lies inside.
std::size_t word_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    if (is_word_piece(at(text, pos))) {
      pos = after(text, pos);
      continue;
    }
    const std::size_t joined =
        pos > 0 && is_word_piece(before(text, pos)) ? past_hyphenation(text, pos) : pos;
    if (joined == pos) break;
    pos = joined;
  }
  return pos;
}

// An ordinary word found alone: a common Turkish word ("Fatura", "İnternet"), a code of two or
// three capital Latin letters ("TRY", "PHP") or a legal form ("A.Ş.", "Ltd. Şti."). Masked
// wherever it stands, it would hide the document's ordinary words and name no one.
bool is_ordinary_word(const std::string& word) {
  if (is_legal_form(word)) return true;
  if (word.find(' ') != std::string::npos) return false;
  if (is_common_word(word)) return true;
  return word.size() <= 3 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The letters of text[begin, end).
std::u32string letters_of(std::string_view text, std::size_t begin, std::size_t end) {
  std::u32string letters;
  for (std::size_t pos = begin; pos < end; pos = after(text, pos))
    if (is_letter(at(text, pos))) letters += at(text, pos);
  return letters;
}

bool has_lower_case(const std::u32string& letters) {
  return std::any_of(letters.begin(), letters.end(),
                     [](char32_t c) { return u_islower(static_cast<UChar32>(c)); });
}

bool has_upper_case(const std::u32string& letters) {
  return std::any_of(letters.begin(), letters.end(),
                     [](char32_t c) { return u_isupper(static_cast<UChar32>(c)); });
}

// A person group that runs on past the name into the next cell of a table ("Levent Sarıgül
// Randevu", "SERKAN KILIÇARSLAN Tutar") ends before its trailing ordinary words: as an alias,
// the whole stretch would mask nothing elsewhere, and as a name its parts would mask the word.
// A word in capitals after one in title case on its line is the surname as forms and theses
// write it ("Ağah DEĞİRMENCİ"), an ordinary word or not, and stays.
std::size_t without_trailing_ordinary_words(std::string_view text, std::size_t start, std::size_t end) {
  while (true) {
    std::size_t last = end;
    while (last > start && !is_whitespace(before(text, last)))
      last = base::previous_code_point_start(text, last);
    if (last <= start) return end;  // one word left: it stays
    const std::u32string word = letters_of(text, last, end);
    if (word.empty() || !is_common_word_form(encode_utf8(word))) return end;
    std::size_t previous_end = last;
    while (previous_end > start && is_whitespace(before(text, previous_end)))
      previous_end = base::previous_code_point_start(text, previous_end);
    std::size_t previous_start = previous_end;
    while (previous_start > start && !is_whitespace(before(text, previous_start)))
      previous_start = base::previous_code_point_start(text, previous_start);
    const bool same_line =
        text.substr(previous_end, last - previous_end).find_first_of("\t\n\r") == std::string_view::npos;
    if (same_line && word.size() >= 2 && !has_lower_case(word) &&
        has_lower_case(letters_of(text, previous_start, previous_end)))
      return end;
    end = previous_end;
  }
}

// Words that open a greeting or a letter and never begin a name ("Merhaba Tarık Bey",
// "Sevgili Alper"), folded.
bool is_salutation(const std::u32string& letters) {
  // Folded: the i's are one letter ("sayın" reads "sayin").
  static const std::set<std::string> salutations = {"merhaba",  "merhabalar", "sevgili", "selam",
                                                    "selamlar", "sayin",      "sn",      "değerli",
                                                    "kiymetli", "saygideğer", "günaydin"};
  return salutations.count(fold_for_matching(encode_utf8(letters)).text) > 0;
}

// A person group begins at its first word that may begin a name: a greeting before it ("Sevgili
// Alper") and a word without a capital before it ("sulh" that ends the line above "Tarık Bey")
// are left out, unless the group has no capital letter at all.
std::size_t without_leading_non_name_words(std::string_view text, std::size_t start, std::size_t end) {
  if (!has_upper_case(letters_of(text, start, end))) return start;
  while (true) {
    std::size_t word_end = start;
    while (word_end < end && !is_whitespace(at(text, word_end))) word_end = after(text, word_end);
    std::size_t next = word_end;
    while (next < end && is_whitespace(at(text, next))) next = after(text, next);
    if (next >= end) return start;  // one word left: it stays
    const std::u32string word = letters_of(text, start, word_end);
    if (!is_salutation(word) && has_upper_case(word)) return start;
    start = next;
  }
}

// The finding of an engine group over text[start, end), cut to whole words and trimmed; nullopt
// when nothing of it is left that may name anyone: an ordinary word alone, or a person of one
// word without a capital letter ("hâlinde": masked wherever it stands, it would hide a word of
// every other sentence).
std::optional<finding> aligned_piece(std::string_view text, const finding& found, std::size_t start,
                                     std::size_t end) {
  // A cell begins at its first letter or digit (".Ş." of a group begun inside "A.Ş." is no name).
  while (start < end && !is_word_character(at(text, start))) start = after(text, start);
  while (end > start && is_whitespace(before(text, end))) end = base::previous_code_point_start(text, end);
  if (start >= end) return std::nullopt;
  if (found.label == "PER") {
    start = without_leading_non_name_words(text, start, end);
    end = without_trailing_ordinary_words(text, start, end);
  }
  std::string read = as_read(text.substr(start, end - start));
  if (read.empty() || is_ordinary_word(read)) return std::nullopt;
  if (found.label == "PER" && read.find(' ') == std::string::npos &&
      !has_upper_case(letters_of(text, start, end)))
    return std::nullopt;
  finding piece = found;
  piece.text = std::move(read);
  piece.start = start;
  piece.end = end;
  return piece;
}

// Where the stretch [start, end) is first cut by a tab or a blank line: the end of its first piece
// and where the next begins; (end, end) when nothing cuts it.
std::pair<std::size_t, std::size_t> next_separation(std::string_view text, std::size_t start,
                                                    std::size_t end) {
  for (std::size_t pos = start; pos < end; ++pos) {
    if (text[pos] == '\t') return {pos, pos + 1};
    if (text[pos] != '\n') continue;
    std::size_t after = pos + 1;
    while (after < end && (text[after] == ' ' || text[after] == '\r')) ++after;
    if (after < end && text[after] == '\n') return {pos, after + 1};
  }
  return {end, end};
}

}  // namespace

std::string as_read(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = at(text, pos);
    if (is_whitespace(c)) {
      pending_space = !out.empty();
      pos = after(text, pos);
      continue;
    }
    if (is_hyphen(c) && !out.empty() && !pending_space && is_word_character(before(out, out.size()))) {
      const std::size_t joined = past_hyphenation(text, pos);
      if (joined != pos) {
        pos = joined;
        continue;
      }
    }
    const std::size_t next = after(text, pos);
    if (!is_soft_hyphen(c)) {
      if (pending_space) out += ' ';
      out.append(text.substr(pos, next - pos));
    }
    pending_space = false;
    pos = next;
  }
  return out;
}

std::vector<finding> align_to_words(std::string_view text, std::vector<finding> findings) {
  check_utf8(text);
  std::vector<finding> aligned;
  aligned.reserve(findings.size());
  for (finding& found : findings) {
    if (found.source != detector::engine) {
      aligned.push_back(std::move(found));
      continue;
    }
    if (found.start == finding::no_offset || found.end > text.size() || found.start >= found.end) {
      if (!trim(found.text).starts_with("##")) aligned.push_back(std::move(found));
      continue;
    }
    std::size_t start = found.start;
    std::size_t end = found.end;
    if (inside_word(text, start)) start = word_end(text, start);
    if (inside_word(text, end)) end = word_end(text, end);
    // The engine reads a table row as one sentence: a group that runs over a tab is one
    // finding per cell ("Nevin Demirci\tUmut Kaya\tBarış Çiftçi" are three people). Nor does a
    // name run on past a blank line into the next paragraph ("Necati BOZ\n\nEk:").
    while (start < end) {
      const auto [piece_end, next] = next_separation(text, start, end);
      if (auto piece = aligned_piece(text, found, start, piece_end)) aligned.push_back(std::move(*piece));
      start = next;
    }
  }
  return aligned;
}

}  // namespace orvessa::analysis
