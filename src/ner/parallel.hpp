#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orvessa::ner {

// The cores this process may run on: its affinity mask where the system has one (taskset,
// a container's cpuset, a job object), which may be fewer than the machine's. Read once.
size_t core_count();

// Threads started once that run the parts of one call at a time, so that a dense layer
// costs a wake-up rather than starting and joining threads.
struct worker_pool {
  using task_function = void (*)(const void* body, size_t part);

  explicit worker_pool(size_t workers);
  ~worker_pool();
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  std::atomic_flag in_use;  // set by the one call whose parts the workers run
  std::mutex state;         // guards everything below
  std::condition_variable wake, finished;
  task_function task = nullptr;
  const void* body = nullptr;
  size_t parts = 0;
  uint64_t generation = 0;  // one more for each call
  size_t unfinished = 0;    // parts of this call still running on workers
  bool stopping = false;
  std::vector<std::thread> threads;
};

// The engine's workers, one fewer than the cores (the caller runs a part too), started on
// first use. One pool for the process rather than one per engine: the pool stands for
// the cores, which the process has once, and every kernel would otherwise take it as a
// parameter. A call that finds the pool busy (another thread's call, or a call nested in
// a part) starts its own threads instead, so callers never wait for each other.
worker_pool& engine_workers();

// Runs task(body, part) for part in [0, parts), part 0 on the calling thread, and waits
// for all. The parts run at the same time, so they may wait for one another.
void run_parts_on(worker_pool& pool, size_t parts, worker_pool::task_function task, const void* body);

// Runs body(part) for part in [0, parts), part 0 on the calling thread, and waits for
// all. Bodies must not throw.
template <class Body>
void run_parts(size_t parts, const Body& body) {
  if (parts <= 1) return body(size_t{0});
  run_parts_on(
      engine_workers(), parts, [](const void* b, size_t part) { (*static_cast<const Body*>(b))(part); },
      &body);
}

// Runs body(part, begin, end) on parts of [0, count), one part per core but none smaller
// than minimum_part, and waits for all. Bodies must not throw.
template <class Body>
void parallel_ranges(size_t count, size_t minimum_part, const Body& body) {
  const size_t parts = std::min(core_count(), std::max<size_t>(1, count / std::max<size_t>(1, minimum_part)));
  run_parts(parts, [&](size_t p) { body(p, count * p / parts, count * (p + 1) / parts); });
}

}  // namespace orvessa::ner
