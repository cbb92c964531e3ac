// zbsh [FILE] [ARGS...]: runs a framework program from FILE, or from standard input.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/zbsh/zbsh.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  std::ifstream file;
  if (argc > 1 && std::string(argv[1]) != "-") {
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "zbsh: cannot open " << argv[1] << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  zbsh::start(args);
  return zbsh::run(file.is_open() ? static_cast<std::istream&>(file) : std::cin, std::cout);
}
