#include "base/failure_chain.hpp"

#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace orvessa::base {

std::string failure_kind(const std::exception& failure) {
  const char* name = typeid(failure).name();
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                  std::free);
  if (status == 0 && readable) {
    // The library's inline ABI namespace says nothing to a reader.
    std::string kind = readable.get();
    for (std::size_t at = kind.find("__cxx11::"); at != std::string::npos; at = kind.find("__cxx11::"))
      kind.erase(at, 9);
    return kind;
  }
#endif
  return name;
}

failure_description describe_failure(std::exception_ptr failure) {
  failure_description description;
  while (failure) {
    std::exception_ptr cause;
    try {
      std::rethrow_exception(failure);
    } catch (const step_failure& step) {
      description.steps.emplace_back(step.what());
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&step))
        cause = nested->nested_ptr();
      if (!cause) {
        description.kind = failure_kind(step);
        description.message = step.what();
      }
    } catch (const std::exception& error) {
      description.kind = failure_kind(error);
      description.message = error.what();
    } catch (...) {
      description.kind = "unknown";
      description.message = "unknown failure";
    }
    failure = cause;
  }
  return description;
}

}  // namespace orvessa::base
