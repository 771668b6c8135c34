#pragma once
// The small setup window shown when the program starts without a usable action (for example when
// it is double-clicked): one button installs the right-click menu, the other removes it.

#include "app/feedback/feedback.hpp"

namespace orvessa::shell {

// Shows the dialog and waits until it is closed; a chosen action then runs with message boxes.
// Closing the window runs nothing. Without a display it only explains the two console actions.
void ask_install_uninstall(app::feedback& ui);

}  // namespace orvessa::shell
