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

// The state after reading one more byte of the text.
inline std::int32_t next_literal_state(const literal_search& search, std::int32_t state, unsigned char byte) {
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
    if (next >= 0) return next;
    if (state == 0) return 0;
    state = search.nodes[state].failure;
  }
}

// Calls found(id, end) for every occurrence of every literal, overlapping ones included,
// where `end` is the byte offset just past the occurrence, in order of `end`; stops when
// found returns false.
template <typename callback>
void search_literals(const literal_search& search, std::string_view text, callback&& found) {
  std::int32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = next_literal_state(search, state, static_cast<unsigned char>(text[i]));
    for (std::int32_t out = search.nodes[state].ends.empty() ? search.nodes[state].next_output : state;
         out > 0; out = search.nodes[out].next_output)
      for (const std::int32_t id : search.nodes[out].ends)
        if (!found(id, i + 1)) return;
  }
}

// Calls found(id, end) once for every `end` at which some literal ends: for the longest
// literal ending there (of equal literals, the first in the list). Linear in the text,
// however many literals end at one place.
template <typename callback>
void search_longest_literals(const literal_search& search, std::string_view text, callback&& found) {
  std::int32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = next_literal_state(search, state, static_cast<unsigned char>(text[i]));
    // The state is the longest end of the text read so far that begins some literal, so a
    // literal ending here is either its own or on its output chain, longest first.
    const std::int32_t longest = search.nodes[state].ends.empty() ? search.nodes[state].next_output : state;
    if (longest > 0) found(search.nodes[longest].ends.front(), i + 1);
  }
}

}  // namespace orvessa::metadata
