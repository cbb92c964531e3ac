/*
 * Turns layer-3 requests into calls on the object VSL3, whose methods come back here as reactions
 * that write the mailbox messages. Building the client declares its data, circuit, veto, channels,
 * connection and reactions, then runs the main reaction, which creates the object. A request
 * stores its operands as attributes and calls a method; the reaction bound to that method reads
 * the attributes again and sends them over MYCON. The attributes and the layer-3 mode flag are the
 * state both sides share, so each operand must be stored before its method is called.
 */
#include "framework/comm/layer3.h"

#include <initializer_list>
#include <vector>

#include "framework/comm/vetos.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/state.h"
#include "platform/console/console.h"
#include "platform/files/files.h"

namespace zb {
namespace {

// Goes through the function registry by name. The local vector owns the arguments until the call
// returns, because Args is built only from its pointer and size.
Value run(const char* fn, std::initializer_list<Value> args = {}) {
  std::vector<Value> a(args);
  return call_function(fn, Args(a.data(), a.size()));
}

// The declaring functions are shared between kinds of owner, and these flags select which one they
// act on, so they must be set before the first declaration of a group.
void set_flags(int flag, int flag2, int flag3) {
  set_global("ZB_FLAG", Value(flag));
  set_global("ZB_FLAG2", Value(flag2));
  set_global("ZB_FLAG3", Value(flag3));
}

// An attribute of the layer-3 object, read as "VSL3." + name.
Value attribute(const char* name) { return run("ZB_OOP2", {Value(std::string("VSL3.") + name)}); }

void set_attribute(const char* name, const Value& v) {
  run("ZB_OOP1", {Value(std::string("VSL3.") + name), v});
}

void method(const char* call) { run("ZB_OOP2", {Value(std::string("VSL3.") + call)}); }

bool as_method() { return run("ZB_CASMETHOD").logical(); }

// Clears the layer-3 mode flag for the life of the guard, so that the method's own
// operations go to the mailbox; sets it again at the end.
class PlainMailbox {
 public:
  // Guards must not be nested: the destructor sets the flag to true whatever it was before, so an
  // inner guard would switch the mode back on while the outer method still runs.
  PlainMailbox() { sysmem(SM_L3_MODE) = Value(false); }
  ~PlainMailbox() { sysmem(SM_L3_MODE) = Value(true); }
  PlainMailbox(const PlainMailbox&) = delete;
  PlainMailbox& operator=(const PlainMailbox&) = delete;
};

// Order carries the structure: a shell, subshell or variable belongs to the parent declared last.
// MYCON therefore has to follow P directly, and the five variables have to follow the S of shell
// L.
void declare_data() {
  set_flags(1, 1, 1);
  run("ZB_NEWATOM", {"DATA"});
  run("ZB_NEWSHELL", {"K"});
  run("ZB_NEWSUBSHELL", {"S"});
  run("ZB_NEWSUBSHELL", {"P"});
  run("ZB_NEWVAR", {"MYCON", 1, Value()});
  run("ZB_NEWSUBSHELL", {"D"});
  run("ZB_NEWSUBSHELL", {"F"});
  run("ZB_NEWSHELL", {"L"});
  run("ZB_NEWSUBSHELL", {"S"});
  for (const char* v : {"Socket_Address", "Socket_Port", "DATASTR", "Feedback", "MultiSend"})
    run("ZB_NEWVAR", {v, 1, Value()});
}

void declare_circuit() {
  set_flags(4, 3, 2);
  run("ZB_SMSR", {"CIRCUITS\\SYS_C1\\B1\\STARTUP"});
  run("ZB_NEWCIRCUIT", {"SYS_C1"});
  run("ZB_NEWBRANCH", {"B1"});
  run("ZB_BPATO", {0});
  for (const char* r : {"CONNECT", "SENDDATA", "DATAARRIVAL", "CLOSE", "STARTUP", "SENDVETO",
                        "NEW_CONNECTION", "LISTEN"})
    run("ZB_NRESIS", {r});
  run("ZB_NEWBRANCH", {"B2"});
  run("ZB_BPATO", {0});
  run("ZB_NRESIS", {"MAIN"});
}

// Needs ZB_FLAG3 at 3. The atom, shell and subshell calls then fill in the names of the new
// channel instead of adding nodes to the data tree.
void declare_channel(const char* name, const char* type, const char* subshell) {
  run("ZB_NEWCHANNEL", {name});
  run("ZB_CHTYPE", {type});
  run("ZB_NEWATOM", {"DATA"});
  run("ZB_NEWSHELL", {"K"});
  run("ZB_NEWSUBSHELL", {subshell});
}

// With ZB_FLAG3 at 3 the circuit, branch and resistance calls write the address of the veto just
// made; no second SYS_C1 is declared.
void declare_vetos_and_channels() {
  set_global("ZB_FLAG3", Value(3));
  run("ZB_NEWVETO", {"DATA_ARRIVAL"});
  run("ZB_VTYPE", {"GENERAL"});
  run("ZB_NEWCIRCUIT", {"SYS_C1"});
  run("ZB_NEWBRANCH", {"B1"});
  run("ZB_NRESIS", {"DATAARRIVAL"});
  declare_channel("MY_INPUT_CHANNEL", "Input", "S");
  declare_channel("MY_OUTPUT_CHANNEL", "Output", "D");
}

// With ZB_FLAG3 at 4 the atom, shell and subshell calls name the variable of the connection.
// ZB_CONSET numbers start after the four leading fields of the row, so number 8 sets field 12.
void declare_connection() {
  set_global("ZB_FLAG3", Value(4));
  run("ZB_NEWCONNECTION", {"MYCON"});
  run("ZB_CONTYPE", {1});
  run("ZB_CONSET", {"MY_INPUT_CHANNEL", 1});
  run("ZB_CONSET", {"MY_OUTPUT_CHANNEL", 2});
  run("ZB_NEWATOM", {"DATA"});
  run("ZB_NEWSHELL", {"K"});
  run("ZB_NEWSUBSHELL", {"P"});
  run("ZB_CONSET", {"MYCON", 8});
  run("ZB_CONSERVER", {"TCPIP"});
}

void register_reactions() {
  static const char* const table[][2] = {
      {"muzSLC1()", "Circuits\\SYS_C1\\B1\\CONNECT"},
      {"muzSLC2()", "Circuits\\SYS_C1\\B1\\SENDDATA"},
      {"muzSLC3()", "Circuits\\SYS_C1\\B1\\DATAARRIVAL"},
      {"muzSLC4()", "Circuits\\SYS_C1\\B1\\CLOSE"},
      {"muzSLC5()", "Circuits\\SYS_C1\\B1\\STARTUP"},
      {"muzSLC7()", "Circuits\\SYS_C1\\B1\\SENDVETO"},
      {"muzSLC8()", "Circuits\\SYS_C1\\B1\\NEW_CONNECTION"},
      {"muzSLC9()", "Circuits\\SYS_C1\\B2\\MAIN"},
      {"muzSLC10()", "Circuits\\SYS_C1\\B1\\LISTEN"},
  };
  for (const auto& [call, address] : table) run("ZB_NEWR", {call, address});
}

// Makes MYCON current and opens it, then sends the socket address and port as data.
void open_and_send_address() {
  // This replaces the program's own current connection with MYCON. It must come before the connect
  // and the sends, which act on whichever connection is current.
  run("ZB_SCC", {"DATA", "K", "P", "MYCON"});
  run("ZB_CCONNECT");
  run("ZB_CSD", {attribute("SOCKET_ADDRESS")});
  run("ZB_CSD", {attribute("SOCKET_PORT")});
}

}  // namespace

std::string veto_path_text(std::string_view text) {
  // Blanks and line breaks are dropped in any mix, so "C:\ZB", blank, CR, LF, blank ends as
  // "C:\ZB". The test for zero stops the loop on text that holds nothing else.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  return std::string(ltrim(text.substr(0, end)));
}

Value ZB_L3STARTUP(Args) { return ZB_IPCLI({}); }

Value ZB_IPCLI(Args) {
  declare_data();
  declare_circuit();
  declare_vetos_and_channels();
  declare_connection();
  register_reactions();
  // Must come last: the reaction is found by its address, and the class it creates refers to the
  // data and the branch declared above.
  run("ZB_CALLR", {"Circuits\\SYS_C1\\B2\\MAIN"});
  return Value();
}

// When no access point is found the attributes keep their earlier values, so a caller has to look
// at the result before it connects.
Value ZB_SSAP(Args args) {
  Value ap = find_access_point(arg(args, 0));
  if (!ap.is_array()) return Value(false);
  set_attribute("SOCKET_ADDRESS", slot(ap, SAP_ADDRESS));
  set_attribute("SOCKET_PORT", slot(ap, SAP_PORT));
  return Value(true);
}

// Takes no address: the method sends whatever ZB_SSAP stored last.
Value ZB_L3CON(Args) {
  PlainMailbox plain;
  method("CONNECT()");
  return Value();
}

Value ZB_L3DIS(Args) {
  PlainMailbox plain;
  method("CLOSE()");
  return Value();
}

// Methods take no arguments here, so the data travels in DATASTR. ZB_L3SV uses the same attribute,
// and each request overwrites the one before.
Value ZB_L3SD(Args args) {
  PlainMailbox plain;
  set_attribute("DATASTR", arg(args, 0));
  method("SENDDATA()");
  return Value();
}

Value ZB_L3SV(Args args) {
  PlainMailbox plain;
  set_attribute("DATASTR", arg(args, 0));
  method("SENDVETO()");
  return Value();
}

Value ipc_connect(Args) {
  if (!as_method()) return Value();
  open_and_send_address();
  run("ZB_CSV", {"CONNECT"});
  return Value();
}

Value ipc_send_data(Args) {
  if (!as_method()) return Value();
  run("ZB_CSD", {attribute("DATASTR")});
  run("ZB_CSV", {"SENDDATA"});
  return Value();
}

Value ipc_data_arrival(Args) { return Value(); }

// Unlike the sending reactions this one does not ask as_method(), so a direct call also closes.
// The veto goes first because the disconnect clears the current connection, after which nothing
// more could be sent.
Value ipc_close(Args) {
  run("ZB_CSV", {"CLOSE"});
  run("ZB_CDISCONNECT");
  return Value();
}

Value ipc_startup(Args) {
  std::string path = platform::files::resolve_case_insensitive(std::string(kVetoPathFile));
  std::string text;
  platform::files::read_file(path, text);  // a missing file leaves the text empty
  // Runs inside ZB_SVSL("3") when the client is built, which is why the level reads 2 afterwards.
  run("ZB_SVSL", {"2"});
  run("ZB_SVSP", {veto_path_text(text)});
  return Value();
}

Value ipc_send_veto(Args) {
  if (!as_method()) return Value();
  run("ZB_CSD", {attribute("DATASTR")});
  run("ZB_CSV", {"SENDVETO"});
  return Value();
}

Value ipc_new_connection(Args) {
  // The same reaction can be reached for data and vetos; only reason code 1, a connection request,
  // may be answered.
  if (!run("ZB_RTCON").logical()) return Value();
  platform::console::qout("THERE ARE CONNECTION");
  run("ZB_ACCCON");
  return Value();
}

Value ipc_main(Args) {
  run("ZB_NCLASS", {"VSL3", Value(), "DATA:L:S", "SYS_C1\\B1"});
  // The object must exist before its method can be called. STARTUP sets the level and path, so the
  // mailbox is chosen before a request is sent.
  method("STARTUP()");
  set_attribute("FEEDBACK", Value(false));
  set_attribute("MULTISEND", Value(false));
  return Value();
}

// Both switches are sent each time, on or off, after BIND. They start as false in ipc_main, so an
// untouched object sends MULTISENDOFF and FEEDBACKOFF.
Value ipc_listen(Args) {
  open_and_send_address();
  run("ZB_CSV", {"BIND"});
  run("ZB_CSV", {attribute("MULTISEND").logical() ? "MULTISENDON" : "MULTISENDOFF"});
  run("ZB_CSV", {attribute("FEEDBACK").logical() ? "FEEDBACKON" : "FEEDBACKOFF"});
  return Value();
}

void register_layer3_functions() {
  register_functions({
      {"ZB_L3STARTUP", ZB_L3STARTUP},
      {"ZB_IPCLI", ZB_IPCLI},
      {"ZB_SSAP", ZB_SSAP},
      {"ZB_L3CON", ZB_L3CON},
      {"ZB_L3DIS", ZB_L3DIS},
      {"ZB_L3SD", ZB_L3SD},
      {"ZB_L3SV", ZB_L3SV},
      {"MUZSLC1", ipc_connect},
      {"MUZSLC2", ipc_send_data},
      {"MUZSLC3", ipc_data_arrival},
      {"MUZSLC4", ipc_close},
      {"MUZSLC5", ipc_startup},
      {"MUZSLC7", ipc_send_veto},
      {"MUZSLC8", ipc_new_connection},
      {"MUZSLC9", ipc_main},
      {"MUZSLC10", ipc_listen},
  });
}

}  // namespace zb
