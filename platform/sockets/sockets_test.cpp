/*
 * Runs the socket layer over real loopback TCP connections and checks its CR LF line framing,
 * time-outs, error codes and handle lifetime. The fixture supplies both ends of a connection. A
 * test sends raw bytes into one end and receives lines at the other, where bytes without a line
 * end must stay held between receives. last_error() belongs to the calling thread and is read
 * straight after the call it describes. The later tests open their own sockets to try bad ports,
 * wrong handles and an accept stopped from another thread.
 */
#include "platform/sockets/sockets.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zb::sockets {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";

// A listening socket on a port chosen by the kernel and one connection to it.
class Connected : public testing::Test {
 protected:
  // One thread can connect before it accepts, because the kernel completes the handshake for a
  // listening socket and queues the connection until accept_connection() takes it. A failed
  // assertion here skips the test body, but TearDown() still runs.
  void SetUp() override {
    ASSERT_TRUE(initialise());
    listener_ = listen_on(0);
    ASSERT_TRUE(is_valid(listener_)) << last_error();
    port_ = bound_port(listener_);
    ASSERT_GT(port_, 0);
    client_ = connect_to(kLoopback, port_);
    ASSERT_TRUE(is_valid(client_)) << last_error();
    EXPECT_EQ(last_error(), 0);
    server_ = accept_connection(listener_);
    ASSERT_TRUE(is_valid(server_)) << last_error();
  }

  // A test that closes one of these handles itself must set the member to kInvalidSocket;
  // otherwise the number would be closed a second time here, when it may already belong to another
  // socket.
  void TearDown() override {
    for (SocketHandle s : {client_, server_, listener_}) {
      if (is_valid(s)) close_socket(s);
    }
  }

  // Receives lines until a receive ends without one; returns them and that last status.
  std::vector<std::string> drain(SocketHandle s, ReceiveStatus* end) {
    std::vector<std::string> lines;
    std::string line;
    // The bound ends the test even if lines never stop coming. The loop body runs at least once,
    // so `*end` is set on return.
    for (int i = 0; i < 1000; ++i) {
      *end = receive_line_status(s, &line);
      if (*end != ReceiveStatus::kLine) break;
      lines.push_back(line);
    }
    return lines;
  }

  // The handles start invalid so that TearDown() closes only what SetUp() managed to open.
  SocketHandle listener_ = kInvalidSocket;
  SocketHandle client_ = kInvalidSocket;
  SocketHandle server_ = kInvalidSocket;
  int port_ = 0;
};

TEST_F(Connected, LinesTravelBothWays) {
  ASSERT_TRUE(send_bytes(client_, "hello\r\n"));
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(receive_line(server_), "hello");
  EXPECT_EQ(last_error(), 0);
  ASSERT_TRUE(send_bytes(server_, "Connection Accepted\r\n"));
  std::string line;
  EXPECT_EQ(receive_line_status(client_, &line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "Connection Accepted");
}

TEST_F(Connected, ManyLinesInOneSendComeOnePerReceiveInOrder) {
  // The CR LF directly after the first one is an empty line, a result of its own. Both it and a
  // time-out leave `line` empty, so only the status tells them apart.
  ASSERT_TRUE(send_bytes(client_, "one\r\n\r\ntwo\r\nthree\r\n"));
  std::string line;
  for (const char* expected : {"one", "", "two", "three"}) {
    EXPECT_EQ(receive_line_status(server_, &line), ReceiveStatus::kLine);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(receive_line_status(server_, &line), ReceiveStatus::kTimeout);
  EXPECT_EQ(line, "");
}

TEST_F(Connected, TimeOutGivesEmptyLineAndSaysSo) {
  // The old content shows that a time-out clears the string rather than leaving it untouched.
  std::string line = "stale";
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(receive_line_status(server_, &line), ReceiveStatus::kTimeout);
  EXPECT_GE(Clock::now() - start, kReceiveTimeout);
  EXPECT_EQ(line, "");
  EXPECT_EQ(last_error(), ETIMEDOUT);
  EXPECT_EQ(receive_line(server_), "");
  EXPECT_EQ(last_error(), ETIMEDOUT);
  // A zero time-out looks once and does not wait.
  EXPECT_EQ(receive_line_status(server_, &line, milliseconds(0)), ReceiveStatus::kTimeout);
}

// The time-out bounds the whole receive, not each wait for bytes: a peer that keeps sending a
// line that never ends cannot hold the receiving thread.
TEST_F(Connected, TrickleWithoutLineEndStillTimesOut) {
  // The trickle lasts about 100 x 20 ms = 2 s unless stopped, so a receive that restarted its wait
  // at each byte would break the 1000 ms limit below.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int i = 0; i < 100 && !stop; ++i) {
      send_bytes(client_, "x");
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  std::string line;
  const Clock::time_point start = Clock::now();
  const ReceiveStatus status = receive_line_status(server_, &line);
  const Clock::duration took = Clock::now() - start;
  stop = true;
  // Joined before the first ASSERT, since returning with a joinable std::thread ends the process.
  // It also guarantees that no "x" is sent after the CR LF that completes the line.
  trickle.join();
  EXPECT_EQ(status, ReceiveStatus::kTimeout);
  EXPECT_LT(took, milliseconds(1000)) << "the receive waited for the trickle to end";
  ASSERT_TRUE(send_bytes(client_, "\r\n"));
  // The line holds the bytes taken by the receive that timed out as well as those that came later.
  line = receive_line(server_);
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_not_of('x'), std::string::npos) << "bytes lost or mixed up";
}

// One case: the pieces as sent and the complete lines the receiver must have by the end. Bytes
// left without a CR LF are not listed.
struct SplitSend {
  const char* name;
  std::vector<std::string> sends;  // each followed by receives until one times out (>100 ms)
  std::vector<std::string> lines;
};

class SplitSends : public Connected, public testing::WithParamInterface<SplitSend> {};

// Every receive that times out waits the full 100 ms, so each send arrives after a pause
// longer than the time-out; the bytes of the unfinished line must survive those time-outs.
TEST_P(SplitSends, LineArrivesWholeAfterTimeOuts) {
  std::vector<std::string> lines;
  int timeouts = 0;
  for (const std::string& piece : GetParam().sends) {
    ASSERT_TRUE(send_bytes(client_, piece));
    ReceiveStatus end;
    for (const std::string& line : drain(server_, &end)) lines.push_back(line);
    EXPECT_EQ(end, ReceiveStatus::kTimeout);
    timeouts += end == ReceiveStatus::kTimeout;
  }
  EXPECT_EQ(lines, GetParam().lines);
  // Each piece must end in a time-out, not in a close or an error, even when it completed a line
  // first.
  EXPECT_EQ(timeouts, static_cast<int>(GetParam().sends.size()));
}

// Only the pair CR LF ends a line. In PairSplit "ab\r" gives nothing, "\ncd\r" completes "ab" and
// "\nef" completes "cd", while "ef" stays held. In LoneCr the bytes add up to "x\ry\r\r\n": the
// last CR belongs to the line end and the one before it to the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSends,
    testing::Values(SplitSend{"Words", {"par", "tial li", "ne\r\n"}, {"partial line"}},
                    SplitSend{"PairSplit", {"ab\r", "\ncd\r", "\nef"}, {"ab", "cd"}},
                    SplitSend{"LoneLf", {"a\nb", "\n\r\n"}, {"a\nb\n"}},
                    SplitSend{"LoneCr", {"x\ry\r", "\r", "\n"}, {"x\ry\r"}},
                    SplitSend{"EmptyLine", {"\r", "\n"}, {""}}),
    [](const testing::TestParamInfo<SplitSend>& info) { return info.param.name; });

TEST_F(Connected, PeerCloseKeepsCompleteLinesAndHoldsThePartOne) {
  ASSERT_TRUE(send_bytes(client_, "last\r\nhalf"));
  ASSERT_TRUE(close_socket(client_));
  client_ = kInvalidSocket;
  std::string line;
  EXPECT_EQ(receive_line_status(server_, &line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "last");
  // Asked twice, because the closed status must repeat and must not discard the held "half".
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(receive_line_status(server_, &line), ReceiveStatus::kClosed);
    EXPECT_EQ(line, "");
    EXPECT_EQ(last_error(), ENOTCONN);
  }
  EXPECT_EQ(receive_line(server_), "");
  // Taking the part removes it, so the second call finds nothing.
  EXPECT_EQ(take_partial_line(server_), "half");
  EXPECT_EQ(take_partial_line(server_), "");
}

TEST_F(Connected, TenMegabyteLine) {
  // Lone CRs and LFs throughout, but no CR LF pair before the end.
  const std::string pattern = "abc\rdef\nghij";
  std::string big;
  // The pattern has 12 bytes, so the loop stops at 873814 copies, 10485768 bytes. The extra room
  // reserved covers that overshoot.
  big.reserve(10 * 1024 * 1024 + pattern.size());
  while (big.size() < 10 * 1024 * 1024) big += pattern;
  std::atomic<bool> sent{false};
  // Sent from a second thread because the line may not fit into the socket buffers, and a send
  // that blocks needs someone receiving at the same time.
  std::thread sender([&] { sent = send_bytes(client_, big + "\r\nnext\r\n"); });
  std::string line;
  ReceiveStatus status = ReceiveStatus::kTimeout;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  // One receive may time out long before the whole line is in. Each retry continues from the bytes
  // already held, so a time-out is no failure until 600 tries or 60 s are used up.
  for (int i = 0; i < 600 && status == ReceiveStatus::kTimeout && Clock::now() < give_up; ++i) {
    status = receive_line_status(server_, &line);
  }
  sender.join();
  EXPECT_TRUE(sent);
  ASSERT_EQ(status, ReceiveStatus::kLine);
  EXPECT_EQ(line.size(), big.size());
  // Compared as a bool, because EXPECT_EQ would print both strings when they differ.
  EXPECT_TRUE(line == big);
  EXPECT_EQ(receive_line(server_), "next");
}

TEST_F(Connected, SendToClosedPeerFailsWithoutEndingTheProcess) {
  ASSERT_TRUE(close_socket(server_));
  server_ = kInvalidSocket;
  const std::string chunk(64 * 1024, 'x');
  bool ok = true;
  // The first sends can succeed, as they only fill kernel buffers; an error shows once the peer's
  // reset has arrived. The loop allows 100 x 64 KiB for that. Which of the two codes comes depends
  // on timing. An unhandled SIGPIPE would end the whole test program here.
  for (int i = 0; i < 100 && ok; ++i) ok = send_bytes(client_, chunk);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(last_error() == EPIPE || last_error() == ECONNRESET) << last_error();
}

// A handle number given back by a close and reused for a new socket starts with an empty
// buffer, not with the bytes left over from the old socket.
TEST_F(Connected, CloseForgetsBufferedBytes) {
  ASSERT_TRUE(send_bytes(client_, "left over"));
  // Times out for want of a CR LF, but moves the bytes out of the kernel into the buffer kept for
  // this handle.
  EXPECT_EQ(receive_line(server_), "");
  const SocketHandle old_number = server_;
  ASSERT_TRUE(close_socket(server_));
  server_ = kInvalidSocket;
  // The kernel gives out the lowest free descriptor number, so the new socket gets the number just
  // closed. No other descriptor may be opened or closed in between.
  const SocketHandle next = connect_to(kLoopback, port_);
  ASSERT_EQ(next, old_number) << "the kernel did not reuse the lowest free number";
  server_ = accept_connection(listener_);
  ASSERT_TRUE(send_bytes(server_, "fresh\r\n"));
  EXPECT_EQ(receive_line(next), "fresh");
  // `next` is not a fixture member, so TearDown() would not close it.
  close_socket(next);
}

// SO_REUSEADDR: a port whose last connection is still in TIME_WAIT can be listened on again.
// Looking at the waiting bytes takes none of them: the lines are all there for the receives.
TEST_F(Connected, LinesWaitingLooksWithoutTaking) {
  // Sent bytes and a close take a moment to show at the other end, so the condition is polled for
  // up to 10 s and then evaluated once more for the result.
  const auto soon = [](const std::function<bool()>& done) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(1));
    return done();
  };
  EXPECT_EQ(lines_waiting(server_, 3), Waiting::kNothing);
  EXPECT_TRUE(wait_readable({server_}, milliseconds(0)).empty());
  ASSERT_TRUE(send_bytes(client_, "A\r\nSlave\r\n00"));
  // Nothing was sent towards `client_`, so only `server_` may be reported.
  EXPECT_EQ(wait_readable({client_, server_}, std::chrono::seconds(10)),
            std::vector<SocketHandle>{server_});
  EXPECT_TRUE(soon([&] { return lines_waiting(server_, 2) == Waiting::kLines; }));
  // Two complete lines and the start "00" are waiting: enough when asked for 2, only a part when
  // asked for 3. The "7\r\n" below completes the third line as "007".
  EXPECT_EQ(lines_waiting(server_, 3), Waiting::kPart);
  ASSERT_TRUE(send_bytes(client_, "7\r\n"));
  EXPECT_TRUE(soon([&] { return lines_waiting(server_, 3) == Waiting::kLines; }));
  for (const char* expected : {"A", "Slave", "007"}) EXPECT_EQ(receive_line(server_), expected);
  EXPECT_EQ(lines_waiting(server_, 1), Waiting::kNothing);
  // A peer that leaves in the middle of a line: fewer lines than asked for will ever come.
  ASSERT_TRUE(send_bytes(client_, "half"));
  close_socket(client_);
  client_ = kInvalidSocket;
  // "half" can never become a line now, which must read as the end and not as a part worth waiting
  // for.
  EXPECT_TRUE(soon([&] { return lines_waiting(server_, 1) == Waiting::kEnd; }));
  EXPECT_FALSE(is_listening(server_));
  EXPECT_TRUE(is_listening(listener_));
  // Shutting down stops the listening but leaves the handle open, so TearDown() still closes it.
  EXPECT_TRUE(shutdown_socket(listener_));
  EXPECT_FALSE(is_listening(listener_));
}

TEST_F(Connected, PortCanBeReusedRightAfterClose) {
  ASSERT_TRUE(close_socket(server_));  // the server side closes first and keeps TIME_WAIT
  server_ = kInvalidSocket;
  std::string line;
  // Seeing kClosed proves that the server's close has reached the client before the port is taken
  // again.
  EXPECT_EQ(receive_line_status(client_, &line), ReceiveStatus::kClosed);
  ASSERT_TRUE(close_socket(listener_));
  // Asks for the same port by number while the client end of the old connection is still open. The
  // new handle replaces the old one in the fixture, so TearDown() closes it.
  listener_ = listen_on(port_);
  EXPECT_TRUE(is_valid(listener_)) << last_error();
}

TEST(Connect, ReachesAListenerByHostName) {
  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  // Goes through name resolution, unlike the numeric kLoopback. No accept is needed for the
  // connect to succeed.
  const SocketHandle client = connect_to("localhost", bound_port(listener));
  EXPECT_TRUE(is_valid(client)) << last_error();
  EXPECT_EQ(last_error(), 0);
  close_socket(client);
  close_socket(listener);
}

TEST(Connect, FailuresGiveInvalidHandleAndErrorCode) {
  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  // A port the kernel had just given out and that nobody listens on any more, so connecting to it
  // is refused.
  const int closed_port = bound_port(listener);
  ASSERT_TRUE(close_socket(listener));
  struct Case {
    int port;
    int error;
  };
  // Ports outside the range must be rejected before they are cut to 16 bits: 70000 would turn into
  // 4464 and -5 into 65531, which are real ports.
  for (const Case& c :
       {Case{closed_port, ECONNREFUSED}, Case{0, EINVAL}, Case{70000, EINVAL}, Case{-5, EINVAL}}) {
    EXPECT_EQ(connect_to(kLoopback, c.port), kInvalidSocket) << c.port;
    EXPECT_EQ(last_error(), c.error) << c.port;
  }
}

TEST(Listen, FailuresGiveInvalidHandleAndErrorCode) {
  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  struct Case {
    int port;
    int error;
  };
  // The listener stays open during the loop so that its port is in use. Cut to 16 bits, 65536
  // would become 0, which asks the kernel to choose a port and would succeed.
  for (const Case& c :
       {Case{bound_port(listener), EADDRINUSE}, Case{-1, EINVAL}, Case{65536, EINVAL}}) {
    EXPECT_EQ(listen_on(c.port), kInvalidSocket) << c.port;
    EXPECT_EQ(last_error(), c.error) << c.port;
  }
  close_socket(listener);
}

TEST(Handles, InvalidOrWrongHandlesFailWithAnErrorCode) {
  std::string line = "x";
  EXPECT_EQ(receive_line_status(kInvalidSocket, &line), ReceiveStatus::kError);
  EXPECT_EQ(line, "");
  EXPECT_EQ(last_error(), EBADF);
  EXPECT_EQ(receive_line(kInvalidSocket), "");
  EXPECT_FALSE(send_bytes(kInvalidSocket, "data\r\n"));
  EXPECT_EQ(last_error(), EBADF);
  EXPECT_FALSE(close_socket(kInvalidSocket));
  EXPECT_EQ(last_error(), EBADF);
  EXPECT_EQ(bound_port(kInvalidSocket), -1);
  EXPECT_EQ(accept_connection(kInvalidSocket), kInvalidSocket);
  EXPECT_EQ(last_error(), EBADF);

  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  // A listening socket is a valid handle without a connection. Only the failure and some non-zero
  // code are required, not a particular one.
  EXPECT_EQ(receive_line_status(listener, &line), ReceiveStatus::kError);
  EXPECT_NE(last_error(), 0);
  EXPECT_FALSE(send_bytes(listener, "data\r\n"));
  EXPECT_NE(last_error(), 0);
  close_socket(listener);
}

TEST(Handles, LastErrorIsPerThread) {
  EXPECT_FALSE(send_bytes(kInvalidSocket, "x"));
  ASSERT_EQ(last_error(), EBADF);
  // Starts at -1 so that the 0 expected below can only come from the new thread.
  int other = -1;
  std::thread([&] {
    other = last_error();
    // Called in the other thread to show that it leaves this thread's EBADF alone.
    initialise();
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(last_error(), EBADF);
}

// True once the thread `tid` of this process sleeps in the kernel, read from /proc.
bool thread_is_sleeping(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may contain spaces or ")" itself, so the last ")"
  // is the one that ends it; the state letter follows after one space. In "7 (a) b) S 1" that
  // gives 'S'. If the thread has gone, the text is empty and the answer is false.
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

// A way to stop a blocked accept. The function pointer is also compared after the test to decide
// whether the handle is still open.
struct AcceptStop {
  const char* name;
  bool (*stop)(SocketHandle);
};

class AcceptInterrupted : public testing::TestWithParam<AcceptStop> {};

TEST_P(AcceptInterrupted, FromAnotherThread) {
  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  const int port = bound_port(listener);
  std::atomic<long> tid{0};
  std::atomic<bool> done{false};
  SocketHandle accepted = 0;
  int error = 0;
  std::thread acceptor([&] {
    tid = syscall(SYS_gettid);
    accepted = accept_connection(listener);
    // Read inside the acceptor, because the test's own thread has a separate error code.
    error = last_error();
    done = true;
  });
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  // Stopping too early would hit an accept that has not begun. A `tid` of 0 means the acceptor has
  // not stored its id yet; after that, its sleeping is taken as being blocked in accept.
  while ((tid == 0 || !thread_is_sleeping(tid)) && Clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  // On Linux a bare close() does not wake a thread blocked in accept(), so close_socket() has to
  // do more than that for the Close case to pass.
  EXPECT_TRUE(GetParam().stop(listener));
  while (!done && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(1));
  if (!done) {
    ADD_FAILURE() << "accept did not return";
    close_socket(connect_to(kLoopback, port));  // wake it so that the test can end
  }
  acceptor.join();
  EXPECT_EQ(accepted, kInvalidSocket);
  EXPECT_EQ(error, EINVAL);
  // After a close the number may already belong to another socket, so only the shutdown case
  // closes it here.
  if (GetParam().stop == shutdown_socket) close_socket(listener);
}

INSTANTIATE_TEST_SUITE_P(Ways, AcceptInterrupted,
                         testing::Values(AcceptStop{"Shutdown", shutdown_socket},
                                         AcceptStop{"Close", close_socket}),
                         [](const testing::TestParamInfo<AcceptStop>& info) {
                           // Gives test names such as
                           // Ways/AcceptInterrupted.FromAnotherThread/Close.
                           return info.param.name;
                         });

}  // namespace
}  // namespace zb::sockets
