#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "metadata/literal_search.hpp"

namespace orvessa::metadata {
namespace {

std::vector<std::pair<int, std::size_t>> all_occurrences(const std::vector<std::string>& literals,
                                                         const std::string& text) {
  std::vector<std::pair<int, std::size_t>> found;
  search_literals(build_literal_search(literals), text, [&](std::int32_t id, std::size_t end) {
    found.emplace_back(id, end);
    return true;
  });
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second, a.first) < std::tie(b.second, b.first);
  });
  return found;
}

TEST(LiteralSearch, EveryOccurrenceIncludingOverlapsAndSuffixes) {
  const std::vector<std::pair<int, std::size_t>> expected = {{0, 4}, {1, 4}, {3, 6}};
  EXPECT_EQ(all_occurrences({"he", "she", "his", "hers"}, "ushers"), expected);
  EXPECT_EQ(all_occurrences({"aa", "a", ""}, "aaa"),
            (std::vector<std::pair<int, std::size_t>>{{1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}));
  EXPECT_EQ(all_occurrences({"Ayşe", "şe K"}, "Ayşe Kaya, Ayşe"),
            (std::vector<std::pair<int, std::size_t>>{{0, 5}, {1, 7}, {0, 17}}));
  EXPECT_TRUE(all_occurrences({"x"}, "").empty());
  EXPECT_TRUE(all_occurrences({}, "metin").empty());
}

TEST(LiteralSearch, StopsWhenAsked) {
  int calls = 0;
  search_literals(build_literal_search({"a"}), "aaaa",
                  [&](std::int32_t, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace orvessa::metadata
