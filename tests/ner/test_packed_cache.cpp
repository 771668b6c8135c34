#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ner/bert.hpp"
#include "ner/model_config.hpp"
#include "ner/model_store.hpp"
#include "ner/packed_cache.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::ner {
namespace {

namespace fs = std::filesystem;
const fs::path fixtures = fs::path(ORVESSA_FIXTURES_DIR) / "ner";

std::vector<std::byte> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::transform(chars.begin(), chars.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

void write_bytes(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A copy of the tiny model in a fresh folder of its own (the engine tests also run as several
// processes at once, capped to other instruction sets), with a cache folder beside it.
struct packed_cache_fixture : testing::Test {
  test_support::scratch_folder dir;
  fs::path model = dir / "model.safetensors";
  fs::path cache = dir / "cache";
  bert_config config = read_bert_config(fixtures / "tiny-model" / "config.json");
  std::vector<int> ids =
      nlohmann::json::parse(std::ifstream(fixtures / "model_goldens.json"))["short"][0]["ids"];

  void SetUp() override {
    if (best_dense_kernel(usable_instruction_set()) == dense_kernel::blas)
      GTEST_SKIP() << "OpenBLAS reads the weights as they are: nothing is packed here";
    fs::copy_file(fixtures / "tiny-model" / "model.safetensors", model);
  }

  std::vector<float> logits(const bert_model& m) const { return classify_tokens(m, {ids}); }
  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    if (fs::exists(cache))
      for (const auto& entry : fs::directory_iterator(cache)) files.push_back(entry.path());
    return files;
  }
};

TEST_F(packed_cache_fixture, SecondLoadMapsTheFirstLoadsPackedWeights) {
  const bert_model first = load_bert_model(model, config, cache);
  EXPECT_FALSE(first.packed_from_cache);
  ASSERT_EQ(cache_files().size(), 1u);
  const bert_model second = load_bert_model(model, config, cache);
  EXPECT_TRUE(second.packed_from_cache);
  EXPECT_EQ(logits(second), logits(first));
  EXPECT_EQ(logits(second), logits(load_bert_model(model, config)));
}

// The same size, shapes and modification time, other weights (a model trained again and
// copied with its time kept): the old packed copy must not be used.
TEST_F(packed_cache_fixture, ChangedWeightsAreNeverReadFromAnOldCopy) {
  const std::vector<float> before = logits(load_bert_model(model, config, cache));
  const auto modified = fs::last_write_time(model);
  std::vector<std::byte> bytes = read_bytes(model);
  const size_t data_offset = open_safetensors(model).table.data_offset;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> weight(-0.2f, 0.2f);
  for (size_t at = data_offset; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    const float value = weight(random);
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  write_bytes(model, bytes);
  fs::last_write_time(model, modified);

  const bert_model changed = load_bert_model(model, config, cache);
  EXPECT_FALSE(changed.packed_from_cache);
  EXPECT_NE(logits(changed), before);
  EXPECT_EQ(logits(changed), logits(load_bert_model(model, config)));
}

TEST_F(packed_cache_fixture, DamagedCopyIsPackedAgainAndReplaced) {
  const std::vector<float> expected = logits(load_bert_model(model, config, cache));
  ASSERT_EQ(cache_files().size(), 1u);
  const fs::path file = cache_files()[0];
  const auto size = fs::file_size(file);
  for (const auto damage : {+[](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
                            +[](const fs::path& f) {
                              std::vector<std::byte> bytes = read_bytes(f);
                              bytes[10] = std::byte{'X'};  // inside the identity
                              write_bytes(f, bytes);
                            }}) {
    damage(file);
    const bert_model reloaded = load_bert_model(model, config, cache);
    EXPECT_FALSE(reloaded.packed_from_cache);
    EXPECT_EQ(logits(reloaded), expected);
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_TRUE(load_bert_model(model, config, cache).packed_from_cache);
  }
}

// A copy that others may write to could hold weights that mask nothing: it is packed anew.
TEST_F(packed_cache_fixture, CopyWritableByOthersIsNotUsed) {
  const std::vector<float> expected = logits(load_bert_model(model, config, cache));
  ASSERT_EQ(cache_files().size(), 1u);
  fs::permissions(cache_files()[0], fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
  const bert_model reloaded = load_bert_model(model, config, cache);
  EXPECT_FALSE(reloaded.packed_from_cache);
  EXPECT_EQ(logits(reloaded), expected);
  EXPECT_TRUE(load_bert_model(model, config, cache).packed_from_cache);  // written anew, private
}

TEST_F(packed_cache_fixture, UnwritableCacheFolderOnlyCostsThePacking) {
  write_bytes(dir / "not-a-folder", {std::byte{1}});
  const bert_model loaded = load_bert_model(model, config, dir / "not-a-folder" / "cache");
  EXPECT_FALSE(loaded.packed_from_cache);
  EXPECT_EQ(logits(loaded), logits(load_bert_model(model, config)));
}

// Copies of replaced models would fill the disk: a write keeps the newest copies only.
TEST(PackedCache, WriteKeepsOnlyTheNewestCopies) {
  const test_support::scratch_folder scratch;
  const fs::path folder = scratch.path;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 6; ++i) {
    const fs::path old = folder / ("old" + std::to_string(i) + ".packed");
    write_bytes(old, {std::byte{1}});
    fs::last_write_time(old, now - std::chrono::hours(i + 1));
  }
  write_bytes(folder / "notes.txt", {std::byte{1}});
  std::vector<std::byte> file(packed_header_bytes + 64);
  write_packed_header(file, "identity");
  write_packed_cache(folder / "new.packed", file);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"new.packed", "notes.txt", "old0.packed", "old1.packed",
                                            "old2.packed"}));
  EXPECT_TRUE(open_packed_cache(folder / "new.packed", "identity", 64));
  EXPECT_FALSE(open_packed_cache(folder / "new.packed", "identity", 65));
  EXPECT_FALSE(open_packed_cache(folder / "new.packed", "identit", 64));
}

TEST(PackedCacheDir, FollowsTheCacheHomeOfTheSystem) {
  store_environment environment;
  EXPECT_FALSE(packed_cache_dir(environment));
  environment.home = fs::path("/home/ayse");
  EXPECT_EQ(packed_cache_dir(environment), fs::path("/home/ayse/.cache/orvessa/packed"));
  environment.cache_home = fs::path("relative/cache");  // not absolute: ignored
  EXPECT_EQ(packed_cache_dir(environment), fs::path("/home/ayse/.cache/orvessa/packed"));
  environment.cache_home = fs::path("/var/cache/ayse");
  EXPECT_EQ(packed_cache_dir(environment), fs::path("/var/cache/ayse/orvessa/packed"));
}

}  // namespace
}  // namespace orvessa::ner
