#include <gtest/gtest.h>

#include "analysis/draft_collection.hpp"
#include "analysis/grouping.hpp"
#include "analysis/labels.hpp"
#include "analysis/pattern_detector.hpp"

namespace orvessa::analysis {
namespace {

std::string span(const std::string& text, const finding& found) {
  return text.substr(found.start, found.end - found.start);
}

// A stand-in engine that finds "Ayşe Kaya" with its offsets in the chunk, and an offset-less
// "##Demir" (as a stand-in read from JSON gives).
std::vector<detection> stand_in_engine(const std::string& chunk) {
  std::vector<detection> found;
  const std::size_t at = chunk.find("Ayşe Kaya");
  if (at != std::string::npos)
    found.push_back({" Ayşe Kaya", "PER", at, at + std::string("Ayşe Kaya").size()});
  if (chunk.find("Demir") != std::string::npos) found.push_back({"##Demir", "ORG"});
  return found;
}

TEST(Findings, CarryTheirDetectorAndOffsetsInTheWholeText) {
  // The second paragraph starts a new chunk, so the engine's offsets are moved by its start.
  const std::string text = std::string(1495, 'x') + "\nAyşe Kaya ile Demir, ayse@example.com\n";
  const std::vector<finding> findings = collect_findings(text, stand_in_engine);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].source, detector::engine);
  EXPECT_EQ(findings[0].text, " Ayşe Kaya");
  EXPECT_EQ(span(text, findings[0]), "Ayşe Kaya");
  EXPECT_EQ(findings[1].start, finding::no_offset);
  EXPECT_EQ(findings[2].source, detector::pattern);
  EXPECT_EQ(findings[2].label, "EPOSTA");
  EXPECT_EQ(span(text, findings[2]), "ayse@example.com");
}

TEST(Findings, PatternOffsetsPointAtTheTrimmedWordsFirstOccurrence) {
  const std::string text = "Tarih: 05.03.2024, tekrar 05.03.2024; tel 0532 123 45 67.";
  for (const detection& found : advanced_regex_parser(text))
    EXPECT_EQ(text.substr(found.start, found.end - found.start), found.word) << found.word;
  const std::vector<detection> found = advanced_regex_parser(text);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back().start, text.find("05.03.2024"));
}

TEST(Findings, DraftEntriesAreMadeAtTheBoundaryExactlyAsTheDraftCollectionMakesThem) {
  const std::vector<finding> findings = {
      {"  Ayşe Kaya ", "PER", 0, 9, detector::engine},
      {"## ab", "LOC", finding::no_offset, finding::no_offset, detector::engine},  // " ab" keeps its space
      {" x#", "ORG", finding::no_offset, finding::no_offset, detector::engine},    // two characters: dropped
      {"##Demir", "MISC", finding::no_offset, finding::no_offset, detector::engine},
      {" 05.03.24 ", "TARIH", 0, 8, detector::pattern},
      {"Ayşe Kaya", "KISI", 0, 9, detector::pattern},  // the same entry as the first: once
      {"ab", "TELEFON", 0, 2, detector::pattern},      // patterns keep short words
  };
  EXPECT_EQ(draft_entries(findings),
            (std::vector<std::string>{"Ayşe Kaya (KISI)", " ab (LOKASYON)", "Demir (MISC)",
                                      "05.03.24 (TARIH)", "ab (TELEFON)"}));
}

TEST(LabelTable, EveryLabelBelongsToOneKindAndUnknownLabelsToNone) {
  for (const personal_data_kind& kind : personal_data_kinds())
    for (const std::string_view label : kind.labels) EXPECT_EQ(kind_for_label(label), &kind) << label;
  EXPECT_EQ(kind_for_label("FIYAT_TEKLIFI"), nullptr);
  EXPECT_EQ(kind_for_label("MISC"), nullptr);
  EXPECT_EQ(kind_for_label("kisi"), nullptr);  // labels are exact

  const personal_data_kind* person = kind_for_category("KISI", metadata_section::entities);
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->entity_id_prefix, "PERSON");
  EXPECT_EQ(kind_for_category("KISI", metadata_section::date_entities), nullptr);
  EXPECT_EQ(section_name(metadata_section::indirect_identifiers), "indirect_identifiers");
}

TEST(LabelTable, EachKindIsGroupedIntoItsSectionWithItsRule) {
  const grouped_entities groups = deterministic_grouping_to_json(
      {"Ahmet Yılmaz (KISI)", "Yılmaz (PER)", "Ankara (LOC)", "Ankara Üniversitesi (KURUM)",
       "05.03.24 (TARIH)", "a@b.co (EPOSTA)", "0532 123 45 67 (TELEFON)", "100 TL (FIYAT_TEKLIFI)"});
  std::vector<std::string> categories;
  for (const auto* section : {&groups.entities, &groups.date_entities, &groups.indirect_identifiers})
    for (const group_record& record : *section) categories.push_back(record.category);
  EXPECT_EQ(categories, (std::vector<std::string>{"KISI", "KURUM_VEYA_ADRES", "TARIH", "EPOSTA", "TELEFON"}));
  EXPECT_EQ(groups.entities[0].aliases.size(), 2u);  // Yılmaz joined Ahmet Yılmaz
  EXPECT_EQ(groups.entities[1].canonical_value, "Ankara Üniversitesi");
  EXPECT_EQ(groups.date_entities[0].role, std::nullopt);
}

}  // namespace
}  // namespace orvessa::analysis
