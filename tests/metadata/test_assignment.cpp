#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/assignment.hpp"

namespace orvessa::metadata {
namespace {

using analysis::group_record;
using analysis::grouped_entities;

TEST(DocumentId, FromTheFileNamePart) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sözleşme 2. Sürüm.pdf", "S_ZLE_ME_2__S_R_M"},
      {"a.pdf.b.pdf", "A_B"},
      {"C:\\Belgeler\\rapor.pdf", "RAPOR"},
      {"C:rapor.pdf", "RAPOR"},
      {"/home/ali/İş-raporu 😀.pdf", "___RAPORU__"},  // one underscore per character, whatever its bytes
      {"rapor.PDF", "RAPOR_PDF"},                    // only the lowercase ending is removed
      {"klasör.pdf/", ""},
      {"/home/ali/g\xFCl \xDE.pdf", "G_L__"},  // a file name in the old Turkish code page
  };
  for (const auto& [path, id] : cases) EXPECT_EQ(make_document_id(path), id) << path;
}

TEST(Assignment, NumbersPerCategoryAcrossSections) {
  grouped_entities groups;
  groups.entities = {{"KISI", "Ahmet Yılmaz", {"Ahmet Yılmaz", "Yılmaz"}, "unknown"},
                     {"KURUM_VEYA_ADRES", "ABC Holding", {"ABC Holding", "ABC"}, "unknown"},
                     {"KISI", "Ayşe Kaya", {"Ayşe Kaya"}, "unknown"},
                     {"KISI", "Can Er", {}, std::nullopt},
                     {"KURUM_VEYA_ADRES", "Ankara", {"Ankara"}, "unknown"}};
  groups.date_entities = {{"TARIH", "05.03.24", {"05.03.24"}, std::nullopt}};
  groups.indirect_identifiers = {{"EPOSTA", "a@b.com", {"a@b.com"}, std::nullopt},
                                 {"TELEFON", "05321234567", {"05321234567"}, std::nullopt},
                                 {"EPOSTA", "c@d.com", {"c@d.com", "C@d.com"}, std::nullopt},
                                 {"kisi", "Ali", {"Ali"}, std::nullopt},
                                 {"", "?", {"?"}, std::nullopt}};
  const metadata_document doc = format_and_assign_ids(groups, "RAPOR");

  metadata_document expected;
  expected.document_id = "RAPOR";
  expected.entities = {
      {"PERSON_001",
       "KISI",
       "unknown",
       "Ahmet Yılmaz",
       std::nullopt,
       {"Ahmet Yılmaz", "Yılmaz"},
       "[KISI_001]",
       "high"},
      {"KURUM_VEYA_ADRES_001",
       "KURUM_VEYA_ADRES",
       "unknown",
       "ABC Holding",
       std::nullopt,
       {"ABC Holding", "ABC"},
       "[KURUM_VEYA_ADRES_001]",
       "high"},
      {"PERSON_002", "KISI", "unknown", "Ayşe Kaya", std::nullopt, {"Ayşe Kaya"}, "[KISI_002]", "high"},
      {"PERSON_003", "KISI", "unknown", "Can Er", std::nullopt, {}, "[KISI_003]", "high"},
      {"KURUM_VEYA_ADRES_002",
       "KURUM_VEYA_ADRES",
       "unknown",
       "Ankara",
       std::nullopt,
       {"Ankara"},
       "[KURUM_VEYA_ADRES_002]",
       "high"}};
  expected.date_entities = {
      {"DATE_001", "TARIH", std::nullopt, "05.03.24", std::nullopt, {"05.03.24"}, "[TARIH_001]", "medium"}};
  expected.indirect_identifiers = {
      {"INDIRECT_001",
       "EPOSTA",
       std::nullopt,
       std::nullopt,
       "a@b.com",
       {"a@b.com"},
       "[EPOSTA_001]",
       "medium"},
      {"INDIRECT_001",
       "TELEFON",
       std::nullopt,
       std::nullopt,
       "05321234567",
       {"05321234567"},
       "[TELEFON_001]",
       "medium"},
      {"INDIRECT_002",
       "EPOSTA",
       std::nullopt,
       std::nullopt,
       "c@d.com",
       {"c@d.com", "C@d.com"},
       "[EPOSTA_002]",
       "medium"},
      // The KISI counter runs on from the "entities" section.
      {"INDIRECT_004", "KISI", std::nullopt, std::nullopt, "Ali", {"Ali"}, "[KISI_004]", "medium"},
      {"INDIRECT_001", "BILINMEYEN", std::nullopt, std::nullopt, "?", {"?"}, "[BILINMEYEN_001]", "medium"}};
  EXPECT_EQ(doc, expected);
}

TEST(Assignment, NumbersGrowPastThreeDigits) {
  grouped_entities groups;
  for (int i = 0; i < 1000; ++i)
    groups.date_entities.push_back({"TARIH", std::to_string(i), {}, std::nullopt});
  const metadata_document doc = format_and_assign_ids(groups, "X");
  EXPECT_EQ(doc.date_entities[0].mask, "[TARIH_001]");
  EXPECT_EQ(doc.date_entities[41].entity_id, "DATE_042");
  EXPECT_EQ(doc.date_entities[998].mask, "[TARIH_999]");
  EXPECT_EQ(doc.date_entities[999].mask, "[TARIH_1000]");
  EXPECT_EQ(doc.date_entities[999].entity_id, "DATE_1000");
}

TEST(Assignment, NoGroupsGiveTheEmptyDocument) {
  const metadata_document doc = format_and_assign_ids({}, "BOS");
  EXPECT_EQ(doc.document_id, "BOS");
  EXPECT_EQ(doc.language, "tr");
  EXPECT_EQ(doc.anonymization_version, "v9_deterministic_heuristic");
  EXPECT_TRUE(doc.entities.empty() && doc.date_entities.empty() && doc.indirect_identifiers.empty());
}

}  // namespace
}  // namespace orvessa::metadata
