#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ner/model_store.hpp"
#include "ner/safetensors.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::ner {
namespace {

namespace fs = std::filesystem;

class ModelStore : public testing::Test {
 protected:
  orvessa::test_support::scratch_folder scratch;
  fs::path root = scratch.path;

  static void make_model(const fs::path& dir) {
    fs::create_directories(dir);
    for (const char* name : {"config.json", "vocab.txt", "model.safetensors"})
      std::ofstream(dir / name) << "x";
  }
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  store_environment environment() const {
    store_environment e;
    e.home = root / "home";
    e.program_dir = root / "app" / "bin";
    return e;
  }
  fs::path hub_model(const fs::path& hub) const {
    return hub / "models--savasy--bert-base-turkish-ner-cased";
  }
};

TEST_F(ModelStore, HubCacheFolderFollowsTheEnvironment) {
  store_environment e = environment();
  EXPECT_EQ(hub_cache_dir(e), root / "home" / ".cache" / "huggingface" / "hub");
  e.hf_home = root / "hf";
  EXPECT_EQ(hub_cache_dir(e), root / "hf" / "hub");
  e.hf_hub_cache = root / "cache";
  EXPECT_EQ(hub_cache_dir(e), root / "cache");
  EXPECT_FALSE(hub_cache_dir(store_environment{}));
}

TEST_F(ModelStore, PrefersTheHubSnapshotNamedByRefsMain) {
  const fs::path hub = root / "home" / ".cache" / "huggingface" / "hub";
  make_model(hub_model(hub) / "snapshots" / "abc123");
  make_model(hub_model(hub) / "snapshots" / "old");
  write(hub_model(hub) / "refs" / "main", "abc123\n");
  make_model(root / "app" / "bin" / "models" / "turkish-ner-compact");
  const model_location location = locate_model(environment());
  EXPECT_EQ(location.dir, hub_model(hub) / "snapshots" / "abc123");
  EXPECT_NE(location.description.find("savasy/bert-base-turkish-ner-cased"), std::string::npos);
}

// An incomplete snapshot, a missing or hostile refs/main: the bundled model is used.
TEST_F(ModelStore, FallsBackToTheBundledModel) {
  const fs::path hub = root / "home" / ".cache" / "huggingface" / "hub";
  const fs::path bundled = root / "app" / "share" / "orvessa" / "models" / "turkish-ner-compact";
  make_model(bundled);
  make_model(root / "escaped");
  fs::create_directories(hub_model(hub) / "snapshots" / "abc");
  std::ofstream(hub_model(hub) / "snapshots" / "abc" / "config.json") << "{}";  // no weights
  for (const std::string refs : {"abc", "", "../../../../../../escaped", "..", "a/b"}) {
    SCOPED_TRACE("refs/main = " + refs);
    write(hub_model(hub) / "refs" / "main", refs);
    const model_location location = locate_model(environment());
    EXPECT_EQ(location.dir, bundled);
    EXPECT_NE(location.description.find("bundled"), std::string::npos);
  }
}

TEST_F(ModelStore, MissingModelNamesEveryPlaceSearched) {
  store_environment e = environment();
  e.hf_hub_cache = root / "cache";
  try {
    locate_model(e);
    FAIL() << "no model should be found";
  } catch (const model_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find((root / "cache" / "models--savasy--bert-base-turkish-ner-cased").string()),
              std::string::npos)
        << message;
    EXPECT_NE(message.find((root / "app" / "bin" / "models" / "turkish-ner-compact").string()),
              std::string::npos);
    EXPECT_NE(message.find((root / "app" / "share" / "orvessa" / "models" / "turkish-ner-compact").string()),
              std::string::npos);
  }
}

}  // namespace
}  // namespace orvessa::ner
