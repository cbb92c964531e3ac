#include "tools/gateway/gateway.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/comm/mailbox.h"
#include "framework/comm/sharedfile.h"
#include "framework/comm/tcp/accept_thread.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"
#include "framework/framework.h"
#include "platform/dbf/dbf.h"
#include "platform/files/files.h"
#include "platform/sockets/sockets.h"
#include "tools/gateway/destinations.h"

namespace gateway {
namespace {

using zb::Value;

constexpr const char* kServerName = "TCPIP";
constexpr const char* kReceiveVeto = "GW_RECEIVE";
constexpr const char* kMailChannel = "GW_MAIL";  // data lines from the mailbox
constexpr const char* kTcpChannel = "GW_TCP";    // data lines from TCP
constexpr const char* kRequests[] = {"CONNECT",      "BIND",       "SENDDATA",
                                     "SENDVETO",     "CLOSE",      "MULTISENDON",
                                     "MULTISENDOFF", "FEEDBACKON", "FEEDBACKOFF"};
// Mailbox records examined per pass at most, after the one the main loop takes itself.
constexpr int kMailboxBurst = 64;
// How long closing the listener waits for the accept thread to leave accept.
constexpr std::chrono::milliseconds kAcceptThreadWait{1000};
// How long closing the TCP side waits for a peer that takes no more of the queued output.
constexpr std::chrono::milliseconds kCloseFlushLimit{2000};
// Pause of a pass that found nothing to do and has no socket to wait on.
constexpr std::chrono::milliseconds kIdlePause{10};

std::atomic<bool> stop_requested{false};

// Where a CONNECT may go; 127.0.0.1 at any port unless allow_destinations() said otherwise.
std::vector<Destination> allowed_destinations = {{*zb::tcp::parse_block("127.0.0.1"), 0}};

// The first address `host` resolves to that the allow-list lets the gateway reach at `port`
// (digits), so that the connect goes to the address that was checked; "" when there is none.
std::string allowed_address(const std::string& host, const std::string& port) {
  const std::string digits(zb::trim(port));
  char* end = nullptr;
  const long number = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0') return "";
  for (const std::string& address : zb::sockets::resolve_ipv4(std::string(zb::trim(host)))) {
    if (is_allowed_destination(allowed_destinations, address, static_cast<int>(number)))
      return address;
  }
  return "";
}

// Where the reactions being called were set off from.
enum class Source { kMailbox, kTcp };
Source source = Source::kMailbox;

// The one conversation the gateway carries.
struct Conversation {
  bool open = false;
  std::string requester;  // server name of the program
  Value connection;       // its connection number (mailbox record of its request)
  // Whether the program's process is seen to hold the presence mark of its request (see
  // ZB_VSL2WRITEMSG); a program that holds none (an older build) is taken to run.
  bool watched = false;
  std::chrono::steady_clock::time_point next_look;
} conversation;

// How often the gateway looks whether the program it carries still runs.
constexpr std::chrono::milliseconds kPresenceLook{200};
// The most mailbox bursts read for a program that has gone, before it is dropped.
constexpr int kGoneDrainPasses = 1000;

std::string mailbox_file() {
  return platform::files::resolve_case_insensitive(zb::shared_table_path(zb::kMailbox));
}

// True when the process that wrote the request `connection` still runs.
bool requester_runs(const Value& connection) {
  return connection.is_number() &&
         platform::dbf::presence_held(mailbox_file(), connection.integer());
}

// One line of the gateway's trace; what peers and programs sent is shown escaped in it.
void trace(const std::string& line) {
  std::fputs(("gateway: " + zb::visible(line) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Value call(const char* fn, std::initializer_list<Value> args = {}) {
  std::vector<Value> a(args);
  return zb::call_function(fn, zb::Args(a.data(), a.size()));
}

void set_flags(int flag, int flag2, int flag3) {
  zb::set_global("ZB_FLAG", Value(flag));
  zb::set_global("ZB_FLAG2", Value(flag2));
  zb::set_global("ZB_FLAG3", Value(flag3));
}

// Every "DATA_BLOCK" value of the channel's subshell, oldest first; the subshell is emptied.
std::vector<std::string> take_channel(const char* channel) {
  std::vector<std::string> lines;
  if (!call("ZB_OPCH", {channel}).logical()) return lines;
  int64_t n = call("ZB_AEC").integer();
  call("ZB_GTFE");
  for (int64_t i = 0; i < n; ++i, call("ZB_GTNE"))
    if (zb::same_name(text_of(call("ZB_ENAME")), "DATA_BLOCK"))
      lines.push_back(text_of(call("ZB_EVALUE")));
  if (n > 0) call("ZB_CLEARCH");
  return lines;
}

// Sends a data line or a veto to the conversation's program over the mailbox.
void to_program(bool data, const std::string& line) {
  if (!conversation.open) {
    trace(std::string("dropped ") + (data ? "data" : "veto") + " from TCP: " + line);
    return;
  }
  zb::sysmem(zb::SM_TARGETS) = Value::array({Value(conversation.requester)});
  zb::server_slot(zb::SRV_CONNECTION_NO) = conversation.connection;
  call(data ? "ZB_CSD" : "ZB_CSV", {Value(line)});
  trace("TCP -> " + conversation.requester + (data ? " data: " : " veto: ") + line);
}

void flush_tcp_data() {
  for (const std::string& line : take_channel(kTcpChannel)) to_program(true, line);
}

bool is_socket(const Value& v) {
  return v.is_number() && zb::sockets::is_valid(static_cast<int>(v.integer()));
}

// Closes every socket of the TCP side and starts the transport afresh.
void close_tcp() {
  // What the program sent last goes out first, while the peers keep taking it.
  zb::sockets::flush_all_queued(kCloseFlushLimit);
  Value listener = zb::global("VSL4_MYSOCKET");
  if (is_socket(listener)) {
    int s = static_cast<int>(listener.integer());
    zb::sockets::shutdown_socket(s);  // wakes the accept thread
    // The handle is closed once that thread has left accept, so that it never meets the
    // number again on another socket.
    const auto until = std::chrono::steady_clock::now() + kAcceptThreadWait;
    while (zb::tcp::running_accept_threads() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    zb::sockets::close_socket(s);
  }
  for (const Value& c :
       zb::Array(zb::global("VSL4_SCONSARR").is_array() ? zb::global("VSL4_SCONSARR").items()
                                                        : zb::Array{}))
    if (is_socket(c)) zb::sockets::close_socket(static_cast<int>(c.integer()));
  if (is_socket(zb::global("VSL4_OSOCKET"))) call("ZB_VSL4CLIENTCLOSE");
  for (const Value& c :
       zb::Array(zb::global("VSL4_CCONSARR").is_array() ? zb::global("VSL4_CCONSARR").items()
                                                        : zb::Array{}))
    if (is_socket(c)) zb::sockets::close_socket(static_cast<int>(c.integer()));
  call("ZB_VSL4STARTUP");
}

bool tcp_side_in_use() {
  auto non_empty = [](const char* name) {
    const Value& v = zb::global(name);
    return v.is_array() && !v.items().empty();
  };
  return zb::global("VSL4_ISLISTEN").integer() != 0 || non_empty("VSL4_CCONSARR");
}

void end_conversation(const std::string& why) {
  close_tcp();
  trace(why + ": conversation with " + conversation.requester + " ended");
  conversation = Conversation{};
}

// True when the program of the conversation has ended (its process is gone, a kill -9
// included); looked at every kPresenceLook at most.
bool program_gone() {
  if (!conversation.open || !conversation.watched) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < conversation.next_look) return false;
  conversation.next_look = now + kPresenceLook;
  return !requester_runs(conversation.connection);
}

bool drain_mailbox();

// Ends the conversation when its program has gone: what it wrote before it went is carried
// first (it may close the conversation itself); then its connection is dropped, its TCP side
// closed, and the next program may ask.
void drop_gone_program() {
  if (!program_gone()) return;
  for (int i = 0; i < kGoneDrainPasses && conversation.open && drain_mailbox(); ++i) {
  }
  if (!conversation.open) return;
  call("ZB_VSL2DFCA", {conversation.connection});
  end_conversation(conversation.requester + " is gone (its process ended)");
}

// A connection request from a program.
void on_request() {
  std::string requester(zb::trim(text_of(call("ZB_GSSNAME"))));
  if (conversation.open && !zb::same_name(conversation.requester, requester)) {
    call("ZB_REFCON");
    trace("refused " + requester + ": carrying " + conversation.requester);
    return;
  }
  call("ZB_ACCCON");
  conversation.open = true;
  conversation.requester = requester;
  conversation.connection = zb::server_slot(zb::SRV_CONNECTION_NO);
  conversation.watched = requester_runs(conversation.connection);
  conversation.next_look = std::chrono::steady_clock::now() + kPresenceLook;
  trace("accepted " + requester + " (connection " + conversation.connection.display() + ")");
}

// The request veto `name` with the data lines that preceded it.
void carry(const std::string& name, const std::vector<std::string>& lines) {
  const std::string& who = conversation.requester;
  const bool address_given = lines.size() >= 2;
  const std::string address = address_given ? lines[lines.size() - 2] : "";
  const std::string port = lines.empty() ? "" : lines.back();
  if (name == "CONNECT" || name == "BIND") {
    if (!address_given) return trace(name + " from " + who + " without address and port: ignored");
    if (tcp_side_in_use()) close_tcp();
    if (name == "CONNECT") {
      // A destination outside the allow-list is answered as a connection that failed.
      const std::string target = allowed_address(address, port);
      if (target.empty())
        return trace("CONNECT " + address + " " + port + " for " + who +
                     ": not accepted (not in the allow-list)");
      call("ZB_VSL4CONNECT", {Value(target), Value(port)});
      bool accepted = zb::global("VSL4_CLICONSTATUS").integer() == 2;
      return trace("CONNECT " + address + " " + port + " for " + who + ": " +
                   (accepted ? "accepted" : "not accepted"));
    }
    call("ZB_VSL4BIND", {Value(port)});
    return trace("BIND " + port + " for " + who + ": listening on port " +
                 call("ZB_VSL4BOUNDPORT").display());
  }
  if (name == "SENDDATA" || name == "SENDVETO") {
    if (lines.empty()) return trace(name + " from " + who + " without a data line: ignored");
    call(name == "SENDDATA" ? "ZB_VSL4SENDDATA" : "ZB_VSL4SENDVETO", {Value(lines.back())});
    return trace(who + " -> TCP " + (name == "SENDDATA" ? "data: " : "veto: ") + lines.back());
  }
  if (name == "CLOSE") return end_conversation("CLOSE from " + who);
  call(("ZB_VSL4VSL4_" + name).c_str());
  trace(name + " for " + who);
}

// GW_REQUEST(name): the reaction of the request veto `name`.
Value on_request_veto(zb::Args args) {
  if (source != Source::kMailbox) return Value();  // a TCP veto that carries the same name
  std::string name = text_of(zb::arg(args, 0));
  std::vector<std::string> lines = take_channel(kMailChannel);
  if (!conversation.open) {
    trace(name + " outside a conversation: ignored");
    return Value();
  }
  carry(name, lines);
  return Value();
}

// GW_RECEIVE(): the receive veto's reaction. The reason code is taken once: a TCP veto whose
// name also matches this veto calls the reaction a second time, which then does nothing.
Value on_receive(zb::Args) {
  Value& reason_slot = zb::server_slot(zb::SRV_REASON);
  int64_t reason = reason_slot.integer();
  reason_slot = Value(0);
  if (source == Source::kMailbox) {
    if (reason == 1) on_request();
    return Value();
  }
  if (reason == 1)
    trace("TCP client " + std::string(zb::trim(text_of(call("ZB_GSSNAME")))) + " connected");
  if (reason == 2 || reason == 3) flush_tcp_data();  // lines that arrived before this one
  if (reason == 3) to_program(false, text_of(call("ZB_RVNAME")));
  return Value();
}

// Up to kMailboxBurst more mailbox records; true when at least one was examined.
bool drain_mailbox() {
  bool any = false;
  for (int i = 0; i < kMailboxBurst; ++i) {
    Value before = zb::server_slot(zb::SRV_MAIL_POS);
    call("ZB_CVSER");
    if (zb::server_slot(zb::SRV_MAIL_POS).same(before)) break;
    any = true;
  }
  return any;
}

// One TCP engine pass, with arriving data filed in the TCP channel.
void engine_pass() {
  source = Source::kTcp;
  zb::server_slot(zb::SRV_INPUT_CHANNEL) = Value(kTcpChannel);
  call("ZB_VSL4ENGINE");
  flush_tcp_data();
  zb::server_slot(zb::SRV_INPUT_CHANNEL) = Value(kMailChannel);
  source = Source::kMailbox;
}

// GW_PUMP(): the one resistance of the gateway's tree, fired on every main-loop pass.
Value pump(zb::Args) {
  bool busy = drain_mailbox();
  drop_gone_program();
  if (conversation.open && !call("ZB_VSL2ICA", {conversation.connection}).logical())
    end_conversation("disconnect from " + conversation.requester);
  engine_pass();
  if (stop_requested.load()) return call("ZB_SHUTDOWN");
  if (!busy && !tcp_side_in_use()) std::this_thread::sleep_for(kIdlePause);
  return Value();
}

// A Linux path as people read it: "/" separators, no doubled ones.
std::string shown(std::string path) {
  for (size_t i; (i = path.find("//")) != std::string::npos;) path.erase(i, 1);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder of the shared tables as the gateway's messages name it.
std::string shown_folder(const std::string& vsl_path) {
  return shown(platform::files::native_path(vsl_path.empty() ? "\\" : vsl_path));
}

bool tables_present(const std::string& vsl_path) {
  const std::string folder = shown_folder(vsl_path);
  if (!platform::files::file_exists(folder)) {
    std::fprintf(stderr, "zb-gateway: the folder of the shared tables %s does not exist\n",
                 folder.c_str());
    return false;
  }
  for (const char* table : {"ZB1.DBF", "ZB2.DBF"}) {
    if (platform::files::file_exists(
            platform::files::resolve_case_insensitive(zb::shared_table_path(table))))
      continue;
    std::fprintf(stderr, "zb-gateway: the shared table %s is missing in %s\n", table,
                 folder.c_str());
    return false;
  }
  return true;
}

void declare_data() {
  set_flags(1, 1, 1);
  call("ZB_NEWATOM", {"GW"});
  call("ZB_NEWSHELL", {"MAIL"});
  call("ZB_NEWSUBSHELL", {"S"});
  call("ZB_NEWSHELL", {"TCP"});
  call("ZB_NEWSUBSHELL", {"S"});
}

void declare_tree() {
  set_flags(4, 3, 2);
  call("ZB_NEWCIRCUIT", {"GATEWAY"});
  call("ZB_MSWITCH", {"ON"});
  call("ZB_NEWBRANCH", {"B"});
  call("ZB_BSWITCH", {"ON"});
  call("ZB_NRESIS", {"PUMP"});
  call("ZB_NEWR", {"GW_PUMP()", "Circuits\\GATEWAY\\B\\PUMP"});
}

void declare_veto(const std::string& name, const std::string& call_string) {
  call("ZB_NEWVETO", {Value(name)});
  call("ZB_VTYPE", {"GENERAL"});
  call("ZB_NEWCIRCUIT", {"GATEWAY"});
  call("ZB_NEWBRANCH", {"VETOS"});
  call("ZB_NRESIS", {Value(name)});
  call("ZB_NEWR", {Value(call_string), Value("Circuits\\GATEWAY\\VETOS\\" + name)});
}

void declare_channel(const char* name, const char* shell) {
  call("ZB_NEWCHANNEL", {name});
  call("ZB_CHTYPE", {"Input"});
  call("ZB_NEWATOM", {"GW"});
  call("ZB_NEWSHELL", {shell});
  call("ZB_NEWSUBSHELL", {"S"});
}

void declare_end_points() {
  zb::set_global("ZB_FLAG3", Value(3));
  declare_veto(kReceiveVeto, "GW_RECEIVE()");
  for (const char* r : kRequests) declare_veto(r, std::string("GW_REQUEST('") + r + "')");
  declare_channel(kMailChannel, "MAIL");
  declare_channel(kTcpChannel, "TCP");
  zb::set_global("ZB_FLAG3", Value(4));
  call("ZB_RECVETO", {kReceiveVeto});
  call("ZB_SICH", {kMailChannel});
}

}  // namespace

bool start(const std::string& vsl_path) {
  zb::register_all_functions();
  zb::ZB_ON();
  zb::register_functions(
      {{"GW_PUMP", pump}, {"GW_RECEIVE", on_receive}, {"GW_REQUEST", on_request_veto}});
  call("ZB_SVSP", {Value(vsl_path)});
  if (!tables_present(vsl_path)) return false;
  call("ZB_SVSL", {"2"});
  call("ZB_NEWSERVER", {kServerName, "Slave", "000"});
  declare_data();
  declare_tree();
  declare_end_points();
  call("ZB_VSL4STARTUP");
  // A server's first look at the mailbox fixes where it starts reading: at the end, past the
  // records of earlier runs. It is taken before the gateway says it is there, so that a request
  // written once that line is out is read, however late the main loop's first pass comes.
  call("ZB_CVSER");
  trace("server TCPIP on the mailbox in " + shown_folder(vsl_path));
  return true;
}

int run() {
  call("ZB_FIREON");
  if (conversation.open) end_conversation("stop");
  close_tcp();
  call("ZB_CVFILE");
  trace("stopped");
  return 0;
}

void request_stop() { stop_requested.store(true); }

bool allow_destinations(std::string_view list, std::string* bad_entry) {
  std::vector<Destination> parsed;
  if (!parse_destinations(list, &parsed, bad_entry)) return false;
  allowed_destinations = std::move(parsed);
  return true;
}

}  // namespace gateway
