// What the Ethernet transports ask of the host beyond their own sockets:
// the local interfaces, an interface's MTU, where a broadcast goes and how
// long to wait for a datagram. Production asks the system; tests put
// units on loopback addresses behind it, so no test binds or broadcasts
// on a real interface.
#pragma once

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
  // 1 once a datagram waits on fd, 0 when the deadline (library clock)
  // passed first, -1 on a failure (errno set).
  virtual int WaitReadable(int fd, uint64_t deadline_ns) = 0;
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
