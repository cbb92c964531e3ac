// Handing values from one thread to another, whole and in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace zb::threads {

// A mutex-guarded queue through which one thread hands values to another: what put() stores
// is seen by take() complete, in the order it was put, and never lost or taken twice. Meant
// for the accept thread giving a new connection to the main thread, which polls with take().
// Every member may be called from any thread.
template <typename T>
class HandOver {
 public:
  // Stores `value` for the taker and wakes a thread waiting in wait_take().
  void put(T value) {
    {
      std::lock_guard lock(mutex_);
      values_.push_back(std::move(value));
    }
    ready_.notify_one();
  }

  // Returns the oldest stored value and removes it, or nothing when none is stored. Never
  // waits.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return pop_locked();
  }

  // Like take(), but waits up to `timeout` for a value to be stored.
  std::optional<T> wait_take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [this] { return !values_.empty(); });
    return pop_locked();
  }

  // True when no value is stored.
  bool empty() const {
    std::lock_guard lock(mutex_);
    return values_.empty();
  }

 private:
  std::optional<T> pop_locked() {
    if (values_.empty()) return std::nullopt;
    std::optional<T> value(std::move(values_.front()));
    values_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> values_;
};

}  // namespace zb::threads
