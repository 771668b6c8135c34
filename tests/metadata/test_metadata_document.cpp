#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "metadata/metadata_document.hpp"

namespace orvessa::metadata {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream file(std::string(ORVESSA_FIXTURES_DIR) + "/metadata/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
#ifdef _WIN32
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  text = crlf;
#endif
  return text;
}

// The document of the fixture full_document.json, built by hand.
metadata_document full_document() {
  metadata_document doc;
  doc.document_id = "S_ZLE_ME_2__S_R_M";
  metadata_item person{"PERSON_001", "KISI", "unknown",    "Ahmet Yılmaz",
                       std::nullopt, {},     "[KISI_001]", "high"};
  person.aliases = {"Ahmet Yılmaz'ın",
                    "Şükrü Çağlayan İĞDE",
                    "quote \" backslash \\ slash /",
                    "lf\ncr\rtab\tbs\bff\f",
                    std::string("nul\0 one\x01 us\x1f esc\x1b del\x7f", 23),
                    "emoji 📄 😀",
                    "nbsp\u00a0ls\u2028ps\u2029 zwsp\u200b",
                    "’ typographic"};
  doc.entities.push_back(person);
  doc.entities.push_back({"KURUM_VEYA_ADRES_001",
                          "KURUM_VEYA_ADRES",
                          "unknown",
                          "",
                          std::nullopt,
                          {},
                          "[KURUM_VEYA_ADRES_001]",
                          "high"});
  doc.date_entities.push_back({"DATE_001",
                               "TARIH",
                               std::nullopt,
                               "5 Mart 2024",
                               std::nullopt,
                               {"5 Mart 2024"},
                               "[TARIH_001]",
                               "medium"});
  doc.indirect_identifiers.push_back({"INDIRECT_001",
                                      "EPOSTA",
                                      std::nullopt,
                                      std::nullopt,
                                      "ali@example.com",
                                      {"ali@example.com"},
                                      "[EPOSTA_001]",
                                      "medium"});
  doc.indirect_identifiers.push_back({"INDIRECT_001",
                                      "TELEFON",
                                      std::nullopt,
                                      std::nullopt,
                                      "0532 123 45 67",
                                      {"0532 123 45 67", "+905321234567"},
                                      "[TELEFON_001]",
                                      "medium"});
  return doc;
}

class MetadataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvessa-metadata-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  void write_raw(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::filesystem::path folder_;
};

TEST(MetadataText, MatchesFixtureByteForByte) {
  EXPECT_EQ(metadata_document_to_text(full_document()), read_fixture("full_document.json"));
}

TEST(MetadataText, EmptySectionsOnTheMemberLine) {
  metadata_document doc;
  doc.document_id = "RAPOR";
  EXPECT_EQ(metadata_document_to_text(doc), read_fixture("empty_document.json"));
}

TEST(MetadataText, InvalidUtf8IsRefused) {
  metadata_document doc;
  doc.document_id = "\xff";
  EXPECT_THROW(metadata_document_to_text(doc), std::runtime_error);
}

TEST_F(MetadataFile, WriteThenReadGivesTheSameDocument) {
  const metadata_document doc = full_document();
  write_metadata_file(path("a_metadata.json"), doc);
  EXPECT_EQ(read_metadata_file(path("a_metadata.json")), doc);
  std::ifstream file(folder_ / "a_metadata.json", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, read_fixture("full_document.json"));
}

TEST_F(MetadataFile, WriteReplacesAnEarlierFileAndLeavesNothingElse) {
  write_raw("a_metadata.json", std::string(5000, 'x'));
  metadata_document doc;
  doc.document_id = "A";
  write_metadata_file(path("a_metadata.json"), doc);
  EXPECT_EQ(read_metadata_file(path("a_metadata.json")), doc);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

TEST_F(MetadataFile, WriteIntoMissingFolderFailsWithoutTouchingAnything) {
  EXPECT_THROW(write_metadata_file(path("missing/a_metadata.json"), metadata_document{}), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(MetadataFile, ReadErrorsAreClear) {
  const std::pair<const char*, std::string> cases[] = {
      {"not-utf8.json", "{\"document_id\": \"\xc5\x9f\xff\"}"},
      {"overlong.json", "{\"document_id\": \"\xc0\xaf\"}"},
      {"surrogate.json", "{\"document_id\": \"\xed\xa0\x80\"}"},
      {"not-json.json", "{\"entities\": [}"},
      {"empty.json", ""},
      {"array.json", "[]"},
      {"string.json", "\"metin\""},
      {"section-object.json", "{\"entities\": {}}"},
      {"section-null.json", "{\"date_entities\": null}"},
      {"lone-surrogate-escape.json", "{\"document_id\": \"\\ud800\"}"},
      {"number-overflow.json", "{\"entities\": [9999e999]}"},
  };
  for (const auto& [name, bytes] : cases) {
    write_raw(name, bytes);
    EXPECT_THROW(read_metadata_file(path(name)), std::runtime_error) << name;
  }
  EXPECT_THROW(read_metadata_file(path("yok_metadata.json")), std::runtime_error);
  EXPECT_THROW(read_metadata_file(folder_.string()), std::runtime_error);
}

TEST_F(MetadataFile, DeeplyNestedOrHugeFilesAreRefusedWithAClearMessage) {
  const auto nested = [](int depth) {
    return "{\"entities\": [{\"mask\": \"[KISI_001]\", \"extra\": " + std::string(depth, '[') +
           std::string(depth, ']') + "}]}";
  };
  // Up to 64 levels in all are read; the unknown member is ignored.
  write_raw("deep_metadata.json", nested(61));
  EXPECT_EQ(read_metadata_file(path("deep_metadata.json")).entities.at(0).mask, "[KISI_001]");
  for (const int depth : {62, 100000}) {
    write_raw("deep_metadata.json", nested(depth));
    try {
      read_metadata_file(path("deep_metadata.json"));
      ADD_FAILURE() << "nesting " << depth << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("64 düzeyden derin"), std::string::npos) << error.what();
    }
  }
  // A sparse file past 64 MB is refused before it is read.
  write_raw("huge_metadata.json", "{}");
  std::filesystem::resize_file(folder_ / "huge_metadata.json", (64u << 20) + 1);
  try {
    read_metadata_file(path("huge_metadata.json"));
    ADD_FAILURE() << "a 64 MB file was read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("çok büyük"), std::string::npos) << error.what();
  }
}

TEST(MetadataParse, MissingSectionsAreEmptyAndWrongMemberTypesAreAbsent) {
  const metadata_document doc = parse_metadata_document(R"({
    "entities": [
      {"mask": 5, "canonical_value": null, "value": "v", "aliases": ["a", 3, null, "b"], "extra": {}},
      7,
      {"aliases": "not a list", "mask": "[KISI_001]", "role": ["x"]}
    ],
    "unknown": 1
  })");
  ASSERT_EQ(doc.entities.size(), 3u);
  EXPECT_EQ(doc.entities[0].mask, "");
  EXPECT_EQ(doc.entities[0].canonical_value, std::nullopt);
  EXPECT_EQ(doc.entities[0].value, "v");
  EXPECT_EQ(doc.entities[0].aliases, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc.entities[1], metadata_item{});
  EXPECT_TRUE(doc.entities[2].aliases.empty());
  EXPECT_EQ(doc.entities[2].mask, "[KISI_001]");
  EXPECT_EQ(doc.entities[2].role, std::nullopt);
  EXPECT_TRUE(doc.date_entities.empty());
  EXPECT_TRUE(doc.indirect_identifiers.empty());
}

// The written forms of each code are an added member of the first item with that mask; a list
// that is not the program's (wrong types, empty texts, not a list) is ignored whole.
TEST(MetadataParse, OccurrencesAreWrittenAfterTheRiskLevelAndValidatedWhenRead) {
  metadata_document doc;
  doc.entities.push_back(
      {"PERSON_001", "KISI", "unknown", "Ahmet Yılmaz", std::nullopt, {"Ahmet"}, "[KISI_001]", "high"});
  doc.entities.push_back({"PERSON_002", "KISI", "unknown", "Ahmet", std::nullopt, {}, "[KISI_001]", "high"});
  doc.occurrences["[KISI_001]"] = {"Ahmet", "Ahmet'in"};
  doc.occurrences["[KISI_009]"] = {"nowhere"};  // no item holds this mask: not written
  const std::string text = metadata_document_to_text(doc);
  EXPECT_NE(text.find("\"risk_level\": \"high\",\n      \"occurrences\": [\n        \"Ahmet\",\n        "
                      "\"Ahmet'in\"\n      ]\n    },"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("occurrences"), text.rfind("occurrences")) << text;
  metadata_document expected = doc;
  expected.occurrences.erase("[KISI_009]");
  EXPECT_EQ(parse_metadata_document(text), expected);

  const std::pair<const char*, std::map<std::string, std::vector<std::string>>> cases[] = {
      {R"({"entities": [{"mask": "[KISI_001]", "occurrences": ["a", "b"]}]})", {{"[KISI_001]", {"a", "b"}}}},
      {R"({"entities": [{"mask": "[KISI_001]", "occurrences": ["a", 3]}]})", {}},
      {R"({"entities": [{"mask": "[KISI_001]", "occurrences": ["a", ""]}]})", {}},
      {R"({"entities": [{"mask": "[KISI_001]", "occurrences": "a"}]})", {}},
      {R"({"entities": [{"mask": "", "occurrences": ["a"]}]})", {}},
      {R"({"entities": [{"mask": "[KISI_001]", "occurrences": []}, {"mask": "[KISI_001]", "occurrences": ["b"]}],
          "indirect_identifiers": [{"mask": "[KISI_001]", "occurrences": ["c"]}]})",
       {{"[KISI_001]", {"b"}}}},
  };
  // A number beyond a double is refused like any other malformed text.
  EXPECT_THROW(parse_metadata_document(R"({"entities": [], "n": 4.88e888})"), std::runtime_error);
  for (const auto& [json, occurrences] : cases)
    EXPECT_EQ(parse_metadata_document(json).occurrences, occurrences) << json;
}

TEST(MetadataParse, ByteOrderMarkAndCrlfAreAccepted) {
  const metadata_document doc =
      parse_metadata_document("\xEF\xBB\xBF{\r\n  \"document_id\": \"X\",\r\n  \"entities\": []\r\n}");
  EXPECT_EQ(doc.document_id, "X");
}

}  // namespace
}  // namespace orvessa::metadata
