// libFuzzer target: restoring a text with a metadata file, both from the input. The input is
// split at its first NUL byte into the metadata file's text and the text to restore. Either may
// be anything (invalid UTF-8 and JSON included); reading or restoring may refuse it with
// std::runtime_error, but never crash; a restored text is at most the text with each byte
// replaced by the longest value or recorded written form, and for short inputs whose codes are
// all written exactly it is, without the record, what a plain scan gives (at each place the
// longest mask there, replaced by the value of its first item that has one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/text.hpp"
#include "metadata/masking.hpp"
#include "metadata/metadata_document.hpp"
#include "metadata/restoring.hpp"

namespace {

bool has_non_whitespace(const std::string& value) {
  return !orvessa::analysis::trim(value).empty();
}

std::string plain_scan_restore(std::string_view text, const orvessa::metadata::metadata_document& document) {
  std::string restored;
  for (size_t pos = 0; pos < text.size();) {
    const std::string* longest = nullptr;
    orvessa::metadata::for_each_item(document, [&](const auto& item) {
      if (!item.mask.empty() && text.substr(pos).starts_with(item.mask) &&
          (!longest || item.mask.size() > longest->size()))
        longest = &item.mask;
    });
    if (!longest) {
      restored += text[pos++];
      continue;
    }
    const std::string* replacement = nullptr;
    orvessa::metadata::for_each_item(document, [&](const auto& item) {
      const std::string value = item.canonical_value.value_or(item.value.value_or(""));
      if (!replacement && item.mask == *longest && has_non_whitespace(value))
        replacement = item.canonical_value ? &*item.canonical_value : &*item.value;
    });
    restored += replacement ? *replacement : *longest;
    pos += longest->size();
  }
  return restored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::string_view metadata_text = input.substr(0, split);
  const std::string_view text = split < input.size() ? input.substr(split + 1) : std::string_view();
  orvessa::metadata::metadata_document document;
  try {
    document = orvessa::metadata::parse_metadata_document(metadata_text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::string restored;
  try {
    restored = orvessa::metadata::restore_masks_from_json(text, document);
  } catch (const std::runtime_error&) {
    return 0;  // the text is not UTF-8
  }
  size_t longest_value = 1;
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const auto& item : *section)
      longest_value = std::max({longest_value, item.canonical_value.value_or("").size(),
                                item.value.value_or("").size(), item.mask.size()});
  for (const auto& [mask, forms] : document.occurrences)
    for (const std::string& form : forms) longest_value = std::max(longest_value, form.size());
  if (restored.size() > text.size() * longest_value) __builtin_trap();
  // Restoring a text without any mask code's first byte and without a digit (every code written
  // another way has its number) gives the text back.
  bool may_hold_code = text.find_first_of("0123456789") != std::string_view::npos;
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const auto& item : *section)
      if (!item.mask.empty() && text.find(item.mask.front()) != std::string_view::npos) may_hold_code = true;
  if (!may_hold_code && restored != text) __builtin_trap();
  if (text.size() <= 4096) {
    const std::vector<orvessa::metadata::found_code> codes =
        orvessa::metadata::find_mask_codes(text, document);
    const bool all_exact = std::all_of(codes.begin(), codes.end(), [&](const auto& code) {
      return text.substr(code.begin, code.end - code.begin) == code.mask;
    });
    document.occurrences.clear();
    if (all_exact &&
        orvessa::metadata::restore_masks_from_json(text, document) != plain_scan_restore(text, document))
      __builtin_trap();
  }
  return 0;
}
