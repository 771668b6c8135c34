#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/draft_collection.hpp"

namespace orvessa::analysis {
namespace {

using texts = std::vector<std::string>;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// An engine that records the chunks it is given and finds nothing.
struct recording_engine {
  texts chunks;
  ner_pipeline pipeline() {
    return [this](const std::string& chunk) {
      chunks.push_back(chunk);
      return std::vector<detection>{};
    };
  }
};

TEST(Chunking, ParagraphsArePackedBelowTheLimitInCharacters) {
  // "ş" is two bytes: lengths must count characters, not bytes.
  const std::string p1000 = repeat("ş", 1000);
  const std::string p498 = repeat("a", 498);
  const std::string p499 = repeat("b", 499);
  const std::string long_paragraph = repeat("ç", 4000);
  struct chunk_case {
    const char* name;
    std::string text;
    texts chunks;
  };
  const chunk_case cases[] = {
      {"a text without line feeds is one chunk however long", long_paragraph, {long_paragraph + "\n"}},
      {"a chunk can reach exactly the limit with its last line feed",
       p1000 + "\n" + p498,
       {p1000 + "\n" + p498 + "\n"}},
      {"a paragraph that would reach the limit starts a new chunk",
       p1000 + "\n" + p499,
       {p1000 + "\n", p499 + "\n"}},
      {"a long paragraph is sent whole, between its neighbours",
       "x\n" + long_paragraph + "\ny",
       {"x\n", long_paragraph + "\n", "y\n"}},
      {"empty paragraphs count", "a\n\nb", {"a\n\nb\n"}},
      {"whitespace-only chunks are never sent",
       p1000 + "\n" + p499 + "\n\n \t\u00a0\n" + long_paragraph,
       {p1000 + "\n", p499 + "\n\n \t\u00a0\n", long_paragraph + "\n"}},
      {"a run of empty lines between long paragraphs",
       repeat("d", 1499) + "\n\n\n" + repeat("e", 1499),
       {repeat("d", 1499) + "\n", repeat("e", 1499) + "\n"}},
      {"nothing to send", "\n\n \n\u2028", {}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_into_chunks(c.text), c.chunks);
    recording_engine engine;
    get_draft_entities_hybrid(c.text, engine.pipeline());
    EXPECT_EQ(engine.chunks, c.chunks);
  }
}

TEST(DraftCollection, EngineWordsAreCleanedFilteredAndLabelled) {
  const ner_pipeline engine = [](const std::string&) {
    return std::vector<detection>{
        {" Ahmet Yılmaz ", "PER"}, {"##Ali", "PER"},  {"## Can", "PER"},
        {" ##ab ", "PER"},         {"Aİ", "PER"},     {"Öz", "LOC"},
        {"Acme", "ORG"},           {"Ankara", "LOC"}, {"Avrupa", "MISC"},
        {"Ahmet Yılmaz", "PER"},   {"Acme", "PER"},   {"\u00a0Ece\u00a0", "PER"},
    };
  };
  EXPECT_EQ(get_draft_entities_hybrid("metin", engine),
            (texts{"Ahmet Yılmaz (KISI)", "Ali (KISI)", " Can (KISI)", "Acme (KURUM)", "Ankara (LOKASYON)",
                   "Avrupa (MISC)", "Acme (KISI)", "Ece (KISI)"}));
}

TEST(DraftCollection, EngineFindingsWithoutALetterOrThatAreFormLabelsAreDropped) {
  // "500" of the amount "266.500₺" as a place would mask inside every amount; the form label
  // "T.C. Kimlik No" as an organisation would mask every such label, and so would the label
  // before a name ("Gönderen" of a mail header, cut from the name on the line above).
  const ner_pipeline engine = [](const std::string&) {
    return std::vector<detection>{{"500", "LOC"},      {"266.500₺", "ORG"},       {"12 34", "PER"},
                                  {"(0212)", "ORG"},   {"T.C. Kimlik No", "ORG"}, {"VERGİ NO:", "ORG"},
                                  {"Gönderen", "PER"}, {"DAVALI", "PER"},         {"Ahmet 2", "PER"},
                                  {"Kadıköy", "LOC"}};
  };
  EXPECT_EQ(get_draft_entities_hybrid("metin", engine), (texts{"Ahmet 2 (KISI)", "Kadıköy (LOKASYON)"}));
}

TEST(DraftCollection, PatternFindingsOverTheWholeTextWithoutLengthFilter) {
  // The e-mail address spans two chunks' worth of text only once, and the engine reports it
  // under the pattern's label too: one entry.
  const std::string text = repeat("x", 1600) + "\nYazışma: ali@firma.com\nTel: 0532 123 45 67";
  int calls = 0;
  const ner_pipeline engine = [&](const std::string&) {
    ++calls;
    return std::vector<detection>{{"ali@firma.com", "EPOSTA"}};
  };
  EXPECT_EQ(get_draft_entities_hybrid(text, engine),
            (texts{"ali@firma.com (EPOSTA)", "0532 123 45 67 (TELEFON)"}));
  EXPECT_EQ(calls, 2);
}

TEST(DraftCollection, EngineFailuresPassThrough) {
  const ner_pipeline engine = [](const std::string&) -> std::vector<detection> {
    throw std::runtime_error("model bozuk");
  };
  EXPECT_THROW(get_draft_entities_hybrid("Ali Veli", engine), std::runtime_error);
}

TEST(DraftCollection, LabelMap) {
  EXPECT_EQ(label_map("PER"), "KISI");
  EXPECT_EQ(label_map("ORG"), "KURUM");
  EXPECT_EQ(label_map("LOC"), "LOKASYON");
  EXPECT_EQ(label_map("MISC"), "MISC");
  EXPECT_EQ(label_map("per"), "per");
}

}  // namespace
}  // namespace orvessa::analysis
