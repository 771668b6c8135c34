#include "metadata/literal_search.hpp"

#include <algorithm>
#include <deque>

namespace orvessa::metadata {

literal_search build_literal_search(const std::vector<std::string>& literals) {
  literal_search search;
  std::size_t most_nodes = 1;
  for (const std::string& literal : literals) most_nodes += literal.size();
  search.nodes.reserve(most_nodes);
  search.nodes.emplace_back();
  std::fill(std::begin(search.root_children), std::end(search.root_children), -1);

  const auto child_of = [&](std::int32_t state, unsigned char byte) -> std::int32_t {
    if (state == 0) return search.root_children[byte];
    for (const auto& [label, child] : search.nodes[state].children)
      if (label == byte) return child;
    return -1;
  };

  for (std::size_t id = 0; id < literals.size(); ++id) {
    if (literals[id].empty()) continue;
    std::int32_t state = 0;
    for (const char c : literals[id]) {
      const auto byte = static_cast<unsigned char>(c);
      std::int32_t next = child_of(state, byte);
      if (next < 0) {
        next = static_cast<std::int32_t>(search.nodes.size());
        search.nodes.emplace_back();
        if (state == 0)
          search.root_children[byte] = next;
        else
          search.nodes[state].children.emplace_back(byte, next);
      }
      state = next;
    }
    search.nodes[state].ends.push_back(static_cast<std::int32_t>(id));
  }

  // Failure links breadth first: the longest proper suffix of a node's text that is also a
  // prefix of some literal.
  std::deque<std::int32_t> queue;
  for (const std::int32_t child : search.root_children)
    if (child >= 0) queue.push_back(child);
  while (!queue.empty()) {
    const std::int32_t state = queue.front();
    queue.pop_front();
    for (const auto& [byte, child] : search.nodes[state].children) {
      std::int32_t fallback = search.nodes[state].failure;
      std::int32_t target = child_of(fallback, byte);
      while (target < 0 && fallback != 0) {
        fallback = search.nodes[fallback].failure;
        target = child_of(fallback, byte);
      }
      const std::int32_t failure = target >= 0 && target != child ? target : 0;
      search.nodes[child].failure = failure;
      search.nodes[child].next_output =
          search.nodes[failure].ends.empty() ? search.nodes[failure].next_output : failure;
      if (failure == 0) search.nodes[child].next_output = -1;
      queue.push_back(child);
    }
  }
  return search;
}

}  // namespace orvessa::metadata
