/*
 * Carries out the transports' interface queries, waits and datagram calls with the system's own
 * functions, and holds the pointer to the implementation in use. Callers go through
 * ethernet_system(), which answers g_host until SetEthernetSystem stores another. SendTo,
 * ReceiveFrom and Close are defined on the base class, so a replacement that does not override
 * them still works on real descriptors.
 */
#include "hwif/EthernetSystem.h"

#include "ZYNClock.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zyn {

namespace {

class HostEthernetSystem : public EthernetSystem {
public:
  int Interfaces(std::vector<LocalInterface>& list) override {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
      return -1;
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
      LocalInterface entry;
      entry.name = i->ifa_name ? i->ifa_name : "";
      entry.flags = i->ifa_flags;
      // An entry may come without an address, hence the null test. Entries of other families are
      // listed too, with ipv4 false, and an interface with several addresses appears once for
      // each.
      if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET) {
        entry.ipv4 = true;
        entry.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
      }
      list.push_back(entry);
    }
    freeifaddrs(all);
    return 0;
  }

  int Mtu(const char* name, unsigned int* mtu) override {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
      return -1;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed request keeps the name terminated; a
    // longer one is cut.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    int r = ioctl(fd, SIOCGIFMTU, &request);
    // close() may overwrite errno, so the ioctl's value is kept for the caller.
    int saved = errno;
    close(fd);
    if (r != 0) {
      errno = saved;
      return -1;
    }
    *mtu = unsigned(request.ifr_mtu);
    return 0;
  }

  std::vector<uint32_t> BroadcastDestinations() override { return {htonl(INADDR_BROADCAST)}; }

  int WaitReadable(const int* fds, size_t count, uint64_t deadline_ns) override {
    pollfd p[4];
    if (count > sizeof p / sizeof p[0]) {
      errno = EINVAL;
      return -1;
    }
    for (size_t i = 0; i < count; ++i)
      p[i] = {fds[i], POLLIN, 0};
    for (;;) {
      uint64_t now = clock().NowNs();
      // A deadline already passed answers 0 without a poll, even if a datagram is waiting.
      if (now >= deadline_ns)
        return 0;
      // Rounded up, so that a last fraction of a millisecond does not become poll(0) and a busy
      // loop. Each poll is capped at 1000 ms, after which the clock is read again: 2500 ms left
      // become waits of about 1000, 1000 and 500.
      uint64_t left_ms = (deadline_ns - now + 999999) / 1000000;
      int r = poll(p, nfds_t(count), int(left_ms > 1000 ? 1000 : left_ms));
      if (r > 0)
        return 1;
      if (r < 0 && errno != EINTR)
        return -1;
    }
  }
};

HostEthernetSystem g_host;
std::atomic<EthernetSystem*> g_system{&g_host};

} // namespace

ssize_t EthernetSystem::SendTo(int fd, const void* bytes, size_t length, const sockaddr_in& to) {
  return sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

ssize_t EthernetSystem::ReceiveFrom(int fd, void* buffer, size_t size, int flags, sockaddr_in* from) {
  socklen_t len = sizeof *from;
  return recvfrom(fd, buffer, size, flags, reinterpret_cast<sockaddr*>(from), from ? &len : nullptr);
}

int EthernetSystem::Close(int fd) { return close(fd); }

EthernetSystem& ethernet_system() { return *g_system.load(); }

// Only the pointer is stored, so the caller keeps ownership and the object must outlive its use.
void SetEthernetSystem(EthernetSystem* system) { g_system.store(system ? system : &g_host); }

} // namespace zyn
