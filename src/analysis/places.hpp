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

// The tax office named after its label ("Vergi Dairesi: Erciyes", "Vergi Dairesi / No: Mesir /
// 2728983722", "V.D.: Kadıköy"): one to three capitalised words up to a digit, a slash, a colon,
// the end of the cell or of the line, as a place (label LOKASYON): it says where the taxpayer is.
std::vector<finding> find_tax_offices(std::string_view text);

}  // namespace orvessa::analysis
