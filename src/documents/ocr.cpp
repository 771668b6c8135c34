#include "documents/ocr.hpp"

#include <tesseract/baseapi.h>

#include <stdexcept>

namespace orvessa::documents {

void text_recognizer_deleter::operator()(tesseract::TessBaseAPI* api) const {
  api->End();
  delete api;
}

text_recognizer load_turkish_text_recognizer() {
  text_recognizer recognizer(new tesseract::TessBaseAPI());
  // Null: the data folder compiled into the library, or TESSDATA_PREFIX when it is set.
  if (recognizer->Init(nullptr, "tur", tesseract::OEM_DEFAULT) != 0)
    throw std::runtime_error(
        "Metin tanıma (OCR) için Türkçe dil verisi (tur.traineddata) bulunamadı. Taranmış sayfaları "
        "okumak için Tesseract'ın Türkçe verisini kurun (Debian/Ubuntu: tesseract-ocr-tur paketi).");
  // Scans are often rotated by a degree or two and hold tables and columns: automatic page
  // segmentation finds the blocks and their order.
  recognizer->SetPageSegMode(tesseract::PSM_AUTO);
  return recognizer;
}

std::string recognize_text(tesseract::TessBaseAPI& recognizer, const gray_image& image) {
  recognizer.SetImage(image.pixels, image.width, image.height, 1, image.stride);
  recognizer.SetSourceResolution(image.dpi);
  const std::unique_ptr<char[]> text(recognizer.GetUTF8Text());
  recognizer.Clear();
  if (!text) throw std::runtime_error("Metin tanıma (OCR) sayfayı okuyamadı");
  return text.get();
}

}  // namespace orvessa::documents
