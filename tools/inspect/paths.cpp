// orvessa-inspect paths PATH: the four companion paths of PATH as a JSON object.
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "metadata/companion_files.hpp"

namespace orvessa::inspect {

int run_paths(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() != 1) throw usage_error("expected exactly one PATH");
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(parsed.positionals[0]);
  nlohmann::ordered_json out = {{"original_pdf", paths.original_pdf},
                                {"masked_pdf", paths.masked_pdf},
                                {"unmasked_pdf", paths.unmasked_pdf},
                                {"json_path", paths.json_path}};
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace orvessa::inspect
