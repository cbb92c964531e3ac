// The listener role over real loopback sockets: handshake, data and vetos both ways, feedback,
// multi-send, refusal, sends by state, failures of bind and of clients.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "framework/comm/tcp/listener_test_support.h"
#include "framework/core/functions.h"
#include "framework/core/state.h"
#include "platform/threads/threads.h"

namespace zb::tcp::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A plain TEST rather than the listener fixture, so the output and the variables checked here come
// from start-up alone, with no bind before them.
TEST(TcpStartup, CreatesTheElevenVariablesAndGreets) {
  zb::testing::fresh_state();
  platform::console::begin_capture();
  ZB_VSL4STARTUP({});
  const platform::console::Capture c = platform::console::end_capture();
  EXPECT_EQ(c.text, "\nWelcome To\nTCP/IP Server ");
  EXPECT_EQ(c.colors, std::vector<std::string>{"W/B"});
  EXPECT_EQ(c.clears, 1);
  const std::pair<const char*, const char*> initial[] = {
      {"VSL4_ISLISTEN", "0"},     {"VSL4_MYSOCKET", "NIL"},       {"VSL4_SCONSARR", "{}"},
      {"VSL4_OSOCKETCLIENT", ""}, {"VSL4_WAITCONNECTION", ".F."}, {"VSL4_CONREQSTATUS", ".F."},
      {"VSL4_MULTISEND", ".F."},  {"VSL4_FEEDBACK", ".F."},       {"VSL4_CCONSARR", "{}"},
      {"VSL4_OSOCKET", "NIL"},    {"VSL4_CLICONSTATUS", "0"},
  };
  // The ASSERT stops the test before a missing variable would be dereferenced on the next line.
  for (auto [name, shown] : initial) {
    ASSERT_NE(find_global(name), nullptr) << name;
    EXPECT_EQ(find_global(name)->display(), shown) << name;
  }
  // The table compares display text only; this check pins the type to a string, which the engine
  // relies on when it asks is_number() before using the current client as a socket.
  EXPECT_TRUE(find_global("VSL4_OSOCKETCLIENT")->is_string());
}

TEST_F(TcpListener, HandshakeThenDataAndVetosBothWays) {
  // Reading the output also empties it, so each later check sees just what was printed since the
  // one before. The port shown is the requested 0; the port to connect to is port_.
  EXPECT_EQ(printed(), "\nWelcome To\nTCP/IP Server \n BIND \n Port         : 0");
  Peer a(port_);
  ASSERT_TRUE(a.ok());
  a.greet("CLI", "Slave", "007");
  ASSERT_TRUE(run_engine_until([] { return listen_state() == LS_CONNECTED; }));
  EXPECT_EQ(a.line(), "Connection Accepted");
  // A log entry holds the reason code and the received veto name, which stays empty until a first
  // veto arrives.
  EXPECT_EQ(log(), "{{1, \"\"}}");
  EXPECT_EQ(sysmem(SM_SENDER_NAME).str(), "CLI");
  EXPECT_EQ(sysmem(SM_SENDER_EV).str(), "007");
  std::string t = printed();
  EXPECT_THAT(t, HasSubstr("\nbefore accept\nafter accept\nSend welcome\n"));
  EXPECT_THAT(t, HasSubstr("\nSender Server Name : CLI\nSender Server Type : Slave"
                           "\nSender Server Eigen Value : 007"));

  // Both lines leave in one send, but a pass takes one line per client, so two passes are needed.
  // The lower-case marker checks that letter case does not matter. Five entries result: the
  // handshake, the data line, the veto announcement, then STOP and STOPALL, since the received
  // name STOP also begins STOPALL.
  a.send("hello there\r\n[(*vetosys*)]STOP\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 5; }));
  EXPECT_EQ(log(), "{{1, \"\"}, {2, \"\"}, {3, \"STOP\"}, {\"STOP\"}, {\"STOPALL\"}}");
  EXPECT_EQ(filed(), std::vector<std::string>{"hello there"});
  t = printed();
  // Dispatch runs before the arrival trace, so the "Data : " or "Veto : " line comes first. The
  // veto is traced as the raw line, marker included.
  EXPECT_THAT(t, HasSubstr("\nData : hello there\n Data Arrival :hello there\n Error Code : 0"));
  EXPECT_THAT(t, HasSubstr("\nVeto : STOP\n Data Arrival :[(*vetosys*)]STOP\n Error Code : 0"));

  eval("ZB_CSD(\"back\")");
  eval("ZB_CSV(\"HALT\")");
  EXPECT_EQ(a.line(), "back");
  EXPECT_EQ(a.line(), "[(*VETOSYS*)]HALT");
  // These sends trace the bytes with their line end, which leaves an empty line before the error
  // code; the echo of the feedback mode traces the bare line.
  EXPECT_EQ(printed(),
            "\n Send Data :back\r\n\n Error Code : 0"
            "\n Send Data :[(*VETOSYS*)]HALT\r\n\n Error Code : 0");

  // The marker alone is the veto with an empty name: after the receive-veto reaction every
  // veto of the server is called, the receive veto's own included.
  eval("LOG := {}");
  // Four entries: the receive veto is called once for the announcement and once more because an
  // empty name matches it too, followed by STOP and STOPALL.
  a.send("[(*VETOSYS*)]\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 4; }));
  EXPECT_EQ(log(), "{{3, \"\"}, {3, \"\"}, {\"STOP\"}, {\"STOPALL\"}}");
}

// A peer's name and data can hold any byte but CR LF: line feeds and escape sequences in them
// are shown escaped, so each trace line is one event of the listener's own, and nothing of the
// peer's reaches the terminal as a command. What is filed and echoed stays as it came.
TEST_F(TcpListener, ForgedNamesAndDataCannotWriteTraceLines) {
  eval("ZB_VSL4VSL4_FEEDBACKON()");
  const std::string name = "EVIL\nForged : name line\x1b[2J";
  const std::string data = "hello\nData : forged line\x1b[31m";
  std::unique_ptr<Peer> evil = accepted(name);
  evil->send(data + "\r\n" + "[(*VETOSYS*)]STOP\r\x1b]0;t\x07\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 3; }));
  EXPECT_EQ(filed(), std::vector<std::string>{data});
  EXPECT_EQ(evil->line(), data);
  eval("ZB_CSD(\"reply\" + CHR(27) + \"[0m\")");
  const std::string t = printed();
  EXPECT_EQ(t.find('\x1b'), std::string::npos) << t;
  EXPECT_EQ(t.find('\x07'), std::string::npos) << t;
  EXPECT_EQ(t.find('\r'), t.rfind("\r\n")) << "only the trace of the send keeps its CR LF";
  for (const char* forged : {"\nForged", "\nData : forged", "\n0;t"})
    EXPECT_THAT(t, Not(HasSubstr(forged)));
  EXPECT_THAT(t, HasSubstr("\nSender Server Name : EVIL\\nForged : name line\\x1b[2J\n"));
  EXPECT_THAT(t, HasSubstr("\nData : hello\\nData : forged line\\x1b[31m\n Data Arrival :"
                           "hello\\nData : forged line\\x1b[31m\n Error Code : 0\n Send Data :"
                           "hello\\nData : forged line\\x1b[31m\n"));
  EXPECT_THAT(t, HasSubstr("\nVeto : STOP\\r\\x1b]0;t\\x07\n"));
  EXPECT_THAT(t, HasSubstr("\n Send Data :reply\\x1b[0m\r\n\n Error Code : 0"));
}

TEST_F(TcpListener, FeedbackEchoesToEveryClientButBlankLinesAreIgnored) {
  std::unique_ptr<Peer> a = accepted("A");
  std::unique_ptr<Peer> b = accepted("B");
  eval("ZB_VSL4VSL4_FEEDBACKON()");
  eval("LOG := {}");
  printed();
  // Three lines, two of them blank. A blank line uses up a pass but is neither dispatched, traced
  // nor echoed, so "from A" is the first to reach the log.
  a->send("   \r\n\r\nfrom A\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 1; }));
  // Further passes let queued echoes go out and would reveal any extra delivery.
  run_engine(2);
  EXPECT_EQ(log(), "{{2, \"\"}}");
  EXPECT_EQ(a->line(), "from A");
  EXPECT_EQ(b->line(), "from A");
  const std::string t = printed();
  EXPECT_THAT(t, Not(HasSubstr("Data :   ")));
  EXPECT_THAT(t, Not(HasSubstr("Arrival :   ")));
  EXPECT_THAT(t, Not(HasSubstr("Arrival :\n")));
  EXPECT_THAT(t, HasSubstr("\n Data Arrival :from A\n Error Code : 0"
                           "\n Send Data :from A\n Error Code : 0"
                           "\n Send Data :from A\n Error Code : 0"));

  b->send("from B\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 2; }));
  EXPECT_EQ(a->line(), "from B");
  EXPECT_EQ(b->line(), "from B");
  // One echo per client and line, the sender included; a second copy would end the silence.
  EXPECT_TRUE(a->quiet());
  EXPECT_TRUE(b->quiet());
  EXPECT_EQ(filed(), (std::vector<std::string>{"from A", "from B"}));
}

TEST_F(TcpListener, RepliesGoToTheSenderUnlessMultiSendIsOn) {
  std::unique_ptr<Peer> a = accepted("A");
  std::unique_ptr<Peer> b = accepted("B");
  eval("REPLY := \"ack\"");
  eval("LOG := {}");
  // B speaks first and A second, so the replies show that the current client follows the line
  // being served and not the order of acceptance.
  b->send("x\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 1; }));
  EXPECT_EQ(b->line(), "ack");
  EXPECT_TRUE(a->quiet());
  a->send("y\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 2; }));
  EXPECT_EQ(a->line(), "ack");
  EXPECT_TRUE(b->quiet());

  eval("ZB_VSL4VSL4_MULTISENDON()");
  b->send("z\r\n");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 3; }));
  EXPECT_EQ(a->line(), "ack");
  EXPECT_EQ(b->line(), "ack");
  eval("ZB_VSL4VSL4_MULTISENDOFF()");
  // The last line served was B's "z", so with multi-send off again B is still the current client
  // and the veto goes to B alone.
  eval("ZB_VSL4SENDVETO(\"ONE\")");
  EXPECT_EQ(b->line(), "[(*VETOSYS*)]ONE");
  EXPECT_TRUE(a->quiet());
}

// Three clients with a line each in the same pass; the reaction to the first line reverses
// VSL4_SCONSARR in place. Every line is still served once, each with its own sender as the
// current client, so that every reply goes back to the client that sent the line.
TEST_F(TcpListener, AReactionThatReordersTheClientsMidPassStillRepliesToEachSender) {
  std::unique_ptr<Peer> peers[] = {accepted("A"), accepted("B"), accepted("C")};
  // Reversing in place keeps the array and its length, so the engine's index cannot notice by
  // those. With A, B, C turned into C, B, A after A's line, B is still found at 1; C is looked up
  // at 2, where A now stands, so the index is rebuilt and finds C at 0.
  register_function("REVERSE_CLIENTS", [](Args) {
    Array& list = socket_list(vars().server_clients);
    std::reverse(list.begin(), list.end());
    return Value();
  });
  eval("LOG := {}");
  // The log length is 1 just for the first line, so the list is reversed once, after that line's
  // reply was sent.
  eval(
      "DEFINE(\"ONRECV\", {|| AADD(LOG, ZB_RVNAME()), ZB_CSD(\"ack\"), "
      "IIF(LEN(LOG) = 1, REVERSE_CLIENTS(), NIL)})");
  for (auto& peer : peers) peer->send("line\r\n");
  // All three lines are waiting on the listener's side before the pass that serves them.
  std::vector<pollfd> ends;
  for (const Value& c : socket_list(vars().server_clients))
    ends.push_back({socket_of(c), POLLIN, 0});
  // Without this wait the lines could be served in separate passes, and the reversal would not
  // fall in the middle of one.
  ASSERT_TRUE(wait_until([&] {
    for (pollfd& p : ends) p.revents = 0;
    poll(ends.data(), ends.size(), 0);
    return std::all_of(ends.begin(), ends.end(), [](const pollfd& p) { return p.revents; });
  }));
  ASSERT_TRUE(run_engine_until([] { return log_size() == 3; }));
  for (auto& peer : peers) {
    EXPECT_EQ(peer->line(), "ack");
    EXPECT_TRUE(peer->quiet());
  }
  EXPECT_EQ(clients(), 3u);
}

TEST_F(TcpListener, RefusedSecondClientLeavesTheFirstConnected) {
  std::unique_ptr<Peer> a = accepted("A");
  eval("ANSWER := .F.");
  Peer b(port_);
  b.greet("B");
  // Two entries: A's accepted handshake and B's refused one.
  ASSERT_TRUE(run_engine_until([] { return log_size() == 2; }));
  EXPECT_EQ(b.line(), "Connection Refused");
  std::string rest;
  // The stream has to end after the answer; a client merely left unanswered would give a time-out
  // instead of kClosed.
  EXPECT_EQ(sockets::receive_line_status(b.socket(), &rest, 3s), sockets::ReceiveStatus::kClosed);
  EXPECT_THAT(printed(), HasSubstr("\nSender Server Name : B\nSender Server Type : Slave"
                                   "\nSender Server Eigen Value : 007\nConnection Refused"));
  // A is still in the list, so the refusal leads back to state 2 and not to state 1.
  EXPECT_EQ(listen_state(), LS_CONNECTED);
  EXPECT_EQ(clients(), 1u);

  // Serving this line makes A the current client again, which the send below depends on: a refusal
  // clears the current client when it was the refused one.
  a->send("still here\r\n");
  ASSERT_TRUE(run_engine_until([] { return filed().size() == 1; }));
  EXPECT_EQ(filed()[0], "still here");
  eval("ZB_VSL4SENDDATA(\"to A\")");
  EXPECT_EQ(a->line(), "to A");
}

TEST_F(TcpListener, RefusingTheOnlyClientLeavesTheListenerListening) {
  eval("ANSWER := .F.");
  Peer a(port_);
  a.greet("A");
  ASSERT_TRUE(run_engine_until([] { return log_size() == 1; }));
  EXPECT_EQ(a.line(), "Connection Refused");
  EXPECT_EQ(listen_state(), LS_LISTENING);
  EXPECT_EQ(clients(), 0u);
  // The refused client was the current one; its closed handle is not kept to send to.
  EXPECT_EQ(vars().current_client.display(), "");
  EXPECT_TRUE(vars().current_client.is_string());
  // A later client is accepted: the refusal requested no end of accepting.
  eval("ANSWER := .T.");
  std::unique_ptr<Peer> b = accepted("B");
  EXPECT_EQ(clients(), 1u);
}

TEST_F(TcpListener, SendsInStatesOneAndThreeSendAndPrintNothing) {
  // A connected pair whose listener end stands in the client list and as current client.
  const sockets::SocketHandle side = sockets::listen_on(0);
  // The peer has to connect before the accept on the next line, which takes that connection.
  // Closing the listening socket afterwards leaves the accepted connection open.
  Peer peer(sockets::bound_port(side));
  Peer far(Peer::Adopt{}, sockets::accept_connection(side));
  sockets::close_socket(side);
  ASSERT_TRUE(peer.ok() && far.ok());
  vars().server_clients = Value::array({socket_value(far.socket())});
  vars().current_client = socket_value(far.socket());
  printed();
  // Both ways of sending are tried: with multi-send off the current client is the target, with it
  // on the whole client list, which is why both were set.
  for (bool multi : {false, true}) {
    vars().multisend = Value(multi);
    for (int state : {LS_LISTENING, LS_HANDSHAKE}) {
      vars().is_listen = Value(state);
      eval("ZB_VSL4SENDDATA(\"data\")");
      eval("ZB_VSL4SENDVETO(\"veto\")");
      EXPECT_EQ(printed(), "") << state;
    }
    // One silence check covers the four sends of the two states.
    EXPECT_TRUE(peer.quiet(100ms));
    // The same send arrives in state 2, so the silence before was due to the state and not to a
    // broken connection.
    vars().is_listen = Value(static_cast<int>(LS_CONNECTED));
    eval("ZB_VSL4SENDDATA(\"data\")");
    EXPECT_EQ(peer.line(), "data");
    EXPECT_EQ(printed(), "\n Send Data :data\r\n\n Error Code : 0");
  }
  vars().server_clients = Value::array();
}

TEST_F(TcpListener, ClientsThatHaveGreetedGetTheirOwnHandshakesInOrderInOnePass) {
  // Two accept threads wait at once, one per bound port, so that both hand a client over
  // before the next pass.
  const sockets::SocketHandle first = socket_of(vars().my_socket);
  const int first_port = port_;
  run_engine(1);
  eval("ZB_VSL4BIND(\"0\")");
  run_engine(1);
  Peer a(first_port);
  a.greet("A");
  ASSERT_TRUE(wait_until([] { return running_accept_threads() == 1; }));
  Peer b(listener_port());
  b.greet("B");
  ASSERT_TRUE(wait_until([] { return running_accept_threads() == 0; }));
  printed();
  // Both have greeted: both handshakes are made in the next pass, in order of acceptance.
  run_engine(1);
  EXPECT_EQ(listen_state(), LS_CONNECTED);
  EXPECT_EQ(clients(), 2u);
  EXPECT_EQ(a.line(), "Connection Accepted");
  EXPECT_EQ(b.line(), "Connection Accepted");
  const std::string t = printed();
  const size_t at_a = t.find("Sender Server Name : A");
  const size_t at_b = t.find("Sender Server Name : B");
  ASSERT_NE(at_a, std::string::npos);
  ASSERT_NE(at_b, std::string::npos);
  EXPECT_LT(at_a, at_b);
  EXPECT_EQ(log(), "{{1, \"\"}, {1, \"\"}}");
  sockets::close_socket(first);
}

TEST_F(TcpListener, PortInUseEndsTheAcceptThreadAndRequestsNoOther) {
  // Kept open so that the port stays in use, and remembered because the failed bind overwrites the
  // variable with the invalid handle.
  const sockets::SocketHandle first = socket_of(vars().my_socket);
  printed();
  eval("ZB_VSL4BIND(\"" + std::to_string(port_) + "\")");
  EXPECT_EQ(printed(), "\n BIND \n Port         : " + std::to_string(port_) +
                           "\n Bind Failed, Error Code : " + std::to_string(EADDRINUSE));
  EXPECT_EQ(socket_of(vars().my_socket), sockets::kInvalidSocket);
  EXPECT_EQ(ZB_VSL4BOUNDPORT({}).integer(), -1);
  // A wait for a connection is still requested, so this pass starts an accept thread on the
  // invalid handle, where accepting fails with EBADF.
  run_engine(1);
  ASSERT_TRUE(wait_until([] { return running_accept_threads() == 0; }));
  // Had the failure requested another thread, these passes would start it and "before accept"
  // would be printed again, which the exact comparison below would catch.
  run_engine(3);
  EXPECT_EQ(printed(), "\nbefore accept\nAccept Failed, Error Code : " + std::to_string(EBADF));
  EXPECT_EQ(running_accept_threads(), 0);
  EXPECT_FALSE(vars().wait_connection.logical());
  EXPECT_EQ(listen_state(), LS_LISTENING);
  sockets::close_socket(first);
}

TEST_F(TcpListener, AbruptDisconnectClosesThatClientAndAHugeLineLosesNoLineOfOthers) {
  std::unique_ptr<Peer> a = accepted("A");
  std::unique_ptr<Peer> b = accepted("B");
  // Without a line end this is only part of a line, so the engine keeps waiting for the rest and
  // files nothing.
  a->send("half a line");
  run_engine(1);
  a->reset();
  const std::string huge(10 * 1024 * 1024, 'h');
  std::vector<std::string> sent;
  for (int i = 0; i < 50; ++i) sent.push_back("line " + std::to_string(i));
  sent.insert(sent.begin() + 25, huge);
  // A client thread sends, since the 10 MB do not fit the socket buffers unread.
  threads::Thread sender = threads::start_thread([&] {
    for (const std::string& line : sent) b->send(line + "\r\n");
  });
  ASSERT_TRUE(run_engine_until([&] { return filed().size() == sent.size(); }, 30s));
  sender.join();
  // Compared inside EXPECT_TRUE so that a failure does not print the 10 MB line.
  EXPECT_TRUE(filed() == sent);
  // The client that went away was closed and dropped; its half line was not delivered.
  EXPECT_EQ(clients(), 1u);
  // The closing line break pins the end of the code, so a longer number starting with the same
  // digits would not match.
  EXPECT_THAT(printed(),
              HasSubstr("\n Connection Closed, Error Code : " + std::to_string(ECONNRESET) + "\n"));
  // Multi-send goes through the whole client list, so this send also runs over what is left of it
  // after A was dropped.
  eval("ZB_VSL4VSL4_MULTISENDON()");
  eval("ZB_VSL4SENDDATA(\"after\")");
  EXPECT_EQ(b->line(), "after");
}

}  // namespace
}  // namespace zb::tcp::testing
