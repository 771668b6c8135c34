// orvessa-inspect restore METADATA [FILE]: the text with every mask code of METADATA restored.
#include <iostream>

#include "commands.hpp"
#include "metadata/masking.hpp"

namespace orvessa::inspect {

int run_restore(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.empty() || parsed.positionals.size() > 2)
    throw usage_error("expected METADATA and at most one FILE");
  const metadata::metadata_document document = metadata::read_metadata_file(parsed.positionals[0]);
  const std::string text = read_input(
      parsed.positionals.size() > 1 ? std::optional<std::string>(parsed.positionals[1]) : std::nullopt);
  std::cout << metadata::restore_masks_from_json(text, document);
  return 0;
}

}  // namespace orvessa::inspect
