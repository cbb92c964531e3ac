// Threads for the few jobs that must not block the main thread (the TCP accept).
#pragma once

#include <functional>
#include <thread>

namespace zb::threads {

// A started thread that can be waited for. Moving it moves the ownership; destroying or
// reassigning a handle whose thread is still joinable waits for that thread first.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // True while the handle owns a thread that has not been joined yet (it may have finished).
  bool joinable() const { return thread_.joinable(); }

  // Waits for the thread to finish; does nothing when the handle owns no thread. Must not be
  // called from the thread itself.
  void join();

 private:
  friend Thread start_thread(std::function<void()> body);
  friend bool start_detached(std::function<void()> body);
  explicit Thread(std::thread thread) : thread_(std::move(thread)) {}

  std::thread thread_;
};

// Starts a thread that runs `body` and returns its handle. When the system cannot start a
// thread the handle is empty (joinable() is false) and `body` is not run. `body` must not let
// an exception escape (that ends the process). Any thread.
Thread start_thread(std::function<void()> body);

// Starts a thread that runs `body` and is never waited for; returns false when the system
// cannot start a thread. The thread must not outlive what `body` refers to. Any thread.
bool start_detached(std::function<void()> body);

}  // namespace zb::threads
