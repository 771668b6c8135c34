#pragma once
// The mask command's parts, exposed so that tests can replace the heavy steps.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/draft_collection.hpp"
#include "app/feedback/feedback.hpp"

namespace orvessa::app {

struct loaded_engine {
  analysis::ner_pipeline pipeline;
  std::string description;  // which model runs, and from where (for the diagnostic log)
};

struct masking_steps {
  // Loads the named-entity engine (from local files only).
  std::function<loaded_engine()> load_engine;
  std::function<std::string(const std::filesystem::path&)> extract_text;
  // Writes a new PDF file at a path that does not exist yet.
  std::function<void(const std::filesystem::path&, std::string_view)> write_pdf_file;
};

masking_steps default_masking_steps();

void run_masking(feedback& context, const std::string& path, const masking_steps& steps);

// The name of the diagnostic log written beside the PDF when masking fails.
inline constexpr std::string_view error_log_name = "orvessa_error.log";

}  // namespace orvessa::app
