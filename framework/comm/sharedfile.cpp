#include "framework/comm/sharedfile.h"

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/comm/mailbox.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"
#include "platform/console/console.h"
#include "platform/files/files.h"

namespace zb {
namespace {

using platform::dbf::Status;
using platform::dbf::Table;

Value& shared_open() { return sysmem(SM_SHARED_OPEN); }
Value& shared_alias() { return sysmem(SM_SHARED_ALIAS); }

void forget_shared_table() {
  shared_open() = Value(false);
  shared_alias() = Value("");
}

// Shared tables this process closed, kept parked (no locks, descriptor open) under the path they
// were opened by, so that the next open of the same table costs no open, header parse or close.
// A child made by fork drops them: it shares their open file descriptions, and with them its
// locks, with the parent.
class ParkedTables {
 public:
  static ParkedTables& get() {
    static ParkedTables* lot = [] {
      auto* p = new ParkedTables;
      ::pthread_atfork(nullptr, nullptr, [] { get().clear(); });
      return p;
    }();
    return *lot;
  }

  // The parked table for `path`, taken out of the lot, and the alias it had; nullptr when there
  // is none.
  std::unique_ptr<Table> take(const std::string& path, std::string& alias) {
    Lot* lot = find_lot(path);
    if (!lot || !lot->table) return nullptr;
    alias = lot->alias;
    return std::move(lot->table);
  }

  // `checked`: the fields the table was found to have.
  void park(const std::string& path, const std::string& alias, std::unique_ptr<Table> t,
            bool stay_open, const std::vector<const char*>& checked) {
    t->park(stay_open);
    Lot* lot = find_lot(path);
    if (!lot) {
      if (lots_.size() >= kMaxParked) lots_.clear();
      lot = &lots_.emplace_back(Lot{path, {}, nullptr, {}});
    }
    lot->alias = alias;
    lot->table = std::move(t);
    lot->checked = checked;
  }

  // The fields the table parked for `path` was found to have (see park).
  const std::vector<const char*>& checked(const std::string& path) {
    static const std::vector<const char*> none;
    const Lot* lot = find_lot(path);
    return lot ? lot->checked : none;
  }

  const Table* find(const std::string& path) {
    const Lot* lot = find_lot(path);
    return lot ? lot->table.get() : nullptr;
  }

  void clear() { lots_.clear(); }

 private:
  // A place for the table of one path; it stays when the table is taken out, so that parking
  // it again costs no allocation.
  struct Lot {
    std::string path;
    std::string alias;
    std::unique_ptr<Table> table;
    std::vector<const char*> checked;
  };

  Lot* find_lot(const std::string& path) {
    for (Lot& l : lots_)
      if (l.path == path) return &l;
    return nullptr;
  }

  static constexpr size_t kMaxParked = 4;
  std::vector<Lot> lots_;
};

// The path the open shared table was opened by.
std::string& shared_path() {
  static std::string p;
  return p;
}

// The fields that the open shared table was found to have (by open_shared_table): a table that
// comes back from parking with its header unchanged has them still.
std::vector<const char*>& shared_fields() {
  static std::vector<const char*> f;
  return f;
}

// Opens `path` in the first free work area: from the parked table when there is one that is
// still the file at `path`, else afresh.
Status use_shared(const std::string& path) {
  std::string alias;
  shared_fields().clear();
  if (std::unique_ptr<Table> t = ParkedTables::get().take(path, alias)) {
    if (t->resume(platform::dbf::OpenMode::kShared).ok) {
      if (t->layout_kept()) shared_fields() = ParkedTables::get().checked(path);
      return work_areas().adopt(std::move(t), alias);
    }
  }
  return work_areas().use(path);
}

struct ErrorKind {
  int subcode;
  const char* description;
};

ErrorKind kind_of(int gen_code) {
  switch (gen_code) {
    case platform::dbf::kGenOpen:
      return {1001, "Open error"};
    case platform::dbf::kGenCreate:
      return {1004, "Create error"};
    case platform::dbf::kGenRead:
      return {1010, "Read error"};
    case platform::dbf::kGenWrite:
      return {1011, "Write error"};
    case platform::dbf::kGenAppendLock:
      return {1024, "Append lock failed"};
    case platform::dbf::kGenDataWidth:
      return {1021, "Data width error"};
    default:
      return {1002, "Table error"};
  }
}

Value missing_field(const std::string& path, const char* field) {
  ErrorRecord e = generic_error(EG_NOVAR, 1003, "Field does not exist", path + "->" + field);
  e.subsystem = "DBF";
  return raise(e);
}

}  // namespace

std::string field_text(const Value& v) {
  if (v.is_string()) return v.str();
  return v.is_nil() ? std::string() : v.display();
}

const std::string& shared_table_path(std::string_view file) {
  // The path of the last table asked for is kept: the mailbox is asked for on every pass.
  static std::string last_folder, last_file, last_path;
  static bool made = false;
  const Value& vsl = sysmem(SM_VSL_PATH);
  std::string other;
  if (!vsl.is_string()) other = field_text(vsl);
  const std::string_view folder = vsl.is_string() ? std::string_view(vsl.str()) : other;
  if (!made || folder != last_folder || file != last_file) {
    last_path = platform::files::native_path(std::string(folder) + "\\" + std::string(file));
    last_folder = folder;
    last_file = file;
    made = true;
  }
  return last_path;
}

Value raise_table_error(const Status& status, const std::string& file, std::string operation) {
  ErrorKind kind = kind_of(status.gen_code);
  ErrorRecord e;
  e.gencode = status.gen_code == platform::dbf::kGenNone ? EG_OPEN : status.gen_code;
  e.oscode = status.os_code;
  e.candefault = status.os_code == platform::dbf::kOsSharingViolation;
  e.subsystem = "DBF";
  e.subcode = kind.subcode;
  e.description = kind.description;
  e.filename = file;
  e.operation = std::move(operation);
  return raise(e);
}

const Table* parked_shared_table(std::string_view file) {
  return ParkedTables::get().find(shared_table_path(file));
}

Table* current_shared_table() {
  if (!shared_open().logical()) return nullptr;
  return work_areas().table(field_text(shared_alias()));
}

Value ZB_OVFILE(Args args) {
  if (shared_open().logical()) {
    if (work_areas().select_alias(field_text(shared_alias()))) return Value();
    forget_shared_table();  // its area was closed behind our back: open it afresh
  }
  const std::string& path = shared_table_path(field_text(arg(args, 0)));
  work_areas().select_area(0);
  Status s = use_shared(path);
  if (!s.ok) {
    raise_table_error(s, path, "ZB_OVFILE");
    return Value();
  }
  shared_open() = Value(true);
  shared_alias() = Value(work_areas().alias());
  shared_path() = path;
  return Value();
}

void close_shared_table() {
  if (!shared_open().logical()) return;
  const std::string alias = field_text(shared_alias());
  forget_shared_table();
  // The mailbox is polled on every pass of a server's main loop, so it stays open to other
  // programs in between (as a table kept open by the polling pass); other tables close.
  const bool mailbox = equal_upper(alias, kMailbox.substr(0, kMailbox.rfind('.')));
  if (work_areas().select_alias(alias)) {
    const std::string area_alias = work_areas().alias();  // before release() clears it
    ParkedTables::get().park(shared_path(), area_alias, work_areas().release(), mailbox,
                             shared_fields());
  }
}

Value ZB_CVFILE(Args) {
  close_shared_table();
  return Value();
}

Table* open_shared_table(std::string_view file, std::initializer_list<const char*> fields) {
  Value name{std::string(file)};
  ZB_OVFILE(Args(&name, 1));
  Table* t = current_shared_table();
  if (!t) return nullptr;
  std::vector<const char*>& checked = shared_fields();
  if (std::equal(fields.begin(), fields.end(), checked.begin(), checked.end())) return t;
  for (const char* f : fields) {
    if (t->field_index(f) >= 0) continue;
    const std::string path = t->path();
    close_shared_table();
    missing_field(path, f);
    return nullptr;
  }
  checked.assign(fields.begin(), fields.end());
  return t;
}

Status append_committed(Table& t, const platform::dbf::FieldBytes& values) {
  Status s = t.append_record(values);
  if (!s.ok) return s;
  s = work_areas().commit_all();
  if (!s.ok) t.undo_append();
  return s;
}

bool lock_or_report(Table& t, const std::function<Status()>& take) {
  if (t.wait_for_lock(take, kLockPatience, kLockPause).ok) return true;
  platform::console::qout("Lock Process Failed");
  return false;
}

Value ZB_SMSR(Args args) {
  if (active_server_record().is_array()) server_slot(SRV_START_REACTION) = arg(args, 0);
  return Value();
}

namespace {

// One {name, type, width, decimals} entry of a DBCREATE structure, or false when malformed.
bool field_spec(const Value& entry, platform::dbf::FieldSpec& out) {
  if (!entry.is_array() || entry.items().size() < 3) return false;
  const Array& e = entry.items();
  const Value& decimals = e.size() > 3 ? e[3] : nil_value();
  if (!e[0].is_string() || !e[1].is_string() || e[1].str().empty() || !e[2].is_number() ||
      !(decimals.is_nil() || decimals.is_number()))
    return false;
  out.name = e[0].str();
  out.type = static_cast<char>(std::toupper(static_cast<unsigned char>(e[1].str()[0])));
  out.width = static_cast<int>(e[2].integer());
  out.decimals = decimals.is_number() ? static_cast<int>(decimals.integer()) : 0;
  return true;
}

}  // namespace

Value DBCREATE(Args args) {
  const Value& file = arg(args, 0);
  const Value& structure = arg(args, 1);
  if (!file.is_string() || file.str().empty() || !structure.is_array())
    return raise(arg_error("DBCREATE"));
  std::vector<platform::dbf::FieldSpec> fields;
  for (const Value& entry : structure.items()) {
    platform::dbf::FieldSpec f;
    if (!field_spec(entry, f)) return raise(arg_error("DBCREATE"));
    fields.push_back(f);
  }
  Status s = platform::dbf::create_table(file.str(), fields);
  if (s.ok) return Value();
  if (s.gen_code == platform::dbf::kGenArgument) return raise(arg_error("DBCREATE: " + s.message));
  return raise_table_error(s, platform::files::native_path(file.str()), "DBCREATE");
}

Value ZB_VSL2REGSERVER(Args args) {
  Table* t = open_shared_table(kServerTable, {ST_NAME, ST_TYPE, ST_EIGEN});
  if (!t) return Value();
  if (lock_or_report(*t, [t] { return t->lock_table(); })) {
    const std::string name = field_text(arg(args, 0)), type = field_text(arg(args, 1)),
                      eigen = field_text(arg(args, 2));
    Status s = append_committed(*t, {{ST_NAME, name}, {ST_TYPE, type}, {ST_EIGEN, eigen}});
    t->unlock();
    if (!s.ok) {
      const std::string path = t->path();
      close_shared_table();
      return raise_table_error(s, path, "ZB_NEWSERVER");
    }
  }
  close_shared_table();
  return Value();
}

void register_sharedfile_functions() {
  register_functions({
      {"ZB_OVFILE", ZB_OVFILE},
      {"ZB_CVFILE", ZB_CVFILE},
      {"ZB_SMSR", ZB_SMSR},
      {"DBCREATE", DBCREATE},
      {"ZB_VSL2REGSERVER", ZB_VSL2REGSERVER},
  });
}

}  // namespace zb
