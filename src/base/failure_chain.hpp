#pragma once
// Keeping the context of a failure as it travels up: each step of a command runs inside
// `run_step`, which wraps any failure in a step_failure naming the step, with the original
// failure nested inside. `describe_failure` unwinds the chain again for the user and the log.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvessa::base {

// Carries the name of the step that failed; the cause is nested in it.
struct step_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename Work>
decltype(auto) run_step(const std::string& step, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    std::throw_with_nested(step_failure(step));
  }
}

struct failure_description {
  std::string kind;                // the original failure's type name, e.g. std::runtime_error
  std::string message;             // its message
  std::vector<std::string> steps;  // the steps it passed through, outermost first
};

failure_description describe_failure(std::exception_ptr failure);

// The readable name of a failure's type.
std::string failure_kind(const std::exception& failure);

}  // namespace orvessa::base
