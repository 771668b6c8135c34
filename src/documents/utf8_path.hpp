#pragma once

#include <filesystem>
#include <string>

namespace orvessa::documents {

// A path as UTF-8 text, for messages and for libraries that take UTF-8 file names
// (on Windows, path::string() would use the ANSI code page and fail on Turkish letters).
inline std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace orvessa::documents
