// The polling pass of the shared-file transport: one mailbox record per call.
//
// Each server keeps its own read position (server slot 27), a record number that only moves
// forward; its first pass starts it at the table's size, so messages that were there before the
// server started are never examined. Records are read without locks. The mailbox is closed
// before every reaction call (a reaction may open it to answer), and opened again and put back
// on the record afterwards.
//
// A pass that finds nothing new remembers the mailbox file's stamp (size, modification time)
// with the read position. While the parked mailbox still shows that stamp, nothing was appended
// (every append makes the file longer) and the next pass ends after one fstat, without opening
// the table. The modification time only matters for changes in place (a damaged header);
// since file times move in coarse steps, a stamp taken within kTimeGrain of the file's last
// write is trusted only until that grain has passed, and then looked at afresh once.
#include <time.h>

#include <climits>
#include <map>

#include "framework/comm/connections.h"
#include "framework/comm/mailbox.h"
#include "framework/comm/sharedfile.h"
#include "framework/comm/vetos.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"

namespace zb {
namespace {

using platform::dbf::Table;

constexpr int64_t kTimeGrain = 20'000'000;  // ns; well above the kernel's file-time step

int64_t coarse_now() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A server's last pass that found nothing new: the mailbox's stamp then, the read position, and
// until when the stamp can be trusted. A busy look found one new record whose appender still
// held the table lock (it may yet take the record back): while the file keeps its size and the
// lock is held, there is still nothing to examine.
struct QuietLook {
  platform::dbf::FileStamp stamp;
  int64_t pos = 0;
  int64_t trusted_until = 0;
  bool busy = false;
};

// By server position (ZB_AS).
std::map<int64_t, QuietLook>& quiet_looks() {
  static std::map<int64_t, QuietLook> looks;
  return looks;
}

void remember_quiet_look(const Table& t, int64_t as, int64_t pos, int64_t count) {
  platform::dbf::FileStamp st;
  if (!t.stamp(st) || !t.settled(st, count)) {
    quiet_looks().erase(as);
    return;
  }
  const int64_t written = st.mtime_sec * 1'000'000'000 + st.mtime_nsec;
  const int64_t until = coarse_now() - written > kTimeGrain ? INT64_MAX : written + kTimeGrain;
  quiet_looks()[as] = QuietLook{st, pos, until};
}

void remember_busy_look(const Table& t, int64_t as, int64_t pos) {
  platform::dbf::FileStamp st;
  if (!t.stamp(st)) {
    quiet_looks().erase(as);
    return;
  }
  quiet_looks()[as] = QuietLook{st, pos, 0, true};
}

// True when the mailbox is as the server's last quiet pass left it: nothing new to examine.
bool still_quiet(const Value& server, int64_t as) {
  if (slot(server, SRV_FIRST_PASS).logical() || current_shared_table() != nullptr) return false;
  auto it = quiet_looks().find(as);
  if (it == quiet_looks().end()) return false;
  const QuietLook& look = it->second;
  const Table* parked = parked_shared_table(kMailbox);
  platform::dbf::FileStamp now;
  if (!parked || !parked->stamp(now) || slot(server, SRV_MAIL_POS).integer() != look.pos)
    return false;
  if (look.busy) {
    return now.device == look.stamp.device && now.inode == look.stamp.inode &&
           now.size == look.stamp.size && parked->table_locked_elsewhere();
  }
  return now == look.stamp && coarse_now() < look.trusted_until;
}

// One pass on behalf of the server record `server` at position `as`, on mailbox record `recno`.
class Pass {
 public:
  Pass(Value server, int64_t as, Table* table, int64_t recno)
      : server_(std::move(server)), as_(as), table_(table), recno_(recno) {}

  void run() {
    const std::string op = field(MB_OP_CODE);
    const std::string me(trim(field_text(slot(server_, SRV_NAME))));
    if (name_matches(op, kOpRequest) && name_matches(trim(field(MB_R4)), me)) return request();
    const Value connection = connection_number(field(MB_R4));
    const bool ours =
        name_matches(trim(field(MB_R2)), me) && connection_accepted(server_, connection);
    if (ours && name_matches(op, kOpVeto)) return veto(connection);
    if (ours && name_matches(op, kOpData)) return data(connection);
    if (ours && name_matches(op, kOpDisconnect)) return disconnect(connection);
    close_shared_table();
  }

 private:
  std::string field(const char* name) const { return mailbox_field(*table_, name); }

  // A connection request addressed to this server (or to a name that begins with its name).
  void request() {
    sysmem(SM_SENDER_NAME) = Value(field(MB_R1));
    sysmem(SM_SENDER_TYPE) = Value(field(MB_R2));
    sysmem(SM_SENDER_EV) = Value(field(MB_R3));
    slot(server_, SRV_REQUEST_REC) = Value(recno_);
    for_each_receive_veto([&](const Value& v) {
      slot(server_, SRV_REASON) = Value(REASON_REQUEST);
      close_shared_table();
      table_ = nullptr;
      call_veto_reaction(v);
      return true;
    });
    // With no reaction called the table stays open for the next pass.
  }

  void veto(const Value& connection) {
    take_sender(connection);
    for_each_receive_veto([&](const Value& v) {
      slot(server_, SRV_REASON) = Value(REASON_VETO);
      return call_outside(v);
    });
    if (!table_) return;
    const Value name{std::string(trim(field(MB_R3)))};
    if (const Value* v = last_veto_matching(as_, name)) {
      const Value named = *v;  // a copy: the reaction may grow the registry
      if (!call_outside(named)) return;
    }
    finish();
  }

  void data(const Value& connection) {
    take_sender(connection);
    for_each_receive_veto([&](const Value& v) {
      slot(server_, SRV_REASON) = Value(REASON_DATA);
      return call_outside(v);
    });
    if (!table_) return;
    store_data_block(Value(std::string(trim(field(MB_R3)))), kMailboxArrival);
    finish();
  }

  void disconnect(const Value& connection) {
    ZB_VSL2DFCA(Args(&connection, 1));
    table_ = current_shared_table();
    if (table_) finish();
  }

  // The message's connection becomes current and its sender the only target.
  void take_sender(const Value& connection) {
    slot(server_, SRV_CONNECTION_NO) = connection;
    sysmem(SM_TARGETS) = Value::array({Value(field(MB_R1))});
  }

  // Calls the veto's reaction with the mailbox closed, then reopens it on this record. False
  // (and the pass ends) when the mailbox cannot be opened again.
  bool call_outside(const Value& veto) {
    close_shared_table();
    table_ = nullptr;
    call_veto_reaction(veto);
    table_ = open_mailbox();
    if (!table_) return false;
    // A committed message is changed in place only by its deleted flag and an answer, neither
    // of which the pass reads again: the bytes read before the call serve.
    platform::dbf::Status s = table_->return_to(recno_);
    if (!s.ok) {
      raise_table_error(s, table_->path(), "ZB_CVSER");
      table_ = nullptr;
      close_shared_table();
      return false;
    }
    return true;
  }

  // Calls `call` for every veto of this server whose name is the same name as its receive veto,
  // in registry order, until it returns false. The registry is re-read at every step: a
  // reaction may add to it.
  template <typename Call>
  void for_each_receive_veto(Call call) {
    for (size_t i = 0;; ++i) {
      i = next_veto_named(as_, slot(server_, SRV_RECV_VETO), i);
      if (i == FirstIndex::npos) return;
      const Value v = vetos_registry().items()[i];
      if (!call(v)) return;
    }
  }

  // The processed record is marked deleted; the pass ends with the table closed.
  void finish() {
    mark_deleted(*table_, recno_);
    close_shared_table();
  }

  Value server_;
  int64_t as_;
  Table* table_;
  int64_t recno_;
};

}  // namespace

Value ZB_CVSER(Args) {
  const int64_t level = vsl_level();
  if (level == 4) {
    call_transport("ZB_VSL4ENGINE");
    return Value();
  }
  if (level != 2) return Value();
  const Value server = active_server_record();
  if (!server.is_array()) return Value();
  const int64_t as = as_global().integer();
  if (still_quiet(server, as)) {
    work_areas().select_area(0);  // where opening and closing the mailbox would leave it
    return Value();
  }
  // A mailbox opened (or taken back from the parked ones) just now holds a fresh count; one
  // left open by an earlier pass is read again.
  const bool was_open = current_shared_table() != nullptr;
  Table* t = open_mailbox();
  if (!t) return Value();
  const int64_t count = was_open ? t->record_count() : t->known_count();
  if (slot(server, SRV_FIRST_PASS).logical()) {
    slot(server, SRV_MAIL_POS) = Value(count);
    slot(server, SRV_FIRST_PASS) = Value(false);
  }
  const int64_t pos = slot(server, SRV_MAIL_POS).integer();
  // Nothing new also when the table holds fewer records than the read position: a header read
  // while another process appends may catch the count half-written and too small, and a
  // position run past the end would skip the records that arrive there. The last record may
  // still be being filled in by its appender, which holds the table lock from the append to the
  // commit: it is left for a later pass rather than read half-written.
  if (count <= pos || (count == pos + 1 && t->table_locked_elsewhere())) {
    if (count <= pos) {
      remember_quiet_look(*t, as, pos, count);
    } else {
      remember_busy_look(*t, as, pos);
    }
    close_shared_table();
    return Value();
  }
  quiet_looks().erase(as);
  slot(server, SRV_MAIL_POS) = Value(pos + 1);
  platform::dbf::Status s = t->go_to(pos + 1);
  if (!s.ok) {
    const std::string path = t->path();
    close_shared_table();
    return raise_table_error(s, path, "ZB_CVSER");
  }
  if (t->eof()) {  // the record went away again (its append was taken back): not examined
    slot(server, SRV_MAIL_POS) = Value(pos);
    close_shared_table();
    return Value();
  }
  Pass(server, as, t, pos + 1).run();
  return Value();
}

}  // namespace zb
