// orvessa-inspect extract PDF: the text of a PDF, as the mask command reads it.
#include <iostream>

#include "commands.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::inspect {

int run_extract(const arguments& args) {
  const parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.positionals.size() != 1) throw usage_error("expected one PDF path");
  std::cout << documents::extract_pdf_text(parsed.positionals[0]);
  return std::cout.flush() ? 0 : 1;
}

}  // namespace orvessa::inspect
