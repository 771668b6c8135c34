#pragma once
// The one table of the kinds of personal data: which detector labels each kind takes, how its
// written forms are grouped, and where and how the metadata file records it. A new kind is one
// row here plus the matcher that yields its label.

#include <string_view>
#include <vector>

namespace orvessa::analysis {

// The three lists of the grouped entities and of the metadata file, in file order.
enum class metadata_section { entities, date_entities, indirect_identifiers };

// The member name of a section in the metadata file ("entities", ...).
std::string_view section_name(metadata_section section);

enum class grouping_rule {
  person,       // full names anchor; short forms, initials and single words join them
  containment,  // longest first; a text joins the first group whose anchor contains it
  same_text,    // one group per cleaned text
  same_number,  // one group per compact form of a checked number (TC kimlik no, IBAN, ...)
};

struct personal_data_kind {
  std::string_view category;             // written in the metadata and in the mask code: [KISI_001]
  std::vector<std::string_view> labels;  // the draft labels of this kind
  grouping_rule grouping;
  metadata_section section;
  std::string_view entity_id_prefix;  // PERSON_001
  std::string_view risk_level;
  std::string_view turkish_name;  // what the user is told of, in Turkish: "kişi adı"
};

// Every kind, in the order the grouping writes them (within each section).
const std::vector<personal_data_kind>& personal_data_kinds();

// The kind a draft label belongs to; null for a label of no kind (for example FIYAT_TEKLIFI),
// whose entries the grouping drops.
const personal_data_kind* kind_for_label(std::string_view label);

// The kind of a category, when its row puts it in `section`; null otherwise.
const personal_data_kind* kind_for_category(std::string_view category, metadata_section section);

}  // namespace orvessa::analysis
