#pragma once
// A second reading of names written in capitals. The engine learned names in title case
// ("Ahmet Yılmaz"); in capitals ("AHMET YILMAZ", headings, tables) it misses many. It also
// reads a copy of the text in which every run of words in capitals is in Turkish title case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/draft_collection.hpp"
#include "analysis/finding.hpp"

namespace orvessa::analysis {

// The text with every word in capitals (two letters or more) that stands beside another such word
// written in Turkish title case ("AHMET YILMAZ" -> "Ahmet Yılmaz", "İSMET" -> "İsmet"); a lone
// word in capitals (an abbreviation: "TC", "SGK") stays. `origin[k]` is the byte of the text
// that byte k of the copy comes from (origin has one more entry: the end of the text). Every
// character maps to one character, so line breaks and chunks stay where they were.
struct title_cased_text {
  std::string text;
  std::vector<std::size_t> origin;
};
title_cased_text title_case_capital_runs(std::string_view text);

// The engine's findings in the title-cased copy, in the chunks that differ from the text's own,
// with offsets and texts of the original text.
std::vector<finding> collect_title_case_findings(std::string_view text, const ner_pipeline& engine);

}  // namespace orvessa::analysis
