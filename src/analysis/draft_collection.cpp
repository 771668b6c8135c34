#include "analysis/draft_collection.hpp"

#include <unordered_set>

#include "analysis/identifiers.hpp"
#include "analysis/name_context.hpp"
#include "analysis/pattern_detector.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

// A set of texts that remembers the order in which they were first added.
struct draft_set {
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;

  void add(const std::string& word, const std::string& label) {
    std::string entry = word + " (" + label + ")";
    if (seen.insert(entry).second) entries.push_back(std::move(entry));
  }
};

bool has_letter(const std::string& word) {
  for (const char32_t c : decode_utf8(word))
    if (is_letter(c)) return true;
  return false;
}

}  // namespace

std::string label_map(std::string_view engine_label) {
  if (engine_label == "PER") return "KISI";
  if (engine_label == "ORG") return "KURUM";
  if (engine_label == "LOC") return "LOKASYON";
  return std::string(engine_label);
}

std::vector<text_chunk> split_into_located_chunks(std::string_view text) {
  std::vector<text_chunk> chunks;
  text_chunk chunk;
  std::size_t chunk_length = 0;  // in characters, line feeds included
  const auto close_chunk = [&] {
    if (has_non_whitespace(chunk.text)) chunks.push_back(std::move(chunk));
    chunk = {};
    chunk_length = 0;
  };
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    const std::size_t length = text_length(paragraph);
    // The line feed appended after a paragraph is not counted against the limit.
    if (chunk_length + length >= chunk_limit) close_chunk();
    if (chunk.text.empty()) chunk.offset = start;
    chunk.text.append(paragraph);
    chunk.text += '\n';
    chunk_length += length + 1;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  close_chunk();
  return chunks;
}

std::vector<std::string> split_into_chunks(std::string_view text) {
  std::vector<std::string> chunks;
  for (text_chunk& chunk : split_into_located_chunks(text)) chunks.push_back(std::move(chunk.text));
  return chunks;
}

std::vector<finding> collect_findings(std::string_view text, const ner_pipeline& engine) {
  std::vector<finding> findings;
  for (const text_chunk& chunk : split_into_located_chunks(text)) {
    for (detection& result : engine(chunk.text)) {
      finding found{std::move(result.word), std::move(result.entity_group)};
      found.source = detector::engine;
      if (result.end > result.start)
        found.start = chunk.offset + result.start, found.end = chunk.offset + result.end;
      findings.push_back(std::move(found));
    }
  }
  for (detection& result : find_all_detections(text))
    findings.push_back({std::move(result.word), std::move(result.entity_group), result.start, result.end,
                        detector::pattern});
  return findings;
}

std::vector<std::string> draft_entries(const std::vector<finding>& findings) {
  draft_set drafts;
  for (const finding& found : findings) {
    if (found.source == detector::engine) {
      // Trimming comes first: a space that follows a leading "##" stays.
      const std::string word = replace_literal(trim(found.text), "##", "");
      // A finding without a letter is a piece of a number ("500" of "266.500₺"), and a form
      // label ("T.C. Kimlik No") or the label before a name ("Gönderen", which the engine may
      // read as the end of the name on the line above) names no one: as aliases they would mask
      // inside amounts and every label of the form.
      if (text_length(word) > 2 && has_letter(word) && !is_field_label(word) && !is_name_label(word))
        drafts.add(word, label_map(found.label));
    } else {
      drafts.add(trim(found.text), found.label);
    }
  }
  return std::move(drafts.entries);
}

std::vector<std::string> get_draft_entities_hybrid(std::string_view text, const ner_pipeline& engine) {
  return draft_entries(collect_findings(text, engine));
}

}  // namespace orvessa::analysis
