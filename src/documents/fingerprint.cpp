#include <mupdf/fitz.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/paths.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::documents {

std::string file_sha256(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error("Dosya okunamadı: " + base::path_to_utf8(path) + " (" + std::strerror(errno) +
                             ")");
  fz_sha256 state;
  fz_sha256_init(&state);
  std::array<char, 1 << 16> block{};
  while (file) {
    file.read(block.data(), block.size());
    fz_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                     static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) throw std::runtime_error("Dosya okunamadı: " + base::path_to_utf8(path));
  std::array<unsigned char, 32> digest{};
  fz_sha256_final(&state, digest.data());
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest) {
    text += hex[byte >> 4];
    text += hex[byte & 0xF];
  }
  return text;
}

}  // namespace orvessa::documents
