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

}  // namespace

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
