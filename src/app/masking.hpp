#pragma once
// The mask command around the masking job: its windows, its messages and its diagnostic log.

#include <exception>
#include <string>
#include <string_view>

#include "base/failure_chain.hpp"

#include "app/feedback/feedback.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::app {

// Runs the masking job with the given steps (tests replace the heavy ones).
void run_masking(feedback& context, const std::string& path, const pipeline::masking_steps& steps);

// The line of the closing box that says the metadata file holds the real identities.
std::string metadata_notice(const std::string& json_name);

// What the user can do next about a failed masking, chosen by the step it failed in.
std::string failure_advice(const base::failure_description& failure);

// Whether a failure is the job's cancellation, possibly nested in the failures of its steps.
bool is_cancellation(const std::exception_ptr& failure);

// The name of the diagnostic log written beside the PDF when masking fails.
inline constexpr std::string_view error_log_name = "orvessa_error.log";

}  // namespace orvessa::app
