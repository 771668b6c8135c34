#pragma once
// The few process-level services that differ between Windows and Linux.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvessa::app {

// The absolute path of the running program file.
std::filesystem::path executable_path();

// The command-line arguments after the program name, as UTF-8 (on Windows read from the wide
// command line, since the narrow one is in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// A path from UTF-8 text and back; on Windows std::filesystem would read narrow text as ANSI.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// Whether anything exists at a UTF-8 path; false also when the test itself fails.
bool path_exists(const std::string& path) noexcept;

std::optional<std::string> environment_value(const std::string& name);
void set_environment_value(const std::string& name, const std::string& value);

// The separator of PATH-like lists: ';' on Windows, ':' elsewhere.
char path_list_separator();

// Adds a folder to the places where the process looks for DLLs. Windows only; elsewhere the
// dynamic loader follows the binaries' run paths and this returns false. Never throws.
bool add_library_search_directory(const std::filesystem::path& folder);

}  // namespace orvessa::app
