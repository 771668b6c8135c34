#include "app/platform.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include "base/process.hpp"
#endif

namespace orvessa::app {

#ifdef _WIN32

std::vector<std::string> utf8_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (wide == nullptr) return result;
  for (int i = 1; i < count; ++i) result.push_back(base::utf8_from_wide(wide[i]));
  LocalFree(wide);
  return result;
}

bool add_library_search_directory(const std::filesystem::path& folder) {
  // Serves LoadLibraryEx calls with LOAD_LIBRARY_SEARCH_USER_DIRS; libraries loaded the classic way
  // find the same folders through PATH, which start-up extends as well.
  return AddDllDirectory(folder.c_str()) != nullptr;
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> result;
  for (int i = 1; i < argc; ++i) result.emplace_back(argv[i]);
  return result;
}

bool add_library_search_directory(const std::filesystem::path&) {
  return false;
}

#endif

}  // namespace orvessa::app
