// Whole-file reads, atomic writes and path mapping for the framework.
//
// Every call here may be made from any thread; none throws. Failures come back as a Status
// carrying the errno value and the system's text for it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::files {

// Result of a file operation: ok, or the errno value (os_code) and a message that names the
// file and the system's reason (strerror); gen_code stays 0.
using Status = platform::Status;

// Maps a framework path to a Linux path. Framework paths join their segments with "\"; each
// "\" becomes "/". A leading drive prefix ("C:") is dropped, so "C:\data\ZB1.DBF" names
// "/data/ZB1.DBF", "C:ZB1.DBF" names "ZB1.DBF" in the current folder, and "\ZB2.DBF" names
// "/ZB2.DBF" (the root of the file system stands for the root of the current drive). Paths
// that already use "/" come back unchanged. This is the one place where framework paths become
// file-system paths.
std::string native_path(std::string_view framework_path);

// True when `path` (a Linux path) names an existing file or folder.
bool file_exists(const std::string& path);

// Makes the folder `path` (a Linux path) and every missing folder above it, each new one with
// `mode`, as mkdir -p does. True when `path` is a folder afterwards.
bool make_folders(const std::string& path, unsigned mode);

// True when users other than this process's own (and root) can add or replace entries in the
// folder holding `path`: the folder is group- or world-writable, or another user owns it. A
// symbolic link found in such a folder may have been planted there. False when the folder
// cannot be examined.
bool folder_writable_by_others(const std::string& path);

// Returns `path` when it exists; otherwise looks in its folder for an entry whose name equals
// the last segment of `path` ignoring ASCII letter case and returns that entry's path (the
// byte-wise smallest name when several match). Returns `path` unchanged when nothing matches,
// so the caller's open reports the usual "no such file" error. The folder part must match
// exactly.
std::string resolve_case_insensitive(const std::string& path);

// Reads the whole file at `path` into `out` (raw bytes). On failure `out` is left empty.
Status read_file(const std::string& path, std::string& out);

// Replaces the file at `path` with `bytes` atomically: the bytes go to a temporary file in the
// same folder, which is flushed to disk (fsync) and renamed over `path`. On any failure the
// temporary file is removed and the old file at `path` (if any) is left untouched. A new file
// gets mode 0666 minus the umask; an existing file keeps its mode. A symbolic link is followed:
// its target is replaced and the link stays. An existing file without write permission (for
// anybody, or for this process) is refused with EACCES. Temporary files that writes of ended
// processes left in the folder are removed first.
Status write_file_atomic(const std::string& path, std::string_view bytes);

// Appends `bytes` to the file at `path`, creating it (mode 0666 minus the umask) when missing.
Status append_file(const std::string& path, std::string_view bytes);

// The system calls used by the writing functions. Tests replace them to inject failures;
// production code never touches them.
struct WriteSyscalls {
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The real system calls.
WriteSyscalls default_write_syscalls();

// Installs `calls` for all later writes in this process; returns the previous set. Meant for
// tests only; not safe to call while another thread writes.
WriteSyscalls set_write_syscalls(const WriteSyscalls& calls);

}  // namespace platform::files
