#pragma once
// Companies, foundations and associations found by their legal form: the words in front of
// "A.Ş.", "Ltd. Şti.", "Vakfı", "Derneği" and the like ("Ege Dijital Çözümler A.Ş."). The engine
// often takes the legal form alone, and then the company's own name stays readable.

#include <string_view>
#include <vector>

#include "analysis/finding.hpp"

namespace orvessa::analysis {

// Organisation findings (label KURUM, with offsets): one to six words that each begin with a
// capital letter or a digit, joined by single spaces and perhaps "ve" or "&", then a legal
// form, all within one line and one table cell. Leading label words ("Davalı", "Alıcı") are
// not part of the name. Each is followed by its name without the legal form ("Ege Dijital
// Çözümler"), unless that is a single ordinary word.
std::vector<finding> find_organisations_by_legal_form(std::string_view text);

// Short forms of found organisations (labels KURUM and ORG): the first word of the name and one
// or more of its later words in order, each with a capital, on one line ("Denge Denetim’in" of
// "Denge Bağımsız Denetim ve Danışmanlık A.Ş."). A single word is no short form: it is often
// an ordinary word ("Denge").
std::vector<finding> find_organisation_short_forms(std::string_view text,
                                                   const std::vector<finding>& organisations);

// Whether a text is a legal form alone ("A.Ş.", "Ltd. Şti.", "Vakfı"): it names no organisation.
bool is_legal_form(std::string_view text);

}  // namespace orvessa::analysis
