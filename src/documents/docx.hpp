#pragma once
// The text of a Word document (DOCX) changed in place: only the characters inside its text runs
// change, so every run keeps its formatting and everything else in the file stays as it was.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvessa::documents {

// Bytes [begin, end) of a text to be replaced by `text`.
struct text_edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// What to change in a text: edits in order, not overlapping, each at least one byte long.
using text_edit_plan = std::function<std::vector<text_edit>(std::string_view text)>;

// Writes a copy of the DOCX at `in` to `out` (a new file; see base/files.hpp for putting it in
// place) with its text edited. `plan` receives, once, the text of the body, headers, footers,
// footnotes, endnotes and comments: the text runs of each paragraph joined, each paragraph ended
// by a line feed. An edit that spans several runs (Word splits a word into runs freely) is
// written into the run where it begins; the rest of its characters leave the runs that held them.
// Raises std::runtime_error with a message fit to show when the file is not a readable DOCX.
void rewrite_docx_text(const std::filesystem::path& in, const std::filesystem::path& out,
                       const text_edit_plan& plan);

// The text `rewrite_docx_text` hands to its plan.
std::string docx_text(const std::filesystem::path& path);

}  // namespace orvessa::documents
