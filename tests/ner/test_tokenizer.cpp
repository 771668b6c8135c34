#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ner/safetensors.hpp"
#include "ner/wordpiece.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::ner {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(ORVESSA_FIXTURES_DIR) / "ner";

nlohmann::json read_json(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return nlohmann::json::parse(in);
}

wordpiece_tokenizer tiny_tokenizer(bool lowercase, bool strip_accents) {
  tokenizer_settings settings;
  settings.do_lower_case = lowercase;
  settings.strip_accents = strip_accents;
  return load_wordpiece_tokenizer(fixtures / "tiny-model" / "vocab.txt", settings);
}

// Goldens from HuggingFace's tokenizer library over Turkish text, punctuation,
// apostrophes, control characters, CJK, accents, emoji, long words and words without
// pieces, for every combination of lowercasing and accent stripping.
TEST(WordPieceTokenizer, MatchesHuggingFaceTokenizerGoldens) {
  const nlohmann::json goldens = read_json(fixtures / "tokenizer_goldens.json");
  ASSERT_FALSE(goldens["cases"].empty());
  for (const auto& golden : goldens["cases"]) {
    const std::string text = golden["text"];
    const wordpiece_tokenizer tokenizer = tiny_tokenizer(golden["lowercase"], golden["strip_accents"]);
    SCOPED_TRACE("text: " + text + " lowercase=" + golden["lowercase"].dump() +
                 " strip_accents=" + golden["strip_accents"].dump());
    const std::vector<token> tokens = tokenize(tokenizer, text);
    std::vector<int> ids;
    std::vector<std::array<size_t, 2>> offsets;
    for (const token& t : tokens) {
      ids.push_back(t.id);
      offsets.push_back({t.begin, t.end});
    }
    EXPECT_EQ(ids, golden["ids"].get<std::vector<int>>());
    EXPECT_EQ(offsets, (golden["offsets"].get<std::vector<std::array<size_t, 2>>>()));
  }
}

TEST(WordPieceTokenizer, DecoderMatchesHuggingFaceGoldens) {
  const nlohmann::json goldens = read_json(fixtures / "tokenizer_goldens.json");
  ASSERT_FALSE(goldens["decode"].empty());
  for (const auto& golden : goldens["decode"])
    EXPECT_EQ(decode_wordpieces(golden["pieces"].get<std::vector<std::string>>()),
              golden["text"].get<std::string>());
}

// Bytes that are not UTF-8 cannot reach HuggingFace's library; here they count as
// U+FFFD, which cleaning removes like any replacement character, and offsets stay
// inside the input.
TEST(WordPieceTokenizer, InvalidUtf8IsDroppedNotMisread) {
  const wordpiece_tokenizer tokenizer = tiny_tokenizer(false, false);
  const std::string cases[] = {"Ali\xff Veli", "Ali\xc3", "\xe2\x82 Ali", "Ali\xed\xa0\x80", "\xc0\xaf"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    for (const token& t : tokenize(tokenizer, text)) {
      EXPECT_LE(t.end, text.size());
      EXPECT_LT(t.begin, t.end);
      EXPECT_NE(t.id, tokenizer.unk_id) << text.substr(t.begin, t.end - t.begin);
    }
  }
  EXPECT_TRUE(tokenize(tokenizer, "\xff\xfe").empty());
  // "Ali" followed by a stray continuation byte is still the word "Ali".
  const auto tokens = tokenize(tokenizer, "Ali\x80");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokenizer.id_to_token[tokens[0].id], "Ali");
}

TEST(WordPieceTokenizer, VocabularyFileRules) {
  const orvessa::test_support::scratch_folder scratch;
  const auto path = scratch / "vocab.txt";
  {
    // CRLF line ends, and a token listed twice keeps its last line number.
    std::ofstream out(path, std::ios::binary);
    out << "[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\nev\r\n##ler\r\nev\r\n";
  }
  const wordpiece_tokenizer tokenizer = load_wordpiece_tokenizer(path, tokenizer_settings{});
  EXPECT_EQ(tokenizer.cls_id, 2);
  const auto tokens = tokenize(tokenizer, "evler");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].id, 6);
  EXPECT_EQ(tokens[1].id, 5);

  {
    std::ofstream out(path, std::ios::binary);
    out << "[PAD]\n[CLS]\n[SEP]\n";  // no [UNK]
  }
  EXPECT_THROW(load_wordpiece_tokenizer(path, tokenizer_settings{}), model_error);
  std::filesystem::remove(path);
  EXPECT_THROW(load_wordpiece_tokenizer(path, tokenizer_settings{}), model_error);
}

}  // namespace
}  // namespace orvessa::ner
