/*
 * Wraps std::thread so that dropping or replacing a handle waits for its thread, and a failed
 * start gives an empty handle.
 */
#include "platform/threads/threads.h"

#include <exception>

namespace zb::threads {

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would end the process.
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
  if (thread_.joinable()) thread_.join();
}

Thread start_thread(std::function<void()> body) {
  try {
    return Thread(std::thread(std::move(body)));
  } catch (const std::exception&) {
    return Thread();
  }
}

bool start_detached(std::function<void()> body) {
  Thread started = start_thread(std::move(body));
  if (!started.joinable()) return false;
  // Otherwise the destructor of `started` would wait for the body.
  started.thread_.detach();
  return true;
}

}  // namespace zb::threads
