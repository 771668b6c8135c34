#include "ner/engine.hpp"

#include <algorithm>

#include "ner/model_store.hpp"

namespace orvessa::ner {

namespace fs = std::filesystem;

namespace {

// BERT's 512 positions hold [CLS], [SEP] and at most 510 tokens of text.
constexpr size_t longest_window = 510;
constexpr size_t window_overlap = 128;
constexpr size_t batch_rows = 2048;

ner_engine load_from(const fs::path& dir, std::string description,
                     const std::optional<fs::path>& packed_cache) {
  if (!is_model_dir(dir))
    throw model_error("'" + dir.string() +
                      "' is not a model folder (needs config.json, vocab.txt and model.safetensors)");
  ner_engine engine;
  bert_config config = read_bert_config(dir / "config.json");
  engine.tokenizer =
      load_wordpiece_tokenizer(dir / "vocab.txt", read_tokenizer_settings(dir / "tokenizer_config.json"));
  if (engine.tokenizer.id_to_token.size() > static_cast<size_t>(config.vocab_size))
    throw model_error("'" + (dir / "vocab.txt").string() + "' has more tokens than the model's vocab_size");
  if (config.max_position_embeddings < 3) throw model_error("the model has too few positions");
  engine.model = load_bert_model(dir / "model.safetensors", std::move(config), packed_cache);
  engine.description = std::move(description);
  return engine;
}

std::pair<char, std::string_view> split_tag(std::string_view label) {
  if (label.starts_with("B-")) return {'B', label.substr(2)};
  if (label.starts_with("I-")) return {'I', label.substr(2)};
  return {'I', label};
}

}  // namespace

ner_engine load_ner_engine(std::optional<fs::path> model_dir) {
  const store_environment environment = current_store_environment();
  const std::optional<fs::path> packed_cache = packed_cache_dir(environment);
  if (model_dir) return load_from(*model_dir, "model from " + model_dir->string(), packed_cache);
  model_location location = locate_model(environment);
  return load_from(location.dir, std::move(location.description), packed_cache);
}

std::string describe_model(const ner_engine& engine) {
  return engine.description;
}

std::vector<token_window> plan_windows(size_t token_count, size_t window_size, size_t overlap) {
  if (token_count <= window_size) return {{0, token_count}};
  const size_t stride = std::max<size_t>(1, window_size > overlap ? window_size - overlap : 1);
  const size_t kept_overlap = window_size - stride;
  // As many windows as full windows `stride` apart need, but each only as long as keeps
  // `kept_overlap` between neighbours once they are spread evenly: no token is read more
  // often than its context needs.
  const size_t count = (token_count - window_size + stride - 1) / stride + 1;
  const auto spacing = [&](size_t size) { return (token_count - size + count - 2) / (count - 1); };
  size_t size = (token_count + (count - 1) * kept_overlap + count - 1) / count;
  while (size < window_size && size - std::min(size, spacing(size)) < kept_overlap) ++size;
  std::vector<token_window> windows;
  for (size_t w = 0; w + 1 < count; ++w) windows.push_back({w * spacing(size), size});
  windows.push_back({token_count - size, size});
  return windows;
}

std::vector<size_t> best_window_per_token(size_t token_count, const std::vector<token_window>& windows) {
  std::vector<size_t> best(token_count, 0);
  std::vector<size_t> context(token_count, 0);
  std::vector<bool> covered(token_count, false);
  for (size_t w = 0; w < windows.size(); ++w) {
    const token_window& window = windows[w];
    for (size_t i = window.first; i < window.first + window.count && i < token_count; ++i) {
      const size_t here = std::min(i - window.first, window.first + window.count - 1 - i);
      if (!covered[i] || here > context[i]) best[i] = w, context[i] = here, covered[i] = true;
    }
  }
  return best;
}

std::vector<int> label_tokens(const ner_engine& engine, const std::vector<token>& tokens) {
  const bert_config& config = engine.model.config;
  const size_t window_size =
      std::min(longest_window, static_cast<size_t>(config.max_position_embeddings) - 2);
  const std::vector<token_window> windows =
      plan_windows(tokens.size(), window_size, std::min(window_overlap, window_size / 2));
  const std::vector<size_t> best = best_window_per_token(tokens.size(), windows);
  const size_t classes = config.id2label.size();
  std::vector<int> labels(tokens.size());

  // Windows run in batches of about batch_rows tokens: enough rows for efficient GEMMs,
  // while the activations of a very long chunk never need to be held at once.
  for (size_t batch_first = 0; batch_first < windows.size();) {
    std::vector<std::vector<int>> sequences;
    size_t rows = 0;
    size_t batch_end = batch_first;
    for (; batch_end < windows.size() &&
           (batch_end == batch_first || rows + windows[batch_end].count + 2 <= batch_rows);
         ++batch_end) {
      const token_window& window = windows[batch_end];
      std::vector<int>& ids = sequences.emplace_back();
      ids.reserve(window.count + 2);
      ids.push_back(engine.tokenizer.cls_id);
      for (size_t i = window.first; i < window.first + window.count; ++i) ids.push_back(tokens[i].id);
      ids.push_back(engine.tokenizer.sep_id);
      rows += ids.size();
    }
    const std::vector<float> logits = classify_tokens(engine.model, sequences);
    for (size_t w = batch_first, row = 0; w < batch_end; row += windows[w].count + 2, ++w) {
      for (size_t i = windows[w].first; i < windows[w].first + windows[w].count; ++i) {
        if (best[i] != w) continue;
        const float* scores = logits.data() + (row + 1 + (i - windows[w].first)) * classes;
        labels[i] = static_cast<int>(std::max_element(scores, scores + classes) - scores);
      }
    }
    batch_first = batch_end;
  }
  return labels;
}

std::vector<analysis::detection> aggregate_simple(const wordpiece_tokenizer& tokenizer,
                                                  const std::vector<std::string>& id2label,
                                                  std::string_view text, const std::vector<token>& tokens,
                                                  const std::vector<int>& labels) {
  std::vector<analysis::detection> results;
  std::vector<std::string> pieces;
  std::string_view group_label;
  size_t group_start = 0;  // byte offsets of the group's first token's start and last token's end
  size_t group_end = 0;
  auto close_group = [&] {
    if (pieces.empty()) return;
    // The group's name is what follows the first '-' of its first token's label.
    const size_t dash = group_label.find('-');
    std::string entity_group(dash == std::string_view::npos ? group_label : group_label.substr(dash + 1));
    if (entity_group != "O")
      results.push_back({decode_wordpieces(pieces), std::move(entity_group), group_start, group_end});
    pieces.clear();
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view label = id2label.at(static_cast<size_t>(labels[i]));
    if (!pieces.empty()) {
      const auto [bi, tag] = split_tag(label);
      if (tag != split_tag(group_label).second || bi == 'B') close_group();
    }
    const token& t = tokens[i];
    if (pieces.empty()) group_label = label, group_start = t.begin;
    group_end = t.end;
    pieces.push_back(t.id == tokenizer.unk_id ? std::string(text.substr(t.begin, t.end - t.begin))
                                              : tokenizer.id_to_token.at(static_cast<size_t>(t.id)));
  }
  close_group();
  return results;
}

std::vector<analysis::detection> run_ner(const ner_engine& engine, std::string_view chunk) {
  const std::vector<token> tokens = tokenize(engine.tokenizer, chunk);
  if (tokens.empty()) return {};
  return aggregate_simple(engine.tokenizer, engine.model.config.id2label, chunk, tokens,
                          label_tokens(engine, tokens));
}

}  // namespace orvessa::ner
