// orvessa-inspect drafts [--all] [--model DIR | --engine-json FILE] [FILE]: the draft entries of a
// text, JSON array. Without --engine-json the real engine runs (from DIR, or the model store).
// --all: every detector as the masking job runs them (the engine on capitals in title case too,
// and the rules beside the engine), instead of the engine and the patterns alone.
#include <iostream>

#include <nlohmann/json.hpp>

#include "analysis/draft_collection.hpp"
#include "commands.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::inspect {

namespace {

// A stand-in engine from a JSON object that maps an exact chunk text to its results,
// [{"word": ..., "entity_group": ...}, ...]; any other chunk gives none.
analysis::ner_pipeline engine_from_json(const std::string& path) {
  nlohmann::json table = read_json_input(path);
  if (!table.is_object()) throw std::runtime_error("'" + path + "' must hold a JSON object");
  return [table = std::move(table)](const std::string& chunk) {
    std::vector<analysis::detection> results;
    const auto found = table.find(chunk);
    if (found == table.end() || !found->is_array()) return results;
    for (const auto& result : *found) {
      if (!result.is_object()) continue;
      results.push_back({result.value("word", ""), result.value("entity_group", "")});
    }
    return results;
  };
}

}  // namespace

int run_drafts(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {"--engine-json", "--model"}, {"--all"});
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const auto engine_json = parsed.option("--engine-json");
  const auto model = parsed.option("--model");
  if (engine_json && model) throw usage_error("--model and --engine-json exclude each other");
  analysis::ner_pipeline engine;
  if (engine_json) {
    engine = engine_from_json(*engine_json);
  } else {
    pipeline::loaded_engine loaded =
        pipeline::load_engine(model ? std::optional<std::filesystem::path>(*model) : std::nullopt);
    std::cerr << "model: " << loaded.description << "\n";
    engine = std::move(loaded.pipeline);
  }
  const std::string text = read_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));
  const std::vector<std::string> drafts = parsed.flag("--all")
                                              ? pipeline::detect_drafts(text, engine, engine)
                                              : analysis::get_draft_entities_hybrid(text, engine);
  std::cout << nlohmann::json(drafts).dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
