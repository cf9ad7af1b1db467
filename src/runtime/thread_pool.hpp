#pragma once
// A fixed pool of worker threads running posted jobs in order of posting. The process has two:
// the async pool (command bodies, catalogue sync, background revalidation, webhook pushes;
// blocking network calls with time-outs are fine there) and the blocking pool (CPU work:
// indicators, drawing analytics, candle transforms; notifications). Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace runtime {

class ThreadPool {
 public:
  // Starts `threads` workers (at least one).
  explicit ThreadPool(std::size_t threads);
  // Lets queued jobs finish, then joins the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `job`; returns false (and drops the job) once the pool is shutting down. A job that
  // throws is reported on standard error and the worker goes on. Any thread.
  bool post(std::function<void()> job);

  std::size_t size() const { return workers_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process-wide pools, created on first use and kept until the process ends (never joined at
// exit, so an endless job cannot hold up quitting).
ThreadPool& async_pool();
ThreadPool& blocking_pool();

}  // namespace runtime
