#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/detection.hpp"
#include "analysis/finding.hpp"

namespace orvessa::analysis {

// The named-entity engine: given one chunk of text, its findings with their `word` (as the
// tokenizer rebuilds it, possibly with surrounding whitespace and "##") and `entity_group`
// ("PER", "ORG", "LOC" or another label). Failures are raised.
using ner_pipeline = std::function<std::vector<detection>(const std::string& chunk)>;

// Longest chunk the engine is given, in characters, unless a single paragraph is longer.
inline constexpr std::size_t chunk_limit = 1500;

// The label a draft entry carries for an engine label: PER -> KISI, ORG -> KURUM,
// LOC -> LOKASYON; any other label is kept as it is.
std::string label_map(std::string_view engine_label);

// The text cut at line feeds into paragraphs and packed into chunks below chunk_limit
// characters, in order; chunks with no visible character are left out. Each chunk ends with
// a line feed. A paragraph of chunk_limit characters or more is a chunk of its own.
std::vector<std::string> split_into_chunks(std::string_view text);

// The same chunks with the byte offset at which each starts in the text.
struct text_chunk {
  std::string text;
  std::size_t offset = 0;
};
std::vector<text_chunk> split_into_located_chunks(std::string_view text);

// Every finding of the engine (over the chunks, in order) and then of the pattern detector (over
// the whole text), with offsets in the text where the detector gives them.
std::vector<finding> collect_findings(std::string_view text, const ner_pipeline& engine);

// The draft entries "word (LABEL)" of findings, each distinct entry once, first finding first:
// engine words trimmed, then without "##", kept when longer than two characters, labels renamed
// by label_map; pattern words trimmed, kept whatever their length, labels as they are.
std::vector<std::string> draft_entries(const std::vector<finding>& findings);

// draft_entries(collect_findings(text, engine)).
std::vector<std::string> get_draft_entities_hybrid(std::string_view text, const ner_pipeline& engine);

}  // namespace orvessa::analysis
