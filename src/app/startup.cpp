#include "app/startup.hpp"

#include "app/platform.hpp"
#include "base/paths.hpp"
#include "base/process.hpp"

namespace orvessa::app {

program_layout locate_program_layout(const std::filesystem::path& executable) {
  program_layout layout;
  layout.executable_dir = executable.parent_path();
  layout.resource_dir = layout.executable_dir / "resources";
  std::error_code error;
  layout.packaged = std::filesystem::is_directory(layout.resource_dir, error);
  return layout;
}

std::filesystem::path runtime_library_dir(const program_layout& layout) {
  return layout.resource_dir / "lib";
}

std::filesystem::path find_icon_file(const program_layout& layout) {
  std::error_code error;
  std::filesystem::path icon;
  if (layout.packaged) {
    icon = layout.resource_dir / "app_icon.ico";
    if (!std::filesystem::exists(icon, error)) icon = layout.resource_dir.parent_path() / "app_icon.ico";
  } else {
    icon = layout.executable_dir / "app_icon.ico";
  }
  if (!std::filesystem::exists(icon, error)) return {};
  return icon;
}

std::string extended_search_path(const std::filesystem::path& library_dir,
                                 const std::filesystem::path& resource_dir,
                                 const std::optional<std::string>& previous_path, char separator) {
  return base::path_to_utf8(library_dir) + separator + base::path_to_utf8(resource_dir) + separator +
         previous_path.value_or("");
}

void prepare_process_environment(const program_layout& layout) {
  // The OpenMP runtime may be loaded twice (ours and a library's); without this it aborts.
  base::set_environment_value("KMP_DUPLICATE_LIB_OK", "TRUE");
  if (!layout.packaged) return;
  add_library_search_directory(layout.resource_dir);
  const std::filesystem::path library_dir = runtime_library_dir(layout);
  std::error_code error;
  if (std::filesystem::is_directory(library_dir, error)) {
    add_library_search_directory(library_dir);
    base::set_environment_value(
        "PATH", extended_search_path(library_dir, layout.resource_dir, base::environment_value("PATH"),
                                     base::path_list_separator()));
  }
}

void switch_model_store_offline() {
  base::set_environment_value("HF_HUB_OFFLINE", "1");
}

}  // namespace orvessa::app
