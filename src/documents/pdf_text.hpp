#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The plain text of a PDF, and a text written as a new, simple PDF.
// Failures raise std::runtime_error with a message fit to show to the user.
namespace orvessa::documents {

// The text of every page of the PDF at path, in page order, each page's text
// followed by one line feed (a page without a text layer gives just the line feed).
// The file is closed again before this returns, also when it fails.
std::string extract_pdf_text(const std::filesystem::path& path);

// Writes text (UTF-8) as a PDF at path, replacing any file of that name only once
// the new one is complete: A4 pages, 10 pt type, 5 mm lines, the text flowing from
// the top of the first page, wrapped at word boundaries, new pages as needed.
void write_text_pdf(const std::filesystem::path& path, std::string_view text);

// The writing half of write_text_pdf: writes a new file at path, which must not exist
// yet (it is meant for a temporary path; see base/files.hpp). A file left by a
// failed write is removed.
void write_text_pdf_file(const std::filesystem::path& path, std::string_view text);

}  // namespace orvessa::documents
