// Helpers for tests and benchmarks of the TCP transport: a peer that speaks the wire protocol
// by hand over a real loopback socket, engine passes until a condition holds, vetos bound to
// reactions, and tearing the transport down between cases. Main thread only, except Peer,
// which belongs to the thread that made it.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sockets/sockets.h"

namespace zb::tcp::testing {

using namespace std::chrono_literals;

// A client or server end in the test's own hands, on 127.0.0.1.
class Peer {
 public:
  // Connects to 127.0.0.1 at `port`; ok() tells whether it worked.
  explicit Peer(int port);
  // Takes over a connected socket.
  struct Adopt {};
  Peer(Adopt, sockets::SocketHandle socket) : socket_(socket) {}
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return sockets::is_valid(socket_); }
  sockets::SocketHandle socket() const { return socket_; }

  // Sends the bytes as they are.
  bool send(std::string_view bytes);
  // Sends the three handshake lines of a client called `name`.
  bool greet(std::string_view name, std::string_view type = "Slave",
             std::string_view eigen_value = "007");
  // The next line, waiting at most `wait`; nothing on time-out or close.
  std::optional<std::string> line(std::chrono::milliseconds wait = 3s);
  // True when no line arrives within `wait`.
  bool quiet(std::chrono::milliseconds wait = 300ms);
  // Closes the connection at once with a reset instead of an orderly close.
  void reset();
  void close();

 private:
  sockets::SocketHandle socket_ = sockets::kInvalidSocket;
};

// Runs engine passes until `done()` holds or `limit` has passed; returns `done()`.
bool run_engine_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// Runs `passes` engine passes.
void run_engine(int passes);

// Declares a veto `name` of the active server bound to the reaction that calls `function()`
// at "Circuits\C\B\" + name (the veto section's circuit calls do this in a program). Works in
// any section.
void define_veto(const std::string& name, const std::string& function);

// Declares the input channel "IN" of the active server at atom "DATA", shell "K", subshell "P",
// with that data tree, and makes it the input channel. Works in any section.
void define_input_channel();

// The port the listener is bound to.
int listener_port();

// Closes the listening socket and every socket in the transport's lists and waits (bounded)
// until no accept thread runs any more.
void close_transport();

// What the console showed since the last call (the console is being captured), capturing on.
std::string printed();

// True when `pred()` holds before `limit` passes, checking every millisecond.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s);

}  // namespace zb::tcp::testing
