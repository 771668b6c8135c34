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

// Addresses the address pattern has no street keyword for (label ADRES, with offsets):
// numbered and other streets up to their house number on the same line ("12. Cadde No: 7",
// "Eskişehir Yolu 9. km No: 214", "Lale Sk. No: 4"), and land parcels ("214 ada, 7 parsel").
std::vector<finding> find_other_addresses(std::string_view text);

// Each address (label ADRES, with offsets) as far as it reaches: with the name of its
// neighbourhood or street before it on its line (up to three capitalised words or ordinal
// numbers, none of a person), the rest of a house number after a slash, and the places and
// organisations that overlap it; as one address finding where that is more than the address.
// The address pattern starts at the street keyword ("Mahallesi Lale Sokak No: 7"), where the
// engine may read the neighbourhood with its name ("Cumhuriyet Mahallesi") or not at all; of
// two overlapping values masked longest first the shorter would keep its other words readable.
// People are left out: a name stays with its own group.
std::vector<finding> join_addresses_with_places(std::string_view text, const std::vector<finding>& findings);

}  // namespace orvessa::analysis
