#include "analysis/organisations.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <string>

#include "analysis/lexicon.hpp"
#include "analysis/name_context.hpp"
#include "analysis/pattern.hpp"
#include "analysis/text.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {

namespace {

// A word of an organisation's name: a capital or a digit first ("Ege", "3M", "Ar-Ge", "San.").
constexpr std::string_view name_word = R"([A-ZÇĞİÖŞÜÂÎÛ0-9][\w&'’.-]*)";

// Legal forms, as written in title case, in capitals and abbreviated, and the forms of a law
// office, which carries its lawyer's name ("Sözeri Hukuk Bürosu").
constexpr std::string_view legal_form =
    R"((?:A\.[ ]?Ş\.|AŞ|A\.S\.|Ltd\.[ ]?Şti\.|LTD\.[ ]?ŞTİ\.|Şti\.|ŞTİ\.|Ltd\.|LTD\.)"
    R"(|Limited[ ]Şirketi|LİMİTED[ ]ŞİRKETİ|Anonim[ ]Şirketi|ANONİM[ ]ŞİRKETİ)"
    R"(|Kollektif[ ]Şirketi|Komandit[ ]Şirketi|Kooperatifi|KOOPERATİFİ|Holding|HOLDİNG)"
    R"(|Vakfı|VAKFI|Derneği|DERNEĞİ)"
    R"(|Hukuk[ ]Bürosu|HUKUK[ ]BÜROSU|Avukatlık[ ]Bürosu|AVUKATLIK[ ]BÜROSU|Avukatlık[ ]Ortaklığı)"
    R"(|AVUKATLIK[ ]ORTAKLIĞI|Hukuk[ ]Ofisi|HUKUK[ ]OFİSİ))";

// The legal form at the end of a found organisation, with the space before it.
const pattern& trailing_legal_form_pattern() {
  static const pattern compiled = compile_pattern("[ ]" + std::string(legal_form) + R"(\Z)");
  return compiled;
}

const pattern& legal_form_alone_pattern() {
  static const pattern compiled = compile_pattern(R"(\A)" + std::string(legal_form) + R"(\Z)");
  return compiled;
}

const pattern& organisation_pattern() {
  static const pattern compiled =
      compile_pattern(std::string(R"((?<![\w&'’.-]))") + "(?:" + std::string(name_word) +
                      "[ ](?:(?:ve|&)[ ])?){1,6}" + std::string(legal_form) + R"((?![\w]))");
  return compiled;
}

}  // namespace

namespace {

// The organisation text[begin, end) and its name without the legal form: it is written so too
// ("Ege Dijital Çözümler’de"), and is an alias of its own unless it is a single ordinary word
// ("Tarih" of "Tarih Vakfı").
void add_organisation(std::string_view text, std::size_t begin, std::size_t end,
                      std::vector<finding>& found) {
  found.push_back({as_read(text.substr(begin, end - begin)), "KURUM", begin, end, detector::pattern});
  const std::string_view whole = text.substr(begin, end - begin);
  const std::vector<match_span> form = find_all_spans(trailing_legal_form_pattern(), whole);
  if (form.empty()) return;
  const std::string_view name = whole.substr(0, form.front().begin);
  if (name.find(' ') == std::string_view::npos && is_common_word_form(name)) return;
  found.push_back({as_read(name), "KURUM", begin, begin + name.size(), detector::pattern});
}

// Whether a text starts as a word of an organisation's name does: a capital or a digit ("ve" and
// "&" join two such words).
bool starts_name_word(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  const auto c = static_cast<UChar32>(base::read_code_point(text, pos));
  return u_isupper(c) || u_isdigit(c);
}

// Where the word after the one at `begin` starts, within [begin, end); npos when none does.
std::size_t next_word(std::string_view text, std::size_t begin, std::size_t end) {
  const std::size_t space = text.find(' ', begin);
  return space == std::string_view::npos || space + 1 >= end ? std::string_view::npos : space + 1;
}

}  // namespace

std::vector<finding> find_organisations_by_legal_form(std::string_view text) {
  check_utf8(text);
  std::vector<finding> found;
  for (const match_span& span : find_all_spans(organisation_pattern(), text)) {
    std::size_t begin = span.begin;
    // A label in front of the name ("Davalı Yıldız Yazılım A.Ş.") belongs to the form.
    for (std::size_t next = next_word(text, begin, span.end);
         next != std::string_view::npos && is_name_label(text.substr(begin, next - 1 - begin));
         next = next_word(text, begin, span.end))
      begin = next;
    add_organisation(text, begin, span.end, found);
    // An ordinary word first may be the sentence's own ("Sözleşme Ege Dijital Çözümler A.Ş. ile")
    // or the name's ("Türk Eğitim Vakfı"): the name is read both with it and without it.
    const std::size_t next = next_word(text, begin, span.end);
    if (next != std::string_view::npos && is_common_word(text.substr(begin, next - 1 - begin)) &&
        starts_name_word(text.substr(next)) && !is_legal_form(text.substr(next, span.end - next)))
      add_organisation(text, next, span.end, found);
  }
  return found;
}

namespace {

bool is_organisation(const finding& f) {
  return f.label == "KURUM" || f.label == "ORG";
}

// The words of an organisation's name, folded, without its legal form and without "ve" or "&".
std::vector<std::string> folded_name_words(std::string_view written) {
  std::string name = as_read(written);
  const std::vector<match_span> form = find_all_spans(trailing_legal_form_pattern(), name);
  if (!form.empty()) name.resize(form.front().begin);
  std::vector<std::string> words;
  for (const std::string& word : split_words(name)) {
    std::string folded = fold_for_matching(word).text;
    if (folded != "ve" && folded != "&") words.push_back(std::move(folded));
  }
  return words;
}

// A word of the text as a short form reads it: its letters before an apostrophe suffix or
// closing punctuation, and whether the name must end there.
struct short_form_word {
  std::size_t begin;
  std::size_t end;  // of the letters
  bool last;        // a suffix, punctuation, a tab or a line end follows
  std::string folded;
};

// The word starting at `begin` (a non-space byte), up to the next space, tab or line break.
short_form_word word_at(std::string_view text, std::size_t begin) {
  std::size_t end = text.find_first_of(" \t\n\r", begin);
  if (end == std::string_view::npos) end = text.size();
  const bool spaced = end < text.size() && text[end] == ' ';
  std::string_view word = text.substr(begin, end - begin);
  const std::size_t apostrophe = std::min(word.find('\''), word.find("\u2019"));
  if (apostrophe != std::string_view::npos) word = word.substr(0, apostrophe);
  const std::string_view letters = without_closing(word, {",", ".", ";", ":", ")", "\"", "\u201d"});
  const bool last = !spaced || apostrophe != std::string_view::npos || letters.size() < word.size();
  return {begin, begin + letters.size(), last, fold_for_matching(letters).text};
}

}  // namespace

std::vector<finding> find_organisation_short_forms(std::string_view text,
                                                   const std::vector<finding>& organisations) {
  check_utf8(text);
  // Folded words of each name, once; the names with one first word stand together.
  std::set<std::vector<std::string>> names;
  for (const finding& organisation : organisations) {
    if (!is_organisation(organisation)) continue;
    std::vector<std::string> words = folded_name_words(organisation.text);
    if (words.size() >= 2) names.insert(std::move(words));
  }
  std::vector<finding> found;
  if (names.empty()) return found;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t begin = text.find_first_not_of(" \t\n\r", pos);
    if (begin == std::string_view::npos) break;
    pos = std::min(text.find_first_of(" \t\n\r", begin), text.size());
    // An opening bracket or quote before the name is no part of it.
    for (std::string_view opening : {"(", "\"", "\u201c"})
      if (text.substr(begin, opening.size()) == opening) begin += opening.size();
    if (begin >= pos || !starts_name_word(text.substr(begin))) continue;
    const short_form_word first = word_at(text, begin);
    if (first.last) continue;
    for (auto it = names.lower_bound({first.folded}); it != names.end() && it->front() == first.folded;
         ++it) {
      const std::vector<std::string>& words = *it;
      std::size_t matched = 1;  // words of the name read so far, first included
      std::size_t end = first.end;
      std::size_t index = 0;  // the name word the last read word matched
      for (short_form_word word = first; !word.last;) {
        word = word_at(text, word.end + 1);
        if (!starts_name_word(text.substr(word.begin))) break;
        const auto later =
            std::find(words.begin() + static_cast<std::ptrdiff_t>(index) + 1, words.end(), word.folded);
        if (later == words.end()) break;
        index = static_cast<std::size_t>(later - words.begin());
        end = word.end;
        ++matched;
      }
      if (matched < 2) continue;
      const bool inside_found = std::any_of(
          organisations.begin(), organisations.end(),
          [&](const finding& f) { return is_organisation(f) && f.start <= begin && end <= f.end; });
      if (!inside_found)
        found.push_back({as_read(text.substr(begin, end - begin)), "KURUM", begin, end, detector::pattern});
    }
  }
  return found;
}

bool is_legal_form(std::string_view text) {
  return !find_all_spans(legal_form_alone_pattern(), text).empty();
}

}  // namespace orvessa::analysis
