#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvessa::ner {

// A model file that cannot be used: damaged, truncated, or not the model we expect.
struct model_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class tensor_dtype { f32, f16, bf16 };

struct tensor_info {
  std::string name;
  tensor_dtype dtype;
  bool readable = true;  // F32, F16 or BF16
  std::vector<int64_t> shape;
  size_t begin = 0;  // byte range inside the data section
  size_t end = 0;
};

// The tensor table of a safetensors file held in `file` (all of it: the 8-byte header
// length, the JSON header and the data). Every offset and shape is checked against the
// file's size, so a damaged file gives a model_error and never an out-of-bounds read.
// Dtypes other than F32, F16 and BF16 are listed with their ranges checked but are
// rejected only when read.
struct safetensors_table {
  std::vector<tensor_info> tensors;
  size_t data_offset = 0;  // where the data section starts in the file
};
safetensors_table parse_safetensors(std::span<const std::byte> file);

// A read-only memory mapping of a whole file; movable, unmapped on destruction.
struct mapped_file {
  mapped_file() = default;
  explicit mapped_file(const std::filesystem::path& path);
  mapped_file(mapped_file&& other) noexcept;
  mapped_file& operator=(mapped_file&& other) noexcept;
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  ~mapped_file();

  std::span<const std::byte> bytes() const { return {data_, size_}; }

 private:
  const std::byte* data_ = nullptr;
  size_t size_ = 0;
#ifdef _WIN32
  void* file_handle_ = nullptr;
  void* mapping_handle_ = nullptr;
#endif
  void release() noexcept;
};

struct safetensors_file {
  std::filesystem::path path;
  mapped_file map;
  safetensors_table table;
};

safetensors_file open_safetensors(const std::filesystem::path& path);

// The tensor of that name, or nullptr.
const tensor_info* find_tensor(const safetensors_file& file, const std::string& name);

// The tensor's values as F32. When the stored data already is aligned F32 the result
// points into the mapping and `storage` is left untouched; otherwise the values are
// converted into `storage`, which must then outlive the result. A missing tensor, a
// shape other than `expected_shape` or an unsupported dtype is a model_error.
const float* tensor_as_f32(const safetensors_file& file, const std::string& name,
                           const std::vector<int64_t>& expected_shape, std::vector<float>& storage);

}  // namespace orvessa::ner
