#include "analysis/text_rules.hpp"

#include <iterator>

#include "analysis/name_context.hpp"
#include "analysis/organisations.hpp"
#include "analysis/places.hpp"

namespace orvessa::analysis {

std::vector<finding> find_by_text_rules(std::string_view text) {
  std::vector<finding> found = find_names_in_context(text);
  for (std::vector<finding> more : {find_organisations_by_legal_form(text), find_districts_with_cities(text),
                                    find_tax_offices(text), find_other_addresses(text)})
    found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return found;
}

}  // namespace orvessa::analysis
