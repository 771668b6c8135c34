#pragma once

// The packed copy of a model's dense weights, kept in a file between processes. Packing a
// large model at every start costs more than the forward pass of a page of text: fresh memory
// for hundreds of megabytes, zeroed by the system page by page, then filled. A later process
// maps the file an earlier one wrote instead. The file is only an optimisation: one that is
// missing, unreadable or made for another model, kernel or version is packed anew.
//
// Layout: a header of packed_header_bytes holding the identity text (NUL-padded), then the
// packed weights exactly as they lie in memory. The identity names the source file (its
// path, size, modification time, a hash of its header and of samples of its data), the
// kernel, the layout's version and the payload's size, so that a changed model never meets
// an old packed copy.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "ner/dense.hpp"
#include "ner/safetensors.hpp"

namespace orvessa::ner {

inline constexpr size_t packed_header_bytes = 4096;
// Packed copies kept in the cache folder (the ones written or used last).
inline constexpr size_t kept_packed_copies = 4;

// The identity of the packed copy of `source`'s weights for `kernel`, payload_bytes long.
std::string packed_identity(const safetensors_file& source, dense_kernel kernel, size_t payload_bytes);

// Where the packed copy with this identity lives in cache_dir.
std::filesystem::path packed_cache_path(const std::filesystem::path& cache_dir, const std::string& identity);

// The mapped file when it holds this identity and payload_bytes after its header, else
// nothing (never throws).
std::optional<mapped_file> open_packed_cache(const std::filesystem::path& path, const std::string& identity,
                                             size_t payload_bytes);

// The identity written into the first packed_header_bytes of `file` (header and payload in
// one buffer, as the cache file holds them).
void write_packed_header(std::span<std::byte> file, const std::string& identity);

// Writes header and payload to path (a temporary file beside it, then renamed over it; the
// folder is created), then removes all but the kept_packed_copies newest copies in its folder.
// Raises std::runtime_error.
void write_packed_cache(const std::filesystem::path& path, std::span<const std::byte> file);

}  // namespace orvessa::ner
