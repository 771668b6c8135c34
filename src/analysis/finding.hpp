#pragma once
// A finding of a detector in the document text, before it becomes a draft entry.

#include <cstddef>
#include <string>

namespace orvessa::analysis {

enum class detector { engine, pattern };

struct finding {
  // The text as the detector gave it: an engine word may carry surrounding whitespace and "##".
  std::string text;
  // The detector's own label: PER, ORG, LOC or another engine label; EPOSTA, TELEFON, ADRES,
  // TARIH, FIYAT_TEKLIFI from the patterns.
  std::string label;
  // Byte offsets [start, end) in the document text; no_offset when the detector did not say.
  std::size_t start = no_offset;
  std::size_t end = no_offset;
  detector source = detector::pattern;

  static constexpr std::size_t no_offset = static_cast<std::size_t>(-1);
};

}  // namespace orvessa::analysis
