#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvessa::metadata {

// Many literal byte strings searched in one pass over a text (Aho-Corasick), so that the
// cost does not grow with the number of strings times the length of the text.
struct literal_search {
  struct node {
    std::vector<std::pair<unsigned char, std::int32_t>> children;
    std::int32_t failure = 0;
    std::int32_t next_output = -1;   // the nearest node on the failure chain that ends a literal
    std::vector<std::int32_t> ends;  // literals that end here
  };
  std::vector<node> nodes;
  std::int32_t root_children[256];
};

// The automaton for `literals` (indexes into this list are the ids reported by search).
// Empty literals are never reported.
literal_search build_literal_search(const std::vector<std::string>& literals);

// Calls found(id, end) for every occurrence of every literal, overlapping ones included,
// where `end` is the byte offset just past the occurrence, in order of `end`; stops when
// found returns false.
template <typename callback>
void search_literals(const literal_search& search, std::string_view text, callback&& found) {
  std::int32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    while (true) {
      std::int32_t next = -1;
      if (state == 0) {
        next = search.root_children[byte];
      } else {
        for (const auto& [label, child] : search.nodes[state].children)
          if (label == byte) {
            next = child;
            break;
          }
      }
      if (next >= 0) {
        state = next;
        break;
      }
      if (state == 0) break;
      state = search.nodes[state].failure;
    }
    for (std::int32_t out = search.nodes[state].ends.empty() ? search.nodes[state].next_output : state;
         out > 0; out = search.nodes[out].next_output)
      for (const std::int32_t id : search.nodes[out].ends)
        if (!found(id, i + 1)) return;
  }
}

}  // namespace orvessa::metadata
