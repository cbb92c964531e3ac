// dBase III tables shared between processes, and numbered work areas over them.
//
// File layout: a 32-byte header (version, date of last update, record count, header length,
// record length), one 32-byte descriptor per field, a 0x0D terminator, then the records (one
// deleted-flag byte, ' ' or '*', and the fixed-width fields) and an end mark 0x1A.
//
// Everything here belongs to the thread that made the objects (the main thread). Nothing
// throws: every call that can fail returns a Status. Paths may be framework paths ("\"
// separators) or Linux paths; they pass through platform::files::native_path.
//
// Locks between processes are open-file-description locks on byte ranges far beyond any real
// file size (see the constants below): a lock never touches the data itself. They are only
// honoured by programs that use the same ranges.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform::dbf {

// Generic error codes carried in Status::gen_code. 21 and 40 are the codes that the
// framework's error handler tests; the others are our own.
enum GenCode : int {
  kGenNone = 0,
  kGenArgument = 1,     // bad argument: unknown field, bad field list, bad record number
  kGenCreate = 20,      // a table file could not be created
  kGenOpen = 21,        // a table could not be opened: missing, no access, malformed, shared
  kGenRead = 23,        // a read failed or found less data than the header promises
  kGenWrite = 24,       // a write or flush failed
  kGenLock = 39,        // a lock could not be taken (held elsewhere: os_code EAGAIN)
  kGenAppendLock = 40,  // an append could not take the table lock
  kGenDataWidth = 41,   // a numeric value does not fit its field
  kGenNoTable = 100,    // the work area has no table open
};

// OS code reported when a table cannot be opened because another open holds it exclusively
// (or, for an exclusive open, because it is open elsewhere). It is the "sharing violation"
// code the framework expects, not an errno value.
inline constexpr int kOsSharingViolation = 32;

// Result of a table operation. os_code is the errno value of a failed system call (or
// kOsSharingViolation), 0 when the failure is not the system's (e.g. a malformed header).
// gen_code is a GenCode.
using Status = platform::Status;

// One field of a table. type is 'C' (character), 'N' (numeric), 'D' (date, 8 bytes YYYYMMDD)
// or 'L' (logical, 1 byte); tables made by other programs may hold other types, which read as
// their stored bytes. name is at most 10 bytes, upper-cased on create.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// Lock ranges. The table lock covers [kLockBase, kLockBase + kTableLockLength), so it conflicts
// with every record lock (record n locks the single byte kLockBase + n). The open-mode byte
// kOpenModeOffset lies outside that range: a shared open holds a read lock on it for as long as
// the table is open, an exclusive open a write lock, so the two exclude each other.
//
// The waiting byte kWaitByte, just below the table lock, queues opens that wait for a lock: a
// waiting open holds a read lock on it (Table::wait_for_lock). An open that takes the table lock
// without having waited takes the waiting byte with it and lets it go again at once, so it fails
// while another open waits: a writer that has just let the table go cannot take it straight back
// ahead of those that wait for it.
inline constexpr std::int64_t kLockBase = 1'000'000'000;
inline constexpr std::int64_t kTableLockLength = 1'000'000'000;
inline constexpr std::int64_t kOpenModeOffset = 2'100'000'000;
inline constexpr std::int64_t kWaitByte = kLockBase - 1;

// Presence bytes: a process marks itself present under a slot (a record number) of a table file
// with a write lock on the byte kPresenceBase + slot, outside every other lock range.
inline constexpr std::int64_t kPresenceBase = 3'000'000'000;

// Marks this process present under `slot` of the table file at `path` for as long as it lives,
// on a descriptor of its own that is never closed; the system drops the mark when the process
// ends, however it ends (a kill -9 included). Returns false when the file cannot be opened or
// another process holds that mark.
bool hold_presence(const std::string& path, std::int64_t slot);

// True when some other process (or another open of this one) holds the presence mark `slot` of
// the table file at `path`; false when nobody does or the file cannot be opened.
bool presence_held(const std::string& path, std::int64_t slot);

// Largest field count, record length and record count that create_table accepts.
inline constexpr int kMaxFields = 1024;
inline constexpr int kMaxRecordLength = 65535;
inline constexpr std::int64_t kMaxRecords = kTableLockLength - 1;

// How a table is opened. kShared lets any number of shared opens (in this or other processes)
// work on the table together; kExclusive succeeds only when no other open exists and keeps
// every other open out until it is closed. Both open the file read-write.
enum class OpenMode { kShared, kExclusive };

// Creates (or replaces) the table at `path` with the given fields and no records. The file is
// written atomically: on failure an existing file is left as it was. Field names are
// upper-cased; names must be 1-10 bytes of letters, digits and '_', unique ignoring case.
// Widths: C 1-254, N 1-20 with decimals 0-15 and smaller than width - 1 when not 0, D 8, L 1.
// Fails with kGenArgument for a bad field list and kGenCreate (with errno) for a file error.
Status create_table(const std::string& path, const std::vector<FieldSpec>& fields);

// Field names with the bytes to store in them, for Table::append_record.
using FieldBytes = std::vector<std::pair<std::string_view, std::string_view>>;

// What one fstat says about a table file: which file, how long, when last written.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// One open table: a descriptor with its own locks, the field list, and a current record.
// Created by Table::open; closing (destruction) releases every lock the table holds.
class Table {
 public:
  // Opens the table at `path` read-write. When `path` does not exist, its file name is matched
  // ignoring letter case within its folder ("ZB2.DBF" opens "zb2.dbf"). Fails with kGenOpen and
  // the errno value (ENOENT, EACCES ...), or os_code kOsSharingViolation when another open holds
  // the table exclusively (or, for kExclusive, when any other open exists), or os_code 0 when the
  // file is not a well-formed table. On success the table is positioned on record 1 (or at end
  // of file when empty).
  static Status open(const std::string& path, OpenMode mode, std::unique_ptr<Table>& out);

  // Closes the file, releasing every lock of this open.
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The path that was opened (after the case-insensitive match).
  const std::string& path() const;
  // The field list as read from the header.
  const std::vector<FieldSpec>& fields() const;
  // 0-based position of the field named `name` (ignoring ASCII case), or -1.
  int field_index(std::string_view name) const;

  // Number of records, re-read from the header on every call, so appends made by other
  // processes show at once. Never more than the file actually holds.
  std::int64_t record_count();
  // The record count as last read (by the open, resume, record_count, go_to or an append),
  // without reading it again.
  std::int64_t known_count() const;
  // Current record number: 1..record_count(), or record_count() + 1 at end of file.
  std::int64_t recno() const;
  // True when positioned past the last record (after go_to beyond the end, or on an empty
  // table). Fields then read as blanks and cannot be written.
  bool eof() const;

  // Makes record n current and loads it from the file. n outside 1..record_count() positions
  // at end of file (still ok). Fails with kGenRead when the record cannot be read.
  Status go_to(std::int64_t n);
  // As go_to, for a table just back from parking (resume) that goes back to the record it was
  // on: when nothing was done with it since resume and the header and count read then still
  // hold n, the bytes read before parking serve and nothing is read. For records that are
  // changed in place only in bytes the caller does not read again (a deleted flag, an answer);
  // others use go_to, which reads what a fresh open would.
  Status return_to(std::int64_t n);

  // The stored bytes of field `index` of the current record, exactly the field width long
  // (character values keep their padding blanks). Blanks at end of file.
  std::string field_bytes(int index) const;
  // Reads field `name`; kGenArgument when there is no such field.
  Status read_field(std::string_view name, std::string& out) const;
  // Writes field `name` of the current record. Character, date, logical and other fields take
  // the bytes cut or padded with blanks to the field width. Numeric fields take text that is
  // trimmed and right-aligned; text longer than the width fails with kGenDataWidth and leaves
  // the field unchanged. The write goes to the file at once. Fails with kGenArgument (no such
  // field), kGenWrite with os_code 0 at end of file, or kGenWrite with errno.
  Status write_field(std::string_view name, std::string_view bytes);
  // Numeric value of field `name` (leading/trailing blanks ignored, blank reads 0).
  Status read_number(std::string_view name, double& out) const;
  // Writes `value` to numeric field `name` with the field's decimals, right-aligned; fails with
  // kGenDataWidth (field unchanged) when the formatted number does not fit.
  Status write_number(std::string_view name, double value);

  // Appends a blank record (all fields blank, not deleted) and makes it current. The record
  // count is re-read under the table lock first: when this table already holds the table lock
  // it is used, otherwise the lock is taken for the append only and released again (record
  // locks this table holds stay held); when it cannot be had (another open holds the table or
  // any record lock) the append fails with kGenAppendLock and os_code EAGAIN. The new count is
  // written to the header at once, so other processes see the record as soon as the lock is
  // released.
  Status append_blank();
  // Appends a record holding `values` (field name and bytes, formatted as write_field does;
  // fields not named are blank) and makes it current, with the locking and the header update
  // of append_blank. The record reaches the file in one write and the count in one more. Fails
  // as append_blank and write_field do; a failed write leaves the file at its size and count
  // from before, so no reader finds a part of the record.
  Status append_record(const FieldBytes& values);
  // Takes back the last append of this open when its commit failed: the count goes back and
  // the file is cut to its size before the append. Only while the table lock taken before that
  // append is still held and before a commit succeeded; kGenWrite otherwise.
  Status undo_append();

  // Marks the current record deleted ('*') or not deleted (' '); written at once. Deleted
  // records stay readable. Fails at end of file.
  Status set_deleted(bool deleted);
  // True when the current record is marked deleted (false at end of file).
  bool deleted() const;

  // Brings the header up to date and flushes the table to disk (fdatasync). The record count in
  // the header is already current, since every append writes it under the table lock; commit
  // refreshes the date of last update and never rewrites the count outside that lock. Does
  // nothing when nothing was written since the last commit. Fails with kGenWrite and errno.
  Status commit();

  // Releases every lock of this open, its open-mode lock too, as closing does, but keeps the
  // descriptor for resume(). A parked table is used for nothing but resume() and stamp(). With
  // `stay_open`, a shared open keeps its open-mode lock: to other programs the table is still
  // open (no exclusive open succeeds meanwhile), and resuming it shared costs one lock less.
  void park(bool stay_open = false);
  // Makes a parked table usable as if Table::open had just opened it with `mode`, failing as
  // that open would. The header is checked in full again only when its layout or its record
  // count disagrees with the file's size. Fails with kGenOpen and os_code 0 as well when the path
  // no longer names the file this open holds (it was replaced or removed); the table stays parked
  // after a failure.
  Status resume(OpenMode mode);
  // True when the last resume found the header as it was checked before parking: the fields
  // are those of before.
  bool layout_kept() const;
  // The file's stamp now (one fstat); false when it cannot be had.
  bool stamp(FileStamp& out) const;
  // True when, by `stamp`, the file ends right after `count` records (with or without the end
  // mark): no append is under way.
  bool settled(const FileStamp& stamp, std::int64_t count) const;

  // Takes the table lock without waiting. Fails with kGenLock and os_code EAGAIN when any other
  // open (in this or another process) holds the table lock or a record lock. On success the
  // current record is read from the file again when next asked for.
  Status lock_table();
  // Locks record n without waiting (1 <= n <= kMaxRecords), adding to the locks this table
  // already holds; succeeds at once when this table holds the table lock. Fails with kGenLock
  // and os_code EAGAIN when another open holds that record or the table. When record n is the
  // current one, it is read from the file again when next asked for.
  Status lock_record(std::int64_t n);
  // Releases the table lock and every record lock of this table.
  void unlock();
  // Calls `take` (lock_table or lock_record of this table) until it succeeds or fails with
  // something other than a held lock: at once again for the first 100 us (yielding the
  // processor in between), then after pauses that grow up to `step`. While it waits, this open
  // holds its place on the waiting byte, so that table locks asked for later let it go first. It
  // gives up when `patience` has passed without any change to the file (size or modification
  // time): a table that other opens are writing to is busy, not stuck. Returns the last attempt's
  // status.
  Status wait_for_lock(const std::function<Status()>& take, std::chrono::milliseconds patience,
                       std::chrono::microseconds step);
  // True when this table holds the table lock.
  bool table_locked() const;
  // True when another open (in this or another process) holds the table lock. Takes no lock and
  // never waits. A reader that finds the last record while it is true may be looking at a
  // record whose appender has not finished filling it in.
  bool table_locked_elsewhere() const;

 private:
  struct Impl;
  explicit Table(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Calls `try_lock` until it succeeds, fails with something other than a held lock, or
// `budget` has passed, sleeping `step` between attempts. Returns the last attempt's status.
Status retry_lock(const std::function<Status()>& try_lock, std::chrono::milliseconds budget,
                  std::chrono::milliseconds step = std::chrono::milliseconds(10));

// Numbered work areas 1..kMaxAreas, each empty or holding an open table under an alias, and a
// current area (1 at the start). The framework keeps one WorkAreas for its process.
class WorkAreas {
 public:
  static constexpr int kMaxAreas = 250;

  // All areas empty, area 1 current.
  WorkAreas();
  // Closes every table (releasing its locks).
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  // Opens the table at `path` in the first free work area under `alias` (upper-cased; the
  // file's base name when empty, e.g. "ZB2" for "\data\ZB2.DBF") and makes that area current.
  // Fails, changing nothing, with the open's status, or kGenOpen when the alias is already in
  // use or no area is free.
  Status use(const std::string& path, std::string_view alias = {},
             OpenMode mode = OpenMode::kShared);

  // Makes area n current. n = 0 selects the first free area. Returns false (nothing changes)
  // when n is out of range or n = 0 and no area is free.
  bool select_area(int n);
  // Makes the area whose alias equals `alias` ignoring ASCII case (and surrounding blanks)
  // current. Returns false (nothing changes) when no area has that alias.
  bool select_alias(std::string_view alias);
  // The number of the first free area, 0 when all are in use.
  int first_free() const;

  // The current area's number.
  int current_area() const;
  // The current area's alias, "" when it has no table.
  std::string alias() const;
  // The current area's table, nullptr when it has none.
  Table* table();
  // The table of the area with that alias (ignoring case), nullptr when none.
  Table* table(std::string_view alias);
  // Current record number of the current area, 0 when it has no table.
  std::int64_t recno() const;
  // Record count of the current area's table (re-read from the header), 0 when it has none.
  std::int64_t record_count();
  // Goes to record n in the current area; kGenNoTable when it has no table.
  Status go_to(std::int64_t n);

  // Takes the current area's table out (the area stays current and becomes free); nullptr when
  // it has none.
  std::unique_ptr<Table> release();
  // Puts `table` into the first free area under `alias` (as use() takes it; when empty, the
  // alias that use() would give its path) and makes that area current. Fails as use() does
  // (alias in use, no free area), and `table` is then closed.
  Status adopt(std::unique_ptr<Table> table, std::string_view alias = {});

  // Commits every open table; returns the first failure (all are still tried).
  Status commit_all();
  // Closes the current area's table (releasing its locks); the area stays current and empty.
  void close();
  // Closes every area; area 1 becomes current.
  void close_all();

 private:
  struct Area;
  // The alias for `path` (from `alias`, else the file's base name) and the first free area, or
  // the failure that use() reports.
  Status free_area(const std::string& path, std::string_view alias, std::string& name,
                   int& n) const;
  // The area holding a table under `name` (an alias as normal_alias gives it); 0 when none.
  int area_named(const std::string& name) const;
  // Puts `table` into free area `n` under `name` and makes that area current.
  void place(int n, std::unique_ptr<Table> table, std::string name);
  std::vector<Area> areas_;
  int current_ = 1;
  // Every area from here on is free: the loops over the areas that hold a table stop here.
  int end_ = 1;
};

}  // namespace platform::dbf
