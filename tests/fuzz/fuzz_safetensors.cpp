// libFuzzer target: the safetensors header parser and tensor reads on arbitrary bytes.
// Every input must end in a table or a model_error, never in a crash or a read outside
// the buffer (AddressSanitizer checks the reads).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ner/safetensors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any over-read hits the sanitizer's red zone.
  std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data),
                               reinterpret_cast<const std::byte*>(data) + size);
  try {
    const orvessa::ner::safetensors_table table = orvessa::ner::parse_safetensors(bytes);
    for (const auto& tensor : table.tensors) {
      if (tensor.begin > tensor.end || table.data_offset + tensor.end > bytes.size()) __builtin_trap();
      if (!tensor.readable) continue;
      volatile float sum = 0;  // touch every byte the table claims
      for (size_t i = table.data_offset + tensor.begin; i < table.data_offset + tensor.end; ++i)
        sum = sum + static_cast<float>(bytes[i]);
    }
  } catch (const orvessa::ner::model_error&) {
  }
  return 0;
}
