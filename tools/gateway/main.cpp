// zb-gateway [VSL PATH]: the TCP gateway for layer 3. The folder of the shared tables is the
// argument, or else the text of "VETOPATH.TXT" in the current folder. Ends cleanly on SIGINT
// and SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>

#include "framework/comm/layer3.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "tools/command_line.h"
#include "tools/gateway/gateway.h"

namespace {

constexpr const char* kUsage = "usage: zb-gateway [--] [VSL PATH]\n";

constexpr const char* kHelp =
    "Registers on the shared mailbox as the server TCPIP and carries the layer-3 requests of\n"
    "framework programs to TCP, and what arrives from TCP back to them. VSL PATH is the\n"
    "folder of the shared tables ZB1.DBF and ZB2.DBF; without it the folder is read from\n"
    "VETOPATH.TXT in the current folder. Every step is traced on standard output; SIGINT or\n"
    "SIGTERM ends it.\n"
    "\n"
    "  -h, --help    show this help and leave\n"
    "  --version     show the version and leave\n"
    "  --            end of the options (for a folder whose name begins with -)\n"
    "\n"
    "Status: 0 after a clean stop, 1 when the shared tables are not there, 2 for a bad\n"
    "command line.\n";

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
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (tools::standard_option(a, "zb-gateway", ZB_VERSION, kUsage, kHelp)) return 0;
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
    break;
  }
  if (argc - i > 1) return usage_error("more than one VSL PATH");
  std::string path;
  if (i < argc)
    path = argv[i];
  else if (!path_from_veto_path_file(path))
    return 1;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (!gateway::start(path)) return 1;
  // The accept thread may still wait in accept: end the process without unwinding it.
  platform::process::exit_process(gateway::run());
}
