#pragma once
// The mask command around the masking job: its windows, its messages and its diagnostic log.

#include <string>
#include <string_view>

#include "app/feedback/feedback.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::app {

// Runs the masking job with the given steps (tests replace the heavy ones).
void run_masking(feedback& context, const std::string& path, const pipeline::masking_steps& steps);

// The name of the diagnostic log written beside the PDF when masking fails.
inline constexpr std::string_view error_log_name = "orvessa_error.log";

}  // namespace orvessa::app
