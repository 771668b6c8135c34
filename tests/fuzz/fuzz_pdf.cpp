// libFuzzer target: PDF text extraction (MuPDF) on arbitrary bytes, written to a file as
// the program reads one. Every input must end in a text or a std::runtime_error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "documents/pdf_text.hpp"

namespace {
// One file per fuzzing process, removed when it exits.
struct scratch_file {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orvessa-fuzz-pdf-" + std::to_string(getpid()) + ".pdf");
  ~scratch_file() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};
}  // namespace

// LeakSanitizer reads this hook: Tesseract 5.3's layout analysis loses a few hundred bytes of
// blobs on some malformed page images (tesseract::assign_blobs_to_blocks2), inside the library,
// after the program has ended its recognizer. A leak of the program's own has frames of its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtesseract.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const scratch_file scratch;
  const std::filesystem::path& path = scratch.path;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) __builtin_trap();
  }
  try {
    orvessa::documents::extract_pdf_text(path);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
