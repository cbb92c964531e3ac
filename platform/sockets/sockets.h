// IPv4 TCP sockets for the framework's line protocol: connect, listen, accept, send, receive
// CR LF terminated lines with a short time-out, the last error code, close.
//
// Nothing here throws. Every call sets the calling thread's last error code (last_error()):
// 0 when the call succeeded, otherwise an errno value. Sends never raise SIGPIPE.
//
// Threads: a socket belongs to one thread at a time, which sends and receives on it. Several
// threads may use different sockets at once. One thread may block in accept_connection() on a
// listening socket while another stops it with shutdown_socket() or close_socket().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zb::sockets {

// A socket, as the operating system numbers it; kInvalidSocket when there is none.
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// How long a line receive waits for a complete line unless the caller says otherwise.
inline constexpr std::chrono::milliseconds kReceiveTimeout{100};

// The length of the queue of connections not yet accepted. Long enough for a burst of clients to
// wait there for their accept: a connection attempt that finds the queue full is dropped, and
// the client tries again only a second later.
inline constexpr int kListenBacklog = 1024;

// How long a connect waits for the other side unless the caller says otherwise.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};

// The address a listener binds unless the caller names another one.
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// The longest line a receive hands out unless set_line_limit() says otherwise: 16 MB.
inline constexpr std::size_t kDefaultLineLimit = 16 * 1024 * 1024;

// What a line receive found.
enum class ReceiveStatus {
  kLine,     // a complete line was returned (it may be empty: the peer sent CR LF alone)
  kTimeout,  // no complete line within the time-out; the bytes received so far are kept
  kClosed,   // the peer closed its side and no complete line is left; see take_partial_line()
  kError,    // the socket failed or the handle is not an open socket; see last_error()
  kTooLong,  // the line passed the line limit; its bytes were dropped (last_error() EMSGSIZE)
};

// Prepares the socket layer. There is nothing to prepare on Linux (sends use MSG_NOSIGNAL
// instead of changing the process's SIGPIPE handling); present so that callers keep the
// start-up step. Always returns true. Any thread.
bool initialise();

// True when `socket` is not kInvalidSocket.
inline bool is_valid(SocketHandle socket) { return socket != kInvalidSocket; }

// Connects to `host` (a host name, resolved to IPv4 addresses, or a dotted address) at `port`
// (1..65535), trying each address in turn, and waits at most `timeout` in all. Returns the
// connected socket, or kInvalidSocket with last_error() set: the connect's errno
// (ECONNREFUSED ...), ETIMEDOUT when the time-out passed, EINVAL for a port out of range,
// EHOSTUNREACH when the name resolves to no IPv4 address. Any thread.
SocketHandle connect_to(std::string_view host, int port,
                        std::chrono::milliseconds timeout = kConnectTimeout);

// The IPv4 addresses `host` (a host name or a dotted address) resolves to, dotted, in the
// resolver's order; empty with last_error() set when there is none. Any thread.
std::vector<std::string> resolve_ipv4(std::string_view host);

// Listens on the local IPv4 address `address` (dotted; "0.0.0.0" for every local address) at
// `port` (0..65535; 0 lets the operating system choose, see bound_port()), with SO_REUSEADDR
// and a backlog of kListenBacklog. Returns the listening socket, or kInvalidSocket with
// last_error() set (EADDRINUSE when another socket listens on the port, EINVAL for a port out
// of range or an address that is not a dotted IPv4 address, EADDRNOTAVAIL for an address
// that is not local). Any thread.
SocketHandle listen_on(int port, std::string_view address = kLoopbackAddress);

// The dotted IPv4 address of the other end of a connected socket, or "" with last_error() set.
std::string peer_address(SocketHandle socket);

// The local port `socket` is bound to, or -1 with last_error() set.
int bound_port(SocketHandle socket);

// Waits without a time limit for the next connection on the listening socket and returns the
// connected socket. Returns kInvalidSocket with last_error() set when the socket is not
// listening or was stopped by shutdown_socket() or close_socket() from another thread (EINVAL
// after a stop). Meant for a thread of its own, which does nothing else with the sockets.
SocketHandle accept_connection(SocketHandle listener);

// True when a connection is waiting on the listening socket, so that accept_connection() would
// return without waiting (the thread that accepts on a listener is the only one that takes its
// connections). Never waits.
bool connection_waiting(SocketHandle listener);

// True while `listener` is a listening socket: false once it was stopped by shutdown_socket()
// or closed. Never waits. Any thread.
bool is_listening(SocketHandle listener);

// What waits to be read on a socket, as lines_waiting() sees it.
enum class Waiting {
  kNothing,  // no byte
  kPart,     // some bytes, fewer lines than asked for
  kLines,    // the lines asked for (or more bytes than one look takes: kLookLimit)
  kEnd,      // fewer lines than asked for, and the peer has closed or the socket failed
};

// The most bytes lines_waiting() looks at.
inline constexpr std::size_t kLookLimit = 8 * 1024;

// Looks at the bytes the operating system holds for `socket`, without taking them, and tells
// whether they make `count` complete CR LF lines. Bytes this layer has already buffered for the
// socket are not seen: meant for a new connection that nobody has received from yet. Never
// waits. Only the thread that owns `socket`.
Waiting lines_waiting(SocketHandle socket, int count);

// Waits at most `timeout` until one of `sockets` has something to read (input, a waiting
// connection, end of stream) or has failed, and returns those, in the order given; empty after
// the time-out. Any thread, for sockets it owns.
std::vector<SocketHandle> wait_readable(const std::vector<SocketHandle>& sockets,
                                        std::chrono::milliseconds timeout);

// Sends all of `bytes`, looping over partial sends; blocks while the peer's receive window is
// full. Bytes queued by queue_bytes() go first. Returns true when every byte was handed to the
// operating system; false with last_error() set otherwise (EPIPE or ECONNRESET when the peer has
// gone, EBADF for a handle that is not open), in which case an unknown part of the bytes may have
// been sent.
bool send_bytes(SocketHandle socket, std::string_view bytes);

// Receives the next line: the bytes up to the next CR LF pair, without the pair. Only CR LF
// ends a line; a lone LF or CR is part of the line. Lines may be of any length. Waits at most
// `timeout` in all for the line to be complete; returns at once when a complete line is
// already buffered or the peer has closed.
//
// Returns the status and, for kLine, the line in `*line`; for every other status `*line` is
// set empty. last_error() is 0 for kLine, ETIMEDOUT for kTimeout, ENOTCONN for kClosed and
// the failing call's errno for kError.
//
// Bytes that do not yet make a complete line are never dropped: they stay in a buffer kept
// for the socket inside this layer until a later receive completes the line, or until
// close_socket(). When the peer closes after an incomplete line, those bytes are not taken as
// a line (the peer may have died in the middle of it); every further receive reports kClosed,
// and take_partial_line() hands the bytes out if the caller wants them.
//
// Only the thread that owns `socket` may call this.
ReceiveStatus receive_line_status(SocketHandle socket, std::string* line,
                                  std::chrono::milliseconds timeout = kReceiveTimeout);

// The longest line a receive hands out (kDefaultLineLimit until set). A peer that sends a
// longer line gets kTooLong, so the memory held for a socket stays within the limit plus one
// read. Any thread; applies to every socket.
void set_line_limit(std::size_t bytes);
std::size_t line_limit();

// True when a receive on `socket` would hand out a complete line without reading. Only the
// owning thread.
bool has_buffered_line(SocketHandle socket);

// The sockets whose receive buffer holds bytes (a complete line or part of one) from receives
// made by the calling thread, in no particular order. Costs time in proportion to those
// sockets only, not to every socket the thread owns.
std::vector<SocketHandle> sockets_with_buffered_bytes();

// Receives the next line as receive_line_status() does, with kReceiveTimeout. Returns the line,
// or an empty string on time-out, peer close or failure (tell them apart with last_error()).
std::string receive_line(SocketHandle socket);

// Returns the bytes buffered for `socket` after its last complete line and empties that
// buffer. Meant for a socket whose peer has closed (kClosed). Only the owning thread.
std::string take_partial_line(SocketHandle socket);

// Sends what the operating system takes at once and keeps the rest in the socket's output
// queue, sent later by flush_queued() (Poller::wait() does that too). Never blocks. Returns
// false with last_error() set when the socket failed (the queue is then dropped); true
// otherwise, also when bytes were queued.
bool queue_bytes(SocketHandle socket, std::string_view bytes);

// Bytes in the socket's output queue.
std::size_t queued_bytes(SocketHandle socket);

// Sends from the output queue what the operating system takes at once. Never blocks. Returns
// false with last_error() set when the socket failed (the queue is then dropped).
bool flush_queued(SocketHandle socket);

// The sockets whose output queue is not empty. Any thread.
std::vector<SocketHandle> sockets_with_queued_output();

// Sends the output queues of every socket, waiting while the peers keep taking bytes; gives up
// once `limit` passes without any progress. Meant for the end of a program. Any thread.
void flush_all_queued(std::chrono::milliseconds limit);

// Counts close_socket() calls in the process; a watcher of handles compares it to learn that a
// handle number may have been given back. Any thread.
std::uint64_t close_count();

// Stops the socket in both directions without releasing the handle: a thread blocked in
// accept_connection() on it returns kInvalidSocket, and later accepts, sends and receives on
// it fail. Returns false with last_error() set when the handle is not an open socket. Any
// thread; the safe way to end an accept thread is shutdown_socket(), join, close_socket().
bool shutdown_socket(SocketHandle socket);

// Closes the socket and forgets its receive buffer and output queue. A listening socket is shut
// down first, so a thread blocked in accept_connection() on it wakes up; a connection gets the
// usual orderly close. Returns false with last_error() set when the handle is not an open socket.
// After the call the handle number may be reused by the operating system for a new socket.
bool close_socket(SocketHandle socket);

// The calling thread's last error code: 0 when its last call into this layer succeeded,
// otherwise an errno value. Each thread has its own.
int last_error();

}  // namespace zb::sockets
