#pragma once
// Paths and UTF-8 text. Every path the program receives or shows is UTF-8; on Windows the
// narrow std::filesystem conversions would use the ANSI code page and break Turkish letters.

#include <filesystem>
#include <string>

namespace orvessa::base {

std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// The folder of a UTF-8 path, absolute: a path relative to the working folder still has one.
std::filesystem::path folder_of(const std::string& path);

// Whether anything exists at a UTF-8 path; false also when the test itself fails.
bool path_exists(const std::string& path) noexcept;

}  // namespace orvessa::base
