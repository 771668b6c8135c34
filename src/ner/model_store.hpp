#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvessa::ner {

// The model the program asks the local HuggingFace store for.
inline constexpr std::string_view ner_model_id = "savasy/bert-base-turkish-ner-cased";
// The compact model shipped with the program, under models/ beside the binary.
inline constexpr std::string_view compact_model_name = "turkish-ner-compact";

// What the store lookup depends on, read from the process once so that tests can vary it.
struct store_environment {
  std::optional<std::filesystem::path> hf_hub_cache;  // HF_HUB_CACHE
  std::optional<std::filesystem::path> hf_home;       // HF_HOME
  std::optional<std::filesystem::path> home;          // HOME, or USERPROFILE on Windows
  std::optional<std::filesystem::path> cache_home;    // XDG_CACHE_HOME, or LOCALAPPDATA on Windows
  std::filesystem::path program_dir;                  // folder of the running executable
};

store_environment current_store_environment();

// The hub cache folder: HF_HUB_CACHE, else HF_HOME/hub, else ~/.cache/huggingface/hub.
std::optional<std::filesystem::path> hub_cache_dir(const store_environment& environment);

// Where the packed copies of models' weights are kept (packed_cache.hpp): cache_home's
// orvessa/packed (Orvessa\packed on Windows), else ~/.cache/orvessa/packed.
std::optional<std::filesystem::path> packed_cache_dir(const store_environment& environment);

struct model_location {
  std::filesystem::path dir;
  std::string description;  // which model and where it came from
};

// True when the folder holds config.json, vocab.txt and model.safetensors.
bool is_model_dir(const std::filesystem::path& dir);

// The hub's snapshot of ner_model_id named by refs/main when it is complete, otherwise
// the bundled compact model. Nothing is ever downloaded. When neither is there, a
// model_error names every place that was searched.
model_location locate_model(const store_environment& environment);

}  // namespace orvessa::ner
