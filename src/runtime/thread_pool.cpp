/*
 * Runs posted jobs on worker threads that share one queue, guarded by a mutex and a condition
 * variable. Shutdown sets a flag, wakes the workers and joins them once the queue is drained.
 */
#include "runtime/thread_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace runtime {

ThreadPool::ThreadPool(std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker between testing the condition and sleeping cannot miss it.
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& worker : workers_) worker.join();
}

bool ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
  return true;
}

void ThreadPool::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // Stopping alone does not end a worker; it leaves only when the queue is empty too.
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs without the lock, so it may post more jobs. An exception leaving the thread
    // function would terminate the process.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "worker job failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "worker job failed\n");
    }
  }
}

namespace {

// hardware_concurrency may return 0 when unknown, hence the minimum of 2.
std::size_t hardware_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

ThreadPool& async_pool() {
  // Network-bound jobs block, so the async pool has more threads than cores.
  static ThreadPool* pool = new ThreadPool(std::max<std::size_t>(8, hardware_threads() * 2));
  return *pool;
}

ThreadPool& blocking_pool() {
  static ThreadPool* pool = new ThreadPool(hardware_threads());
  return *pool;
}

}  // namespace runtime
