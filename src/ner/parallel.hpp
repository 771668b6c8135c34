#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace orvessa::ner {

inline size_t core_count() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(part) for part in [0, parts), part 0 on the calling thread, and waits for
// all. Bodies must not throw.
template <class Body>
void run_parts(size_t parts, const Body& body) {
  if (parts <= 1) return body(size_t{0});
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (size_t p = 1; p < parts; ++p) helpers.emplace_back(body, p);
  body(size_t{0});
  for (std::thread& helper : helpers) helper.join();
}

// Runs body(part, begin, end) on parts of [0, count), one part per core but none smaller
// than minimum_part, and waits for all. Bodies must not throw.
template <class Body>
void parallel_ranges(size_t count, size_t minimum_part, const Body& body) {
  const size_t parts = std::min(core_count(), std::max<size_t>(1, count / std::max<size_t>(1, minimum_part)));
  run_parts(parts, [&](size_t p) { body(p, count * p / parts, count * (p + 1) / parts); });
}

}  // namespace orvessa::ner
