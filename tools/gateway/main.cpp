// zb-gateway [--allow HOST:PORT,...] [VSL PATH]: the TCP gateway for layer 3. The folder of the
// shared tables is the argument, or else the text of "VETOPATH.TXT" in the current folder. Ends
// cleanly on SIGINT and SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/comm/layer3.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "tools/command_line.h"
#include "tools/gateway/gateway.h"

namespace {

constexpr const char* kUsage = "usage: zb-gateway [--allow HOST:PORT,...] [--] [VSL PATH]\n";

constexpr const char* kHelp =
    "Registers on the shared mailbox as the server TCPIP and carries the layer-3 requests of\n"
    "framework programs to TCP, and what arrives from TCP back to them. VSL PATH is the\n"
    "folder of the shared tables ZB1.DBF and ZB2.DBF; without it the folder is read from\n"
    "VETOPATH.TXT in the current folder. Every step is traced on standard output; SIGINT or\n"
    "SIGTERM ends it. Listening sockets bind 127.0.0.1 unless ZB_VSL4_ADDRESS names another\n"
    "address. The protocol has no authentication: whoever can write the mailbox or reach a\n"
    "listening port can use it.\n"
    "\n"
    "  --allow LIST  the destinations a CONNECT may reach: HOST:PORT entries separated by\n"
    "                commas, HOST an address or block (10.0.0.0/8), PORT a number or *;\n"
    "                default: ZB_GATEWAY_ALLOW from the environment, else 127.0.0.1 only\n"
    "  -h, --help    show this help and leave\n"
    "  --version     show the version and leave\n"
    "  --            end of the options (for a folder whose name begins with -)\n"
    "\n"
    "Status: 0 after a clean stop, 1 when the shared tables are not there, 2 for a bad\n"
    "command line.\n";

// Only stores to an atomic flag; the gateway's pump reads it on its next pass and shuts the main
// loop down from there.
void on_signal(int) { gateway::request_stop(); }

int usage_error(const std::string& why) { return tools::usage_error("zb-gateway", why, kUsage); }

// The folder named by VETOPATH.TXT; false (after saying why) when there is no such file.
bool path_from_veto_path_file(std::string& path) {
  std::string file = platform::files::resolve_case_insensitive(std::string(zb::kVetoPathFile));
  if (!platform::files::file_exists(file)) {
    std::fprintf(stderr,
                 "zb-gateway: no VSL PATH given and %s is missing in the current folder\n%s",
                 std::string(zb::kVetoPathFile).c_str(), kUsage);
    return false;
  }
  std::string text;
  platform::files::read_file(file, text);
  path = zb::veto_path_text(text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* from_environment = std::getenv("ZB_GATEWAY_ALLOW");
  // An entry without a port allows every port, so the default reaches all of 127.0.0.1. A variable
  // that is set but empty parses as a list without entries, and then every CONNECT is turned down.
  std::string allow = from_environment ? from_environment : "127.0.0.1";
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--allow" || a.rfind("--allow=", 0) == 0) {
      // `i + 1` is checked before `++i` below takes the list from the next argument. In the joined
      // form the list starts after the 8 characters of "--allow=". A repeated option replaces the
      // earlier list, and either form replaces the one from the environment.
      if (a == "--allow" && i + 1 >= argc) return usage_error("--allow needs a list");
      allow = a == "--allow" ? argv[++i] : a.substr(8);
      continue;
    }
    if (tools::standard_option(a, "zb-gateway", ZB_VERSION, kUsage, kHelp)) return 0;
    // A lone "-" is not an option here and falls through as the folder.
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
    break;
  }
  // Options are read only up to the folder, so "DIR --allow X" leaves three arguments and ends
  // here.
  if (argc - i > 1) return usage_error("more than one VSL PATH");
  // `allow` is parsed even when it came from the environment, so a bad ZB_GATEWAY_ALLOW also ends
  // with status 2. It must be set before the main loop starts to carry requests.
  if (std::string bad; !gateway::allow_destinations(allow, &bad))
    return usage_error("not a HOST:PORT entry in the allow-list: " + bad);
  std::string path;
  if (i < argc)
    path = argv[i];
  else if (!path_from_veto_path_file(path))
    return 1;
  // The handlers go in before start(), so a signal during the set-up is remembered in the flag and
  // ends the main loop on its first pass instead of killing the process halfway.
  struct sigaction action {};
  action.sa_handler = on_signal;
  // Lets restartable system calls resume after the signal instead of failing with EINTR; the stop
  // is noticed through the flag.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (!gateway::start(path)) return 1;
  // The accept thread may still wait in accept: end the process without unwinding it.
  platform::process::exit_process(gateway::run());
}
