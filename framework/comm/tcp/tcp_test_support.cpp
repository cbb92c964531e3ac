/*
 * Drives the TCP transport from a test without a second program. Peer exchanges raw lines with it
 * over loopback, while the engine helpers run ZB_VSL4ENGINE on the calling thread, which is what
 * lets the transport react. The define helpers create records through the language's own calls and
 * then fill in slots directly. close_transport() takes the sockets out of the shared globals so
 * that the next case starts with empty lists.
 */
#include "framework/comm/tcp/tcp_test_support.h"

#include <sys/socket.h>

#include <thread>

#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/engine.h"
#include "framework/comm/tcp/greetings.h"
#include "framework/comm/tcp/operations.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/tcp/wire.h"
#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "platform/console/console.h"

namespace zb::tcp::testing {

using Clock = std::chrono::steady_clock;

Peer::Peer(int port) : socket_(sockets::connect_to("127.0.0.1", port)) {}

Peer::~Peer() { close(); }

bool Peer::send(std::string_view bytes) { return sockets::send_bytes(socket_, bytes); }

bool Peer::greet(std::string_view name, std::string_view type, std::string_view eigen_value) {
  return send(handshake_lines(name, type, eigen_value));
}

std::optional<std::string> Peer::line(std::chrono::milliseconds wait) {
  std::string text;
  if (sockets::receive_line_status(socket_, &text, wait) != sockets::ReceiveStatus::kLine) {
    return std::nullopt;
  }
  return text;
}

// A line that does arrive is consumed, and a closed connection counts as quiet because line()
// returns nothing for it.
bool Peer::quiet(std::chrono::milliseconds wait) { return !line(wait).has_value(); }

void Peer::reset() {
  // Linger switched on with a time of zero makes the close drop unsent data and send a reset; it
  // has to be set before the socket is closed.
  linger hard{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close();
}

void Peer::close() {
  if (ok()) sockets::close_socket(socket_);
  // Forgetting the handle lets the destructor follow an explicit close() without closing a number
  // the system may have given to another socket.
  socket_ = sockets::kInvalidSocket;
}

bool run_engine_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done() && Clock::now() < end) ZB_VSL4ENGINE({});
  return done();
}

void run_engine(int passes) {
  for (int i = 0; i < passes; ++i) ZB_VSL4ENGINE({});
}

namespace {

// Runs the definition calls of `define` in the veto section.
template <typename Define>
void in_veto_section(Define define) {
  // Definition calls act only in their own section, and 3 is the one for vetos and channels; the
  // caller's section is put back afterwards.
  Value& section = global("ZB_FLAG3");
  const Value saved = section;
  section = Value(3);
  define();
  section = saved;
}

}  // namespace

void define_veto(const std::string& name, const std::string& function) {
  in_veto_section([&] {
    eval("ZB_NEWVETO(\"" + name + "\")");
    Value& veto = global("ZB_VETOS").arr().back();
    slot(veto, VETO_CIRCUIT) = Value("C");
    slot(veto, VETO_BRANCH) = Value("B");
    slot(veto, VETO_RESISTANCE) = Value(name);
  });
  // The address has to agree with the three slots set above: for the name "V" both give
  // Circuits\C\B\V, the path call_veto_reaction() builds.
  eval("ZB_NEWR(\"" + function + "()\", \"Circuits\\C\\B\\" + name + "\")");
}

void define_input_channel() {
  const Value as = global("ZB_AS");
  in_veto_section([] { eval("ZB_NEWCHANNEL(\"IN\")"); });
  Value& channel = global("ZB_CHANNELS").arr().back();
  slot(channel, CH_ATOM) = Value("DATA");
  slot(channel, CH_SHELL) = Value("K");
  slot(channel, CH_SUBSHELL) = Value("P");
  // Each record repeats the numbers of its parents after the server: atom 1, then shell 1 of atom
  // 1, then subshell 1 of that shell.
  global("ZB_ATOMS").arr().push_back(Value::array({as, 1, "DATA"}));
  global("ZB_SHELLS").arr().push_back(Value::array({as, 1, 1, "K"}));
  global("ZB_SUBSHELLS").arr().push_back(Value::array({as, 1, 1, 1, "P"}));
  eval("ZB_SICH(\"IN\")");
}

int listener_port() { return static_cast<int>(ZB_VSL4BOUNDPORT({}).integer()); }

std::string printed() {
  std::string text = platform::console::end_capture().text;
  platform::console::begin_capture();
  return text;
}

void close_transport() {
  Vars& v = vars();
  // The listener goes first, since the wait below needs the accept threads to end. That wait gives
  // up after wait_until()'s default limit and the teardown goes on.
  if (v.my_socket.is_number()) sockets::close_socket(socket_of(v.my_socket));
  v.my_socket = Value();
  wait_until([] { return running_accept_threads() == 0; });
  apply_accept_reports();  // a socket accepted last is closed with the others
  drop_greetings();
  for (Value* list : {&v.server_clients, &v.client_sockets}) {
    for (const Value& s : socket_list(*list)) sockets::close_socket(socket_of(s));
    *list = Value::array();
  }
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  // The condition is tested before the clock, so it is asked at least once even with a limit of
  // zero.
  while (!pred()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace zb::tcp::testing
