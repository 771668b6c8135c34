#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ner/safetensors.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::ner {
namespace {

std::vector<std::byte> file_bytes(const std::string& header, size_t data_size, uint64_t stated_length) {
  std::vector<std::byte> bytes(8 + header.size() + data_size, std::byte{0});
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>((stated_length >> (8 * i)) & 0xff);
  std::memcpy(bytes.data() + 8, header.data(), header.size());
  return bytes;
}
std::vector<std::byte> file_bytes(const std::string& header, size_t data_size) {
  return file_bytes(header, data_size, header.size());
}

TEST(Safetensors, ParsesTheTensorTable) {
  const std::string header =
      R"({"__metadata__":{"format":"pt"},"a":{"dtype":"F32","shape":[2,3],"data_offsets":[0,24]},)"
      R"("b":{"dtype":"BF16","shape":[],"data_offsets":[24,26]},"c":{"dtype":"I64","shape":[1],"data_offsets":[26,34]}})";
  const safetensors_table table = parse_safetensors(file_bytes(header, 34));
  ASSERT_EQ(table.tensors.size(), 3u);
  EXPECT_EQ(table.data_offset, 8 + header.size());
  EXPECT_EQ(table.tensors[0].name, "a");
  EXPECT_EQ(table.tensors[0].shape, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(table.tensors[1].dtype, tensor_dtype::bf16);
  EXPECT_TRUE(table.tensors[1].shape.empty());
  EXPECT_FALSE(table.tensors[2].readable);
}

// Every damage gives a model_error; none may read outside the file.
TEST(Safetensors, DamagedFilesAreErrors) {
  const std::string good = R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
  struct damaged_case {
    const char* what;
    std::vector<std::byte> bytes;
  };
  const damaged_case cases[] = {
      {"empty file", {}},
      {"shorter than the length field", std::vector<std::byte>(5)},
      {"header length past the end", file_bytes(good, 8, good.size() + 9)},
      {"header length near 2^64", file_bytes(good, 8, ~uint64_t{0} - 3)},
      {"truncated data", file_bytes(good, 7)},
      {"not JSON", file_bytes("{\"a\":", 8)},
      {"binary header", file_bytes(std::string("\xff\xfe\x00\x01", 4), 8)},
      {"header not an object", file_bytes("[1,2]", 8)},
      {"entry not an object", file_bytes(R"({"a":5})", 8)},
      {"missing dtype", file_bytes(R"({"a":{"shape":[2],"data_offsets":[0,8]}})", 8)},
      {"unknown dtype", file_bytes(R"({"a":{"dtype":"F33","shape":[2],"data_offsets":[0,8]}})", 8)},
      {"offsets reversed", file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[8,0]}})", 8)},
      {"offsets past the data", file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[8,16]}})", 8)},
      {"offsets negative", file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[-8,0]}})", 8)},
      {"offsets not integers", file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0.5,8]}})", 8)},
      {"one offset", file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0]}})", 8)},
      {"size not matching shape", file_bytes(R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", 8)},
      {"negative dimension", file_bytes(R"({"a":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", 8)},
      {"shape overflowing",
       file_bytes(R"({"a":{"dtype":"F32","shape":[4294967296,4294967296,4],"data_offsets":[0,8]}})", 8)},
      {"huge offsets",
       file_bytes(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[18446744073709551608,0]}})", 8)},
  };
  for (const auto& c : cases) EXPECT_THROW(parse_safetensors(c.bytes), model_error) << c.what;
  EXPECT_NO_THROW(parse_safetensors(file_bytes(good, 8)));
}

class SafetensorsFile : public testing::Test {
 protected:
  orvessa::test_support::scratch_folder scratch;
  std::filesystem::path path = scratch / "model.safetensors";
  void write(const std::string& header, const std::vector<unsigned char>& data) {
    std::vector<std::byte> bytes = file_bytes(header, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
};

// F16 and BF16 cover normal, subnormal, signed zero, infinity and NaN values.
TEST_F(SafetensorsFile, ConvertsHalfAndBfloat16) {
  write(
      R"({"h":{"dtype":"F16","shape":[6],"data_offsets":[0,12]},"b":{"dtype":"BF16","shape":[3],"data_offsets":[12,18]},)"
      R"("f":{"dtype":"F32","shape":[1],"data_offsets":[18,22]}})",
      {0x00, 0x3c, 0x00, 0xc0, 0x01, 0x00, 0x00, 0x80, 0x00, 0x7c, 0x01, 0x7e,  // 1, -2, 2^-24, -0, inf, nan
       0x80, 0x3f, 0x49, 0x40, 0x80, 0xff,                                      // 1, 3.140625, -inf
       0x00, 0x00, 0x20, 0x41});                                                // 10 (unaligned)
  const safetensors_file file = open_safetensors(path);
  std::vector<float> storage;
  const float* h = tensor_as_f32(file, "h", {6}, storage);
  EXPECT_EQ(h[0], 1.0f);
  EXPECT_EQ(h[1], -2.0f);
  EXPECT_EQ(h[2], std::ldexp(1.0f, -24));
  EXPECT_TRUE(h[3] == 0.0f && std::signbit(h[3]));
  EXPECT_TRUE(std::isinf(h[4]) && h[4] > 0);
  EXPECT_TRUE(std::isnan(h[5]));
  std::vector<float> storage_b;
  const float* b = tensor_as_f32(file, "b", {3}, storage_b);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], 3.140625f);
  EXPECT_TRUE(std::isinf(b[2]) && b[2] < 0);
  std::vector<float> storage_f;
  EXPECT_EQ(*tensor_as_f32(file, "f", {1}, storage_f), 10.0f);

  EXPECT_THROW(tensor_as_f32(file, "h", {2, 3}, storage), model_error);
  EXPECT_THROW(tensor_as_f32(file, "missing", {1}, storage), model_error);
}

TEST_F(SafetensorsFile, UnreadableFilesAreErrors) {
  EXPECT_THROW(open_safetensors(path), model_error);  // does not exist
  EXPECT_THROW(open_safetensors(scratch.path), model_error);
  write(R"({"i":{"dtype":"I32","shape":[1],"data_offsets":[0,4]}})", {1, 0, 0, 0});
  const safetensors_file file = open_safetensors(path);
  std::vector<float> storage;
  EXPECT_THROW(tensor_as_f32(file, "i", {1}, storage), model_error);
}

}  // namespace
}  // namespace orvessa::ner
