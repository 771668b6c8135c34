#pragma once
// The last check before a masked PDF is written: what the detectors still find in the masked
// text is masked too, and a document in which a known value is still readable is not written.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/metadata_document.hpp"

namespace orvessa::pipeline {

// At most this many rounds of detection over the masked text.
inline constexpr int leak_guard_rounds = 3;

// The draft entries found in the masked text that are new: not among `known`, and holding no
// part of a mask code (a finding around a code, such as "[KISI_001] Bey" or "] Yazılım", or
// inside one, such as "KISI_010", is not in the document and names no one new).
std::vector<std::string> new_drafts(const std::vector<std::string>& found,
                                    const std::vector<std::string>& known);

struct readable_value {
  std::string category;
  std::string alias;
};

// The aliases still readable as whole words in the masked text, letter case and whitespace
// ignored ("AhmetYılmaz" and "A H M E T" read as the aliases "Ahmet Yılmaz" and "Ahmet"),
// each once, in document order.
std::vector<readable_value> readable_aliases(std::string_view masked_text,
                                             const metadata::metadata_document& document);

// Raised when a value stays readable: nothing is written.
struct masking_leak : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raises masking_leak, naming in Turkish the kinds of data that could not be masked, when any
// alias is readable.
void refuse_readable_aliases(std::string_view masked_text, const metadata::metadata_document& document);

}  // namespace orvessa::pipeline
