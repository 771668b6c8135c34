#include "analysis/places.hpp"

#include <algorithm>

#include "analysis/lexicon.hpp"
#include "analysis/pattern.hpp"
#include "analysis/text.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {

namespace {

const pattern& district_with_city_pattern() {
  static const pattern compiled =
      compile_pattern(R"((?<![\w/])[A-ZÇĞİÖŞÜ]\w+[ ]?/[ ]?[A-ZÇĞİÖŞÜ]\w+(?![\w/]))");
  return compiled;
}

// The label of a tax office and what may stand between it and the office's name: a colon and
// spaces, or a tab when the name stands in the next cell of a table.
const pattern& tax_office_label_pattern() {
  static const pattern compiled = compile_pattern(
      R"((?<![\w.])(?:Vergi[ ]Dairesi|VERGİ[ ]DAİRESİ|V\.[ ]?D\.|VD)(?:[ ]?/[ ]?(?:No|NO|Numarası))?)"
      R"((?:[ ]?:[ \t]*|[ ]?\t))");
  return compiled;
}

// One to three capitalised words, the last not followed by a letter or digit.
const pattern& tax_office_name_pattern() {
  static const pattern compiled =
      compile_pattern(R"(\G[A-ZÇĞİÖŞÜ][\wçğıöşü]*(?:[ ][A-ZÇĞİÖŞÜ][\wçğıöşü]*){0,2}(?![\w]))");
  return compiled;
}

// Up to three capitalised words or ordinal numbers, each followed by one space, up to the end
// of the text searched: the name of a neighbourhood or street before its keyword ("Kurupelit "
// of "Kurupelit Mahallesi", "Hacı İlbey ", "2246. " of "2246. Sokak").
const pattern& address_lead_pattern() {
  static const pattern compiled = compile_pattern(R"((?<!\w)(?:(?:[A-ZÇĞİÖŞÜ]\w*|\d+\.)[ ]){1,3}\Z)");
  return compiled;
}

// The rest of a house number after its slash ("/5" of "No: 41/5").
const pattern& house_number_rest_pattern() {
  static const pattern compiled = compile_pattern(R"(\G/\d+\b)");
  return compiled;
}

// Streets the address pattern has no keyword for, up to their house number on the same line (the
// number itself may wrap to the next, as after the pattern's "No:"):
// numbered and other streets ("12. Cadde No: 7", "Eskişehir Yolu 9. km No: 214", "Gazi Bulvar
// No: 3", "Lale Sk. No: 4"); and a land parcel by its block and parcel numbers ("214 ada, 7
// parsel"), which names a property as surely as a house number.
const pattern& other_address_pattern() {
  static const pattern compiled = compile_pattern(
      R"((?<!\w)(?:(?:[A-ZÇĞİÖŞÜ]\w*|\d+\.)[ ]){1,3}(?:Cadde|Yolu|Bulvar|Sk\.|Cd\.)(?!\w)[^\n]{0,40}?)"
      R"(No\s?:\s?\d+(?:/\d+)?\b|(?<!\w)\d+[ ]?ada,?[ ]\d+[ ]?parsel(?!\w))");
  return compiled;
}

bool located(const finding& found) {
  return found.start != finding::no_offset && found.end != finding::no_offset && found.start < found.end;
}

bool overlaps(const finding& found, std::size_t start, std::size_t end) {
  return located(found) && found.start < end && start < found.end;
}

// Where an address begins with the name of its neighbourhood or street on its line, unless
// that is a person's name; the address pattern itself starts at the keyword.
std::size_t address_start_with_lead(std::string_view text, std::size_t start,
                                    const std::vector<finding>& findings) {
  const std::size_t line_break = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
  const std::size_t from = line_break == std::string_view::npos ? 0 : line_break + 1;
  const std::optional<match_span> lead = find_first(address_lead_pattern(), text.substr(from, start - from));
  if (!lead) return start;
  std::size_t lead_start = from + lead->begin;
  for (const finding& found : findings)
    if (found.label == "PER" && overlaps(found, lead_start, start))
      lead_start = std::max(lead_start, found.end);
  while (lead_start < start && text[lead_start] == ' ') ++lead_start;
  return std::min(lead_start, start);  // a person inside the address itself ("Lale" of "Lale Sokak")
}

}  // namespace

std::vector<finding> find_tax_offices(std::string_view text) {
  check_utf8(text);
  std::vector<finding> found;
  for (const match_span& label : find_all_spans(tax_office_label_pattern(), text)) {
    // The office's name stands on the label's line: read no further than its end.
    const std::string_view rest = text.substr(label.end, text.find('\n', label.end) - label.end);
    const std::vector<match_span> name = find_all_spans(tax_office_name_pattern(), rest);
    if (name.empty() || name.front().begin != 0) continue;
    std::string_view words = rest.substr(0, name.front().end);
    // The next field's label may follow on the line ("Erciyes VKN: 1007435777"): no part of it.
    while (!words.empty() && words.size() < rest.size() && rest[words.size()] == ':') {
      const std::size_t space = words.rfind(' ');
      words = space == std::string_view::npos ? std::string_view() : words.substr(0, space);
    }
    if (words.empty()) continue;
    found.push_back({std::string(words), "LOKASYON", label.end, label.end + words.size(), detector::pattern});
  }
  return found;
}

std::vector<finding> find_districts_with_cities(std::string_view text) {
  check_utf8(text);
  std::vector<finding> found;
  for (const match_span& span : find_all_spans(district_with_city_pattern(), text)) {
    const std::string_view pair = text.substr(span.begin, span.end - span.begin);
    const std::size_t slash = pair.find('/');
    const std::string district = trim(pair.substr(0, slash));
    const std::string city = trim(pair.substr(slash + 1));
    if (!is_place_name(district) || !is_place_name(city)) continue;
    const std::size_t city_start = span.end - city.size();
    found.push_back({district, "LOKASYON", span.begin, span.begin + district.size(), detector::pattern});
    found.push_back({city, "LOKASYON", city_start, span.end, detector::pattern});
  }
  return found;
}

std::vector<finding> find_other_addresses(std::string_view text) {
  check_utf8(text);
  std::vector<finding> found;
  for (const match_span& span : find_all_spans(other_address_pattern(), text))
    found.push_back({as_read(text.substr(span.begin, span.end - span.begin)), "ADRES", span.begin, span.end});
  return found;
}

std::vector<finding> join_addresses_with_places(std::string_view text, const std::vector<finding>& findings) {
  const auto joins_addresses = [](const std::string& label) {
    return label == "ADRES" || label == "LOC" || label == "LOKASYON" || label == "ORG" || label == "KURUM";
  };
  std::vector<finding> joined;
  for (const finding& address : findings) {
    if (address.label != "ADRES" || !located(address)) continue;
    std::size_t start = address_start_with_lead(text, address.start, findings);
    std::size_t end = address.end;
    if (const std::optional<match_span> rest = find_first(house_number_rest_pattern(), text, end))
      end = rest->end;
    // A place can reach a further one ("Kocatepe Mahallesi" and "Mithatpaşa Caddesi" read apart
    // from an address that starts inside the first): grow until nothing overlapping is left outside.
    for (bool grown = true; grown;) {
      grown = false;
      for (const finding& other : findings) {
        if (!joins_addresses(other.label) || !overlaps(other, start, end)) continue;
        if (other.start < start || end < other.end) {
          start = std::min(start, other.start);
          end = std::max(end, other.end);
          grown = true;
        }
      }
    }
    if (start == address.start && end == address.end) continue;
    joined.push_back({as_read(text.substr(start, end - start)), "ADRES", start, end, detector::pattern});
  }
  return joined;
}

}  // namespace orvessa::analysis
