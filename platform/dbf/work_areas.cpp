/*
 * Keeps numbered slots that each hold an open table under an upper-case alias, with one slot
 * current. Opening or adopting a table first settles its alias and a free slot, then stores it and
 * makes that slot current; the calls without an alias or number then act on the current slot.
 * Because every table stays in its slot, its record pointer survives switching to another one. A
 * shared upper bound, one past the highest slot filled since the last full close, keeps alias
 * searches and commits short.
 */
#include <algorithm>
#include <cctype>

#include "platform/dbf/dbf.h"
#include "platform/files/files.h"

namespace platform::dbf {
namespace {

// Aliases are stored and looked up in this form, so " zb1 " and "ZB1" match. An alias of nothing
// but spaces becomes empty, which callers treat as no alias given.
std::string normal_alias(std::string_view alias) {
  while (!alias.empty() && alias.front() == ' ') alias.remove_prefix(1);
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  std::string out(alias);
  // The cast matters for bytes above 0x7F: toupper is undefined for negative values other than
  // EOF.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "ZB2" for ".../ZB2.DBF": the last path segment without its extension.
std::string base_name(const std::string& native) {
  const auto slash = native.rfind('/');
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A dot in first place is kept, so ".dbf" does not turn into an empty name.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

struct WorkAreas::Area {
  std::unique_ptr<Table> table;
  std::string alias;  // upper case; empty when the area is free
};

WorkAreas::WorkAreas() : areas_(kMaxAreas + 1) {}  // index 0 unused

WorkAreas::~WorkAreas() = default;

// Both checks run before a table is opened or stored, so a refusal leaves the areas as they were.
// An explicit alias wins over the file name.
Status WorkAreas::free_area(const std::string& path, std::string_view alias, std::string& name,
                            int& n) const {
  name = normal_alias(alias);
  if (name.empty()) name = normal_alias(base_name(files::native_path(path)));
  if (name.empty()) return Status{false, kGenOpen, 0, "no alias for " + path};
  if (area_named(name) != 0)
    return Status{false, kGenOpen, 0, "alias " + name + " is already in use"};
  n = first_free();
  if (n == 0) return Status{false, kGenOpen, 0, "no free work area for " + path};
  return {};
}

Status WorkAreas::use(const std::string& path, std::string_view alias, OpenMode mode) {
  std::string name;
  int n = 0;
  Status s = free_area(path, alias, name, n);
  if (!s.ok) return s;
  std::unique_ptr<Table> table;
  s = Table::open(path, mode, table);
  if (!s.ok) return s;
  place(n, std::move(table), std::move(name));
  return {};
}

// Ownership passes in at the call: on failure the table is destroyed along with the parameter.
Status WorkAreas::adopt(std::unique_ptr<Table> table, std::string_view alias) {
  std::string name;
  int n = 0;
  Status s = free_area(table->path(), alias, name, n);
  if (!s.ok) return s;
  place(n, std::move(table), std::move(name));
  return {};
}

int WorkAreas::area_named(const std::string& name) const {
  for (int n = 1; n < end_; ++n) {
    if (areas_[n].table && areas_[n].alias == name) return n;
  }
  return 0;
}

void WorkAreas::place(int n, std::unique_ptr<Table> table, std::string name) {
  areas_[n].table = std::move(table);
  areas_[n].alias = std::move(name);
  current_ = n;
  // Grows but never shrinks here; after area 3 is filled it is 4, even if area 1 is refilled
  // later.
  end_ = std::max(end_, n + 1);
}

// The moved-from pointer is null, which marks the area free. The bound end_ stays, so scans must
// skip empty areas.
std::unique_ptr<Table> WorkAreas::release() {
  areas_[current_].alias.clear();
  return std::move(areas_[current_].table);
}

bool WorkAreas::select_area(int n) {
  // With no area free this yields 0, which the range check below rejects.
  if (n == 0) n = first_free();
  if (n < 1 || n > kMaxAreas) return false;
  current_ = n;
  return true;
}

bool WorkAreas::select_alias(std::string_view alias) {
  const std::string name = normal_alias(alias);
  const int n = name.empty() ? 0 : area_named(name);
  if (n == 0) return false;
  current_ = n;
  return true;
}

int WorkAreas::first_free() const {
  for (int n = 1; n <= kMaxAreas; ++n) {
    if (!areas_[n].table) return n;
  }
  return 0;
}

int WorkAreas::current_area() const { return current_; }

std::string WorkAreas::alias() const {
  return areas_[current_].table ? areas_[current_].alias : std::string();
}

Table* WorkAreas::table() { return areas_[current_].table.get(); }

Table* WorkAreas::table(std::string_view alias) {
  const int n = area_named(normal_alias(alias));
  return n == 0 ? nullptr : areas_[n].table.get();
}

std::int64_t WorkAreas::recno() const {
  const Table* t = areas_[current_].table.get();
  return t ? t->recno() : 0;
}

std::int64_t WorkAreas::record_count() {
  Table* t = table();
  return t ? t->record_count() : 0;
}

Status WorkAreas::go_to(std::int64_t n) {
  Table* t = table();
  if (!t)
    return Status{false, kGenNoTable, 0,
                  "work area " + std::to_string(current_) + " is not in use"};
  return t->go_to(n);
}

Status WorkAreas::commit_all() {
  Status first;
  for (int n = 1; n < end_; ++n) {
    Area& a = areas_[n];
    if (!a.table) continue;
    Status s = a.table->commit();
    // A failure does not stop the loop: later tables are still committed, and the first error is
    // the one returned.
    if (!s.ok && first.ok) first = s;
  }
  return first;
}

void WorkAreas::close() {
  areas_[current_].table.reset();
  areas_[current_].alias.clear();
}

void WorkAreas::close_all() {
  for (Area& a : areas_) {
    a.table.reset();
    a.alias.clear();
  }
  current_ = 1;
  end_ = 1;
}

}  // namespace platform::dbf
