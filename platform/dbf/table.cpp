#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "platform/dbf/dbf.h"
#include "platform/dbf/format.h"
#include "platform/dbf/locks.h"
#include "platform/dbf/syscalls.h"
#include "platform/files/files.h"

namespace platform::dbf {
namespace {

Status os_failure(int gen, int err, const std::string& what) {
  return Status{false, gen, err, what + ": " + std::strerror(err)};
}

// Reads up to `n` bytes at `offset`; returns the number read, or -1 with errno set.
ssize_t read_at(int fd, char* buf, size_t n, std::int64_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buf + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// Writes all of `bytes` at `offset`; returns 0 or the errno value.
int write_at(int fd, std::string_view bytes, std::int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = sys::calls().pwrite(fd, bytes.data() + done, bytes.size() - done,
                                          offset + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    done += static_cast<size_t>(r);
  }
  return 0;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Puts at `out` (the field's width long) the bytes that field `f` stores for `bytes`:
// character, date, logical and other fields cut or padded with blanks; numeric text trimmed and
// right-aligned, kGenDataWidth (and `out` untouched) when too long.
Status store_field(const FieldSpec& f, std::string_view bytes, char* out) {
  const size_t width = static_cast<size_t>(f.width);
  std::string_view text = bytes.substr(0, width);
  size_t pad = width - text.size();
  if (f.type == 'N' || f.type == 'F') {
    text = trim(bytes);
    if (text.size() > width) {
      return Status{false, kGenDataWidth, 0,
                    "value " + std::string(text) + " does not fit field " + f.name};
    }
    pad = width - text.size();
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
  } else {
    std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), ' ', pad);
  }
  return {};
}

Status stored_bytes(const FieldSpec& f, std::string_view bytes, std::string& stored) {
  stored.assign(static_cast<size_t>(f.width), ' ');
  return store_field(f, bytes, stored.data());
}

Status no_field(std::string_view name) {
  return Status{false, kGenArgument, 0, "no field " + std::string(name)};
}

// The first and the last counted record start with a deleted flag (' ' or '*'). A header whose
// lengths are off finds other bytes there; taking it at its word would read and write every
// record at the wrong place.
Status check_record_flags(int fd, const format::Layout& l) {
  if (l.record_count == 0) return {};
  for (const std::int64_t n : {std::int64_t{1}, l.record_count}) {
    char flag = 0;
    const std::int64_t at = l.header_length + (n - 1) * l.record_length;
    if (read_at(fd, &flag, 1, at) != 1 || (flag != ' ' && flag != '*')) {
      return Status{false, kGenOpen, 0,
                    "record " + std::to_string(n) +
                        " does not start where the header says: its lengths are wrong"};
    }
  }
  return {};
}

// Reads and checks the header of the open file `fd`. The header is read before the file size
// is taken: another process appends the record before it raises the count, so a count read
// first never exceeds the size read after it. A reader that catches the count half-written
// (reads are not atomic against writes) sees a wrong count; such a result is read again
// before the file is called malformed.
Status read_layout(int fd, const std::string& path, format::Layout& layout, std::string& head_out) {
  Status s;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string head(format::kHeaderSize, '\0');
    ssize_t got = read_at(fd, head.data(), head.size(), 0);
    if (got < 0) return os_failure(kGenOpen, errno, "cannot read " + path);
    head.resize(static_cast<size_t>(got));
    if (head.size() == static_cast<size_t>(format::kHeaderSize)) {
      const size_t header_length =
          static_cast<unsigned char>(head[8]) | (static_cast<unsigned char>(head[9]) << 8);
      if (header_length > head.size()) {
        head.resize(header_length);
        got = read_at(fd, head.data(), header_length, 0);
        if (got < 0) return os_failure(kGenOpen, errno, "cannot read " + path);
        head.resize(static_cast<size_t>(got));
      }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return os_failure(kGenOpen, errno, "cannot open " + path);
    s = format::parse_header(head, static_cast<std::uint64_t>(st.st_size), layout);
    if (s.ok) s = check_record_flags(fd, layout);
    if (s.ok) {
      head_out = std::move(head);
      return s;
    }
  }
  s.message = path + ": " + s.message;
  return s;
}

}  // namespace

struct Table::Impl {
  int fd = -1;
  std::string path;
  dev_t device = 0;  // the file this open holds
  ino_t inode = 0;
  format::Layout layout;
  std::string header;        // the header's bytes as checked at the last full read
  std::string header_again;  // the header as read when a parked table comes back
  std::int64_t count = 0;    // last record count read from the header
  std::int64_t recno = 1;
  bool eof = true;
  // The current record's bytes (blanks at end of file), read from the file when first asked
  // for after a move or a lock.
  mutable std::string record;
  mutable bool loaded = false;
  // The record whose bytes `record` still holds from before the last start, when that start
  // found the header unchanged; 0 when none. return_to it costs no read.
  mutable std::int64_t kept_recno = 0;
  bool layout_kept = false;  // the last start found the header as checked before
  bool table_locked = false;
  bool waiting = false;  // holds a read lock on the waiting byte
  OpenMode open_mode = OpenMode::kShared;
  bool open_mode_held = false;          // holds the open-mode lock of open_mode
  std::set<std::int64_t> record_locks;  // records locked by this open, outside a table lock
  bool dirty = false;                   // written since the last commit
  bool header_written = false;          // date and count written since the last commit
  // The last append of this open, until it is committed: what to go back to when its commit
  // fails.
  bool undo_armed = false;
  std::int64_t undo_count = 0;
  off_t undo_size = 0;
  std::string undo_covered;

  // Opens the table on the descriptor: takes the open-mode lock, reads and checks the header,
  // and positions on record 1. `size` is the file's size when the header read at the last start
  // may still hold (a parked table coming back), -1 to read it afresh.
  Status start(OpenMode mode, off_t size = -1) {
    const bool exclusive = mode == OpenMode::kExclusive;
    const bool held = open_mode_held && open_mode == mode;
    const int lock_err = held ? 0 : locks::try_lock(fd, kOpenModeOffset, 1, exclusive);
    if (lock_err == EAGAIN) {
      return Status{false, kGenOpen, kOsSharingViolation,
                    path + (exclusive ? " is open elsewhere" : " is open exclusively elsewhere")};
    }
    if (lock_err != 0) return os_failure(kGenOpen, lock_err, "cannot open " + path);
    open_mode = mode;
    open_mode_held = true;
    const bool same = size >= 0 && layout_holds(size);
    kept_recno = same && loaded && !eof ? recno : 0;
    layout_kept = same;
    if (!same) {
      Status s = read_layout(fd, path, layout, header);
      if (!s.ok) return s;
    }
    count = layout.record_count;
    recno = 1;
    eof = count == 0;
    loaded = false;
    return {};
  }

  // True when the header is still the one checked at the last start but for the date and the
  // record count (which is all that changes while the table is in use), and the count agrees
  // with a file of `size` bytes as the full check demands; the count is then taken. Otherwise
  // the header must be read and checked afresh.
  bool layout_holds(off_t size) {
    std::string& h = header_again;
    h.resize(header.size());
    if (h.size() < static_cast<size_t>(format::kHeaderSize) ||
        read_at(fd, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size()) || h[0] != header[0] ||
        h.compare(8, std::string::npos, header, 8, std::string::npos) != 0) {
      return false;
    }
    const std::int64_t claimed = format::get_u32(h, 4);
    const std::int64_t needed = layout.header_length + claimed * layout.record_length;
    if (needed > size || size - needed >= 2 * layout.record_length) return false;
    layout.record_count = claimed;
    return true;
  }

  // The record count under the table lock, and the file's size. Every append writes its
  // record before the count and every append taken back puts the count back before it cuts the
  // file, always under the table lock, so while this open holds it a file that ends right after
  // the last count this open knows of (with or without the end mark) holds that many records:
  // one fstat then does. Otherwise the count is read from the header.
  bool count_under_lock(std::int64_t& out, off_t& size) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const std::int64_t end = record_offset(count + 1);
    if (st.st_size == end || st.st_size == end + 1) {
      out = count;
      size = st.st_size;
      return true;
    }
    return read_count(out, size);
  }

  // The record count in the header (at most what the file holds) and the file's size.
  bool read_count(std::int64_t& out, off_t& size) {
    char raw[4];
    struct stat st;
    if (read_at(fd, raw, 4, format::kCountOffset) != 4 || ::fstat(fd, &st) != 0) return false;
    const std::int64_t claimed = format::get_u32(std::string_view(raw, 4), 0);
    const std::int64_t held = st.st_size >= layout.header_length
                                  ? (st.st_size - layout.header_length) / layout.record_length
                                  : 0;
    out = std::min(claimed, held);
    size = st.st_size;
    return true;
  }

  // Appends `bytes` (one whole record) after the last record and raises the count, the record
  // first, so that the header never claims a record that is not there. On a failed write the
  // file goes back to its size and count before, so no reader finds part of the record.
  Status append(std::string bytes) {
    const bool temporary_lock = !table_locked;
    if (temporary_lock) {
      const int err = take_table_lock();
      if (err != 0) return os_failure(kGenAppendLock, err, "cannot lock " + path + " to append");
    }
    std::int64_t before = count;
    off_t size = 0;
    Status s;
    kept_recno = 0;
    if (!count_under_lock(before, size)) {
      s = os_failure(kGenWrite, errno, "cannot append to " + path);
    } else if (before >= kMaxRecords) {
      s = Status{false, kGenWrite, 0, path + " is full"};
    } else {
      bytes += format::kEndMark;
      const std::int64_t at = record_offset(before + 1);
      // What the record covers of the old file, put back if the append fails: the end mark
      // (the usual case, known without reading it) or whatever else other programs left there.
      std::string covered;
      if (size == at + 1) {
        covered.assign(1, format::kEndMark);
      } else if (size > at) {
        covered.assign(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(bytes.size())),
                       '\0');
        if (read_at(fd, covered.data(), covered.size(), at) < 0) covered.clear();
      }
      int err = write_at(fd, bytes, at);
      if (err == 0) {
        err = write_at(fd,
                       format::date_bytes(format::today()) +
                           format::put_u32(static_cast<std::uint32_t>(before + 1)),
                       format::kDateOffset);
      }
      if (err != 0) {
        roll_back(before, size, covered);
        s = os_failure(kGenWrite, err, "cannot append to " + path);
      } else {
        count = before + 1;
        recno = before + 1;
        eof = false;
        bytes.pop_back();
        record = std::move(bytes);
        loaded = true;
        dirty = true;
        header_written = true;
        undo_armed = true;
        undo_count = before;
        undo_size = size;
        undo_covered = std::move(covered);
      }
    }
    if (temporary_lock) release_table_lock_keeping_records();
    return s;
  }

  // Puts back the count `old_count`, then the bytes `covered` that the record was written over,
  // and cuts the file to `old_size`.
  void roll_back(std::int64_t old_count, off_t old_size, const std::string& covered) {
    write_at(fd, format::put_u32(static_cast<std::uint32_t>(old_count)), format::kCountOffset);
    while (::ftruncate(fd, old_size) != 0 && errno == EINTR) {
    }
    if (!covered.empty()) write_at(fd, covered, record_offset(old_count + 1));
    count = old_count;
  }

  std::int64_t record_offset(std::int64_t n) const {
    return layout.header_length + (n - 1) * layout.record_length;
  }

  Status load_current() const {
    kept_recno = 0;
    if (eof) {
      record.assign(layout.record_length, ' ');
      loaded = true;
      return {};
    }
    std::string buf(layout.record_length, ' ');
    const ssize_t r = read_at(fd, buf.data(), buf.size(), record_offset(recno));
    if (r < 0) return os_failure(kGenRead, errno, "cannot read " + path);
    if (r != static_cast<ssize_t>(buf.size())) {
      return Status{
          false, kGenRead, 0,
          "record " + std::to_string(recno) + " of " + path + " is missing from the file"};
    }
    record = std::move(buf);
    loaded = true;
    return {};
  }

  // The current record's bytes, read now when they are not at hand (blanks when that fails).
  const std::string& current() const {
    if (!loaded && !load_current().ok) record.assign(layout.record_length, ' ');
    return record;
  }

  Status write_record_bytes(std::int64_t offset_in_record, std::string_view bytes) {
    if (eof) return Status{false, kGenWrite, 0, "no current record in " + path};
    if (recno == kept_recno) kept_recno = 0;
    const int err = write_at(fd, bytes, record_offset(recno) + offset_in_record);
    if (err != 0) return os_failure(kGenWrite, err, "cannot write " + path);
    if (loaded) record.replace(offset_in_record, bytes.size(), bytes);
    dirty = true;
    return {};
  }

  // Gives up the table lock but keeps the bytes of the record locks taken before it: only the
  // gaps between them are unlocked, so those records never become free in between.
  void release_table_lock_keeping_records() {
    std::int64_t from = kLockBase;
    for (const std::int64_t n : record_locks) {
      if (kLockBase + n > from) locks::unlock(fd, from, kLockBase + n - from);
      from = kLockBase + n + 1;
    }
    locks::unlock(fd, from, kLockBase + kTableLockLength - from);
  }

  // Takes the table lock: an open that waits in the queue (holding the waiting byte) takes the
  // table range alone; any other takes the waiting byte with it, so that it fails while another
  // open waits, and lets that byte go at once. Returns 0 or the errno value.
  int take_table_lock() {
    if (waiting) return locks::try_lock(fd, kLockBase, kTableLockLength, true);
    const int err = locks::try_lock(fd, kWaitByte, kLockBase + kTableLockLength - kWaitByte, true);
    if (err == 0) locks::unlock(fd, kWaitByte, 1);
    return err;
  }

  Status lock(std::int64_t start, std::int64_t length, const char* what) {
    const int err = locks::try_lock(fd, start, length, true);
    if (err != 0) return os_failure(kGenLock, err, std::string("cannot lock ") + what);
    return {};
  }
};

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Table::~Table() {
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);  // drops every lock of this open
}

Status Table::open(const std::string& given_path, OpenMode mode, std::unique_ptr<Table>& out) {
  out.reset();
  auto impl = std::make_unique<Impl>();
  impl->path = files::resolve_case_insensitive(files::native_path(given_path));
  const std::string& path = impl->path;
  // O_NONBLOCK keeps a FIFO or device from stalling the open; it is cleared for the file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_failure(kGenOpen, errno, "cannot open " + path);
  impl->fd = fd;
  Table table(std::move(impl));  // closes fd on every failure path below
  Impl& t = *table.impl_;
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_failure(kGenOpen, errno, "cannot open " + path);
  if (!S_ISREG(st.st_mode)) return Status{false, kGenOpen, 0, path + " is not a regular file"};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  t.device = st.st_dev;
  t.inode = st.st_ino;
  Status s = t.start(mode);
  if (!s.ok) return s;
  out.reset(new Table(std::move(table.impl_)));
  return {};
}

const std::string& Table::path() const { return impl_->path; }

const std::vector<FieldSpec>& Table::fields() const { return impl_->layout.fields; }

int Table::field_index(std::string_view name) const {
  const std::string_view want = trim(name);
  const auto& fields = impl_->layout.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (same_name(fields[i].name, want)) return static_cast<int>(i);
  }
  return -1;
}

std::int64_t Table::record_count() {
  Impl& t = *impl_;
  off_t size = 0;
  t.read_count(t.count, size);
  return t.count;
}

std::int64_t Table::known_count() const { return impl_->count; }

std::int64_t Table::recno() const { return impl_->recno; }

bool Table::eof() const { return impl_->eof; }

Status Table::return_to(std::int64_t n) {
  Impl& t = *impl_;
  if (n >= 1 && n == t.kept_recno && n <= t.count) {
    t.kept_recno = 0;
    t.recno = n;
    t.eof = false;
    t.loaded = true;
    return {};
  }
  return go_to(n);
}

Status Table::go_to(std::int64_t n) {
  Impl& t = *impl_;
  t.kept_recno = 0;
  // A record below the last one known is there for good (only the last record of an append
  // can be taken back), so the count need not be read again, unless the file turns out shorter.
  if (n >= 1 && n < t.count) {
    const std::int64_t old_recno = t.recno;
    const bool old_eof = t.eof;
    t.recno = n;
    t.eof = false;
    Status s = t.load_current();
    if (s.ok) return s;
    t.recno = old_recno;
    t.eof = old_eof;
    t.loaded = false;
    if (s.os_code != 0) return s;
  }
  const std::int64_t count = record_count();
  if (n >= 1 && n <= count) {
    const std::int64_t old_recno = t.recno;
    const bool old_eof = t.eof;
    t.recno = n;
    t.eof = false;
    Status s = t.load_current();
    if (!s.ok) {
      t.recno = old_recno;
      t.eof = old_eof;
    }
    return s;
  }
  t.recno = count + 1;
  t.eof = true;
  return t.load_current();
}

std::string Table::field_bytes(int index) const {
  const Impl& t = *impl_;
  if (index < 0 || index >= static_cast<int>(t.layout.fields.size())) return {};
  return t.current().substr(t.layout.offsets[index], t.layout.fields[index].width);
}

Status Table::read_field(std::string_view name, std::string& out) const {
  const int i = field_index(name);
  if (i < 0) return no_field(name);
  out = field_bytes(i);
  return {};
}

Status Table::write_field(std::string_view name, std::string_view bytes) {
  const int i = field_index(name);
  if (i < 0) return no_field(name);
  std::string stored;
  Status s = stored_bytes(impl_->layout.fields[i], bytes, stored);
  if (!s.ok) return s;
  return impl_->write_record_bytes(impl_->layout.offsets[i], stored);
}

Status Table::read_number(std::string_view name, double& out) const {
  std::string bytes;
  Status s = read_field(name, bytes);
  if (!s.ok) return s;
  const std::string text(trim(bytes));
  out = text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
  return {};
}

Status Table::write_number(std::string_view name, double value) {
  const int i = field_index(name);
  if (i < 0) return no_field(name);
  const FieldSpec& f = impl_->layout.fields[i];
  if (!std::isfinite(value)) {
    return Status{false, kGenDataWidth, 0, "value does not fit field " + f.name};
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", f.decimals, value);
  std::string text = buf;
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
    text.erase(0, 1);  // no "-0"
  }
  return write_field(name, text);
}

Status Table::append_blank() {
  return impl_->append(std::string(impl_->layout.record_length, ' '));
}

Status Table::append_record(const FieldBytes& values) {
  Impl& t = *impl_;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(t.layout.record_length) + 1);  // the end mark goes after it
  bytes.assign(static_cast<size_t>(t.layout.record_length), ' ');
  for (const auto& [name, value] : values) {
    const int i = field_index(name);
    if (i < 0) return no_field(name);
    Status s = store_field(t.layout.fields[i], value, bytes.data() + t.layout.offsets[i]);
    if (!s.ok) return s;
  }
  return t.append(std::move(bytes));
}

Status Table::undo_append() {
  Impl& t = *impl_;
  if (!t.undo_armed || !t.table_locked) {
    return Status{false, kGenWrite, 0, "no append of " + t.path + " to take back"};
  }
  t.roll_back(t.undo_count, t.undo_size, t.undo_covered);
  t.undo_armed = false;
  t.kept_recno = 0;
  t.recno = t.count + 1;
  t.eof = true;
  t.record.assign(t.layout.record_length, ' ');
  t.loaded = true;
  return {};
}

Status Table::set_deleted(bool deleted) {
  return impl_->write_record_bytes(0, deleted ? "*" : " ");
}

bool Table::deleted() const { return !impl_->eof && impl_->current()[0] == '*'; }

Status Table::commit() {
  Impl& t = *impl_;
  if (!t.dirty) return {};
  // The record count is already current: every append writes it under the table lock. Writing
  // it again here without that lock could put back a smaller count than another process has
  // just written, so only the date of last update is refreshed.
  int err = 0;
  if (!t.header_written)
    err = write_at(t.fd, format::date_bytes(format::today()), format::kDateOffset);
  if (err == 0 && sys::calls().fdatasync(t.fd) != 0) err = errno;
  if (err != 0) return os_failure(kGenWrite, err, "cannot commit " + t.path);
  t.dirty = false;
  t.header_written = false;
  t.undo_armed = false;
  return {};
}

Status Table::lock_table() {
  Impl& t = *impl_;
  const int err = t.take_table_lock();
  if (err != 0) return os_failure(kGenLock, err, "cannot lock " + t.path);
  t.table_locked = true;
  t.loaded = t.eof;  // read again when asked for: it may have changed before the lock
  return {};
}

Status Table::lock_record(std::int64_t n) {
  Impl& t = *impl_;
  if (n < 1 || n > kMaxRecords) {
    return Status{false, kGenArgument, 0, "no record " + std::to_string(n) + " to lock"};
  }
  if (t.table_locked) return {};
  Status s = t.lock(kLockBase + n, 1, ("record " + std::to_string(n) + " of " + t.path).c_str());
  if (!s.ok) return s;
  t.record_locks.insert(n);
  if (t.recno == n) t.loaded = t.eof;
  return {};
}

void Table::unlock() {
  Impl& t = *impl_;
  locks::unlock(t.fd, kLockBase, kTableLockLength);
  t.table_locked = false;
  t.record_locks.clear();
}

Status Table::wait_for_lock(const std::function<Status()>& take, std::chrono::milliseconds patience,
                            std::chrono::microseconds step) {
  Impl& t = *impl_;
  Status s = take();
  if (s.ok || s.os_code != EAGAIN) return s;
  FileStamp seen;
  stamp(seen);
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto deadline = started + patience;
  // Most locks are held for one append and its flush: the first attempts follow each other
  // closely (then giving the processor away in between, in case the holder waits for it), later
  // ones at growing pauses up to `step`.
  constexpr auto kSpin = std::chrono::microseconds(20);
  constexpr auto kEager = std::chrono::microseconds(100);
  std::chrono::microseconds pause(50);
  for (;;) {
    // A read lock on the waiting byte conflicts only with a table lock being taken at this
    // moment; it is asked for again on the next round.
    if (!t.waiting) t.waiting = locks::try_lock(t.fd, kWaitByte, 1, false) == 0;
    const auto waited = Clock::now() - started;
    if (waited < kSpin) {
      // at once again
    } else if (waited < kEager) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::min(pause, step));
      if (pause < step) pause *= 2;  // grows no further than it is used: no overflow
    }
    s = take();
    if (s.ok || s.os_code != EAGAIN) break;
    const auto now = Clock::now();
    FileStamp current;
    if (stamp(current) && !(current == seen)) {
      seen = current;
      deadline = now + patience;
    } else if (now >= deadline) {
      break;
    }
  }
  if (t.waiting) locks::unlock(t.fd, kWaitByte, 1);
  t.waiting = false;
  return s;
}

bool Table::table_locked() const { return impl_->table_locked; }

bool Table::layout_kept() const { return impl_->layout_kept; }

bool Table::table_locked_elsewhere() const {
  // Byte kLockBase itself ("record 0") is covered by the table lock and by no record lock.
  return locks::held_elsewhere(impl_->fd, kLockBase, 1);
}

void Table::park(bool stay_open) {
  Impl& t = *impl_;
  const bool keep_mode = stay_open && t.open_mode == OpenMode::kShared;
  if (!keep_mode) {
    // One range from the waiting byte to the open-mode byte covers every lock of this open.
    locks::unlock(t.fd, kWaitByte, kOpenModeOffset + 1 - kWaitByte);
    t.open_mode_held = false;
  } else if (t.table_locked || !t.record_locks.empty()) {
    locks::unlock(t.fd, kWaitByte, kLockBase + kTableLockLength - kWaitByte);
  }
  t.table_locked = false;
  t.record_locks.clear();
  t.undo_armed = false;
}

Status Table::resume(OpenMode mode) {
  Impl& t = *impl_;
  struct stat named;
  if (::stat(t.path.c_str(), &named) != 0 || named.st_dev != t.device || named.st_ino != t.inode) {
    return Status{false, kGenOpen, 0, t.path + " is no longer the file that was open"};
  }
  Status s = t.start(mode, named.st_size);
  if (!s.ok) park();
  return s;
}

bool Table::stamp(FileStamp& out) const {
  struct stat st;
  if (::fstat(impl_->fd, &st) != 0) return false;
  out = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return true;
}

bool Table::settled(const FileStamp& stamp, std::int64_t count) const {
  const format::Layout& l = impl_->layout;
  const std::int64_t end = l.header_length + count * l.record_length;
  return stamp.size == end || stamp.size == end + 1;
}

Status create_table(const std::string& path, const std::vector<FieldSpec>& fields) {
  std::vector<FieldSpec> normal;
  Status s = format::normalise_fields(fields, normal);
  if (!s.ok) return s;
  const std::string native = files::native_path(path);
  const files::Status w =
      files::write_file_atomic(native, format::build_empty_table(normal, format::today()));
  if (!w.ok) return Status{false, kGenCreate, w.os_code, w.message};
  return {};
}

}  // namespace platform::dbf
