#pragma once
// Preparing the process before a command runs.

#include <filesystem>
#include <optional>
#include <string>

namespace orvessa::app {

// Where the program's files are. The packaged layout is the program file with a folder
// "resources" beside it (and "models" for the bundled model): that is how the program is
// installed and how the build tree's bin/ folder is arranged.
struct program_layout {
  std::filesystem::path executable_dir;
  bool packaged = false;
  std::filesystem::path resource_dir;  // executable_dir / "resources"; meaningful when packaged
};

program_layout locate_program_layout(const std::filesystem::path& executable);

// Native libraries of the inference runtime (OpenBLAS and its companions on Windows) are
// shipped in this folder of the resource directory.
std::filesystem::path runtime_library_dir(const program_layout& layout);

// Packaged: resources/app_icon.ico, else app_icon.ico in the resource directory's parent.
// Otherwise app_icon.ico beside the program file. Empty when the chosen file does not exist.
std::filesystem::path find_icon_file(const program_layout& layout);

// The PATH value that puts the runtime's library folder and the resource directory first.
std::string extended_search_path(const std::filesystem::path& library_dir,
                                 const std::filesystem::path& resource_dir,
                                 const std::optional<std::string>& previous_path, char separator);

// Steps before the GUI exists: KMP_DUPLICATE_LIB_OK=TRUE, then, in the packaged layout, the DLL
// search path and PATH. Failures of the search-path set-up are ignored.
void prepare_process_environment(const program_layout& layout);

// The model store never fetches anything: HF_HUB_OFFLINE=1 for the whole process.
void switch_model_store_offline();

}  // namespace orvessa::app
