#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/detection.hpp"
#include "ner/bert.hpp"
#include "ner/wordpiece.hpp"

namespace orvessa::ner {

// A loaded token-classification model with its tokenizer. Movable, not copyable; calls
// to run_ner do not change it.
struct ner_engine {
  wordpiece_tokenizer tokenizer;
  bert_model model;
  std::string description;  // which model was loaded, and from where
};

// Loads the model from `model_dir`, or, without one, from the local model store
// (locate_model). Local files only. A missing or damaged model is a model_error. The packed
// weights are kept in packed_cache_dir for the next load.
ner_engine load_ner_engine(std::optional<std::filesystem::path> model_dir = {});

std::string describe_model(const ner_engine& engine);

// Named entities of one chunk of text with "simple" aggregation: consecutive tokens
// with the same tag form one result unless a token starts a new entity (B-); the
// result's word is the WordPiece decoding of its tokens and its entity_group the tag
// without its B-/I- prefix; results tagged O are left out. A chunk longer than the
// model's input is read in overlapping windows, so no text is ever skipped.
std::vector<analysis::detection> run_ner(const ner_engine& engine, std::string_view chunk);

// ---- the steps of run_ner, exposed for tests and benchmarks

// Token windows of at most `window_size` tokens covering [0, token_count): consecutive
// windows overlap by at least `overlap` tokens (window_size - 1 at most), the last one
// ends at the last token, and they are as few and as short as that allows, spread evenly.
struct token_window {
  size_t first = 0;
  size_t count = 0;
};
std::vector<token_window> plan_windows(size_t token_count, size_t window_size, size_t overlap);

// For every token the window in which it lies farthest from both window edges.
std::vector<size_t> best_window_per_token(size_t token_count, const std::vector<token_window>& windows);

// The class id of every token (argmax of its logits, the first maximum on ties).
std::vector<int> label_tokens(const ner_engine& engine, const std::vector<token>& tokens);

// "simple" aggregation of labelled tokens into results.
std::vector<analysis::detection> aggregate_simple(const wordpiece_tokenizer& tokenizer,
                                                  const std::vector<std::string>& id2label,
                                                  std::string_view text, const std::vector<token>& tokens,
                                                  const std::vector<int>& labels);

}  // namespace orvessa::ner
