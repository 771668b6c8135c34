// orvessa-inspect mask METADATA [FILE]: the text with every alias of METADATA masked.
// orvessa-inspect restore METADATA [FILE]: the text with every mask code of METADATA restored.
#include <iostream>

#include "commands.hpp"
#include "metadata/masking.hpp"

namespace orvessa::inspect {
namespace {

using text_transform = std::string (*)(std::string_view, const metadata::metadata_document&);

int transform_input(const arguments& args, text_transform transform) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.empty() || parsed.positionals.size() > 2)
    throw usage_error("expected METADATA and at most one FILE");
  const metadata::metadata_document document = metadata::read_metadata_file(parsed.positionals[0]);
  const std::string text = read_input(
      parsed.positionals.size() > 1 ? std::optional<std::string>(parsed.positionals[1]) : std::nullopt);
  std::cout << transform(text, document);
  return 0;
}

}  // namespace

int run_mask(const arguments& args) {
  return transform_input(args, metadata::apply_masking_from_json);
}

int run_restore(const arguments& args) {
  return transform_input(args, metadata::restore_masks_from_json);
}

}  // namespace orvessa::inspect
