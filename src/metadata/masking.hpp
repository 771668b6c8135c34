#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "metadata/metadata_document.hpp"

namespace orvessa::metadata {

// Replaces every alias of every item by the item's mask code, longest alias first; an alias
// matches only as whole words, exactly as written, and swallows an apostrophe suffix
// (Ahmet'in, Ahmet’in, Ahmet ' in). Each alias works on the result of the longer ones.
std::string apply_masking_from_json(std::string_view text, const metadata_document& document);

// One mask code of a masked text and the stretch of the original text it replaced, exactly as
// written there (with the apostrophe suffix it swallowed).
struct masked_occurrence {
  std::string mask;
  std::string written;
};

struct masked_text {
  std::string text;
  std::vector<masked_occurrence> occurrences;  // in the order of the codes in `text`
};

// apply_masking_from_json, telling also what each code replaced.
masked_text apply_masking_with_record(std::string_view text, const metadata_document& document);

// Stores the written forms of a masked text in the document, by mask, in order.
void record_occurrences(metadata_document& document, const std::vector<masked_occurrence>& occurrences);

// Replaces every mask code by its item's canonical value ("canonical_value", else "value"), in
// one pass over the text: where several codes begin at one place the longest one is taken, and
// a restored value is never read again, so the result does not depend on the order of the
// items and grows only linearly with the text. Of several items with one mask the first with a
// value restores it; a code whose items have no value (blank) stays as it is.
std::string restore_masks_from_json(std::string_view text, const metadata_document& document);

}  // namespace orvessa::metadata
