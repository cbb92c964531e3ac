/*
 * Moves whole files between memory and disk with POSIX calls and turns failures into a Status
 * built from errno. A replacing write passes through the helpers in a fixed order: follow links,
 * refuse a read-only target, sweep old temporaries, create a new one beside the target, write,
 * flush, rename, and last sync the folder. Data writes, the file's fsync and the rename go through
 * one process-wide table of function pointers, while the other system calls are made directly. The
 * path helpers share one rule for finding the folder of a path.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform::files {
namespace {

// Cleanup calls (close, unlink) and the folder fsync bypass this table, so injected failures leave
// them working.
WriteSyscalls g_calls{&::write, &::fsync, &::rename};

// `err` must be taken from errno before any other call, since close and the like may overwrite it.
Status failure(int err, std::string_view what, const std::string& path) {
  Status s;
  s.ok = false;
  s.os_code = err;
  s.message = std::string(what) + " " + path + ": " + std::strerror(err);
  return s;
}

// The result is never empty, so it can go straight to opendir or open: "a/b" gives "a", "b" gives
// "." and "/b" gives "/".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Folds only a-z, whatever the locale; bytes above 127 must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Writes all of `bytes`, retrying short writes and EINTR. Returns 0 or the errno value.
int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = g_calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: without this exit the loop would spin forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Creates a fresh temporary file beside `path` with O_EXCL; fills `tmp` with its name.
int create_temporary(const std::string& path, std::string& tmp) {
  // The counter keeps threads of one process apart, the process id keeps processes apart.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const std::string dir = folder_of(path);
  const std::string base =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // temporary_owner parses this layout, so change both together. For "/d/a.txt" and process 70
    // the name may be "/d/.a.txt.tmp.70.0.123".
    tmp = dir + "/." + base + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++) +
          "." + std::to_string(rd() & 0xFFFFFF);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is worth another try. Other errors return -1 with errno still set for
    // the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The path a write to `path` lands on: symbolic links followed (a relative target is taken
// from the link's folder), so that the link itself stays. `path` itself when it is no link.
std::string link_target(const std::string& path) {
  std::string at = path;
  // The limit ends a cycle of links. A dangling link yields its missing target, which the write
  // then creates.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // The link size is the length of its text; some file systems report 0, hence the fallback.
    // readlink adds no terminator, so the string is cut to `n` below.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0) return at;
    target.resize(static_cast<size_t>(n));
    at = target.front() == '/' ? target : folder_of(at) + "/" + target;
  }
  return at;
}

// The process id in the name of a temporary file made by create_temporary for some file of the
// folder (".NAME.tmp.PID.COUNTER.RANDOM"), or 0 when the name is not one.
pid_t temporary_owner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // The last ".tmp." counts, as the base name may contain one itself. In ".a.txt.tmp.70.0.123" the
  // rest is "70.0.123": two dots, owner 70.
  const size_t tmp = name.rfind(".tmp.");
  if (tmp == std::string_view::npos || tmp == 0) return 0;
  std::string_view rest = name.substr(tmp + 5);
  int dots = 0;
  pid_t pid = 0;
  for (char c : rest) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return 0;
    } else if (dots == 0) {
      pid = pid * 10 + (c - '0');
    }
  }
  return dots == 2 ? pid : 0;
}

// Removes the temporary files that writes of processes which are gone left in the folder (a
// save killed half-way). Files of running processes and of other users stay.
void remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    const pid_t pid = temporary_owner(e->d_name);
    // Signal 0 sends nothing and only probes. ESRCH alone proves the process is gone; EPERM means
    // it runs under another user. Our own id is skipped because another thread may be in the
    // middle of a write.
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    // lstat keeps a symbolic link from passing as the regular file it points to.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(dir);
}

}  // namespace

std::string native_path(std::string_view framework_path) {
  std::string_view p = framework_path;
  const bool has_drive = p.size() >= 2 && p[1] == ':' &&
                         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (has_drive) {
    p.remove_prefix(2);
    // "D:" means the current folder of the drive; an empty string would name nothing.
    if (p.empty()) return ".";
  }
  std::string out(p);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool make_folders(const std::string& path, unsigned mode) {
  // Starting at 1 skips a leading "/". For "/a/b" the parts are "/a", then the whole path, when
  // `slash` is npos.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // EEXIST may also mean a plain file. In the middle of the path it makes the next mkdir fail;
    // at the end the S_ISDIR check catches it.
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folder_writable_by_others(const std::string& path) {
  struct stat st;
  if (::stat(folder_of(path).c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  // An owner can grant themselves write permission at any time, so the current mode bits are not
  // enough.
  return st.st_uid != ::geteuid() && st.st_uid != 0;
}

std::string resolve_case_insensitive(const std::string& path) {
  if (path.empty() || file_exists(path)) return path;
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  const std::string dir = folder_of(path);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    // readdir returns entries in no fixed order; taking the smallest makes the choice repeatable.
    if (equal_ignoring_case(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  if (best.empty()) return path;
  // The folder part stays as given, so a bare name comes back bare, without "./".
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

Status read_file(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(errno, "cannot open", path);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      // Drops what earlier rounds appended, so a caller never sees half a file.
      out.clear();
      return failure(err, "cannot read", path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {};
}

Status write_file_atomic(const std::string& given, std::string_view bytes) {
  const std::string path = link_target(given);
  struct stat old;
  // Taken before the rename, as the old mode has to be carried to the new file.
  const bool exists = ::stat(path.c_str(), &old) == 0;
  // Replacing goes through a rename, which the file's own permissions would not stop.
  if (exists && ((old.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    return failure(EACCES, "cannot replace the read-only file", given);
  }
  remove_stale_temporaries(folder_of(path));
  std::string tmp;
  const int fd = create_temporary(path, tmp);
  if (fd < 0) return failure(errno, "cannot create a temporary file for", given);
  // The mode given to open is cut by the umask; fchmod sets the old bits exactly.
  if (exists) ::fchmod(fd, old.st_mode & 07777);
  int err = write_all(fd, bytes);
  const char* what = "cannot write";
  // Must come before the rename, or a crash could leave the new name pointing at data that never
  // reached the disk.
  if (err == 0 && g_calls.fsync(fd) != 0) {
    err = errno;
    what = "cannot flush";
  }
  // The descriptor is closed even after a failure, but the first error is the one reported.
  if (::close(fd) != 0 && err == 0) {
    err = errno;
    what = "cannot close";
  }
  if (err == 0 && g_calls.rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    what = "cannot replace";
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    return failure(err, what, path);
  }
  // Make the rename itself durable; a folder that cannot be synced does not undo the write.
  const int dfd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here the new file is in place, so problems with the folder are ignored.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Status append_file(const std::string& path, std::string_view bytes) {
  // With O_APPEND each write lands at the current end, even if another process has extended the
  // file meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno, "cannot open", path);
  const int err = write_all(fd, bytes);
  // close comes first in the condition so that it runs after a failed write too.
  if (::close(fd) != 0 && err == 0) return failure(errno, "cannot close", path);
  if (err != 0) return failure(err, "cannot write", path);
  return {};
}

WriteSyscalls default_write_syscalls() { return WriteSyscalls{&::write, &::fsync, &::rename}; }

WriteSyscalls set_write_syscalls(const WriteSyscalls& calls) {
  const WriteSyscalls old = g_calls;
  g_calls = calls;
  return old;
}

}  // namespace platform::files
