#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ner/wordpiece.hpp"

// Entity-level scoring of a named-entity model against a labelled corpus in the news
// NER format: one sentence a line, tokens separated by spaces, entities marked inline
// as "[PER Ahmet Yılmaz ]", apostrophe suffixes as tokens of their own ("'ın").
namespace orvessa::ner {

// An entity as a byte range of a sentence's text and its type ("PER", "ORG", "LOC").
struct entity_span {
  std::string type;
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const entity_span&, const entity_span&) = default;
};

// A corpus sentence as running text and its gold entities.
struct labelled_sentence {
  std::string text;
  std::vector<entity_span> entities;
};

// The text of one corpus line and its entities. Tokens are joined by single spaces,
// except apostrophe suffixes, which are attached to the word before them as running
// text writes them ("Ayvalık'ta"); an entity spans its own tokens only. An entity left
// open at the end of the line, a bracket opened inside another, or an empty entity
// raises std::runtime_error. A "]" outside any entity is an ordinary token.
labelled_sentence parse_corpus_line(std::string_view line);

// Every non-empty line of a corpus file (a leading byte-order mark and CR line ends
// are accepted). Errors name the line.
std::vector<labelled_sentence> parse_corpus(std::string_view content);

// The byte ranges of the entities that "simple" aggregation makes of labelled tokens,
// grouped exactly as the engine's run_ner groups them: consecutive tokens with the
// same tag form one entity unless a token's label starts with "B-"; tokens tagged O
// form none. An entity runs from its first token's begin to its last token's end.
std::vector<entity_span> aggregate_entity_spans(const std::vector<std::string>& id2label,
                                                const std::vector<token>& tokens,
                                                const std::vector<int>& labels);

struct entity_scores {
  size_t true_positives = 0;
  size_t false_positives = 0;
  size_t false_negatives = 0;
  double precision() const;
  double recall() const;
  double f1() const;
};

// Exact-match scores: a prediction counts only when its type, begin and end all equal
// a gold entity's. Predicted types outside the gold types still count against the
// overall precision.
struct evaluation_report {
  entity_scores overall;
  std::map<std::string, entity_scores> by_type;  // always holds PER, ORG and LOC
};

// gold[i] and predicted[i] belong to sentence i; both lists must have the same size.
evaluation_report score_entities(const std::vector<std::vector<entity_span>>& gold,
                                 const std::vector<std::vector<entity_span>>& predicted);

// {"overall": {"precision", "recall", "f1"}, "PER": {...}, "ORG": {...}, "LOC": {...}},
// figures rounded to four decimals.
nlohmann::ordered_json report_to_json(const evaluation_report& report);

}  // namespace orvessa::ner
