#pragma once
// The mask command's parts, exposed so that tests can replace the heavy steps.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/draft_collection.hpp"
#include "app/feedback/feedback.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::app {

struct loaded_engine {
  analysis::ner_pipeline pipeline;
  std::string description;  // which model runs, and from where (for the diagnostic log)
};

struct masking_steps {
  // Loads the named-entity engine (from local files only).
  std::function<loaded_engine()> load_engine;
  // Reads the PDF's text, telling `progress` of each page it reads.
  std::function<std::string(const std::filesystem::path&, const documents::page_progress_callback& progress)>
      extract_text;
  // Writes a new PDF file at a path that does not exist yet.
  std::function<void(const std::filesystem::path&, std::string_view)> write_pdf_file;
};

masking_steps default_masking_steps();

// Refuses a text in which nothing can be read (no letter, no digit): masking it would report
// success on an empty result while the document itself, a scan text recognition could not read,
// stays unmasked.
void require_readable_text(const std::string& text);

void run_masking(feedback& context, const std::string& path, const masking_steps& steps);

// The name of the diagnostic log written beside the PDF when masking fails.
inline constexpr std::string_view error_log_name = "orvessa_error.log";

// Puts a new masked PDF and its metadata file in place of the old pair: both or neither. The new
// files are complete files beside their targets; they are moved, or removed on failure.
void replace_file_pair(const std::filesystem::path& new_pdf, const std::filesystem::path& pdf,
                       const std::filesystem::path& new_json, const std::filesystem::path& json);

}  // namespace orvessa::app
