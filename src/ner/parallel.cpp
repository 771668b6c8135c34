#include "ner/parallel.hpp"

#include <bit>
#include <functional>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace orvessa::ner {

namespace {

void work(worker_pool& pool, size_t index) {
  const size_t part = index + 1;  // part 0 is the caller's
  uint64_t seen = 0;
  std::unique_lock lock(pool.state);
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.stopping || pool.generation != seen; });
    if (pool.stopping) return;
    seen = pool.generation;
    if (part >= pool.parts) continue;
    const worker_pool::task_function task = pool.task;
    const void* body = pool.body;
    lock.unlock();
    task(body, part);
    lock.lock();
    if (--pool.unfinished == 0) pool.finished.notify_one();
  }
}

void run_on_new_threads(size_t parts, worker_pool::task_function task, const void* body) {
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (size_t p = 1; p < parts; ++p) helpers.emplace_back(task, body, p);
  task(body, 0);
  for (std::thread& helper : helpers) helper.join();
}

size_t cores_allowed() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<size_t>(std::popcount(static_cast<uint64_t>(process)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

size_t core_count() {
  static const size_t cores = cores_allowed();
  return cores;
}

worker_pool::worker_pool(size_t workers) {
  threads.reserve(workers);
  for (size_t i = 0; i < workers; ++i) threads.emplace_back(work, std::ref(*this), i);
}

worker_pool::~worker_pool() {
  {
    const std::lock_guard lock(state);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads) thread.join();
}

worker_pool& engine_workers() {
  static worker_pool pool(core_count() - 1);
  return pool;
}

void run_parts_on(worker_pool& pool, size_t parts, worker_pool::task_function task, const void* body) {
  if (parts <= 1) return task(body, 0);
  if (parts - 1 > pool.threads.size() || pool.in_use.test_and_set(std::memory_order_acquire))
    return run_on_new_threads(parts, task, body);
  {
    const std::lock_guard lock(pool.state);
    pool.task = task;
    pool.body = body;
    pool.parts = parts;
    pool.unfinished = parts - 1;
    ++pool.generation;
  }
  pool.wake.notify_all();
  task(body, 0);
  {
    std::unique_lock lock(pool.state);
    pool.finished.wait(lock, [&] { return pool.unfinished == 0; });
  }
  pool.in_use.clear(std::memory_order_release);
}

}  // namespace orvessa::ner
