#pragma once
// The few process-level services of start-up that differ between Windows and Linux (the rest
// are in base/process.hpp).

#include <filesystem>
#include <string>
#include <vector>

namespace orvessa::app {

// The command-line arguments after the program name, as UTF-8 (on Windows read from the wide
// command line, since the narrow one is in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Adds a folder to the places where the process looks for DLLs. Windows only; elsewhere the
// dynamic loader follows the binaries' run paths and this returns false. Never throws.
bool add_library_search_directory(const std::filesystem::path& folder);

}  // namespace orvessa::app
