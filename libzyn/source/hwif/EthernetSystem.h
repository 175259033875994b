// What the Ethernet transports ask of the host beyond making their own
// sockets: the local interfaces, an interface's MTU, where a broadcast goes,
// and every datagram sent, taken or waited for. Production asks the system;
// tests put units on loopback addresses behind it, so no test binds or
// broadcasts on a real interface, and a test's time sees each datagram.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyn {

struct LocalInterface {
  std::string name;
  unsigned int flags = 0; // IFF_* of the interface
  bool ipv4 = false;      // the entry carries an IPv4 address
  uint32_t address = 0;   // network byte order; 0 without one
};

class EthernetSystem {
public:
  virtual ~EthernetSystem() = default;

  // The interfaces in the order the system gives; 0, or -1 with errno set.
  virtual int Interfaces(std::vector<LocalInterface>& list) = 0;
  // 0 with the MTU of the named interface, or -1 with errno set.
  virtual int Mtu(const char* name, unsigned int* mtu) = 0;
  // Destinations of a discovery broadcast (network byte order).
  virtual std::vector<uint32_t> BroadcastDestinations() = 0;
  // 1 once one of `fds` is readable (a datagram waits, an eventfd was
  // written), 0 when the deadline (library clock) passed first, -1 on a
  // failure (errno set). Whoever writes such an eventfd calls
  // zyn::NoteWoke(&ethernet_system()) after.
  virtual int WaitReadable(const int* fds, size_t count, uint64_t deadline_ns) = 0;
  int WaitReadable(int fd, uint64_t deadline_ns) { return WaitReadable(&fd, 1, deadline_ns); }
  // sendto, recvfrom (flags as recvfrom's; `from` may be null) and close
  // of the transports' sockets and eventfds.
  virtual ssize_t SendTo(int fd, const void* bytes, size_t length, const sockaddr_in& to);
  virtual ssize_t ReceiveFrom(int fd, void* buffer, size_t size, int flags, sockaddr_in* from);
  virtual int Close(int fd);
  // The socket port of one of the units' fixed service ports (discovery):
  // the port itself, or in tests a free port standing in for it, so no
  // test needs a port another program may hold.
  virtual uint16_t ServicePort(uint16_t port) { return port; }
};

// The implementation in use. Never null.
EthernetSystem& ethernet_system();

// Replaces it for the whole process; nullptr restores the system. For
// tests: call while no Ethernet transport exists.
void SetEthernetSystem(EthernetSystem* system);

} // namespace zyn
