// The real program on the real port 55555, as a user starts it. Exits 77
// (skipped) when another program holds the port: this test must never stop
// somebody else's monitor.
#include "MonitorTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zynmontest;

namespace {

bool PortFree() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(zyn::kMonitorPort);
  inet_pton(AF_INET, zyn::kMonitorAddress, &at.sin_addr);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
  close(fd);
  return free;
}

int Fail(const char* what, OutputPipe& out) {
  std::printf("FAILED: %s\n%s\n", what, out.Text().c_str());
  return 1;
}

// One monitor run as a user starts it: served on the real port, stopped by ENTER.
int ServeOnce(std::vector<std::string> args) {
  if (!PortFree()) {
    std::printf("port %u is in use by another program: skipped\n", static_cast<unsigned>(zyn::kMonitorPort));
    return 77;
  }
  Child monitor(std::move(args));
  if (!monitor.Out().WaitFor("NOTE : ZYN Monitor started!"))
    return Fail("no start", monitor.Out());
  if (monitor.Out().Text().find("WARN : bind failed!") != std::string::npos)
    return Fail("the port was taken in the meantime", monitor.Out());
  MonitorTestClient client;
  zyn::monitor::Settings s;
  int64_t ack = 0;
  if (!client.Connect(zyn::kMonitorPort) || !client.Handshake(MakeHello(), &s) || s.level != 3 || s.device_mask != 1)
    return Fail("handshake", monitor.Out());
  if (!client.Deliver(std::string("on the real port\n", 18), &ack) || ack != 18 ||
      !monitor.Out().WaitFor("C0FFEE/PCIe@AB/1/ZYN43> on the real port\n"))
    return Fail("delivery", monitor.Out());
  int status = -1;
  if (!monitor.TypeLine() || !monitor.Exited(&status) || status != 0)
    return Fail("stop by ENTER", monitor.Out());
  return 0;
}

} // namespace

int main() {
  int rc = ServeOnce({ZYNMON_PROGRAM, "zynmon", "3", "0", "1"});
  if (rc != 0)
    return rc;
  std::printf("served on port %u and stopped by ENTER\n", static_cast<unsigned>(zyn::kMonitorPort));
#ifdef ZYNUPDATER_PROGRAM
  // The installed pair: zynupdater hands "zynmon" to the zynupdater_legacy beside it.
  char folder[] = "/tmp/zynmon-real-XXXXXX";
  if (!mkdtemp(folder))
    return 1;
  const std::string bin = folder;
  const std::string copy = "cp '" ZYNUPDATER_PROGRAM "' '" + bin + "/zynupdater' && cp '" ZYNMON_PROGRAM "' '" + bin +
                           "/zynupdater_legacy'";
  rc = std::system(copy.c_str()) == 0 ? ServeOnce({bin + "/zynupdater", "zynmon", "3", "0", "1"}) : 1;
  std::system(("rm -rf '" + bin + "'").c_str());
  if (rc == 0)
    std::printf("zynupdater zynmon: served on port %u and stopped by ENTER\n",
                static_cast<unsigned>(zyn::kMonitorPort));
#endif
  return rc;
}
