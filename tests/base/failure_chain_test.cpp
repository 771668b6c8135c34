#include "base/failure_chain.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvessa::base {
namespace {

TEST(FailureChain, UnwindsNestedStepsToTheOriginalFailure) {
  try {
    run_step("outer", [] { run_step("inner", []() -> int { throw std::out_of_range("index 7"); }); });
    FAIL() << "no failure";
  } catch (...) {
    const failure_description failure = describe_failure(std::current_exception());
    EXPECT_EQ(failure.kind, "std::out_of_range");
    EXPECT_EQ(failure.message, "index 7");
    EXPECT_EQ(failure.steps, (std::vector<std::string>{"outer", "inner"}));
  }
  const failure_description plain = describe_failure(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_EQ(plain.kind, "std::runtime_error");
  EXPECT_TRUE(plain.steps.empty());
}

}  // namespace
}  // namespace orvessa::base
