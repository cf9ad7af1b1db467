#pragma once
// The harness's main thread: runs posted tasks one at a time in the order they were posted, as
// the desktop shell's event loop runs synchronous commands. Thread-safe.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace harness {

class MainLoop {
 public:
  // Queues `task` for the main thread. Any thread. Returns false once the loop has quit (the task
  // is then dropped).
  bool post(std::function<void()> task);

  // Runs tasks on the calling thread until quit() is called.
  void run();

  // Makes run() return after the task it is running. Any thread.
  void quit();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

}  // namespace harness
