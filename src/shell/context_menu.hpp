#pragma once
// The right-click menu of PDF files for the current user: the registry entries under
// HKEY_CURRENT_USER on Windows, the file managers' menu files on Linux. Nothing here shows a
// window or prints: the commands report (app/menu_commands).

#include <string>
#include <string_view>

namespace orvessa::shell {

// Writes the menu; raises std::runtime_error. What was written before a failure stays (a second
// install overwrites it).
void install_menu();

// Removes the menu; nothing installed is no failure. Raises std::runtime_error.
void uninstall_menu();

// Whether the menu is installed for the current user; false when that cannot be told.
bool context_menu_installed();

// The text with Turkish letters replaced by their plain Latin forms (ç -> c, İ -> I, ...), for
// consoles that cannot show them.
std::string without_turkish_letters(std::string_view text);

}  // namespace orvessa::shell
