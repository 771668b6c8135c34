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

bool is_listed(const std::unordered_set<std::string>& words, std::string_view word) {
  return words.count(fold_for_matching(trim(word)).text) > 0;
}

}  // namespace

bool is_common_word(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(common_words_text());
  return is_listed(words, word);
}

bool is_common_word_form(std::string_view word) {
  if (is_common_word(word)) return true;
  const std::string folded = fold_for_matching(trim(word)).text;
  // Folded: the i's are one letter, so "ı" endings read "i".
  for (const std::string_view ending : {"leri", "lari", "ler", "lar", "si", "su", "sü", "i", "u", "ü"}) {
    if (!folded.ends_with(ending)) continue;
    const std::string stem = folded.substr(0, folded.size() - ending.size());
    if (text_length(stem) >= 4 && is_common_word(stem)) return true;
  }
  return false;
}

bool is_given_name(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(given_names_text());
  return is_listed(words, word);
}

bool is_mostly_not_person(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(not_person_words_text());
  return is_listed(words, word);
}

bool is_place_name(std::string_view word) {
  static const std::unordered_set<std::string> words = read_list(place_names_text());
  return is_listed(words, word);
}

}  // namespace orvessa::analysis
