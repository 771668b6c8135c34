#include "analysis/name_context.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "analysis/identifiers.hpp"
#include "analysis/lexicon.hpp"
#include "analysis/text.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {

namespace {

// Labels and titles before a name, as folded words, longest first where one begins another.
const std::vector<std::vector<std::string>>& labels_before() {
  static const std::vector<std::vector<std::string>> labels = [] {
    std::vector<std::vector<std::string>> folded;
    for (const char* label : {"Hasta Adı Soyadı", "Adı Soyadı", "Ad Soyad", "Hasta Adı", "Adı", "Soyadı",
                              "Alıcı", "Gönderen", "Davacı", "Davalı", "Vekili", "Sayın", "Av.", "Uzm. Dr.",
                              "Prof. Dr.", "Doç. Dr.", "Dr.", "Bay", "Bayan"}) {
      std::vector<std::string> words;
      for (const std::string& word : split_words(label)) words.push_back(fold_for_matching(word).text);
      folded.push_back(std::move(words));
    }
    return folded;
  }();
  return labels;
}

bool is_title_after(const std::string& folded) {
  return folded == "hanım" || folded == "hanim" || folded == "bey";
}

struct token {
  std::size_t begin;
  std::size_t end;
  bool starts_line;    // a line break (or the start of the text) precedes it
  bool starts_cell;    // a tab precedes it: the next cell of a table row
  bool ends_label;     // it ends with a colon ("Adresi:")
  std::string folded;  // without a trailing colon or comma
};

std::vector<token> tokens_of(std::string_view text) {
  std::vector<token> tokens;
  bool line_start = true;
  bool cell_start = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    const char32_t c = base::read_code_point(text, next);
    if (is_whitespace(c)) {
      line_start = line_start || c == U'\n' || c == U'\r';
      cell_start = cell_start || c == U'\t';
      pos = next;
      continue;
    }
    std::size_t end = next;
    while (end < text.size()) {
      std::size_t after = end;
      if (is_whitespace(base::read_code_point(text, after))) break;
      end = after;
    }
    std::string_view word = text.substr(pos, end - pos);
    const bool colon = word.back() == ':';
    while (!word.empty() && (word.back() == ':' || word.back() == ',')) word.remove_suffix(1);
    tokens.push_back({pos, end, line_start, cell_start, colon, fold_for_matching(word).text});
    line_start = cell_start = false;
    pos = end;
  }
  return tokens;
}

// The name word a token holds: its end in the text, and whether the name must stop after it.
struct name_word {
  std::size_t end;
  bool last;
  bool title_case;       // a capital, then a small letter
  bool initial = false;  // a capital and a full stop ("H. Tarık Sözeri"): never a name's last word
};

bool is_label_word(const std::string& folded) {
  for (const auto& label : labels_before())
    for (const std::string& word : label)
      if (word == folded) return true;
  return is_title_after(folded);
}

// The letter case a name word must have: any (a capital first), all capitals, or title case.
enum class shape { any, capitals, title };

// After a name word in title case, a word in capitals is the surname as forms and theses write
// it ("Ağah DEĞİRMENCİ", "Şeyma GÜLDOĞAN"), also when it is an ordinary word too; it ends the name.
// So does an ordinary word right after a known given name ("Av. Cem Tatlıcı", "İLKER BAYINDIR"):
// many surnames are ordinary words. A word with an ending ("Kuvvetleri") is none.
std::optional<name_word> as_name_word(std::string_view text, const token& t, shape wanted,
                                      bool after_title_case = false, bool after_given_name = false) {
  std::size_t end = t.begin;
  bool last = false;
  std::u32string letters;
  while (end < t.end) {
    std::size_t next = end;
    const char32_t c = base::read_code_point(text, next);
    if (!is_letter(c)) {
      last = true;
      break;
    }
    letters += c;
    end = next;
  }
  if (letters.size() == 1 && wanted == shape::any && u_isupper(static_cast<UChar32>(letters.front())) &&
      end + 1 == t.end && text[end] == '.')
    return name_word{t.end, false, false, true};
  if (letters.size() < 2 || !u_isupper(static_cast<UChar32>(letters.front()))) return std::nullopt;
  const bool surname_in_capitals =
      after_title_case && letters.size() >= 3 && std::none_of(letters.begin(), letters.end(), [](char32_t c) {
        return u_islower(static_cast<UChar32>(c));
      });
  if (wanted != shape::any && !surname_in_capitals) {
    if (letters.size() < 3) return std::nullopt;  // "VE", "De"
    for (std::size_t k = 1; k < letters.size(); ++k)
      if ((wanted == shape::capitals) == static_cast<bool>(u_islower(static_cast<UChar32>(letters[k]))))
        return std::nullopt;
  }
  // Punctuation or an apostrophe suffix may follow the letters and ends the name ("K.",
  // "Yılmaz,", "Yılmaz'ın"); a digit makes no name ("B2").
  if (end < t.end) {
    std::size_t pos = end;
    const char32_t c = base::read_code_point(text, pos);
    if (is_word_character(c)) return std::nullopt;
  }
  const std::string word(text.substr(t.begin, end - t.begin));
  const std::string folded = fold_for_matching(word).text;
  if (is_label_word(folded) || is_field_label(word)) return std::nullopt;
  const bool surname_after_given_name = after_given_name && letters.size() >= 3 && is_common_word(word);
  if (surname_after_given_name) return name_word{end, true, false};
  if (!surname_in_capitals && is_common_word_form(word)) return std::nullopt;
  return name_word{end, last || surname_in_capitals,
                   !surname_in_capitals && letters.size() > 1 && u_islower(static_cast<UChar32>(letters[1]))};
}

finding person_finding(std::string_view text, std::size_t begin, std::size_t end) {
  return {as_read(text.substr(begin, end - begin)), "KISI", begin, end, detector::pattern};
}

// Whether a token starts a line or a table cell: no name goes on across it.
bool starts_line_or_cell(const token& t) {
  return t.starts_line || t.starts_cell;
}

// Whether a word is a given name that is mostly written as one ("Cem", "İlker"; not "Avrupa").
bool is_known_given_name(const std::string& folded) {
  return is_given_name(folded) && !is_mostly_not_person(folded) && !is_common_word(folded);
}

// The name of one to `most` words from token `first` on, in one cell of one line.
std::optional<finding> name_from(std::string_view text, const std::vector<token>& tokens, std::size_t first,
                                 std::size_t most, shape wanted) {
  std::optional<std::size_t> end, end_before_initials;
  bool after_title_case = false;
  const bool starts_with_given_name = first < tokens.size() && is_known_given_name(tokens[first].folded);
  for (std::size_t i = first; i < tokens.size() && i < first + most; ++i) {
    if (i > first && starts_line_or_cell(tokens[i])) break;
    // A word with a colon, or just before one, is the next field's label ("Randevu Tarihi:").
    if (tokens[i].ends_label ||
        (i + 1 < tokens.size() && tokens[i + 1].ends_label && !tokens[i + 1].starts_line))
      break;
    const std::optional<name_word> word =
        as_name_word(text, tokens[i], wanted, after_title_case, i == first + 1 && starts_with_given_name);
    if (!word) break;
    if (!word->initial) end_before_initials = word->end;
    end = word->end;
    after_title_case = word->title_case;
    if (word->last) break;
  }
  // Initials alone, or after the name's last word, name no one.
  if (!end_before_initials) return std::nullopt;
  return person_finding(text, tokens[first].begin, *end_before_initials);
}

// The length in tokens of the label that begins at token i, 0 when none does.
std::size_t label_at(const std::vector<token>& tokens, std::size_t i) {
  for (const auto& label : labels_before()) {
    if (i + label.size() > tokens.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < label.size() && same; ++k) same = tokens[i + k].folded == label[k];
    if (same) return label.size();
  }
  return 0;
}

// Whether the line of token i holds a digit (or, with `or_lower`, a lower-case letter). A line
// in capitals alone is a heading ("VEKİL EDENLER", "HASTA KABUL FORMU"); a row of a list or a
// table holds numbers ("11 İSMET GÜVENDİ 85689348506 D Blok 2").
bool line_holds(std::string_view text, const std::vector<token>& tokens, std::size_t i, bool or_lower) {
  std::size_t first = i;
  while (first > 0 && !tokens[first].starts_line) --first;
  for (std::size_t k = first; k < tokens.size() && (k == first || !tokens[k].starts_line); ++k)
    for (std::size_t pos = tokens[k].begin; pos < tokens[k].end;) {
      const auto c = static_cast<UChar32>(base::read_code_point(text, pos));
      if (u_isdigit(c) || (or_lower && u_islower(c))) return true;
    }
  return false;
}

// Whether a token is an e-mail address in angle brackets, as mail headers write it after the
// sender's name ("Alper Tuzcu <alper.tuzcu@ornek.com.tr>,").
bool is_bracketed_address(std::string_view text, const token& t) {
  const std::string_view written = text.substr(t.begin, t.end - t.begin);
  return written.starts_with('<') && written.find('@') != std::string_view::npos &&
         written.find('>') != std::string_view::npos;
}

// A word as an e-mail address writes it: lower case, the Turkish letters as their Latin bases.
std::string address_spelling(const std::u32string& letters) {
  std::string out;
  for (const char32_t c : letters) {
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c == U'İ' ? U'i' : c)));
    switch (lower) {
      case U'ç':
        out += 'c';
        break;
      case U'ğ':
        out += 'g';
        break;
      case U'ı':
        out += 'i';
        break;
      case U'ö':
        out += 'o';
        break;
      case U'ş':
        out += 's';
        break;
      case U'ü':
        out += 'u';
        break;
      default:
        out += encode_utf8(std::u32string(1, lower));
    }
  }
  return out;
}

// Whether a capitalised word of three letters or more stands in the address's part before the
// "@": an ordinary word too ("Tuzcu"), it is the name here ("alper.tuzcu@...").
bool written_in_address(std::string_view text, const token& t, const std::string& local_part) {
  const std::u32string letters = decode_utf8(text.substr(t.begin, t.end - t.begin));
  if (letters.size() < 3 || !u_isupper(static_cast<UChar32>(letters.front())) ||
      !std::all_of(letters.begin(), letters.end(), is_letter))
    return false;
  return local_part.find(address_spelling(letters)) != std::string::npos;
}

// The name words in front of token `address` on its line, up to four, two at least: a title
// before them, or a word that closes with punctuation, ends them. A word of the address's local
// part counts as a name word even when it is an ordinary word too.
std::optional<finding> name_before_address(std::string_view text, const std::vector<token>& tokens,
                                           std::size_t address) {
  if (address == 0 || starts_line_or_cell(tokens[address])) return std::nullopt;
  const std::string_view written =
      text.substr(tokens[address].begin, tokens[address].end - tokens[address].begin);
  std::string local_part(written.substr(1, written.find('@') - 1));
  std::transform(local_part.begin(), local_part.end(), local_part.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  std::size_t first = address;
  std::optional<std::size_t> end;
  while (first > 0 && address - first < 4) {
    const token& t = tokens[first - 1];
    std::optional<name_word> word = as_name_word(text, t, shape::any);
    if (!word && written_in_address(text, t, local_part)) word = name_word{t.end, false, false};
    if (!word || (word->last && first != address)) break;
    if (!end && word->initial) break;
    if (!end) end = word->end;
    --first;
    if (starts_line_or_cell(tokens[first])) break;
  }
  if (!end || address - first < 2) return std::nullopt;
  return person_finding(text, tokens[first].begin, *end);
}

// Whether a name from token `first` on is the whole of a table cell: it begins a cell or a line
// and the next token begins one, a tab on one side at least ("Hazırlayan\tErtan Çınarlı\tSMMM").
bool fills_a_cell(const std::vector<token>& tokens, std::size_t first, const finding& name) {
  std::size_t next = first;
  while (next < tokens.size() && tokens[next].end <= name.end) ++next;
  const bool ends_cell = next == tokens.size() || starts_line_or_cell(tokens[next]);
  const bool by_a_tab = tokens[first].starts_cell || (next < tokens.size() && tokens[next].starts_cell);
  return starts_line_or_cell(tokens[first]) && ends_cell && by_a_tab;
}

// Moves i to the name's last token: its words start no other name.
void skip_name(const std::vector<token>& tokens, const finding& name, std::size_t& i) {
  while (i + 1 < tokens.size() && tokens[i + 1].end <= name.end) ++i;
}

}  // namespace

std::vector<finding> find_names_in_context(std::string_view text, const name_context_rules& rules) {
  check_utf8(text);
  const std::vector<token> tokens = tokens_of(text);
  std::vector<finding> found;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (rules.after_labels && is_bracketed_address(text, tokens[i]))
      if (auto name = name_before_address(text, tokens, i)) found.push_back(std::move(*name));
    if (rules.after_labels) {
      if (const std::size_t length = label_at(tokens, i)) {
        i += length - 1;  // "Hasta Adı" is not read again as "Adı"
        std::size_t first = i + 1;
        if (first < tokens.size() &&
            text.substr(tokens[first].begin, tokens[first].end - tokens[first].begin) == ":")
          ++first;  // "Davacı : ..."
        if (auto name = name_from(text, tokens, first, 4, shape::any)) {
          found.push_back(std::move(*name));
          skip_name(tokens, found.back(), i);
        }
        continue;
      }
      if (is_title_after(tokens[i].folded) && i > 0 && !tokens[i].starts_line) {
        // The name words in front of the title, on its line: up to three.
        std::size_t first = i;
        while (first > 0 && i - first < 3 && !starts_line_or_cell(tokens[first]) &&
               as_name_word(text, tokens[first - 1], shape::any) &&
               !as_name_word(text, tokens[first - 1], shape::any)->last)
          --first;
        if (first < i) found.push_back(person_finding(text, tokens[first].begin, tokens[i - 1].end));
        continue;
      }
    }
    if (!is_given_name(tokens[i].folded) || i + 1 >= tokens.size() || starts_line_or_cell(tokens[i + 1]))
      continue;
    for (const shape wanted : {shape::capitals, shape::title}) {
      const bool in_row = wanted == shape::capitals ? rules.names_in_capitals : rules.names_in_rows;
      const bool in_prose =
          wanted == shape::title && rules.names_in_prose && !is_mostly_not_person(tokens[i].folded);
      if (!in_row && !in_prose) continue;
      const std::optional<name_word> given = as_name_word(text, tokens[i], wanted);
      if (!given || given->last ||
          !as_name_word(text, tokens[i + 1], wanted, wanted == shape::title,
                        is_known_given_name(tokens[i].folded)))
        continue;
      std::optional<finding> name = name_from(text, tokens, i, 3, wanted);
      if (!name) continue;
      if (!in_prose && !line_holds(text, tokens, i, wanted == shape::capitals) &&
          !fills_a_cell(tokens, i, *name))
        continue;
      found.push_back(std::move(*name));
      skip_name(tokens, found.back(), i);
      break;
    }
  }
  return found;
}

bool is_name_label(std::string_view word) {
  return is_label_word(fold_for_matching(word).text);
}

std::vector<finding> find_names_in_prose(std::string_view text, const std::vector<finding>& engine_findings) {
  std::vector<finding> people;
  for (finding& name : find_names_in_context(text, {false, false, false, true})) {
    const bool other_entity =
        std::any_of(engine_findings.begin(), engine_findings.end(), [&](const finding& found) {
          return found.source == detector::engine && found.label != "PER" &&
                 found.start != finding::no_offset && found.start < name.end && name.start < found.end;
        });
    if (!other_entity) people.push_back(std::move(name));
  }
  return people;
}

std::vector<finding> find_ordinary_name_parts_with_suffix(std::string_view text,
                                                          const std::vector<finding>& people) {
  std::set<std::string> parts;  // folded
  for (const finding& person : people) {
    if (person.label != "KISI" && person.label != "PER") continue;
    const std::vector<std::string> words = split_words(as_read(person.text));
    if (words.size() < 2) continue;
    for (const std::string& word : words)
      if (text_length(word) >= 3 && is_common_word(word)) parts.insert(fold_for_matching(word).text);
  }
  std::vector<finding> found;
  if (parts.empty()) return found;
  for (const token& t : tokens_of(text)) {
    // The letters, then an apostrophe and a suffix: "Çiftçi’nin".
    const std::string_view written = text.substr(t.begin, t.end - t.begin);
    const std::size_t apostrophe = std::min(written.find('\''), written.find("\u2019"));
    if (apostrophe == std::string_view::npos || apostrophe == 0 || apostrophe + 1 >= written.size()) continue;
    const std::string_view word = written.substr(0, apostrophe);
    const char32_t first = decode_utf8(word).front();
    if (!u_isupper(static_cast<UChar32>(first)) || !parts.count(fold_for_matching(word).text)) continue;
    found.push_back({std::string(word), "KISI", t.begin, t.begin + word.size(), detector::pattern});
  }
  return found;
}

void read_people_taken_for_places(std::vector<finding>& findings) {
  // Words that make a place or an institution of the names before them.
  static const std::set<std::string> place_words = {
      "sokak",    "sok",  "cadde", "bulvar",  "mahalle", "meydan", "park", "plaza", "han",
      "apartman", "site", "köy",   "holding", "grup",    "tepe",   "dağ",  "göl"};
  for (finding& found : findings) {
    if (found.source != detector::engine || found.label != "LOC") continue;
    const std::vector<std::string> words = split_words(found.text);
    if (words.size() < 2 || words.size() > 3) continue;
    const bool capitalised = std::all_of(words.begin(), words.end(), [](const std::string& word) {
      const std::u32string letters = decode_utf8(word);
      return letters.size() >= 2 && std::all_of(letters.begin(), letters.end(), is_letter) &&
             u_isupper(static_cast<UChar32>(letters.front()));
    });
    if (!capitalised) continue;
    const std::string& given = words.front();
    if (!is_given_name(given) || is_common_word(given) || is_mostly_not_person(given) || is_place_name(given))
      continue;
    const bool names_a_place = std::any_of(words.begin() + 1, words.end(), [](const std::string& word) {
      const std::string folded = fold_for_matching(word).text;
      return is_mostly_not_person(word) || is_place_name(word) || place_words.count(folded) > 0 ||
             (is_common_word_form(word) && !is_common_word(word));
    });
    if (!names_a_place) found.label = "PER";
  }
}

}  // namespace orvessa::analysis
