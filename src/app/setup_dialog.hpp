#pragma once
// The window shown when the program starts without a document command (double-clicked, or from
// the applications menu): what Orvessa does, whether the right-click menu is installed (with the
// button that fits), which model runs, and PDFs to mask chosen with "PDF Seç…" or dropped on it.

#include <functional>
#include <string>
#include <vector>

#include "app/feedback/feedback.hpp"

namespace orvessa::app {

using mask_files_command = std::function<void(feedback&, const std::vector<std::string>&)>;

// Shows the window and waits until it is closed. Chosen or dropped PDFs are masked with
// `mask_files` while it stays open; installing or removing the menu closes it first and reports in
// a message box. Without a display it only explains the console actions.
void show_setup_dialog(feedback& ui, const mask_files_command& mask_files);

// The line that names the model that runs: the full model from the hub cache or the bundled one.
std::string model_line();

}  // namespace orvessa::app
