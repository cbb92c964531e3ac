// New clients of a listener whose greeting (name, type and eigen value, a line each) is still
// coming. The engine pass gathers their bytes as they arrive, without ever waiting for them, and
// hands each client to the listener once its three lines are in; its handshake then reads them
// from here. A client that has not greeted by its deadline (ZB_VSL4_CONNECT_TIMEOUT after it was
// accepted), that leaves or fails first, or that sends a line longer than the line limit is
// closed with the trace line a departing client gets. Held clients are not in VSL4_SCONSARR:
// programs see a client only once it has greeted. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets/sockets.h"

namespace zb::tcp {

// The three greeting lines of a client.
struct Greeting {
  std::string name, type, eigen_value;
};

// Holds the new client `socket` until it has greeted, then calls `hand_over` (which makes it a
// client of the listener and queues its handshake). A client beyond the limits of the settings
// (pending greetings in all, and from one peer address) is closed at once; the first refusal
// of a limit is traced ("Too Many Pending Greetings, Connection Refused From : ADDR"), and the
// next once that limit has had room again.
void hold_for_greeting(sockets::SocketHandle socket, std::function<void()> hand_over);

// Takes without waiting what the held clients have sent (one poll of them all, then a read of
// those with input); hands over, in order of acceptance, every client whose greeting is
// complete, and closes, with a trace line, the clients that left, failed, sent too long a line
// or passed their deadline.
void gather_greetings();

// The greeting a handed-over client sent, taken once; nothing for a socket that was not held.
std::optional<Greeting> take_greeting(sockets::SocketHandle socket);

// The sockets of the held clients, in order of acceptance, and a number that changes whenever
// that list changes.
const std::vector<sockets::SocketHandle>& greeting_sockets();
std::uint64_t greetings_version();

// How long until the nearest deadline of a held client; `limit` when none is nearer.
std::chrono::milliseconds until_next_greeting_deadline(std::chrono::milliseconds limit);

// Closes every held client and forgets them and the greetings not taken yet.
void drop_greetings();

}  // namespace zb::tcp
