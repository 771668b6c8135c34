#include "ner/model_store.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "base/paths.hpp"
#include "base/process.hpp"
#include "ner/safetensors.hpp"

namespace orvessa::ner {

namespace fs = std::filesystem;

namespace {

// Read as UTF-16 on Windows, so that a profile folder with Turkish letters survives.
std::optional<fs::path> environment_variable(const char* name) {
  const std::optional<std::string> value = base::environment_value(name);
  if (!value || value->empty()) return std::nullopt;
  return base::path_from_utf8(*value);
}

fs::path program_directory() {
  try {
    return base::executable_path().parent_path();
  } catch (const std::runtime_error&) {
    return {};  // no bundled model to offer; the model store may still hold one
  }
}

// The revision named by refs/main, when it is a plain name that stays inside snapshots/.
std::optional<std::string> main_revision(const fs::path& model_root) {
  std::ifstream in(model_root / "refs" / "main", std::ios::binary);
  std::string revision;
  if (!in || !std::getline(in, revision)) return std::nullopt;
  while (!revision.empty() && std::isspace(static_cast<unsigned char>(revision.back()))) revision.pop_back();
  if (revision.empty() || revision == "." || revision == ".." ||
      revision.find_first_of("/\\:") != std::string::npos)
    return std::nullopt;
  return revision;
}

}  // namespace

store_environment current_store_environment() {
  store_environment environment;
  environment.hf_hub_cache = environment_variable("HF_HUB_CACHE");
  environment.hf_home = environment_variable("HF_HOME");
#ifdef _WIN32
  environment.home = environment_variable("USERPROFILE");
  environment.cache_home = environment_variable("LOCALAPPDATA");
#else
  environment.home = environment_variable("HOME");
  environment.cache_home = environment_variable("XDG_CACHE_HOME");
#endif
  environment.program_dir = program_directory();
  return environment;
}

std::optional<fs::path> hub_cache_dir(const store_environment& environment) {
  if (environment.hf_hub_cache) return *environment.hf_hub_cache;
  if (environment.hf_home) return *environment.hf_home / "hub";
  if (environment.home) return *environment.home / ".cache" / "huggingface" / "hub";
  return std::nullopt;
}

std::optional<fs::path> packed_cache_dir(const store_environment& environment) {
#ifdef _WIN32
  const fs::path own = fs::path("Orvessa") / "packed";
#else
  const fs::path own = fs::path("orvessa") / "packed";
#endif
  // The XDG rule: a relative XDG_CACHE_HOME is ignored.
  if (environment.cache_home && environment.cache_home->is_absolute()) return *environment.cache_home / own;
  if (environment.home) return *environment.home / ".cache" / own;
  return std::nullopt;
}

bool is_model_dir(const fs::path& dir) {
  std::error_code error;
  return fs::is_regular_file(dir / "config.json", error) && fs::is_regular_file(dir / "vocab.txt", error) &&
         fs::is_regular_file(dir / "model.safetensors", error);
}

model_location locate_model(const store_environment& environment) {
  std::vector<std::string> searched;
  if (const auto hub = hub_cache_dir(environment)) {
    std::string folder = "models--" + std::string(ner_model_id);
    for (size_t slash; (slash = folder.find('/')) != std::string::npos;) folder.replace(slash, 1, "--");
    const fs::path root = *hub / folder;
    if (const auto revision = main_revision(root)) {
      const fs::path snapshot = root / "snapshots" / *revision;
      if (is_model_dir(snapshot))
        return {snapshot,
                std::string(ner_model_id) + " (revision " + *revision + ") from " + snapshot.string()};
      searched.push_back(snapshot.string() + " (needs config.json, vocab.txt and model.safetensors)");
    } else {
      searched.push_back(root.string() + " (no usable refs/main)");
    }
  } else {
    searched.push_back("the HuggingFace cache (HF_HUB_CACHE, HF_HOME and the home folder are unset)");
  }
  std::vector<fs::path> bundled;
  if (!environment.program_dir.empty()) {
    bundled.push_back(environment.program_dir / "models" / compact_model_name);
    bundled.push_back(environment.program_dir.parent_path() / "share" / "orvessa" / "models" /
                      compact_model_name);
  }
  for (const fs::path& dir : bundled) {
    // Say why the store's model did not run, so that a user who installed it can tell.
    if (is_model_dir(dir))
      return {dir, "bundled compact model from " + dir.string() + " (" + std::string(ner_model_id) +
                       " not usable at " + searched.front() + ")"};
    searched.push_back(dir.string());
  }
  std::string message = "no named-entity model found; searched:";
  for (const auto& place : searched) message += "\n  " + place;
  throw model_error(message);
}

}  // namespace orvessa::ner
