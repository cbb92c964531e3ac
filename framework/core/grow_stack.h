// A stack whose storage only grows: the entries above the top keep their storage, so that a
// push costs no allocation once the stack has been that deep before. Main thread only.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace zb {

template <typename T>
struct GrowOnlyStack {
  std::vector<T> pool;
  size_t live = 0;  // the entries in use: the first `live` of `pool`
  size_t room = 0;  // pool.size(), kept beside it for the test on every push

  // The new top entry, holding whatever it held last: the caller writes every field.
  [[gnu::always_inline]] T& push() {
    if (live == room) [[unlikely]]
      grow();
    return pool[live++];
  }
  std::span<const T> view() const { return {pool.data(), live}; }

  [[gnu::noinline]] void grow() {
    pool.resize(room == 0 ? 64 : 2 * room);
    room = pool.size();
  }
};

}  // namespace zb
