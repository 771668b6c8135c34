// orvessa-inspect eval-ner [--model DIR] CORPUS: entity-level precision, recall and F1
// of the named-entity engine on a labelled corpus, per type and overall.
#include <iostream>

#include "commands.hpp"
#include "ner/engine.hpp"
#include "ner/evaluation.hpp"

namespace orvessa::inspect {

int run_eval_ner(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {"--model"});
  if (parsed.positionals.size() != 1) throw usage_error("expected one corpus file");
  const std::vector<ner::labelled_sentence> sentences = ner::parse_corpus(read_input(parsed.positionals[0]));

  const auto model_dir = parsed.option("--model");
  const ner::ner_engine engine =
      model_dir ? ner::load_ner_engine(std::filesystem::path(*model_dir)) : ner::load_ner_engine();
  std::cerr << "model: " << ner::describe_model(engine) << "\n";

  // Each sentence is one call, as run_ner would get it: tokens labelled through the
  // engine's own windows, then grouped the engine's way but keeping byte offsets.
  std::vector<std::vector<ner::entity_span>> gold, predicted;
  gold.reserve(sentences.size());
  predicted.reserve(sentences.size());
  for (const ner::labelled_sentence& sentence : sentences) {
    gold.push_back(sentence.entities);
    const std::vector<ner::token> tokens = ner::tokenize(engine.tokenizer, sentence.text);
    if (tokens.empty()) {
      predicted.emplace_back();
      continue;
    }
    predicted.push_back(
        ner::aggregate_entity_spans(engine.model.config.id2label, tokens, ner::label_tokens(engine, tokens)));
  }
  std::cout << ner::report_to_json(ner::score_entities(gold, predicted)).dump(2) << "\n";
  return std::cout.flush() ? 0 : 1;
}

}  // namespace orvessa::inspect
