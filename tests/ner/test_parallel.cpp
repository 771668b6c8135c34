#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "ner/parallel.hpp"

namespace orvessa::ner {
namespace {

// Every part runs exactly once per call, all parts at the same time (they meet at a
// barrier, as the AMX kernel's parts do), over many calls on one pool.
TEST(WorkerPool, RunsEveryPartOnceAndTogether) {
  worker_pool pool(3);
  for (int call = 0; call < 200; ++call) {
    const size_t parts = 2 + call % 3;
    std::vector<std::atomic<int>> runs(parts);
    std::barrier all_started(static_cast<std::ptrdiff_t>(parts));
    const auto body = [&](size_t part) {
      all_started.arrive_and_wait();
      ++runs[part];
    };
    run_parts_on(
        pool, parts, [](const void* b, size_t part) { (*static_cast<const decltype(body)*>(b))(part); },
        &body);
    for (size_t p = 0; p < parts; ++p) ASSERT_EQ(runs[p], 1) << "call " << call << ", part " << p;
  }
}

// More parts than workers, calls from several threads at once, and a call nested in a
// part all get their parts run (on threads of their own when the pool is taken).
TEST(WorkerPool, BusyOrTooSmallPoolStillRunsEveryPart) {
  std::vector<std::thread> callers;
  std::atomic<int> total = 0;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int call = 0; call < 50; ++call) {
        run_parts(core_count() + 2, [&](size_t) { run_parts(2, [&](size_t) { ++total; }); });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(total, 4 * 50 * static_cast<int>(core_count() + 2) * 2);
}

TEST(WorkerPool, RangesCoverTheCountOnce) {
  for (const size_t count : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> seen(count);
    parallel_ranges(count, 1, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << "count " << count << ", index " << i;
  }
}

}  // namespace
}  // namespace orvessa::ner
