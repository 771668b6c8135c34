#include "base/paths.hpp"

namespace orvessa::base {

std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path folder_of(const std::string& path) {
  return std::filesystem::absolute(path_from_utf8(path)).parent_path();
}

bool path_exists(const std::string& path) noexcept {
  try {
    std::error_code error;
    return std::filesystem::exists(path_from_utf8(path), error);
  } catch (...) {
    return false;
  }
}

}  // namespace orvessa::base
