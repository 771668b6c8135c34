// orvessa-inspect write-pdf OUT.pdf [FILE]: a text (a file, or standard input) written
// as a PDF, as the mask and unmask commands write their output.
#include "commands.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::inspect {

int run_write_pdf(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.empty() || parsed.positionals.size() > 2)
    throw usage_error("expected an output path and at most one input file");
  const std::optional<std::string> input =
      parsed.positionals.size() == 2 ? std::optional(parsed.positionals[1]) : std::nullopt;
  documents::write_text_pdf(parsed.positionals[0], read_input(input));
  return 0;
}

}  // namespace orvessa::inspect
