#pragma once

#include <string>

namespace orvessa::analysis {

// One finding of the named-entity engine or of the pattern detector.
struct detection {
  std::string word;
  std::string entity_group;

  bool operator==(const detection&) const = default;
};

}  // namespace orvessa::analysis
