#include "analysis/lexicon.hpp"

#include <string>
#include <unordered_set>

#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

// A list folded as matching folds text (the four i's as one letter).
std::unordered_set<std::string> read_list(std::string_view text) {
  std::unordered_set<std::string> set;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) set.insert(fold_for_matching(text.substr(start, end - start)).text);
    start = end + 1;
  }
  return set;
}

}  // namespace

bool is_common_word(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(common_words_text());
  return words.count(fold_for_matching(trim(word)).text) > 0;
}

bool is_given_name(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(given_names_text());
  return words.count(fold_for_matching(trim(word)).text) > 0;
}

}  // namespace orvessa::analysis
