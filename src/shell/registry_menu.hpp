#pragma once
// The context menu as Windows Explorer reads it: string values under HKEY_CURRENT_USER that make
// a cascading entry on every .pdf file. Building the layout is plain text work and runs anywhere;
// writing and deleting it exist only on Windows and raise std::runtime_error on failure.

#include <string>
#include <string_view>
#include <vector>

namespace orvessa::shell {

// Below HKEY_CURRENT_USER; removing this key removes the whole menu.
inline constexpr std::string_view context_menu_base_key =
    "Software\\Classes\\SystemFileAssociations\\.pdf\\shell\\Orvessa";

// One REG_SZ value; an empty name is the key's default value. Texts are UTF-8.
struct registry_value {
  std::string key;
  std::string name;
  std::string data;
};

// "\"<program>\" <action> \"%1\"": Explorer puts the clicked file's path in place of %1.
std::string make_command_value(std::string_view program_path, std::string_view action);

// Every value of the menu, in the order it is written: the base key's three values, then for each
// command its text, its icon and its command line.
std::vector<registry_value> context_menu_registry_values(std::string_view program_path);

#ifdef _WIN32
// Creates the keys as needed and sets the values under HKEY_CURRENT_USER, in order; stops at the
// first failure, leaving what was written before it.
void write_registry_values(const std::vector<registry_value>& values);

// Deletes a key below HKEY_CURRENT_USER with all its subkeys and values. Returns false when the key
// did not exist.
bool delete_registry_tree(std::string_view key);

// Whether a key below HKEY_CURRENT_USER exists.
bool registry_key_exists(std::string_view key);
#endif

}  // namespace orvessa::shell
