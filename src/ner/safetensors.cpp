#include "ner/safetensors.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/bounded_json.hpp"

namespace orvessa::ner {

namespace {

// Element sizes of every dtype the format defines; only the float ones can be read.
size_t element_size(const std::string& dtype) {
  static const std::pair<const char*, size_t> sizes[] = {
      {"F64", 8}, {"F32", 4}, {"F16", 2}, {"BF16", 2}, {"I64", 8},  {"U64", 8},     {"I32", 4},    {"U32", 4},
      {"I16", 2}, {"U16", 2}, {"I8", 1},  {"U8", 1},   {"BOOL", 1}, {"F8_E5M2", 1}, {"F8_E4M3", 1}};
  for (const auto& [name, size] : sizes)
    if (dtype == name) return size;
  return 0;
}

uint64_t read_u64_le(const std::byte* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | std::to_integer<uint64_t>(p[i]);
  return value;
}

size_t checked_index(const nlohmann::json& value, const std::string& what) {
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<int64_t>() < 0))
    throw model_error("safetensors header: " + what + " is not a non-negative integer");
  const uint64_t n = value.get<uint64_t>();
  if (n > std::numeric_limits<size_t>::max() / 2)
    throw model_error("safetensors header: " + what + " is too large");
  return static_cast<size_t>(n);
}

float half_to_float(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t exponent = (h >> 10) & 0x1fu;
  uint32_t mantissa = h & 0x3ffu;
  uint32_t bits;
  if (exponent == 0x1f) {
    bits = sign | 0x7f800000u | (mantissa << 13);
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {  // subnormal half: normalise
    exponent = 113;
    while ((mantissa & 0x400u) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
  }
  return std::bit_cast<float>(bits);
}

}  // namespace

safetensors_table parse_safetensors(std::span<const std::byte> file) {
  if (file.size() < 8) throw model_error("safetensors file is too short for its header length");
  const uint64_t header_size = read_u64_le(file.data());
  if (header_size > file.size() - 8) throw model_error("safetensors header length exceeds the file size");
  const char* header_begin = reinterpret_cast<const char*>(file.data() + 8);
  nlohmann::json header;
  try {
    header = base::parse_bounded_json(std::string_view(header_begin, static_cast<size_t>(header_size)));
  } catch (const nlohmann::json::exception& error) {
    throw model_error(std::string("safetensors header is not valid JSON: ") + error.what());
  } catch (const base::json_nested_too_deep& error) {
    throw model_error(std::string("safetensors header is not a tensor table: ") + error.what());
  }
  if (!header.is_object()) throw model_error("safetensors header is not a JSON object");

  safetensors_table table;
  table.data_offset = 8 + static_cast<size_t>(header_size);
  const size_t data_size = file.size() - table.data_offset;
  for (const auto& [name, entry] : header.items()) {
    if (name == "__metadata__") continue;
    const std::string where = "tensor '" + name + "'";
    if (!entry.is_object()) throw model_error("safetensors header: " + where + " is not an object");
    const auto dtype = entry.find("dtype");
    const auto shape = entry.find("shape");
    const auto offsets = entry.find("data_offsets");
    if (dtype == entry.end() || !dtype->is_string() || shape == entry.end() || !shape->is_array() ||
        offsets == entry.end() || !offsets->is_array() || offsets->size() != 2)
      throw model_error("safetensors header: " + where + " lacks dtype, shape or data_offsets");
    const std::string dtype_name = dtype->get<std::string>();
    const size_t size_of_element = element_size(dtype_name);
    if (size_of_element == 0) {
      std::string message = "safetensors header: ";
      message.append(where).append(" has unknown dtype ").append(dtype_name);
      throw model_error(message);
    }

    tensor_info info;
    info.name = name;
    info.dtype = dtype_name == "F16"    ? tensor_dtype::f16
                 : dtype_name == "BF16" ? tensor_dtype::bf16
                                        : tensor_dtype::f32;
    size_t elements = 1;
    for (const auto& dimension : *shape) {
      const size_t d = checked_index(dimension, where + " shape");
      if (d != 0 && elements > std::numeric_limits<size_t>::max() / size_of_element / d)
        throw model_error("safetensors header: " + where + " shape is too large");
      elements *= d;
      info.shape.push_back(static_cast<int64_t>(d));
    }
    info.begin = checked_index((*offsets)[0], where + " data offset");
    info.end = checked_index((*offsets)[1], where + " data offset");
    if (info.begin > info.end || info.end > data_size)
      throw model_error("safetensors header: " + where + " data offsets lie outside the file");
    if (info.end - info.begin != elements * size_of_element)
      throw model_error("safetensors header: " + where + " data size does not match its shape");
    info.readable = dtype_name == "F32" || dtype_name == "F16" || dtype_name == "BF16";
    table.tensors.push_back(std::move(info));
  }
  return table;
}

// ---- memory mapping

mapped_file::mapped_file(const std::filesystem::path& path) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw model_error("cannot open '" + path.string() + "'");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    throw model_error("cannot read the size of '" + path.string() + "'");
  }
  file_handle_ = file;
  size_ = static_cast<size_t>(size.QuadPart);
  if (size_ == 0) return;
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    release();
    throw model_error("cannot map '" + path.string() + "'");
  }
  mapping_handle_ = mapping;
  data_ = static_cast<const std::byte*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!data_) {
    release();
    throw model_error("cannot map '" + path.string() + "'");
  }
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw model_error("cannot open '" + path.string() + "'");
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw model_error("'" + path.string() + "' is not a readable file");
  }
  size_ = static_cast<size_t>(status.st_size);
  if (size_ > 0) {
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      ::close(fd);
      throw model_error("cannot map '" + path.string() + "'");
    }
    data_ = static_cast<const std::byte*>(data);
  }
  ::close(fd);
#endif
}

mapped_file::mapped_file(mapped_file&& other) noexcept {
  *this = std::move(other);
}

mapped_file& mapped_file::operator=(mapped_file&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
#ifdef _WIN32
    file_handle_ = std::exchange(other.file_handle_, nullptr);
    mapping_handle_ = std::exchange(other.mapping_handle_, nullptr);
#endif
  }
  return *this;
}

mapped_file::~mapped_file() {
  release();
}

void mapped_file::release() noexcept {
#ifdef _WIN32
  if (data_) UnmapViewOfFile(data_);
  if (mapping_handle_) CloseHandle(mapping_handle_);
  if (file_handle_) CloseHandle(file_handle_);
  mapping_handle_ = file_handle_ = nullptr;
#else
  if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
#endif
  data_ = nullptr;
  size_ = 0;
}

// ---- tensors

safetensors_file open_safetensors(const std::filesystem::path& path) {
  safetensors_file file;
  file.path = path;
  file.map = mapped_file(path);
  try {
    file.table = parse_safetensors(file.map.bytes());
  } catch (const model_error& error) {
    throw model_error("'" + path.string() + "': " + error.what());
  }
  return file;
}

const tensor_info* find_tensor(const safetensors_file& file, const std::string& name) {
  for (const auto& tensor : file.table.tensors)
    if (tensor.name == name) return &tensor;
  return nullptr;
}

namespace {
std::string shape_text(const std::vector<int64_t>& shape) {
  std::string text = "[";
  for (size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}
}  // namespace

const float* tensor_as_f32(const safetensors_file& file, const std::string& name,
                           const std::vector<int64_t>& expected_shape, std::vector<float>& storage) {
  const tensor_info* tensor = find_tensor(file, name);
  if (!tensor) throw model_error("'" + file.path.string() + "' lacks the tensor " + name);
  if (!tensor->readable) throw model_error("tensor " + name + " has a dtype other than F32, F16 or BF16");
  if (tensor->shape != expected_shape)
    throw model_error("tensor " + name + " has shape " + shape_text(tensor->shape) + ", expected " +
                      shape_text(expected_shape));
  const std::byte* data = file.map.bytes().data() + file.table.data_offset + tensor->begin;
  const size_t bytes = tensor->end - tensor->begin;
  if (tensor->dtype == tensor_dtype::f32) {
    if (reinterpret_cast<uintptr_t>(data) % alignof(float) == 0 && std::endian::native == std::endian::little)
      return reinterpret_cast<const float*>(data);
    storage.resize(bytes / 4);
    std::memcpy(storage.data(), data, bytes);
    return storage.data();
  }
  storage.resize(bytes / 2);
  for (size_t i = 0; i < storage.size(); ++i) {
    const uint16_t value = static_cast<uint16_t>(std::to_integer<uint16_t>(data[2 * i]) |
                                                 (std::to_integer<uint16_t>(data[2 * i + 1]) << 8));
    storage[i] = tensor->dtype == tensor_dtype::f16
                     ? half_to_float(value)
                     : std::bit_cast<float>(static_cast<uint32_t>(value) << 16);
  }
  return storage.data();
}

}  // namespace orvessa::ner
