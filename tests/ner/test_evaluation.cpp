#include "ner/evaluation.hpp"

#include "ner/engine.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvessa::ner {
namespace {

std::string covered(const labelled_sentence& sentence, const entity_span& entity) {
  return sentence.text.substr(entity.begin, entity.end - entity.begin);
}

struct line_case {
  const char* line;
  const char* text;
  std::vector<std::pair<std::string, std::string>> entities;  // type, covered text
};

TEST(CorpusLine, BecomesRunningTextWithEntityByteRanges) {
  const std::vector<line_case> cases = {
      {"[LOC Ayvalık ] 'ta oturan [PER Ayşe Çelik ] 'in evi",
       "Ayvalık'ta oturan Ayşe Çelik'in evi",
       {{"LOC", "Ayvalık"}, {"PER", "Ayşe Çelik"}}},
      // Two entities in a row stay two entities.
      {"[ORG İş Bankası ]  [LOC İzmir ]  şubesi",
       "İş Bankası İzmir şubesi",
       {{"ORG", "İş Bankası"}, {"LOC", "İzmir"}}},
      // The corpus's typographic apostrophe, and a quote mark that is no suffix.
      {"[PER Ali ] \u2019nin \" kitabı ' okundu", "Ali\u2019nin \" kitabı ' okundu", {{"PER", "Ali"}}},
      // A closing bracket outside an entity is text; an entity can close a line.
      {"madde ] 3 [ORG TBMM ]", "madde ] 3 TBMM", {{"ORG", "TBMM"}}},
      {"  ", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const labelled_sentence sentence = parse_corpus_line(c.line);
    EXPECT_EQ(sentence.text, c.text);
    ASSERT_EQ(sentence.entities.size(), c.entities.size());
    for (size_t i = 0; i < c.entities.size(); ++i) {
      EXPECT_EQ(sentence.entities[i].type, c.entities[i].first);
      EXPECT_EQ(covered(sentence, sentence.entities[i]), c.entities[i].second);
    }
  }
}

TEST(CorpusLine, MalformedMarkupIsAnError) {
  for (const char* line : {"[PER Ahmet Yılmaz geldi", "[PER Ahmet [LOC Ankara ] ]", "[ORG ] geldi"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(parse_corpus_line(line), std::runtime_error);
  }
}

TEST(Corpus, SkipsByteOrderMarkCarriageReturnsAndEmptyLines) {
  const auto sentences = parse_corpus("\xEF\xBB\xBF[LOC Van ] 'da kar\r\n\r\nBir iki\n[PER Can ] geldi");
  ASSERT_EQ(sentences.size(), 3u);
  EXPECT_EQ(sentences[0].text, "Van'da kar");
  EXPECT_EQ(covered(sentences[0], sentences[0].entities.at(0)), "Van");
  EXPECT_EQ(sentences[1].text, "Bir iki");
  EXPECT_EQ(sentences[2].text, "Can geldi");
}

TEST(Corpus, ErrorNamesTheLine) {
  try {
    parse_corpus("iyi bir satır\n[PER bozuk\n");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
  }
}

TEST(Scoring, OnlyExactSpanAndTypeCount) {
  // Sentence 0: one hit, one boundary error (counts as a miss and a false alarm),
  // one type error. Sentence 1: a missed entity and a prediction outside the gold types.
  const std::vector<std::vector<entity_span>> gold = {
      {{"PER", 0, 10}, {"LOC", 20, 26}, {"ORG", 30, 40}},
      {{"PER", 0, 4}},
  };
  const std::vector<std::vector<entity_span>> predicted = {
      {{"PER", 0, 10}, {"LOC", 20, 25}, {"LOC", 30, 40}},
      {{"MISC", 5, 9}},
  };
  const evaluation_report report = score_entities(gold, predicted);
  EXPECT_EQ(report.overall.true_positives, 1u);
  EXPECT_EQ(report.overall.false_positives, 3u);
  EXPECT_EQ(report.overall.false_negatives, 3u);
  EXPECT_DOUBLE_EQ(report.overall.precision(), 0.25);
  EXPECT_DOUBLE_EQ(report.overall.recall(), 0.25);
  const auto& per = report.by_type.at("PER");
  EXPECT_EQ(per.true_positives, 1u);
  EXPECT_EQ(per.false_negatives, 1u);
  EXPECT_DOUBLE_EQ(per.precision(), 1.0);
  EXPECT_DOUBLE_EQ(per.recall(), 0.5);
  EXPECT_NEAR(per.f1(), 2.0 / 3.0, 1e-12);
  EXPECT_EQ(report.by_type.at("LOC").false_positives, 2u);
  EXPECT_EQ(report.by_type.at("ORG").false_negatives, 1u);
}

TEST(Scoring, DuplicatePredictionsCountOnce) {
  const auto report = score_entities({{{"LOC", 0, 3}}}, {{{"LOC", 0, 3}, {"LOC", 0, 3}}});
  EXPECT_EQ(report.overall.true_positives, 1u);
  EXPECT_EQ(report.overall.false_positives, 0u);
}

TEST(Scoring, NothingToScoreGivesZerosNotNaN) {
  const auto json = report_to_json(score_entities({{}, {}}, {{}, {}}));
  for (const char* type : {"overall", "PER", "ORG", "LOC"})
    for (const char* figure : {"precision", "recall", "f1"})
      EXPECT_EQ(json[type][figure], 0.0) << type << figure;
}

TEST(Scoring, MismatchedSentenceCountsAreRejected) {
  EXPECT_THROW(score_entities({{}, {}}, {{}}), std::invalid_argument);
}

TEST(Report, JsonHasTheFixedShapeAndRoundedFigures) {
  const auto report = score_entities({{{"PER", 0, 1}, {"PER", 2, 3}, {"PER", 4, 5}}}, {{{"PER", 0, 1}}});
  EXPECT_EQ(report_to_json(report).dump(), R"({"overall":{"precision":1.0,"recall":0.3333,"f1":0.5},)"
                                           R"("PER":{"precision":1.0,"recall":0.3333,"f1":0.5},)"
                                           R"("ORG":{"precision":0.0,"recall":0.0,"f1":0.0},)"
                                           R"("LOC":{"precision":0.0,"recall":0.0,"f1":0.0}})");
}

// The evaluation groups tokens into spans itself (the engine's results carry no
// offsets), so its grouping must agree with the engine's for every label pattern.
TEST(AggregateEntitySpans, GroupsAsTheEngineDoes) {
  const std::vector<std::string> id2label = {"O", "B-PER", "I-PER", "B-ORG", "I-ORG", "B-LOC", "I-LOC"};
  tokenizer_settings settings;
  settings.do_lower_case = false;
  settings.strip_accents = false;
  const wordpiece_tokenizer tokenizer = make_wordpiece_tokenizer(
      {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "Ahmet", "Yıl", "##maz", "'", "ın", "Ankara", "Van", "evi"},
      settings);
  const std::string text = "Ahmet Yılmaz'ın Ankara Van evi";
  const std::vector<token> tokens = tokenize(tokenizer, text);
  ASSERT_EQ(tokens.size(), 8u);  // Ahmet Yıl ##maz ' ın Ankara Van evi

  struct label_case {
    std::vector<int> labels;
    std::vector<std::pair<std::string, std::string>> expected;  // type, covered text
  };
  const std::vector<label_case> cases = {
      {{1, 2, 2, 0, 0, 5, 6, 0}, {{"PER", "Ahmet Yılmaz"}, {"LOC", "Ankara Van"}}},
      // B- always starts a new entity, even right after one of the same type.
      {{1, 1, 2, 0, 0, 5, 5, 0}, {{"PER", "Ahmet"}, {"PER", "Yılmaz"}, {"LOC", "Ankara"}, {"LOC", "Van"}}},
      // I- after O or after another type starts an entity of its own.
      {{2, 2, 6, 0, 0, 6, 4, 4},
       {{"PER", "Ahmet Yıl"}, {"LOC", "maz"}, {"LOC", "Ankara"}, {"ORG", "Van evi"}}},
      {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<entity_span> spans = aggregate_entity_spans(id2label, tokens, c.labels);
    const auto results = aggregate_simple(tokenizer, id2label, text, tokens, c.labels);
    ASSERT_EQ(spans.size(), c.expected.size());
    ASSERT_EQ(results.size(), spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].type, c.expected[i].first);
      EXPECT_EQ(text.substr(spans[i].begin, spans[i].end - spans[i].begin), c.expected[i].second);
      EXPECT_EQ(results[i].entity_group, spans[i].type);
    }
  }
  EXPECT_THROW(aggregate_entity_spans(id2label, tokens, {0, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace orvessa::ner
