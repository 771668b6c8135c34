#include "ner/evaluation.hpp"

#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>

namespace orvessa::ner {
namespace {

const char* const scored_types[] = {"PER", "ORG", "LOC"};

std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// "'ta", "'nın", "’de": an apostrophe followed by a letter, written against the word
// before it in running text. A lone quote mark is not a suffix.
bool is_apostrophe_suffix(std::string_view token) {
  size_t rest = 0;
  if (token.starts_with("'"))
    rest = 1;
  else if (token.starts_with("\u2019"))
    rest = 3;
  else
    return false;
  if (token.size() <= rest) return false;
  const unsigned char next = static_cast<unsigned char>(token[rest]);
  return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next >= 0x80;
}

std::string entity_type_of(std::string_view token) {
  if (token == "[PER") return "PER";
  if (token == "[ORG") return "ORG";
  if (token == "[LOC") return "LOC";
  return {};
}

double ratio(size_t part, size_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / whole;
}

double rounded(double value) {
  return std::round(value * 10000.0) / 10000.0;
}

}  // namespace

labelled_sentence parse_corpus_line(std::string_view line) {
  labelled_sentence sentence;
  std::string open_type;
  size_t open_begin = 0;
  bool open_has_tokens = false;
  for (std::string_view token : split_tokens(line)) {
    const std::string type = entity_type_of(token);
    if (!type.empty()) {
      if (!open_type.empty()) throw std::runtime_error("entity opened inside another entity");
      open_type = type;
      open_has_tokens = false;
      continue;
    }
    if (token == "]" && !open_type.empty()) {
      if (!open_has_tokens) throw std::runtime_error("empty entity");
      sentence.entities.push_back({open_type, open_begin, sentence.text.size()});
      open_type.clear();
      continue;
    }
    if (!sentence.text.empty() && !is_apostrophe_suffix(token)) sentence.text += ' ';
    if (!open_type.empty() && !open_has_tokens) {
      open_begin = sentence.text.size();
      open_has_tokens = true;
    }
    sentence.text += token;
  }
  if (!open_type.empty()) throw std::runtime_error("entity not closed at the end of the line");
  return sentence;
}

std::vector<labelled_sentence> parse_corpus(std::string_view content) {
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  std::vector<labelled_sentence> sentences;
  size_t line_number = 0;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    try {
      labelled_sentence sentence = parse_corpus_line(line);
      if (!sentence.text.empty()) sentences.push_back(std::move(sentence));
    } catch (const std::runtime_error& error) {
      throw std::runtime_error("corpus line " + std::to_string(line_number) + ": " + error.what());
    }
  }
  return sentences;
}

std::vector<entity_span> aggregate_entity_spans(const std::vector<std::string>& id2label,
                                                const std::vector<token>& tokens,
                                                const std::vector<int>& labels) {
  if (tokens.size() != labels.size()) throw std::invalid_argument("every token needs one label");
  std::vector<entity_span> spans;
  std::string current_tag;  // empty: no open entity
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view label = id2label.at(static_cast<size_t>(labels[i]));
    const bool begins = label.starts_with("B-");
    const std::string_view tag = begins || label.starts_with("I-") ? label.substr(2) : label;
    if (tag == "O") {
      current_tag.clear();
      continue;
    }
    if (!current_tag.empty() && tag == current_tag && !begins) {
      spans.back().end = tokens[i].end;
      continue;
    }
    current_tag = tag;
    spans.push_back({current_tag, tokens[i].begin, tokens[i].end});
  }
  return spans;
}

double entity_scores::precision() const {
  return ratio(true_positives, true_positives + false_positives);
}

double entity_scores::recall() const {
  return ratio(true_positives, true_positives + false_negatives);
}

double entity_scores::f1() const {
  const double p = precision(), r = recall();
  return p + r == 0.0 ? 0.0 : 2.0 * p * r / (p + r);
}

evaluation_report score_entities(const std::vector<std::vector<entity_span>>& gold,
                                 const std::vector<std::vector<entity_span>>& predicted) {
  if (gold.size() != predicted.size())
    throw std::invalid_argument("gold and predicted entities cover different numbers of sentences");
  evaluation_report report;
  for (const char* type : scored_types) report.by_type[type];
  using key = std::tuple<std::string, size_t, size_t>;
  for (size_t i = 0; i < gold.size(); ++i) {
    // Sets, so that an entity listed twice is counted once on either side.
    std::set<key> gold_set, predicted_set;
    for (const auto& e : gold[i]) gold_set.emplace(e.type, e.begin, e.end);
    for (const auto& e : predicted[i]) predicted_set.emplace(e.type, e.begin, e.end);
    for (const auto& e : predicted_set) {
      const bool hit = gold_set.count(e) > 0;
      auto& by_type = report.by_type[std::get<0>(e)];
      (hit ? by_type.true_positives : by_type.false_positives)++;
      (hit ? report.overall.true_positives : report.overall.false_positives)++;
    }
    for (const auto& e : gold_set) {
      if (predicted_set.count(e)) continue;
      report.by_type[std::get<0>(e)].false_negatives++;
      report.overall.false_negatives++;
    }
  }
  return report;
}

nlohmann::ordered_json report_to_json(const evaluation_report& report) {
  auto figures = [](const entity_scores& s) {
    nlohmann::ordered_json out;
    out["precision"] = rounded(s.precision());
    out["recall"] = rounded(s.recall());
    out["f1"] = rounded(s.f1());
    return out;
  };
  nlohmann::ordered_json out;
  out["overall"] = figures(report.overall);
  for (const char* type : scored_types) out[type] = figures(report.by_type.at(type));
  return out;
}

}  // namespace orvessa::ner
