// Layer 3 end to end with real processes in a temporary folder holding the shared tables: a
// level-3 zbsh program talks through zb-gateway (the server TCPIP on the mailbox) to level-4
// zbsh programs over TCP on 127.0.0.1, with ports chosen by the kernel. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/dbf.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string, so output can be polled before the child
// has created its files.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  // The count is a second bound beside the clock: 100000 rounds of 20 ms are at least 2000 s, far
  // beyond the limits used here.
  for (int i = 0; i < 100000 && Clock::now() < end; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

// A child process in `dir` with its standard output and error in files `<name>.out/.err`.
class Process {
 public:
  // The child changes folder, redirects its three standard streams and replaces itself with
  // argv[0], which has to be a path because execv does not search PATH. The parent returns at
  // once, so a program that could not be started shows up only later, as exit status 127.
  Process(const std::string& dir, const std::string& name, std::vector<std::string> argv)
      : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int in = open("/dev/null", O_RDONLY);
      int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0), dup2(out, 1), dup2(err, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only when execv fails. _exit skips the exit handlers and the buffered output
      // copied from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
  }
  // A process already collected is left alone, because its number may belong to another one by
  // now.
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, or -1 when the process has not ended within `limit` (it is then killed).
  int wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    // The assignment inside the condition records that the process was collected, which the
    // destructor relies on. On time-out exited_ stays false, and the process runs on until the
    // destructor kills it.
    bool ended =
        wait_until([&] { return exited_ = waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return -1;
    // An end by signal is reported as 128 plus its number, so SIGTERM (15) gives 143 and cannot be
    // taken for a regular exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // To be used before wait_exit has collected the process, since the number may be reused
  // afterwards.
  void signal(int sig) const { kill(pid_, sig); }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }
  bool out_has(const std::string& text) const { return out().find(text) != std::string::npos; }
  std::string report() const { return "--- stdout:\n" + out() + "--- stderr:\n" + err(); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string out_, err_;
};

class Layer3EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so dir_ can be taken from tmpl only after
    // the call.
    std::string tmpl = std::string(::testing::TempDir()) + "zb_layer3.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    using platform::dbf::FieldSpec;
    ASSERT_TRUE(platform::dbf::create_table(
                    dir_ + "/ZB1.DBF",
                    {{"ZB_F1", 'C', 20, 0}, {"ZB_F2", 'C', 20, 0}, {"ZB_F3", 'C', 20, 0}})
                    .ok);
    ASSERT_TRUE(platform::dbf::create_table(dir_ + "/ZB2.DBF", {{"OP_CODE", 'C', 1, 0},
                                                                {"ZB_R1", 'C', 20, 0},
                                                                {"ZB_R2", 'C', 20, 0},
                                                                {"ZB_R3", 'C', 254, 0},
                                                                {"ZB_R4", 'C', 10, 0},
                                                                {"ZB_R5", 'C', 5, 0}})
                    .ok);
    // The VSL path of the level-3 programs and the gateway, with blanks and a line break.
    std::ofstream(dir_ + "/VETOPATH.TXT", std::ios::binary) << " " << dir_ << " \r\n";
  }
  // Runs after the test body, whose local Process objects have by then ended their children, so
  // none of them still works in the folder.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  static std::string script(const std::string& name) {
    return std::string(LAYER3_SCRIPTS) + "/" + name;
  }
  // The name picks both the script and the output files, so two programs started under one name in
  // a test would write to the same files.
  std::unique_ptr<Process> zbsh(const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv{ZBSH_PROGRAM, script(name + ".zb")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(dir_, name, argv);
  }
  // Returns once the gateway has printed its ready line, so that programs started next find the
  // server TCPIP. A time-out is recorded as a failure, but the process is still returned.
  std::unique_ptr<Process> gateway(std::vector<std::string> options = {}) {
    options.insert(options.begin(), GATEWAY_PROGRAM);
    auto gw = std::make_unique<Process>(dir_, "gateway", options);
    EXPECT_TRUE(wait_until([&] { return gw->out_has("gateway: server TCPIP"); }, 10s))
        << gw->report();
    return gw;
  }

  // The port the gateway listens on for the level-3 program APPL, as its trace says once the
  // program's BIND is carried out; "" when that does not happen within 10 s.
  static std::string bound_port(const Process& gw) {
    std::string port;
    wait_until(
        [&] {
          std::smatch m;
          std::string out = gw.out();
          if (!std::regex_search(out, m, std::regex("BIND 0 for APPL: listening on port ([0-9]+)")))
            return false;
          port = m[1];
          return true;
        },
        10s);
    return port;
  }

  // The mailbox records sent by `sender`, as "op code|ZB_R2|ZB_R3" (fields right-trimmed).
  std::vector<std::string> mail_from(const std::string& sender) {
    std::unique_ptr<platform::dbf::Table> t;
    // The table is opened shared because the programs and the gateway may be using it at the same
    // time. EXPECT does not leave the function, hence the separate check for a null table.
    EXPECT_TRUE(
        platform::dbf::Table::open(dir_ + "/ZB2.DBF", platform::dbf::OpenMode::kShared, t).ok);
    std::vector<std::string> out;
    if (!t) return out;
    auto field = [&](const char* name) {
      std::string v;
      t->read_field(name, v);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      return v;
    };
    // Record numbers start at 1, and the result keeps the order of the table.
    for (int64_t n = 1; n <= t->record_count(); ++n) {
      t->go_to(n);
      if (field("ZB_R1") != sender) continue;
      // The operation code decides which fields count: a record with code 1 becomes "1|TCPIP|",
      // one with code 3 "3|TCPIP|hello". The last part stays empty for codes 1 and 4.
      std::string op = field("OP_CODE");
      // A request names its addressee in ZB_R4.
      out.push_back(op + "|" + (op == "1" ? field("ZB_R4") : field("ZB_R2")) + "|" +
                    (op == "1" || op == "4" ? "" : field("ZB_R3")));
    }
    return out;
  }

  std::string dir_;
};

TEST_F(Layer3EndToEnd, LevelThreeProgramReachesALevelFourListenerThroughTheGateway) {
  // Started first, because its port, chosen at run time, has to be handed to the app as an
  // argument.
  auto listener = zbsh("listener", {"30"});
  std::string port;
  ASSERT_TRUE(wait_until(
      [&] {
        std::smatch m;
        std::string out = listener->out();
        // The pattern insists on the newline, so a number that is only half written is not taken
        // for the port.
        if (!std::regex_search(out, m, std::regex("^([0-9]+)\n"))) return false;
        port = m[1];
        return true;
      },
      10s))
      << listener->report();
  auto gw = gateway();
  auto app = zbsh("app", {port, "20"});
  ASSERT_EQ(app->wait_exit(30s), 0) << app->report() << gw->report();
  EXPECT_EQ(app->out(), "level 2 path " + dir_ + "\nlinked .T. targets {\"TCPIP\"}\n" +
                            "reply: reply to hello\npong: .T.\nlinked .F.\n");
  // The app's exit does not mean the gateway has finished with it, so its closing line is waited
  // for and not checked at once.
  EXPECT_TRUE(wait_until([&] { return gw->out_has("conversation with APP ended"); }, 10s))
      << gw->report();
  EXPECT_TRUE(listener->err().find("listener got data hello") != std::string::npos)
      << listener->report();

  // What crossed the mailbox, in order, each way.
  EXPECT_EQ(
      mail_from("APP"),
      (std::vector<std::string>{"1|TCPIP|", "3|TCPIP|127.0.0.1", "3|TCPIP|" + port,
                                "2|TCPIP|CONNECT", "3|TCPIP|hello", "2|TCPIP|SENDDATA",
                                "3|TCPIP|PING", "2|TCPIP|SENDVETO", "2|TCPIP|CLOSE", "4|TCPIP|"}));
  // In the list above, values go ahead as code 3 records and the code 2 command that uses them
  // follows: address and port, then CONNECT; hello, then SENDDATA. On the way back the reply is a
  // single code 3 record and PONG a single code 2 record.
  EXPECT_EQ(mail_from("TCPIP"), (std::vector<std::string>{"3|APP|reply to hello", "2|APP|PONG"}));
  // Each line is searched for on its own, so this shows that the steps were logged, not their
  // order.
  for (const char* line :
       {"gateway: accepted APP", "gateway: CONNECT 127.0.0.1 ", "for APP: accepted",
        "gateway: APP -> TCP data: hello", "gateway: APP -> TCP veto: PING",
        "gateway: TCP -> APP data: reply to hello", "gateway: TCP -> APP veto: PONG",
        "gateway: CLOSE from APP"})
    EXPECT_TRUE(gw->out_has(line)) << line << "\n" << gw->report();

  gw->signal(SIGTERM);
  // Status 0 shows that the gateway handled the signal; had SIGTERM simply ended it, wait_exit
  // would give 143.
  EXPECT_EQ(gw->wait_exit(10s), 0) << gw->report();
  EXPECT_TRUE(gw->out_has("gateway: stopped\n"));
}

TEST_F(Layer3EndToEnd, ListeningThroughTheGatewayTakesALevelFourClient) {
  auto gw = gateway();
  auto app = zbsh("app_listen", {"20"});
  const std::string port = bound_port(*gw);
  ASSERT_FALSE(port.empty()) << gw->report() << app->report();
  // The listen request: BIND, then MULTISENDON (MULTISEND was set true), then FEEDBACKOFF.
  EXPECT_EQ(mail_from("APPL"),
            (std::vector<std::string>{"1|TCPIP|", "3|TCPIP|127.0.0.1", "3|TCPIP|0", "2|TCPIP|BIND",
                                      "2|TCPIP|MULTISENDON", "2|TCPIP|FEEDBACKOFF"}));
  // Meanwhile another program is refused: the gateway carries one conversation at a time.
  auto second = zbsh("app_second", {});
  EXPECT_EQ(second->wait_exit(20s), 0) << second->report();
  EXPECT_TRUE(wait_until([&] { return gw->out_has("gateway: refused APP2: carrying APPL"); }, 10s))
      << gw->report();
  auto client = zbsh("client", {port, "15"});
  EXPECT_EQ(client->wait_exit(30s), 0) << client->report();
  EXPECT_EQ(client->out(), "client status 2\nclient got: welcome\n") << gw->report();
  ASSERT_EQ(app->wait_exit(30s), 0) << app->report();
  EXPECT_EQ(app->out(), "linked .T.\ngot: hi from a client\nwave: .T.\n");
  EXPECT_TRUE(wait_until([&] { return gw->out_has("conversation with APPL ended"); }, 10s));
  EXPECT_FALSE(gw->out_has("must not pass")) << gw->report();
  gw->signal(SIGINT);
  EXPECT_EQ(gw->wait_exit(10s), 0) << gw->report();
  EXPECT_TRUE(gw->out_has("gateway: stopped\n"));
}

// A plain TCP client on 127.0.0.1:`port`; -1 when the connection is refused.
int tcp_connect(const std::string& port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  timeval wait{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return s;
}

// What arrives on `s` until the peer closes (or 10 s pass without a byte).
std::string read_to_end(int s) {
  std::string got;
  char buf[4096];
  for (int i = 0; i < 1000; ++i) {
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A level-3 program killed with SIGKILL while the gateway carries it: the gateway sees its
// process gone, closes its TCP side with a trace line and takes the next program's request.
TEST_F(Layer3EndToEnd, GatewayDropsAProgramWhoseProcessIsGone) {
  auto gw = gateway();
  auto app = zbsh("app_listen", {"120"});
  const std::string port = bound_port(*gw);
  ASSERT_FALSE(port.empty()) << gw->report() << app->report();
  const int client = tcp_connect(port);
  ASSERT_GE(client, 0);
  const std::string greeting = "CLI\r\nSlave\r\n007\r\n";
  ASSERT_EQ(send(client, greeting.data(), greeting.size(), 0),
            static_cast<ssize_t>(greeting.size()));
  ASSERT_TRUE(wait_until([&] { return gw->out_has("TCP client CLI connected"); }, 10s))
      << gw->report();
  app->signal(SIGKILL);
  EXPECT_EQ(app->wait_exit(10s), 128 + SIGKILL);
  const auto killed = Clock::now();
  EXPECT_TRUE(wait_until(
      [&] {
        return gw->out_has(
            "gateway: APPL is gone (its process ended): conversation with APPL "
            "ended\n");
      },
      10s))
      << gw->report();
  const auto noticed = Clock::now() - killed;
  std::printf("gateway noticed the killed program after %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));
  // Its TCP side is closed: the client's connection ends, the port listens no more.
  EXPECT_EQ(read_to_end(client), "Connection Accepted\r\n");
  close(client);
  EXPECT_EQ(tcp_connect(port), -1);
  // The next program is carried.
  auto second = zbsh("app_second", {});
  EXPECT_EQ(second->wait_exit(20s), 0) << second->report();
  EXPECT_TRUE(wait_until([&] { return gw->out_has("gateway: accepted APP2"); }, 10s))
      << gw->report();
  EXPECT_FALSE(gw->out_has("refused APP2")) << gw->report();
  gw->signal(SIGINT);
  EXPECT_EQ(gw->wait_exit(10s), 0) << gw->report();
}

// The port a level-4 listener script printed on its first line.
std::string listener_port(const Process& listener) {
  // Stays empty when no port appears in time. The function returns a value, so it cannot use
  // ASSERT itself, and the caller has to check the result.
  std::string port;
  wait_until(
      [&] {
        std::smatch m;
        std::string out = listener.out();
        if (!std::regex_search(out, m, std::regex("^([0-9]+)\n"))) return false;
        port = m[1];
        return true;
      },
      10s);
  return port;
}

TEST_F(Layer3EndToEnd, GatewayConnectsOnlyToDestinationsInItsAllowList) {
  auto listener = zbsh("listener", {"15"});
  const std::string port = listener_port(*listener);
  ASSERT_FALSE(port.empty()) << listener->report();
  // Neither entry matches the listener: the first names its address but port 1, and the second
  // covers only addresses beginning with 10.
  auto gw = gateway({"--allow", "127.0.0.1:1,10.0.0.0/8"});
  auto app = zbsh("app", {port, "3"});
  // A refused destination is not an error of the program: it still exits with 0, and the failure
  // shows in the empty reply and the .F. values.
  ASSERT_EQ(app->wait_exit(30s), 0) << app->report() << gw->report();
  // Answered as a connection that failed: nothing comes back.
  EXPECT_EQ(app->out(), "level 2 path " + dir_ + "\nlinked .T. targets {\"TCPIP\"}\n" +
                            "reply: \npong: .F.\nlinked .F.\n");
  EXPECT_TRUE(gw->out_has("gateway: CONNECT 127.0.0.1 " + port +
                          " for APP: not accepted (not in the allow-list)"))
      << gw->report();
  EXPECT_TRUE(wait_until([&] { return gw->out_has("conversation with APP ended"); }, 10s));
  // The gateway's message alone would not show that nothing arrived, so the listener's own output
  // is checked too.
  EXPECT_EQ(listener->err().find("Sender Server Name"), std::string::npos) << listener->report();
}

TEST_F(Layer3EndToEnd, GatewayGivesUpOnADestinationThatNeverAnswers) {
  // A listening socket whose queue is full: a further connect is never answered.
  const int full = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 in the zeroed address, so bind lets the kernel pick one and getsockname below
  // reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Linux still holds one finished connection with a backlog of 0, so the single connect below
  // fills the queue. It succeeds without an accept, as the kernel completes it.
  ASSERT_EQ(listen(full, 0), 0);
  getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
  const int queued = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // Set only around the start of the gateway, which copies the environment when it is forked; the
  // app started afterwards does not get the variable.
  setenv("ZB_VSL4_CONNECT_TIMEOUT", "1000", 1);
  auto gw = gateway();
  unsetenv("ZB_VSL4_CONNECT_TIMEOUT");
  auto app = zbsh("app", {port, "4"});
  EXPECT_TRUE(wait_until(
      [&] { return gw->out_has("CONNECT 127.0.0.1 " + port + " for APP: not accepted"); }, 15s))
      << gw->report();
  // The gateway goes on with its work: the program's close is carried.
  ASSERT_EQ(app->wait_exit(30s), 0) << app->report() << gw->report();
  EXPECT_TRUE(wait_until([&] { return gw->out_has("conversation with APP ended"); }, 10s))
      << gw->report();
  // Both sockets stay open until here, since closing either one earlier would change how the port
  // answers.
  close(queued);
  close(full);
}

TEST_F(Layer3EndToEnd, GatewayWithoutTheSharedTablesEndsWithStatusOne) {
  // SetUp has created the table, so it is removed again before the gateway starts.
  std::system(("rm -f '" + dir_ + "/ZB2.DBF'").c_str());
  // Built directly and not through gateway(), which would wait 10 s for a ready line and record a
  // failure when none came.
  Process gw(dir_, "gateway", {GATEWAY_PROGRAM, dir_});
  EXPECT_EQ(gw.wait_exit(10s), 1);
  EXPECT_NE(gw.err().find("the shared table ZB2.DBF is missing"), std::string::npos) << gw.report();
}

}  // namespace
