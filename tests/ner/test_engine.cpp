#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "ner/engine.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::analysis {
void PrintTo(const detection& d, std::ostream* out) {
  *out << "{\"" << d.word << "\", " << d.entity_group << "}";
}
}  // namespace orvessa::analysis

namespace orvessa::ner {
namespace {

using analysis::detection;
const std::filesystem::path fixtures = std::filesystem::path(ORVESSA_FIXTURES_DIR) / "ner";

nlohmann::json model_goldens() {
  std::ifstream in(fixtures / "model_goldens.json", std::ios::binary);
  return nlohmann::json::parse(in);
}

std::vector<detection> golden_results(const nlohmann::json& entry) {
  std::vector<detection> results;
  for (const auto& r : entry["results"]) results.push_back({r["word"], r["entity_group"]});
  return results;
}

// The goldens' labels come from single precision. The tiny model's random weights leave
// its logits so close together that the byte kernel's rounding flips some labels, so the
// label goldens read it with that kernel's single-precision sibling; the byte kernel itself
// is held to the reference logits below.
const ner_engine& tiny_engine() {
  static const ner_engine engine = [] {
    ner_engine loaded = load_ner_engine(fixtures / "tiny-model");
    loaded.model.kernel = single_precision_kernel(loaded.model.kernel);
    return loaded;
  }();
  return engine;
}

// The reference is a PyTorch BERT evaluated in double precision on the same weights.
void expect_logits_match(const bert_model& model, const nlohmann::json& golden) {
  const std::vector<int> ids = golden["ids"];
  const std::vector<float> logits = classify_tokens(model, {ids});
  const auto& rows = golden["logits"];
  ASSERT_EQ(logits.size(), rows.size() * rows[0].size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      ASSERT_NEAR(logits[r * rows[r].size() + c], rows[r][c].get<double>(), 1e-4)
          << "token " << r << " class " << c;
}

// With every instruction set this processor runs (up to ORVESSA_MAX_ISA), each with its
// best dense kernel and with OpenBLAS.
TEST(NerEngine, LogitsMatchReferenceForEveryStoredDtypeAndKernel) {
  const nlohmann::json goldens = model_goldens();
  ASSERT_FALSE(goldens["short"].empty());
  for (const char* file :
       {"tiny-model/model.safetensors", "tiny-model-f16.safetensors", "tiny-model-bf16.safetensors"}) {
    bert_model model = load_bert_model(fixtures / file, tiny_engine().model.config);
    for (const instruction_set set : instruction_sets_up_to(usable_instruction_set())) {
      const dense_kernel best = best_dense_kernel(set);
      for (const dense_kernel kernel : {dense_kernel::blas, single_precision_kernel(best), best}) {
        // The byte kernels are not exact by design: ByteKernelsKeepTheBundledModelsLabels.
        if (kernel != single_precision_kernel(kernel)) continue;
        SCOPED_TRACE(testing::Message()
                     << file << ", " << instruction_set_name(set) << ", kernel " << static_cast<int>(kernel));
        model.instructions = set;
        model.kernel = kernel;
        for (const auto& golden : goldens["short"]) expect_logits_match(model, golden);
      }
    }
  }
}

// The byte kernels round every input of a dense layer to one of 256 values, and every weight
// to one of 255 (AVX-512 VNNI) or 127 (AVX2). On the bundled model and a two-page document
// they give the labels of single precision (all of them when this was written; one in 200
// may differ where a token's two best classes lie close together). The held-out figures
// they keep are in tools/ner/README.md.
TEST(NerEngine, ByteKernelsKeepTheBundledModelsLabels) {
  ner_engine engine =
      load_ner_engine(std::filesystem::path(ORVESSA_SOURCE_DIR) / "models" / "turkish-ner-compact");
  std::ifstream in(std::filesystem::path(ORVESSA_FIXTURES_DIR) / "corpus" / "tutanak.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<token> tokens = tokenize(engine.tokenizer, text);
  ASSERT_GT(tokens.size(), 1000u);
  size_t kernels_run = 0;
  for (const instruction_set set : instruction_sets_up_to(usable_instruction_set())) {
    const dense_kernel bytes_kernel = best_dense_kernel(set);
    if (bytes_kernel == single_precision_kernel(bytes_kernel)) continue;
    SCOPED_TRACE(instruction_set_name(set));
    ++kernels_run;
    engine.model.kernel = single_precision_kernel(bytes_kernel);
    const std::vector<int> exact = label_tokens(engine, tokens);
    engine.model.kernel = bytes_kernel;
    const std::vector<int> bytes = label_tokens(engine, tokens);
    ASSERT_EQ(bytes.size(), exact.size());
    size_t differing = 0;
    for (size_t i = 0; i < exact.size(); ++i) differing += bytes[i] != exact[i];
    EXPECT_LE(differing, exact.size() / 200) << differing << " of " << exact.size() << " tokens";
  }
  if (kernels_run == 0) GTEST_SKIP() << "no byte kernel here";
}

TEST(NerEngine, BatchedSequencesGiveTheSameLogitsAsSingleOnes) {
  const nlohmann::json goldens = model_goldens();
  std::vector<std::vector<int>> batch;
  std::vector<float> one_by_one;
  for (const auto& golden : goldens["short"]) {
    batch.push_back(golden["ids"]);
    const auto single = classify_tokens(tiny_engine().model, {batch.back()});
    one_by_one.insert(one_by_one.end(), single.begin(), single.end());
  }
  const auto batched = classify_tokens(tiny_engine().model, batch);
  ASSERT_EQ(batched.size(), one_by_one.size());
  for (size_t i = 0; i < batched.size(); ++i) ASSERT_NEAR(batched[i], one_by_one[i], 1e-4) << i;
}

TEST(NerEngine, ResultsMatchSimpleAggregationGoldens) {
  const nlohmann::json goldens = model_goldens();
  for (const auto& golden : goldens["short"]) {
    SCOPED_TRACE(golden["text"].get<std::string>());
    EXPECT_EQ(run_ner(tiny_engine(), golden["text"].get<std::string>()), golden_results(golden));
  }
}

// About 3000 tokens: read in overlapping windows, every token labelled from the window
// where it has the most context, so the results run to the end of the text.
TEST(NerEngine, LongTextIsReadWholeInOverlappingWindows) {
  const nlohmann::json golden = model_goldens()["long"];
  const std::string text = golden["text"];
  const std::vector<token> tokens = tokenize(tiny_engine().tokenizer, text);
  ASSERT_GT(tokens.size(), 3000u);
  EXPECT_EQ(label_tokens(tiny_engine(), tokens), golden["labels"].get<std::vector<int>>());
  const auto results = run_ner(tiny_engine(), text);
  EXPECT_EQ(results, golden_results(golden));
}

// Every token in a window, neighbours overlapping by the asked amount, each token read where
// it has the most context; and no more work than that needs: as few windows as full-length
// ones would take, and together hardly more token rows than the text and the overlaps.
TEST(NerEngine, WindowPlanCoversEveryTokenWithBoundedWindows) {
  struct plan_case {
    size_t tokens, window, overlap;
  };
  for (const plan_case c : {plan_case{0, 510, 128},
                            {1, 510, 128},
                            {510, 510, 128},
                            {511, 510, 128},
                            {893, 510, 128},
                            {1440, 510, 128},
                            {3046, 510, 128},
                            {10, 4, 1},
                            {10, 4, 0},
                            {7, 3, 5}}) {
    SCOPED_TRACE(testing::Message() << c.tokens << " tokens, window " << c.window << ", overlap "
                                    << c.overlap);
    const auto windows = plan_windows(c.tokens, c.window, c.overlap);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.front().first, 0u);
    EXPECT_EQ(windows.back().first + windows.back().count, c.tokens);
    for (size_t w = 0; w < windows.size(); ++w) {
      EXPECT_LE(windows[w].count, c.window);
      if (w > 0) {
        EXPECT_GT(windows[w].first, windows[w - 1].first);
        EXPECT_GE(windows[w - 1].first + windows[w - 1].count,
                  windows[w].first + std::min(c.overlap, c.window - 1));
      }
    }
    const size_t overlap = std::min(c.overlap, c.window - 1), n = windows.size();
    if (n > 1) {
      EXPECT_LT((n - 1) * c.window - (n - 2) * overlap, c.tokens) << "one window fewer would do";
      size_t rows = 0;
      for (const token_window& w : windows) rows += w.count;
      EXPECT_LE(rows, c.tokens + (n - 1) * overlap + 2 * n);
    }
    const auto best = best_window_per_token(c.tokens, windows);
    for (size_t i = 0; i < c.tokens; ++i) {
      const token_window& chosen = windows[best[i]];
      ASSERT_TRUE(i >= chosen.first && i < chosen.first + chosen.count) << i;
      const size_t context = std::min(i - chosen.first, chosen.first + chosen.count - 1 - i);
      for (const token_window& other : windows) {
        if (i >= other.first && i < other.first + other.count) {
          EXPECT_GE(context, std::min(i - other.first, other.first + other.count - 1 - i)) << i;
        }
      }
    }
  }
}

TEST(NerEngine, TextWithoutTokensGivesNoResults) {
  for (const char* text : {"", "   \n\t ", "\x01\x02"}) EXPECT_TRUE(run_ner(tiny_engine(), text).empty());
}

// The aggregation rules on hand-made labels: a B- tag or a change of tag starts a new
// group, a label without prefix continues its own tag, groups tagged O are left out,
// and an unknown token takes its text from the input.
TEST(SimpleAggregation, GroupsTokensByTag) {
  tokenizer_settings cased;
  cased.do_lower_case = cased.strip_accents = false;
  wordpiece_tokenizer tokenizer = make_wordpiece_tokenizer(
      {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "Ahmet", "Yıl", "##maz", "Ankara", "'", "da", "ve", "."}, cased);
  const std::vector<std::string> labels = {"O", "B-PER", "I-PER", "B-LOC", "I-LOC", "MISC", "B-X-Y"};
  const std::string text = "Ahmet Yılmaz Ankara'da ve Ωx.";
  const std::vector<token> tokens = tokenize(tokenizer, text);
  ASSERT_EQ(tokens.size(), 9u);  // Ahmet Yıl ##maz Ankara ' da ve [UNK] .
  struct aggregation_case {
    std::vector<int> labels;
    std::vector<detection> expected;
  };
  const aggregation_case cases[] = {
      {{1, 2, 2, 3, 0, 0, 0, 0, 0}, {{"Ahmet Yılmaz", "PER"}, {"Ankara", "LOC"}}},
      // B- starts a new group even after the same tag; I- after another tag starts one too.
      {{1, 1, 2, 4, 4, 4, 0, 0, 0}, {{"Ahmet", "PER"}, {"Yılmaz", "PER"}, {"Ankara ' da", "LOC"}}},
      // A group may begin with a continuation piece: its "##" is kept.
      {{1, 0, 2, 0, 0, 0, 0, 0, 0}, {{"Ahmet", "PER"}, {"##maz", "PER"}}},
      // A label without B-/I- counts as I- of itself; the name is what follows the first '-'.
      {{5, 5, 6, 6, 0, 0, 0, 2, 2},
       {{"Ahmet Yıl", "MISC"}, {"##maz", "X-Y"}, {"Ankara", "X-Y"}, {"Ωx.", "PER"}}},
      // The unknown token's word is its text in the input; the clean-up joins " ." to ".".
      {{0, 0, 0, 0, 0, 0, 3, 4, 4}, {{"ve Ωx.", "LOC"}}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(aggregate_simple(tokenizer, labels, text, tokens, c.labels), c.expected)
        << testing::PrintToString(c.labels);
}

TEST(SimpleAggregation, ResultsSpanTheirFirstAndLastTokensInTheText) {
  tokenizer_settings cased;
  cased.do_lower_case = cased.strip_accents = false;
  wordpiece_tokenizer tokenizer = make_wordpiece_tokenizer(
      {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "Ahmet", "Yıl", "##maz", "Ankara", "'", "da", "ve", "."}, cased);
  const std::vector<std::string> labels = {"O", "B-PER", "I-PER", "B-LOC", "I-LOC"};
  const std::string text = "Ahmet Yılmaz Ankara'da ve Ωx.";
  const std::vector<token> tokens = tokenize(tokenizer, text);
  const std::vector<detection> results =
      aggregate_simple(tokenizer, labels, text, tokens, {1, 2, 2, 3, 4, 4, 0, 1, 2});
  ASSERT_EQ(results.size(), 3u);
  const auto span = [&](const detection& d) { return text.substr(d.start, d.end - d.start); };
  EXPECT_EQ(span(results[0]), "Ahmet Yılmaz");
  EXPECT_EQ(span(results[1]), "Ankara'da");
  EXPECT_EQ(results[1].word, "Ankara ' da");  // the word stays the decoder's, only the span is the text's
  EXPECT_EQ(span(results[2]), "Ωx.");
}

TEST(NerEngine, DamagedModelFolderIsAnError) {
  const orvessa::test_support::scratch_folder scratch;
  const auto dir = scratch / "model";
  EXPECT_THROW(load_ner_engine(dir), model_error);
  std::filesystem::create_directories(dir);
  for (const char* name : {"config.json", "vocab.txt", "tokenizer_config.json", "model.safetensors"})
    std::filesystem::copy_file(fixtures / "tiny-model" / name, dir / name);
  EXPECT_NO_THROW(load_ner_engine(dir));

  const auto write = [&](const char* name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << content;
  };
  std::ifstream config_in(fixtures / "tiny-model" / "config.json");
  const nlohmann::json config = nlohmann::json::parse(config_in);
  const std::pair<const char*, nlohmann::json> bad_configs[] = {
      {"id2label", nullptr},         {"id2label", {{"0", "O"}, {"2", "B-PER"}}},
      {"hidden_act", "swish"},       {"num_attention_heads", 5},
      {"hidden_size", -1},           {"hidden_size", 64},
      {"num_hidden_layers", 3},      {"vocab_size", 10},
      {"max_position_embeddings", 2}};
  for (const auto& [key, value] : bad_configs) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    nlohmann::json changed = config;
    if (value.is_null())
      changed.erase(key);
    else
      changed[key] = value;
    write("config.json", changed.dump());
    EXPECT_THROW(load_ner_engine(dir), model_error);
  }
  write("config.json", "{ not json");
  EXPECT_THROW(load_ner_engine(dir), model_error);
}

TEST(NerEngine, DeeplyNestedOrHugeSettingsFilesAreRefused) {
  const orvessa::test_support::scratch_folder scratch;
  const auto dir = scratch / "model";
  std::filesystem::create_directories(dir);
  for (const char* name : {"config.json", "vocab.txt", "tokenizer_config.json", "model.safetensors"})
    std::filesystem::copy_file(fixtures / "tiny-model" / name, dir / name);
  std::ifstream config_in(fixtures / "tiny-model" / "config.json");
  const std::string config{std::istreambuf_iterator<char>(config_in), std::istreambuf_iterator<char>()};
  const auto write = [&](const char* name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << content;
  };
  const auto refused_with = [&](const std::string& expected) {
    try {
      load_ner_engine(dir);
      ADD_FAILURE() << "the model was loaded";
    } catch (const model_error& error) {
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
  };
  // A value nested 100,000 deep, where the configuration names the activation.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  write("config.json", "{\"hidden_act\": " + deep + "," + config.substr(config.find('{') + 1));
  refused_with("deeper than 64 levels");
  // A message quotes no more than 200 bytes of a value.
  nlohmann::json long_activation = nlohmann::json::parse(config);
  long_activation["hidden_act"] = std::string(500000, 'x');
  write("config.json", long_activation.dump());
  try {
    load_ner_engine(dir);
    ADD_FAILURE() << "the model was loaded";
  } catch (const model_error& error) {
    EXPECT_LT(std::string(error.what()).size(), 200 + 100 + (dir / "config.json").string().size());
  }
  write("config.json", config);
  write("tokenizer_config.json", "{\"unk_token\": {\"content\": " + deep + "}}");
  refused_with("deeper than 64 levels");
  write("tokenizer_config.json", "{\"x\": \"" + std::string(1 << 20, 'x') + "\"}");
  refused_with("larger than 1 MB");
}

}  // namespace
}  // namespace orvessa::ner
