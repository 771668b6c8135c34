#include "analysis/places.hpp"

#include "analysis/lexicon.hpp"
#include "analysis/pattern.hpp"
#include "analysis/text.hpp"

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

}  // namespace orvessa::analysis
