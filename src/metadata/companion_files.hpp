#pragma once

#include <string>
#include <string_view>

namespace orvessa::metadata {

// The PDF a command works on and the files that sit beside it, all named from one base.
struct companion_paths {
  std::string original_pdf;  // base + ".pdf"
  std::string masked_pdf;    // base + "_masked.pdf"
  std::string unmasked_pdf;  // base + "_unmasked.pdf"
  std::string json_path;     // base + "_metadata.json"

  bool operator==(const companion_paths&) const = default;
};

// Derives the four names from whichever of them the user clicked: a trailing ".pdf" and
// then a trailing "_masked" are removed (letter case ignored). The folder part is kept as
// written; nothing is resolved or normalised.
companion_paths get_base_name_and_paths(std::string_view path);

// Whether `path` names a masked PDF: its base lost a "_masked" ending (rapor_masked.pdf,
// rapor_MASKED.PDF).
bool is_masked_pdf_name(std::string_view path);

// The files beside any file the unmask command restores (a PDF, or an AI's answer such as
// cevap.txt, rapor_masked.md, cevap.docx): the restored file and the metadata file named from it.
// For a TXT, Markdown (.md, .markdown) or DOCX file the base is the path without its extension
// and then without a "_masked" ending (letter case ignored); the restored file is base +
// "_unmasked" + the extension as written, the metadata file base + "_metadata.json". Any other
// path (a PDF) gets the companion names above.
struct answer_companions {
  std::string unmasked;
  std::string json_path;
};
answer_companions get_answer_companions(std::string_view path);

// Whether the path names a TXT, Markdown or DOCX file (by its extension, letter case ignored).
bool is_answer_file(std::string_view path);

// The extension of the file-name part, lowercased ASCII with its dot (".docx"); empty if none.
std::string file_extension(std::string_view path);

// The text after the last slash or backslash, and after a drive prefix such as "C:".
std::string file_name_part(std::string_view path);

}  // namespace orvessa::metadata
