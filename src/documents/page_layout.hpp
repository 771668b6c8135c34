#pragma once
// The text a reader sees on a page, rebuilt from the positions of its characters: accents drawn
// as separate glyphs put back on their letters, lines ordered from top to bottom, the pieces of a
// table row kept on one line, two-column text read column by column, words broken at a line end
// joined again. Knows nothing of PDF: the reader of the file supplies the characters.

#include <string>
#include <vector>

namespace orvessa::documents {

// One character as drawn on the page. Coordinates in points, y growing downward.
struct placed_char {
  char32_t code = 0;
  float left = 0;
  float right = 0;
  float baseline = 0;
  float size = 0;  // the font size
};

// Characters the PDF reader found on one line, in drawing order (which for right-to-left scripts
// runs against the x axis). A line that is not horizontal keeps its order and is read after the
// rest of the page.
struct text_line {
  std::vector<placed_char> chars;
  bool horizontal = true;
};

// The page's text: its lines separated by line feeds (cells of a row by tabs), in NFC, with no
// line feed after the last line.
std::string page_text_from_lines(const std::vector<text_line>& lines);

// Joins words that a hyphen at a line end split in two ("Ka-\nraduman" -> "Karaduman"); a soft
// hyphen marks such a break whatever follows, a plain hyphen only before a lower-case letter.
// Other soft hyphens are dropped. Used on the text of the layout and of text recognition alike.
std::string join_hyphenated_lines(const std::string& text);

}  // namespace orvessa::documents
