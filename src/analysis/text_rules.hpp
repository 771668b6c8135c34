#pragma once
// The rules that find personal data by the text alone, beside the engine and the patterns.

#include <string_view>
#include <vector>

#include "analysis/finding.hpp"

namespace orvessa::analysis {

// Every finding of the rules that read the text alone: people by their context (labels, titles,
// known names in rows and in capitals), organisations by their legal form, districts with their
// cities, tax offices, addresses without a street keyword. In that order, each rule's findings left to right.
std::vector<finding> find_by_text_rules(std::string_view text);

}  // namespace orvessa::analysis
