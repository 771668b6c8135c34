#include "analysis/lexicon.hpp"

#include <string>
#include <unordered_set>

#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

// The list folded as matching folds text (the four i's as one letter), read once.
const std::unordered_set<std::string>& common_words() {
  static const std::unordered_set<std::string> words = [] {
    std::unordered_set<std::string> set;
    const std::string_view text = common_words_text();
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      if (end > start) set.insert(fold_for_matching(text.substr(start, end - start)).text);
      start = end + 1;
    }
    return set;
  }();
  return words;
}

}  // namespace

bool is_common_word(std::string_view word) {
  return common_words().count(fold_for_matching(trim(word)).text) > 0;
}

}  // namespace orvessa::analysis
