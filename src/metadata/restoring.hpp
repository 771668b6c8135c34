#pragma once
// Finding the mask codes of a metadata document in a text and choosing what replaces each: the
// masked PDF's own text, or an AI's answer that wrote the codes its own way.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/metadata_document.hpp"

namespace orvessa::metadata {

// A code of the document found in a text: the bytes [begin, end) and the mask it stands for.
// Besides the exact masks, the forms AI tools write are recognised: another case and Turkish
// letters ([kişi_001]), no zero padding ([KISI_1]), spaces or hyphens inside the brackets
// ([KISI_ 001], [KURUM VEYA ADRES_2]), round or curly brackets ((KISI_001)), markdown emphasis
// inside them ([**KISI_001**]), and no brackets at all where the code stands as a word of its
// own with its underscore (KISI_001, never inside another word).
struct found_code {
  std::size_t begin;
  std::size_t end;
  std::string mask;
};

// The codes in order, none overlapping: at each place the longest code that begins there.
// Linear in the length of the text.
std::vector<found_code> find_mask_codes(std::string_view text, const metadata_document& document);

// Bytes [begin, end) of a text to be replaced by `text`.
struct text_replacement {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// What restores each code of the text, in order. When the text holds as many codes in all as the
// document recorded (the masked text itself), the k-th occurrence of a code takes the k-th written
// form recorded for it, where its count matches too. Otherwise (an edited text, an AI's answer)
// the item's canonical value stands in, "canonical_value" else "value". A code whose items have no
// value and no record that covers it stays as written.
std::vector<text_replacement> plan_restoring(std::string_view text, const metadata_document& document);

// The text with the replacements made; they are in order and do not overlap.
std::string apply_replacements(std::string_view text, const std::vector<text_replacement>& replacements);

}  // namespace orvessa::metadata
