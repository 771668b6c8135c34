// orvessa-inspect ner [--model DIR] [--offsets] [FILE]: the engine's results for the whole text,
// with --offsets each with its byte offsets in the text.
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "ner/engine.hpp"

namespace orvessa::inspect {

int run_ner(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {"--model"}, {"--offsets"});
  const bool offsets = parsed.flag("--offsets");
  if (parsed.positionals.size() > 1) throw usage_error("expected at most one FILE");
  const auto model = parsed.option("--model");
  const ner::ner_engine engine =
      ner::load_ner_engine(model ? std::optional<std::filesystem::path>(*model) : std::nullopt);
  std::cerr << "model: " << ner::describe_model(engine) << "\n";
  const std::string text = read_input(
      parsed.positionals.empty() ? std::nullopt : std::optional<std::string>(parsed.positionals[0]));
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const auto& result : ner::run_ner(engine, text)) {
    results.push_back({{"word", result.word}, {"entity_group", result.entity_group}});
    if (offsets) results.back().update({{"start", result.start}, {"end", result.end}});
  }
  std::cout << results.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
