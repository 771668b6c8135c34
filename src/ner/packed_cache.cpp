#include "ner/packed_cache.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/files.hpp"
#include "base/paths.hpp"

namespace orvessa::ner {

namespace fs = std::filesystem;

namespace {

// Bump when a packed layout changes, or the kernels' numbers: copies written by other versions
// are then ignored. (2: the byte kernel took number 3 from AMX.)
constexpr int packed_layout_version = 2;

// 64-bit FNV-1a: enough to tell files apart, not a defence against anyone.
uint64_t fnv1a(std::span<const std::byte> bytes, uint64_t hash = 14695981039346656037ull) {
  for (const std::byte b : bytes) hash = (hash ^ static_cast<uint8_t>(b)) * 1099511628211ull;
  return hash;
}

std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string packed_identity(const safetensors_file& source, dense_kernel kernel, size_t payload_bytes) {
  const std::span<const std::byte> bytes = source.map.bytes();
  std::error_code error;
  fs::path path = fs::weakly_canonical(source.path, error);
  if (error) path = source.path;
  const auto modified = fs::last_write_time(source.path, error);
  // The header (names, shapes, offsets), then 4096 samples of 64 bytes spread over the data
  // (a few milliseconds): a model trained again in the same shapes differs in all of them.
  const size_t data = std::min(source.table.data_offset, bytes.size());
  uint64_t content = fnv1a(bytes.first(data));
  const size_t span = bytes.size() - data;
  constexpr size_t samples = 4096;
  for (size_t i = 0; i < samples && span > 0; ++i) {
    const size_t at = data + span / samples * i;
    content = fnv1a(bytes.subspan(at, std::min<size_t>(64, bytes.size() - at)), content);
  }
  return "orvessa packed weights " + std::to_string(packed_layout_version) + "\nkernel " +
         std::to_string(static_cast<int>(kernel)) + "\nsource " + base::path_to_utf8(path) + "\nsize " +
         std::to_string(bytes.size()) + "\nmodified " + std::to_string(modified.time_since_epoch().count()) +
         "\ncontent " + hex(content) + "\npayload " + std::to_string(payload_bytes) + "\n";
}

fs::path packed_cache_path(const fs::path& cache_dir, const std::string& identity) {
  return cache_dir / (hex(fnv1a(std::as_bytes(std::span(identity.data(), identity.size())))) + ".packed");
}

std::optional<mapped_file> open_packed_cache(const fs::path& path, const std::string& identity,
                                             size_t payload_bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != packed_header_bytes + payload_bytes)
    return std::nullopt;
#ifndef _WIN32
  // The weights decide what gets masked: a copy that someone else wrote, or could have
  // changed, is not used (the folder may be shared when XDG_CACHE_HOME points elsewhere).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_uid != ::geteuid() ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::nullopt;
#endif
  try {
    mapped_file file(path);
    const std::span<const std::byte> header = file.bytes().first(packed_header_bytes);
    const auto* text = reinterpret_cast<const char*>(header.data());
    const std::string_view stored(text, strnlen(text, header.size()));
    if (stored != identity) return std::nullopt;
    // Used now: the pruning after a write keeps the copies used last.
    fs::last_write_time(path, fs::file_time_type::clock::now(), error);
    return file;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void write_packed_header(std::span<std::byte> file, const std::string& identity) {
  if (identity.size() >= packed_header_bytes) throw model_error("the packed weights' identity is too long");
  std::fill_n(file.begin(), packed_header_bytes, std::byte{0});
  std::memcpy(file.data(), identity.data(), identity.size());
}

void write_packed_cache(const fs::path& path, std::span<const std::byte> file) {
  const fs::path folder = path.parent_path();
  fs::create_directories(folder);
  base::remove_stale_temporary_files(folder);
  base::write_file_atomically(path,
                              std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  // Copies of models that were replaced or are no longer used would fill the disk: only the
  // ones written or used last are kept (a copy still mapped elsewhere stays readable there).
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> copies;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".packed" && entry.path() != path)
      copies.emplace_back(entry.last_write_time(error), entry.path());
  std::sort(copies.begin(), copies.end(), std::greater<>());
  for (size_t i = kept_packed_copies - 1; i < copies.size(); ++i) fs::remove(copies[i].second, error);
}

}  // namespace orvessa::ner
