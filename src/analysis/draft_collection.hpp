#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/detection.hpp"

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

// Every finding of the engine (over the chunks) and of the pattern detector (over the whole
// text) as "word (LABEL)", each distinct entry once, first finding first. Engine words of two
// characters or fewer are dropped.
std::vector<std::string> get_draft_entities_hybrid(std::string_view text, const ner_pipeline& engine);

}  // namespace orvessa::analysis
