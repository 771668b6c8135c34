#pragma once
// Reading the text of a page image with Tesseract, for pages that are a scan without a text layer.

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace orvessa::documents {

// Eight-bit grey pixels, row after row.
struct gray_image {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  int dpi = 0;
};

struct text_recognizer_deleter {
  void operator()(tesseract::TessBaseAPI* api) const;
};
using text_recognizer = std::unique_ptr<tesseract::TessBaseAPI, text_recognizer_deleter>;

// Tesseract set up for Turkish, with its data from where the installed package put it (or from
// TESSDATA_PREFIX). Fails with a message that names the missing Turkish data.
text_recognizer load_turkish_text_recognizer();

// The text Tesseract reads on the image: its lines in reading order, separated by line feeds,
// paragraphs by an empty line.
std::string recognize_text(tesseract::TessBaseAPI& recognizer, const gray_image& image);

}  // namespace orvessa::documents
