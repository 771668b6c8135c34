#include "analysis/organisations.hpp"

#include "analysis/lexicon.hpp"
#include "analysis/name_context.hpp"
#include "analysis/pattern.hpp"
#include "analysis/text.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {

namespace {

// A word of an organisation's name: a capital or a digit first ("Ege", "3M", "Ar-Ge", "San.").
constexpr std::string_view name_word = R"([A-ZÇĞİÖŞÜÂÎÛ0-9][\w&'’.-]*)";

// Legal forms, as written in title case, in capitals and abbreviated.
constexpr std::string_view legal_form =
    R"((?:A\.[ ]?Ş\.|AŞ|A\.S\.|Ltd\.[ ]?Şti\.|LTD\.[ ]?ŞTİ\.|Şti\.|ŞTİ\.|Ltd\.|LTD\.)"
    R"(|Limited[ ]Şirketi|LİMİTED[ ]ŞİRKETİ|Anonim[ ]Şirketi|ANONİM[ ]ŞİRKETİ)"
    R"(|Kollektif[ ]Şirketi|Komandit[ ]Şirketi|Kooperatifi|KOOPERATİFİ|Holding|HOLDİNG)"
    R"(|Vakfı|VAKFI|Derneği|DERNEĞİ))";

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

std::vector<finding> find_organisations_by_legal_form(std::string_view text) {
  check_utf8(text);
  std::vector<finding> found;
  for (const match_span& span : find_all_spans(organisation_pattern(), text)) {
    std::size_t begin = span.begin;
    // A label in front of the name ("Davalı Yıldız Yazılım A.Ş.") belongs to the form.
    while (true) {
      const std::size_t space = text.find(' ', begin);
      if (space == std::string_view::npos || space >= span.end) break;
      if (!is_name_label(text.substr(begin, space - begin))) break;
      begin = space + 1;
    }
    found.push_back(
        {as_read(text.substr(begin, span.end - begin)), "KURUM", begin, span.end, detector::pattern});
    // The name is written without its legal form too ("Ege Dijital Çözümler’de"): it is an
    // alias of its own when it is more than one ordinary word ("Tarih" of "Tarih Vakfı" is not).
    const std::string_view whole = text.substr(begin, span.end - begin);
    const std::vector<match_span> form = find_all_spans(trailing_legal_form_pattern(), whole);
    if (form.empty()) continue;
    const std::string_view name = whole.substr(0, form.front().begin);
    if (name.find(' ') == std::string_view::npos && is_common_word_form(name)) continue;
    found.push_back({as_read(name), "KURUM", begin, begin + name.size(), detector::pattern});
  }
  return found;
}

bool is_legal_form(std::string_view text) {
  return !find_all_spans(legal_form_alone_pattern(), text).empty();
}

}  // namespace orvessa::analysis
