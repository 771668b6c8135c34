#pragma once
// Several files in one run: the command for each file in turn, one progress window for them all,
// and one summary at the end that names every file that failed. A failure does not stop the
// others; "İptal" stops the batch before its next file.

#include <functional>
#include <string>
#include <vector>

#include "app/feedback/feedback.hpp"

namespace orvessa::app {

void run_batch(feedback& context, const std::string& action, const std::vector<std::string>& paths,
               const std::function<void(feedback&, const std::string&)>& command);

// The summary's text: how many files succeeded, then one line per file (a failed file with the
// first line of what went wrong).
std::string batch_summary(const std::string& action, const std::vector<std::string>& paths,
                          const std::vector<collected_message>& messages);

}  // namespace orvessa::app
