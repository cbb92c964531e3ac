#include "platform/dbf/locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <thread>

#include "platform/dbf/dbf.h"

// Why open-file-description locks and not classic POSIX record locks (F_SETLK):
// a classic lock belongs to the process and the file, not to the descriptor. Closing ANY
// descriptor of the file in the process drops all of the process's locks on it, so opening a
// table a second time in another work area and closing it would silently release the first
// area's table lock while that area still believes it holds it. Classic locks also never
// conflict within one process, so two work areas of the same program could both "lock" the
// same record. An open-file-description lock (F_OFD_SETLK) belongs to one open() of the file:
// each work area's open excludes every other open, in this process or another, and the locks
// go away exactly when that open is closed (or its process dies, e.g. by SIGKILL).
// flock() is no alternative: it cannot lock byte ranges.

namespace platform::dbf {
namespace locks {

int try_lock(int fd, std::int64_t start, std::int64_t length, bool exclusive) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for OFD locks
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

bool held_elsewhere(int fd, std::int64_t start, std::int64_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return fl.l_type != F_UNLCK;
}

void unlock(int fd, std::int64_t start, std::int64_t length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

}  // namespace locks

bool hold_presence(const std::string& path, std::int64_t slot) {
  // One descriptor per file, opened at the first mark and never closed: the marks go exactly
  // when the process ends. Main thread only, as every table operation.
  static std::map<std::string, int> held;
  auto it = held.find(path);
  if (it == held.end()) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    it = held.emplace(path, fd).first;
  }
  return locks::try_lock(it->second, kPresenceBase + slot, 1, true) == 0;
}

bool presence_held(const std::string& path, std::int64_t slot) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = locks::held_elsewhere(fd, kPresenceBase + slot, 1);
  ::close(fd);
  return held;
}

Status retry_lock(const std::function<Status()>& try_lock, std::chrono::milliseconds budget,
                  std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    Status s = try_lock();
    if (s.ok || s.os_code != EAGAIN) return s;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return s;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(step, deadline - now));
  }
}

}  // namespace platform::dbf
