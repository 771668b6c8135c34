#include "base/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/paths.hpp"
#include "base/process.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvessa::base {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporary_prefix = ".orvessa-";
constexpr std::string_view temporary_suffix = ".tmp";

// The process id in a temporary file's name, or nothing when the name is not one of ours.
std::optional<unsigned long> temporary_file_owner(const std::string& name) {
  if (name.size() <= temporary_prefix.size() + temporary_suffix.size() ||
      name.compare(0, temporary_prefix.size(), temporary_prefix) != 0 ||
      name.compare(name.size() - temporary_suffix.size(), temporary_suffix.size(), temporary_suffix) != 0)
    return std::nullopt;
  const std::size_t digits_end = name.find('-', temporary_prefix.size());
  if (digits_end == std::string::npos || digits_end == temporary_prefix.size() ||
      digits_end - temporary_prefix.size() > 10)
    return std::nullopt;
  unsigned long id = 0;
  for (std::size_t i = temporary_prefix.size(); i < digits_end; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return id;
}

}  // namespace

fs::path temporary_path_beside(const fs::path& target) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, sizeof digits - 2);
  std::string name(temporary_prefix);
  name += std::to_string(current_process_id()) + "-";
  for (int i = 0; i < 10; ++i) name += digits[pick(random)];
  name += temporary_suffix;
  return target.parent_path() / name;
}

void remove_stale_temporary_files(const fs::path& folder) noexcept {
  try {
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end;
         !error && entry != end; entry.increment(error)) {
      const std::optional<unsigned long> owner = temporary_file_owner(entry->path().filename().string());
      if (owner && *owner != current_process_id() && !process_is_running(*owner) &&
          entry->is_regular_file(error))
        discard_file(entry->path());
    }
  } catch (...) {
    // Cleaning up is a courtesy: the run goes on without it.
  }
}

void replace_file(const fs::path& temporary, const fs::path& target) {
  std::error_code error;
  // A folder of that name is never replaced, even an empty one (rename would allow it).
  if (fs::is_directory(target, error)) {
    discard_file(temporary);
    throw std::runtime_error("Hedef bir klasör, dosya olarak yazılamaz: " + path_to_utf8(target));
  }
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

void copy_permission_bits(const fs::path& source, const fs::path& path) {
  constexpr fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  std::error_code error;
  const fs::perms bits = fs::status(source, error).permissions() & read_write;
  if (!error) fs::permissions(path, bits, error);
  if (error)
    throw std::runtime_error("Dosyanın erişim izinleri ayarlanamadı: " + path_to_utf8(path) + " (" +
                             error.message() + ")");
}

void write_file(const fs::path& path, std::string_view bytes) {
#ifdef _WIN32
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  if (!stream)
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(errno) + ")");
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream) throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path));
#else
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0)
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(errno) + ")");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int cause = errno;
      ::close(file);
      throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(cause) + ")");
    }
    written += static_cast<std::size_t>(count);
  }
  // On the disk before it is renamed into place: a crash then leaves the old file or the new one.
  if (::fsync(file) != 0) {
    const int cause = errno;
    ::close(file);
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(cause) + ")");
  }
  if (::close(file) != 0)
    throw std::runtime_error("Dosya yazılamadı: " + path_to_utf8(path) + " (" + std::strerror(errno) + ")");
#endif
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
