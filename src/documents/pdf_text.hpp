#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The plain text of a PDF, and a text written as a new, simple PDF.
// Failures raise std::runtime_error with a message fit to show to the user.
namespace orvessa::documents {

// Which page is being read, of how many, and whether it is a scan read by text
// recognition (OCR), which takes seconds where a text page takes a millisecond.
struct page_progress {
  int page = 0;  // from 1
  int pages = 0;
  bool ocr = false;
};
using page_progress_callback = std::function<void(const page_progress&)>;

// The text of every page of the PDF at path, in page order, each page's text
// followed by one line feed (a page with nothing readable gives just the line feed).
// The text is what a reader sees: lines top to bottom, the cells of a table row on
// one line separated by tabs, two-column text column by column, accents drawn apart
// put back on their letters (NFC), ligatures and words broken at a line end whole.
// A page without a text layer that holds an image is read by text recognition
// (Tesseract, Turkish). `progress` hears of each page before it is read.
// The file is closed again before this returns, also when it fails.
std::string extract_pdf_text(const std::filesystem::path& path, const page_progress_callback& progress = {});

// Writes text (UTF-8) as a PDF at path, replacing any file of that name only once
// the new one is complete: A4 pages, 10 pt type, 5 mm lines, the text flowing from
// the top of the first page, wrapped at word boundaries, new pages as needed.
void write_text_pdf(const std::filesystem::path& path, std::string_view text);

// The writing half of write_text_pdf: writes a new file at path, which must not exist
// yet (it is meant for a temporary path; see base/files.hpp). A file left by a
// failed write is removed.
void write_text_pdf_file(const std::filesystem::path& path, std::string_view text);

// The SHA-256 of the file's bytes as 64 lower-case hex digits: what ties a masked PDF to its
// metadata file. Raises std::runtime_error when the file cannot be read.
std::string file_sha256(const std::filesystem::path& path);

}  // namespace orvessa::documents
