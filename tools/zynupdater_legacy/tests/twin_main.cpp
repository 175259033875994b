// The program as tests run it: "--port=N" first, then its own arguments,
// so no test meets a monitor on the real port.
#include "LegacyMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "--port=", 7) != 0) {
    std::fprintf(stderr, "usage: %s --port=N arguments...\n", argv[0]);
    return 2;
  }
  const long port = std::strtol(argv[1] + 7, nullptr, 10);
  if (port <= 0 || port > 65535)
    return 2;
  argv[1] = argv[0];
  return zynlegacy::LegacyMain(argc - 1, argv + 1, static_cast<uint16_t>(port));
}
