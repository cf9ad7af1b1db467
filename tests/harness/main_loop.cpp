/*
 * Posters append under the mutex and wake the runner, which moves out one task per pass.
 */
#include "harness/main_loop.hpp"

#include <utility>

namespace harness {

bool MainLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void MainLoop::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      // Checked before the queue, so tasks still waiting are left unrun.
      if (quit_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The mutex is free here, so a task may itself call post() or quit().
    task();
  }
}

void MainLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

}  // namespace harness
