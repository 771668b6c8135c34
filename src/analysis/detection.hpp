#pragma once

#include <cstddef>
#include <string>

namespace orvessa::analysis {

// One finding of the named-entity engine or of the pattern detector.
struct detection {
  std::string word;
  std::string entity_group;
  // Where the word stands in the text searched, as byte offsets [start, end); both 0 when the
  // source does not say (a stand-in engine).
  std::size_t start = 0;
  std::size_t end = 0;

  // The same finding: word and label agree (offsets only say where it stands).
  bool operator==(const detection& other) const {
    return word == other.word && entity_group == other.entity_group;
  }
};

}  // namespace orvessa::analysis
