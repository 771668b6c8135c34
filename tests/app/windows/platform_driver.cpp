// Runs the Windows side of the start-up layer and prints what it found, one "name=value" line
// each, for platform_wine_test.py. Values are UTF-8.

#include <cstdio>
#include <string>

#include "app/platform.hpp"
#include "app/startup.hpp"
#include "base/paths.hpp"
#include "base/process.hpp"

using namespace orvessa::app;
using namespace orvessa::base;

static void print(const std::string& name, const std::string& value) {
  std::fwrite(name.data(), 1, name.size(), stdout);
  std::fputc('=', stdout);
  std::fwrite(value.data(), 1, value.size(), stdout);
  std::fputc('\n', stdout);
}

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = utf8_arguments(argc, argv);
  for (const std::string& argument : arguments) print("argument", argument);
  print("argument_exists", path_exists(arguments.empty() ? "" : arguments.back()) ? "yes" : "no");

  const program_layout layout = locate_program_layout(executable_path());
  print("executable_dir", path_to_utf8(layout.executable_dir));
  print("packaged", layout.packaged ? "yes" : "no");
  print("icon", path_to_utf8(find_icon_file(layout)));

  const std::optional<std::string> previous_path = environment_value("PATH");
  prepare_process_environment(layout);
  switch_model_store_offline();
  print("KMP_DUPLICATE_LIB_OK", environment_value("KMP_DUPLICATE_LIB_OK").value_or("(unset)"));
  print("HF_HUB_OFFLINE", environment_value("HF_HUB_OFFLINE").value_or("(unset)"));
  const std::string path = environment_value("PATH").value_or("");
  print("path_prefix", path.substr(0, path.size() - previous_path.value_or("").size()));
  print("dll_directory_added", add_library_search_directory(runtime_library_dir(layout)) ? "yes" : "no");

  set_environment_value("ORVESSA_TEST", "Çağrı İşık");
  print("round_trip", environment_value("ORVESSA_TEST").value_or("(unset)"));
  const char* c_runtime = std::getenv("ORVESSA_TEST");
  print("c_runtime_sees", c_runtime != nullptr ? "yes" : "no");
  return 0;
}
