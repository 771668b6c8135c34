// libFuzzer target: the metadata file reader on arbitrary bytes. Every input must end in
// a document or a std::runtime_error; a document that was read must write out and read
// back as itself.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "metadata/metadata_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvessa::metadata::metadata_document document;
  try {
    document = orvessa::metadata::parse_metadata_document(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string written = orvessa::metadata::metadata_document_to_text(document);
  if (orvessa::metadata::parse_metadata_document(written) != document) __builtin_trap();
  return 0;
}
