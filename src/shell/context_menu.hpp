#pragma once
// Installing and removing the right-click menu of PDF files for the current user: the registry
// entries under HKEY_CURRENT_USER on Windows, the file managers' menu files on Linux. Both actions
// report their result themselves: with show_gui in a message box, otherwise as a console line
// written without Turkish letters. Failures never escape.

#include <string>
#include <string_view>

#include "app/feedback/feedback.hpp"

namespace orvessa::shell {

void install_context_menu(app::feedback& ui, bool show_gui = true);

// Whether the menu is installed for the current user; false when that cannot be told.
bool context_menu_installed();
void uninstall_context_menu(app::feedback& ui, bool show_gui = true);

// The text with Turkish letters replaced by their plain Latin forms (ç -> c, İ -> I, ...), for
// consoles that cannot show them.
std::string without_turkish_letters(std::string_view text);

}  // namespace orvessa::shell
