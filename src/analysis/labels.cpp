#include "analysis/labels.hpp"

#include <algorithm>

namespace orvessa::analysis {

std::string_view section_name(metadata_section section) {
  switch (section) {
    case metadata_section::entities:
      return "entities";
    case metadata_section::date_entities:
      return "date_entities";
    case metadata_section::indirect_identifiers:
      return "indirect_identifiers";
  }
  return "";
}

const std::vector<personal_data_kind>& personal_data_kinds() {
  using enum grouping_rule;
  using enum metadata_section;
  // The engine's PER, ORG and LOC reach the drafts renamed (KISI, KURUM, LOKASYON); their own
  // names are taken too, for draft lists made elsewhere.
  static const std::vector<personal_data_kind> kinds = {
      {"KISI", {"KISI", "PER"}, person, entities, "PERSON", "high", "kişi adı"},
      {"KURUM_VEYA_ADRES",
       {"KURUM", "LOKASYON", "ADRES", "ORG", "LOC"},
       containment,
       entities,
       "KURUM_VEYA_ADRES",
       "high",
       "kurum, yer veya adres"},
      {"TARIH", {"TARIH"}, same_text, date_entities, "DATE", "medium", "tarih"},
      {"EPOSTA", {"EPOSTA"}, same_text, indirect_identifiers, "INDIRECT", "medium", "e-posta adresi"},
      {"TELEFON", {"TELEFON"}, same_text, indirect_identifiers, "INDIRECT", "medium", "telefon numarası"},
      {"TCKN", {"TCKN"}, same_number, indirect_identifiers, "INDIRECT", "medium", "T.C. kimlik numarası"},
      {"VKN", {"VKN"}, same_number, indirect_identifiers, "INDIRECT", "medium", "vergi kimlik numarası"},
      {"IBAN", {"IBAN"}, same_number, indirect_identifiers, "INDIRECT", "medium", "IBAN"},
      {"KART", {"KART"}, same_number, indirect_identifiers, "INDIRECT", "medium", "kart numarası"},
      {"PLAKA", {"PLAKA"}, same_number, indirect_identifiers, "INDIRECT", "medium", "araç plakası"},
      {"WEB", {"WEB"}, same_text, indirect_identifiers, "INDIRECT", "medium", "web adresi"},
  };
  return kinds;
}

const personal_data_kind* kind_for_label(std::string_view label) {
  for (const personal_data_kind& kind : personal_data_kinds())
    if (std::find(kind.labels.begin(), kind.labels.end(), label) != kind.labels.end()) return &kind;
  return nullptr;
}

const personal_data_kind* kind_for_category(std::string_view category, metadata_section section) {
  for (const personal_data_kind& kind : personal_data_kinds())
    if (kind.category == category && kind.section == section) return &kind;
  return nullptr;
}

}  // namespace orvessa::analysis
