#pragma once
// A district and its city as addresses end ("Kapaklı/Tekirdağ", "Konak / İzmir"): both are
// places of the document, to be masked wherever they stand ("işverenin Kapaklı fabrikası").

#include <string_view>
#include <vector>

#include "analysis/finding.hpp"

namespace orvessa::analysis {

// Place findings (label LOKASYON, with offsets): the two words of every "District/City" pair of
// capitalised words that are both names of Turkey's cities or districts.
std::vector<finding> find_districts_with_cities(std::string_view text);

}  // namespace orvessa::analysis
