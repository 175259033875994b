#include "HeldMonitorPort.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

uint16_t Hold() {
  // No SO_REUSEADDR: nothing else can bind the port while it is held.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, zyn::kMonitorAddress, &addr.sin_addr);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    std::fprintf(stderr, "test support: no loopback port to hold for the trace loggers\n");
    return 0;
  }
  // Kept open for the life of the process.
  const uint16_t port = ntohs(addr.sin_port);
  zyn::SetMonitorPortForTest(port);
  return port;
}

const uint16_t g_held = Hold();

} // namespace

// Named in the test support's link options, so every program linked with it
// keeps this file, though no test refers to it.
extern "C" {
const uint16_t* zyntest_held_monitor_port = &g_held;
}

uint16_t zyntest::HeldMonitorPort() { return g_held; }
