#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/labels.hpp"

namespace orvessa::metadata {

// One group of the metadata file. Which members an item carries depends on its section:
// "entities" items have role and canonical_value, "date_entities" items canonical_value,
// "indirect_identifiers" items value. Absent optional members are not written.
struct metadata_item {
  std::string entity_id;
  std::string category;
  std::optional<std::string> role;
  std::optional<std::string> canonical_value;
  std::optional<std::string> value;
  std::vector<std::string> aliases;
  std::string mask;
  std::string risk_level;

  bool operator==(const metadata_item&) const = default;
};

// The most written forms one item records; a longer list is not the program's and is ignored.
inline constexpr std::size_t occurrences_limit = 1 << 20;

// The content of the metadata file: the only link between a masked PDF and the identities it hides.
struct metadata_document {
  std::string document_id;
  std::string language = "tr";
  std::string anonymization_version = "v9_deterministic_heuristic";
  std::vector<metadata_item> entities;
  std::vector<metadata_item> date_entities;
  std::vector<metadata_item> indirect_identifiers;
  // The SHA-256 (hex) of the masked PDF written with this file ("masked_pdf_sha256"): restoring
  // checks it so that a masked PDF is never restored with another run's metadata. Older files
  // lack it.
  std::optional<std::string> masked_pdf_sha256;
  // For each mask code, what its occurrences in the masked text replaced, in order, so that
  // restoring gives the exact text back. Each list is the "occurrences" member of the first item
  // with that mask (after "risk_level", written only when not empty).
  std::map<std::string, std::vector<std::string>> occurrences;

  bool operator==(const metadata_document&) const = default;
};

// The items of one section of the document.
std::vector<metadata_item>& section_items(metadata_document& document, analysis::metadata_section section);
const std::vector<metadata_item>& section_items(const metadata_document& document,
                                                analysis::metadata_section section);

// Calls f(item) for every item of the three sections, in the file's order.
template <typename visit>
void for_each_item(const metadata_document& document, visit&& f) {
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const metadata_item& item : *section) f(item);
}

// The document as the metadata file holds it: indented JSON, two spaces per level, text
// outside ASCII written as itself, no final line break; CRLF line breaks on Windows.
// Raises std::runtime_error when a text is not valid UTF-8.
std::string metadata_document_to_text(const metadata_document& document);

// Writes the document to `path`, replacing the file only once the new content is complete.
void write_metadata_file(const std::string& path, const metadata_document& document);

// Parses the text of a metadata file. Missing sections read as empty; members of the wrong
// type read as absent; unknown members are ignored. An item's "occurrences" is taken when it
// is a list of at most occurrences_limit non-empty texts and no earlier item with its mask had one. Raises
// std::runtime_error when the text is not UTF-8 or not JSON, when its top level is not an object or a section
// is not a list, when it is larger than 64 MB or nests lists and objects deeper than 64 levels.
metadata_document parse_metadata_document(std::string_view text);

// Reads and parses the metadata file at `path`; a missing or unreadable file raises std::runtime_error.
metadata_document read_metadata_file(const std::string& path);

}  // namespace orvessa::metadata
