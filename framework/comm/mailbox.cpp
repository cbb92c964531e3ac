#include "framework/comm/mailbox.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "framework/comm/sharedfile.h"
#include "framework/core/functions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"

namespace zb {
namespace {

using platform::dbf::Status;
using platform::dbf::Table;

// A record number right-aligned in kConnectionWidth characters.
std::string connection_text(const Value& n) {
  // Room for any 64-bit integer, which needs at most 20 characters with its sign.
  char digits[24];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, n.is_number() ? n.integer() : 0).ptr;
  const size_t len = static_cast<size_t>(end - digits);
  // Pads only when there is room: 1 becomes nine blanks and "1", while a number of more than ten
  // digits is written whole, wider than the field width. A value that is not a number is written
  // as 0.
  std::string out(len < kConnectionWidth ? kConnectionWidth - len : 0, ' ');
  out.append(digits, len);
  return out;
}

using FieldValues = std::vector<std::pair<const char*, std::string>>;

// The fields of one message of kind `op` from the server record `s` to `addressee`.
//            "1" request     "2" veto / "3" data     "4" disconnect
//   ZB_R1    sender name     sender name             sender name
//   ZB_R2    sender type     addressee               addressee
//   ZB_R3    sender eigen    veto name / data        (blank)
//   ZB_R4    addressee       connection number       connection number
//   ZB_R5    "FALSE"         "FALSE"                 (blank)
// The record reaches the file in one write, so a reader that sees it sees the whole message.
FieldValues message_fields(const std::string& op, const Value& s, const Value& addressee,
                           const Value& text) {
  FieldValues f{{MB_R1, field_text(slot(s, SRV_NAME))}};
  const std::string to = field_text(addressee);
  if (op == kOpRequest) {
    f.insert(f.end(), {{MB_R2, field_text(slot(s, SRV_TYPE))},
                       {MB_R3, field_text(slot(s, SRV_EIGEN))},
                       {MB_R4, to},
                       {MB_R5, "FALSE"}});
  } else if (op == kOpDisconnect) {
    f.insert(f.end(), {{MB_R2, to}, {MB_R4, connection_text(slot(s, SRV_CONNECTION_NO))}});
  } else {
    // Taken by every kind other than "1" and "4", not just by "2" and "3".
    f.insert(f.end(), {{MB_R2, to},
                       {MB_R3, field_text(text)},
                       {MB_R4, connection_text(slot(s, SRV_CONNECTION_NO))},
                       {MB_R5, "FALSE"}});
  }
  f.emplace_back(MB_OP_CODE, op);
  return f;
}

// Appends one record holding `fields` and commits it, or leaves no record; the caller holds
// the table lock.
Status append_message(Table& t, const FieldValues& fields) {
  return append_committed(t, platform::dbf::FieldBytes(fields.begin(), fields.end()));
}

}  // namespace

Table* open_mailbox() {
  return open_shared_table(kMailbox, {MB_OP_CODE, MB_R1, MB_R2, MB_R3, MB_R4, MB_R5});
}

std::string mailbox_field(const Table& t, const char* name) {
  std::string out;
  t.read_field(name, out);
  return out;
}

void mark_deleted(Table& t, int64_t n) {
  // Moves only when the table is not already on record n; a matching record number at end of file
  // does not count as being there.
  if (t.recno() != n || t.eof()) {
    Status s = t.go_to(n);
    if (!s.ok) {
      raise_table_error(s, t.path(), "DELETE");
      return;
    }
    if (t.eof()) return;
  }
  if (!lock_or_report(t, [&t, n] { return t.lock_record(n); })) return;
  const Status s = t.set_deleted(true);
  // The lock is released before the status is looked at, so it is not held while an error is
  // raised.
  t.unlock();
  if (!s.ok) raise_table_error(s, t.path(), "DELETE");
}

Value connection_number(std::string_view stored) {
  // As written: digits after blanks (what VAL makes of them, worked out here); anything else
  // goes to VAL.
  std::string_view digits = stored;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // Fifteen digits fit in int64_t, so the conversion below cannot overflow. "         5" gives 5
  // here; an empty field, "  12 34" or an 18-digit number falls through to VAL.
  if (!digits.empty() && digits.size() <= 15 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int64_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return Value(n);
  }
  // VAL gets the field as stored, blanks included, not the trimmed view.
  Value text{std::string(stored)};
  return call_function("VAL", Args(&text, 1));
}

bool connection_accepted(const Value& server, const Value& n) {
  if (!server.is_array() || !n.is_number()) return false;
  const Value& list = slot(server, SRV_ACCEPTED_LIST);
  if (!list.is_array()) return false;
  // Compares by numeric value and skips entries that are not numbers; the text "1" as `n` was
  // already turned down above.
  for (const Value& e : list.items())
    if (e.is_number() && e.number() == n.number()) return true;
  return false;
}

Value ZB_VSL2WRITEMSG(Args args) {
  const Value server = active_server_record();
  if (!server.is_array()) return Value(0);
  Table* t = open_mailbox();
  if (!t) return Value(0);
  if (!lock_or_report(*t, [t] { return t->lock_table(); })) return Value(0);
  const std::string op = field_text(arg(args, 0));
  Status s = append_message(*t, message_fields(op, server, arg(args, 1), arg(args, 2)));
  const int64_t written = t->recno();
  // A request stands for this process while it runs, marked before anyone can read it: the
  // server carrying the connection can tell when the process is gone.
  if (s.ok && op == kOpRequest) platform::dbf::hold_presence(t->path(), written);
  t->unlock();
  if (!s.ok) {
    raise_table_error(s, t->path(), "ZB_VSL2WRITEMSG");
    return Value(0);
  }
  return Value(written);
}

Value ZB_VSL2ANSWER(Args args) {
  const Value server = active_server_record();
  if (!server.is_array()) return Value();
  Table* t = open_mailbox();
  if (!t) return Value();
  const bool accepted = arg(args, 0).logical();
  const Value request = slot(server, SRV_REQUEST_REC);
  const int64_t n = request.integer();
  Status s = t->go_to(n);
  if (s.ok && lock_or_report(*t, [t, n] { return t->lock_record(n); }))
    s = t->write_field(MB_R5, accepted ? "TRUE" : "FALSE");
  if (!s.ok && s.os_code != 0) {
    // Copied before the table is closed, since the error raised afterwards still names it.
    const std::string path = t->path();
    close_shared_table();
    return raise_table_error(s, path, accepted ? "ZB_ACCCON" : "ZB_REFCON");
  }
  if (accepted) {
    Value& list = slot(server, SRV_ACCEPTED_LIST);
    if (!list.is_array()) list = Value::array();
    list.arr().push_back(request);
    slot(server, SRV_CONNECTION_NO) = request;
    // Read from the request record, so it must come before the mailbox is closed; the name keeps
    // its padding blanks.
    sysmem(SM_TARGETS) = Value::array({mailbox_field(*t, MB_R1)});
  }
  close_shared_table();
  return Value();
}

Value ZB_VSL2ICA(Args args) {
  return Value(connection_accepted(active_server_record(), arg(args, 0)));
}

Value ZB_VSL2DFCA(Args args) {
  const Value server = active_server_record();
  if (!server.is_array()) return Value();
  const Value& n = arg(args, 0);
  // The polling pass calls this with the mailbox open and goes on to mark its own record, so a
  // table that was already open must stay open.
  const bool opened_here = current_shared_table() == nullptr;
  Table* t = opened_here ? open_mailbox() : current_shared_table();
  if (!t) return Value();
  const int64_t back = t->recno();
  Value& list = slot(server, SRV_ACCEPTED_LIST);
  if (list.is_array()) {
    Array& a = list.arr();
    // Removes every occurrence: ending 1 in {1, 2, 1} leaves {2}.
    std::erase_if(a, [&n](const Value& e) {
      return e.is_number() && n.is_number() && e.number() == n.number();
    });
  }
  if (n.is_number()) mark_deleted(*t, n.integer());
  // Marking moved the table to the request record. The open table is looked up again rather than
  // taken from `t`, as it may have been closed while an error was handled.
  if (Table* again = current_shared_table()) again->go_to(back);
  if (opened_here) close_shared_table();
  return Value();
}

void register_mailbox_functions() {
  // ZB_CVSER is registered here with the others although its body is in poll.cpp.
  register_functions({
      {"ZB_VSL2WRITEMSG", ZB_VSL2WRITEMSG},
      {"ZB_VSL2ANSWER", ZB_VSL2ANSWER},
      {"ZB_VSL2ICA", ZB_VSL2ICA},
      {"ZB_VSL2DFCA", ZB_VSL2DFCA},
      {"ZB_CVSER", ZB_CVSER},
  });
}

}  // namespace zb
