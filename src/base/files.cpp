#include "base/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/paths.hpp"

namespace orvessa::base {

namespace fs = std::filesystem;

fs::path temporary_path_beside(const fs::path& target) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, sizeof digits - 2);
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += digits[pick(random)];
  fs::path temporary = target;
  temporary += "." + suffix + ".tmp";
  return temporary;
}

void replace_file(const fs::path& temporary, const fs::path& target) {
  std::error_code error;
  // A folder of that name is never replaced, even an empty one (rename would allow it).
  if (fs::is_directory(target, error)) {
    discard_file(temporary);
    throw std::runtime_error("Hedef bir klasör, dosya olarak yazılamaz: " + path_to_utf8(target));
  }
  // The new file keeps the access rights the user gave the old one (a restored PDF made private
  // stays private).
  std::error_code no_old_file;
  const auto old_status = fs::status(target, no_old_file);
  if (!no_old_file && fs::is_regular_file(old_status))
    fs::permissions(temporary, old_status.permissions(), no_old_file);
  fs::rename(temporary, target, error);
  if (error) {
    discard_file(temporary);
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(target) + " (" + error.message() + ")");
  }
}

void discard_file(const fs::path& temporary) noexcept {
  std::error_code ignored;
  fs::remove(temporary, ignored);
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  if (!stream)
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(errno) + ")");
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream) throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path));
}

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  temporary_file temporary(target);
  write_file(temporary.path, bytes);
  replace_file(temporary.path, target);
}

void replace_file_pair(const fs::path& new_first, const fs::path& first, const fs::path& new_second,
                       const fs::path& second) {
  std::error_code error;
  fs::path old_first;
  if (fs::exists(first, error)) {
    if (!fs::is_regular_file(first, error))
      throw std::runtime_error("'" + path_to_utf8(first) + "' bir dosya değil");
    old_first = temporary_path_beside(first);
    fs::rename(first, old_first);
  }
  try {
    fs::rename(new_first, first);
    fs::rename(new_second, second);
  } catch (...) {
    fs::remove(first, error);
    if (!old_first.empty()) fs::rename(old_first, first, error);
    throw;
  }
  if (!old_first.empty()) fs::remove(old_first, error);
}

}  // namespace orvessa::base
