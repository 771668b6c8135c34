#include "documents/file_replace.hpp"

#include "documents/utf8_path.hpp"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvessa::documents {

std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, sizeof digits - 2);
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += digits[pick(random)];
  std::filesystem::path temporary = target;
  temporary += "." + suffix + ".tmp";
  return temporary;
}

void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  std::error_code error;
  // A folder of that name is never replaced, even an empty one (rename would allow it).
  if (std::filesystem::is_directory(target, error)) {
    discard_file(temporary);
    throw std::runtime_error("Hedef bir klasör, dosya olarak yazılamaz: " + utf8_path(target));
  }
  // The new file keeps the access rights the user gave the old one (a restored PDF
  // made private stays private).
  std::error_code no_old_file;
  const auto old_status = std::filesystem::status(target, no_old_file);
  if (!no_old_file && std::filesystem::is_regular_file(old_status))
    std::filesystem::permissions(temporary, old_status.permissions(), no_old_file);
  std::filesystem::rename(temporary, target, error);
  if (error) {
    discard_file(temporary);
    throw std::runtime_error("Dosya yazılamadı: " + utf8_path(target) + " (" + error.message() + ")");
  }
}

void discard_file(const std::filesystem::path& temporary) noexcept {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
}

}  // namespace orvessa::documents
