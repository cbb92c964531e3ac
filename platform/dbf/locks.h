// Open-file-description byte-range locks. Internal to platform/dbf.
#pragma once

#include <cstdint>

namespace platform::dbf::locks {

// Takes a write (exclusive) or read (shared) lock on [start, start + length) of the open file
// description behind `fd` without waiting. Returns 0 or the errno value (EAGAIN when another
// open file description holds a conflicting lock).
int try_lock(int fd, std::int64_t start, std::int64_t length, bool exclusive);

// True when another open file description holds a write lock that overlaps
// [start, start + length) of the file behind `fd`. Takes nothing; false when the test fails.
bool held_elsewhere(int fd, std::int64_t start, std::int64_t length);

// Releases whatever this open file description holds on [start, start + length).
void unlock(int fd, std::int64_t start, std::int64_t length);

}  // namespace platform::dbf::locks
