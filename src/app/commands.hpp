#pragma once
// The commands. Each reports its outcome to the user itself and raises nothing.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/feedback/feedback.hpp"

namespace orvessa::app {

// Masks the PDF at `path` (UTF-8): writes the masked PDF and the metadata file beside it.
void run_masking(feedback& context, const std::string& path);

// Restores the identities of the masked PDF that belongs to `path` into the restored PDF. `path`
// may also be an AI's answer (TXT, Markdown, DOCX) with its metadata file beside it. Where no
// metadata file is beside it, the windows ask for one; the console warns.
void run_unmasking(feedback& context, const std::string& path);

// Restores the file at `path` itself (PDF, TXT, Markdown or DOCX) with the metadata file the user
// named, into FILE_unmasked with the same extension beside it.
void run_unmasking(feedback& context, const std::string& path, const std::string& json_path);

// Shows how many groups of each kind the metadata file of `path` holds.
void run_report(feedback& context, const std::string& path);

// Install and remove the right-click menu and report the outcome: with show_gui in a message box,
// otherwise as a console line written without Turkish letters. Failures never escape.
void install_context_menu(feedback& ui, bool show_gui = true);
void uninstall_context_menu(feedback& ui, bool show_gui = true);

// The nine-line privacy summary for the clicked file's name and the three group counts.
std::string privacy_summary(const std::string& file_name, std::size_t entities, std::size_t dates,
                            std::size_t indirect_identifiers);

// The lines the report adds when a masked PDF exists: for each category the groups whose codes
// stand in it (the category padded to 21 characters, as the summary's labels), and their total.
std::string applied_summary(const std::string& masked_name,
                            const std::vector<std::pair<std::string, std::size_t>>& per_category,
                            std::size_t total);

}  // namespace orvessa::app
