#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/lexicon.hpp"
#include "analysis/name_parts.hpp"

namespace orvessa::analysis {
namespace {

group_record person(std::string anchor, std::vector<std::string> aliases) {
  return {"KISI", std::move(anchor), std::move(aliases), "unknown"};
}

bool has(const group_record& record, const std::string& alias) {
  return std::find(record.aliases.begin(), record.aliases.end(), alias) != record.aliases.end();
}

TEST(Lexicon, OrdinaryWordsAreCommonAndNamesAreNot) {
  for (const char* word : {"Fatura", "BRANŞ", "internet", "İnternet", "yazılım", "dilekçe"})
    EXPECT_TRUE(is_common_word(word)) << word;
  for (const char* word : {"Yılmaz", "KAYA", "Ahmet", "Kahramanmaraşlıoğlu", "Şentürk", "", "ab"})
    EXPECT_FALSE(is_common_word(word)) << word;
}

TEST(NameParts, GivenNamesSurnameAndInitialFormsJoinTheirPerson) {
  grouped_entities groups;
  groups.entities = {person("Ahmet Yılmaz", {"Ahmet Yılmaz"}),
                     person("Elif Derya Çelikkaya", {"Elif Derya Çelikkaya"})};
  add_name_parts(groups);
  ASSERT_EQ(groups.entities.size(), 2u);
  for (const char* part : {"Ahmet", "Yılmaz", "A. Yılmaz", "Ahmet Y."})
    EXPECT_TRUE(has(groups.entities[0], part)) << part;
  for (const char* part : {"Elif", "Çelikkaya", "E. Çelikkaya", "D. Çelikkaya", "Derya Ç."})
    EXPECT_TRUE(has(groups.entities[1], part)) << part;
  EXPECT_FALSE(has(groups.entities[1], "Derya"));  // a common word (sea) as well as a name
}

TEST(NameParts, CommonWordsAndSharedPartsAreLeftOutAndNeverMergePeople) {
  grouped_entities groups;
  groups.entities = {person("Ahmet Yılmaz", {"Ahmet Yılmaz"}),
                     person("Ahmet Kaya", {"Ahmet Kaya"}),
                     person("Fatura Derya", {"Fatura Derya"}),  // an engine error: the words stay
                     person("Ahmet", {"Ahmet"}),                // which Ahmet: it stays a group of its own
                     {"KURUM_VEYA_ADRES", "Kaya", {"Kaya"}, "unknown"}};
  add_name_parts(groups);
  ASSERT_EQ(groups.entities.size(), 5u);
  EXPECT_FALSE(has(groups.entities[0], "Ahmet"));
  EXPECT_FALSE(has(groups.entities[1], "Ahmet"));
  EXPECT_TRUE(has(groups.entities[0], "Yılmaz"));
  EXPECT_FALSE(has(groups.entities[1], "Kaya"));  // an organisation holds it
  EXPECT_TRUE(has(groups.entities[1], "A. Kaya"));
  EXPECT_FALSE(has(groups.entities[2], "Fatura"));
  EXPECT_FALSE(has(groups.entities[2], "Derya"));  // a common word too
}

// One person found in several written forms ("Tarık Sözeri" beside "Hasan Tarık Sözeri"):
// the parts go to the longest name, which holds every word of the others, so "Sözeri" alone
// is masked; two different names that share a word still give it to neither.
TEST(NameParts, APartOfNamesThatNestGoesToTheLongest) {
  grouped_entities groups;
  groups.entities = {person("Tarık Sözeri", {"Tarık Sözeri"}),
                     person("Hasan Tarık Sözeri", {"Hasan Tarık Sözeri"}), person("SÖZERİ", {"SÖZERİ"}),
                     person("Ahmet Sözeri", {"Ahmet Sözeri"})};
  add_name_parts(groups);
  ASSERT_EQ(groups.entities.size(), 4u);
  EXPECT_TRUE(has(groups.entities[1], "Tarık"));
  EXPECT_TRUE(has(groups.entities[1], "Hasan"));
  EXPECT_FALSE(has(groups.entities[0], "Tarık"));
  // "Sözeri" is also Ahmet's: which one is meant is not known.
  EXPECT_FALSE(has(groups.entities[1], "Sözeri"));
  EXPECT_FALSE(has(groups.entities[3], "Sözeri"));

  grouped_entities one_person;
  one_person.entities = {person("Tarık Sözeri", {"Tarık Sözeri"}),
                         person("Hasan Tarık Sözeri", {"Hasan Tarık Sözeri"}), person("SÖZERİ", {"SÖZERİ"})};
  add_name_parts(one_person);
  ASSERT_EQ(one_person.entities.size(), 2u);  // "SÖZERİ" alone joined the longest name
  EXPECT_TRUE(has(one_person.entities[1], "SÖZERİ"));
  EXPECT_TRUE(has(one_person.entities[1], "H. Sözeri"));
  EXPECT_FALSE(has(one_person.entities[0], "Sözeri"));
}

TEST(NameParts, ASingleWordGroupThatIsOnePersonsPartJoinsThatPerson) {
  grouped_entities groups;
  groups.entities = {person("Ali Şahbaz", {"Ali Şahbaz"}), person("ŞAHBAZ", {"ŞAHBAZ", "ŞAHBAZ'ın"}),
                     person("Veli", {"Veli"})};
  add_name_parts(groups);
  ASSERT_EQ(groups.entities.size(), 2u);
  EXPECT_TRUE(has(groups.entities[0], "ŞAHBAZ'ın"));
  EXPECT_TRUE(has(groups.entities[0], "ŞAHBAZ"));
  EXPECT_FALSE(has(groups.entities[0], "Şahbaz"));  // the same word in another case is not repeated
  EXPECT_EQ(groups.entities[1].canonical_value, "Veli");
}

}  // namespace
}  // namespace orvessa::analysis
