// zb-gateway [VSL PATH]: the TCP gateway for layer 3. The folder of the shared tables is the
// argument, or else the text of "VETOPATH.TXT" in the current folder. Ends cleanly on SIGINT
// and SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>

#include "framework/comm/layer3.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "tools/gateway/gateway.h"

namespace {

void on_signal(int) { gateway::request_stop(); }

std::string path_from_veto_path_file() {
  std::string text;
  std::string file = platform::files::resolve_case_insensitive(std::string(zb::kVetoPathFile));
  platform::files::read_file(file, text);
  return zb::veto_path_text(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: zb-gateway [VSL PATH]\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::string path = argc == 2 ? std::string(argv[1]) : path_from_veto_path_file();
  if (!gateway::start(path)) return 1;
  // The accept thread may still wait in accept: end the process without unwinding it.
  platform::process::exit_process(gateway::run());
}
