#pragma once
// The running process: its own program file and its environment.

#include <filesystem>
#include <optional>
#include <string>

namespace orvessa::base {

// The absolute path of the running program file; std::runtime_error when the system cannot say.
std::filesystem::path executable_path();

// An environment variable as UTF-8 (read as UTF-16 on Windows); nothing when it is unset.
std::optional<std::string> environment_value(const std::string& name);
void set_environment_value(const std::string& name, const std::string& value);

// The id of the running process.
unsigned long current_process_id();

// Whether a process with this id is running (a process of another user counts as running).
bool process_is_running(unsigned long id);

// The separator of PATH-like lists: ';' on Windows, ':' elsewhere.
char path_list_separator();

#ifdef _WIN32
// UTF-16 text of the Windows API as UTF-8.
std::string utf8_from_wide(const wchar_t* text);
#endif

}  // namespace orvessa::base
