#include "PeerLookup.h"
#include "MonitorClock.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zynmon {
namespace {

class SteadyClock : public MonitorClock {
public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

class ProcPeerLookup : public PeerLookup {
public:
  PeerSocket Find(const sockaddr_in& peer, const sockaddr_in& local) override {
    std::ifstream in("/proc/net/tcp");
    if (!in)
      return {};
    std::stringstream text;
    text << in.rdbuf();
    return FindTcpSocket(text.str(), peer, local);
  }

  bool ProcessHoldsSocket(int64_t pid, uint64_t inode) override {
    if (pid <= 0)
      return false;
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%" PRId64 "/fd", pid);
    DIR* dir = opendir(folder);
    if (dir == nullptr)
      return false;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "socket:[%" PRIu64 "]", inode);
    bool held = false;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.')
        continue;
      char path[sizeof folder + sizeof entry->d_name + 2];
      char target[64];
      std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
      const ssize_t n = readlink(path, target, sizeof target - 1);
      if (n <= 0)
        continue;
      target[n] = '\0';
      if (std::strcmp(target, wanted) == 0) {
        held = true;
        break;
      }
    }
    closedir(dir);
    return held;
  }
};

} // namespace

MonitorClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

PeerLookup& SystemPeerLookup() {
  static ProcPeerLookup lookup;
  return lookup;
}

PeerSocket FindTcpSocket(const std::string& table, const sockaddr_in& peer, const sockaddr_in& local) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line); // heading
  while (std::getline(lines, line)) {
    unsigned int slot = 0, localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
    unsigned long txQueue = 0, rxQueue = 0, timerWhen = 0, retransmits = 0;
    unsigned int timer = 0, uid = 0;
    unsigned long timeout = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %lX:%lX %X:%lX %lX %u %lu %llu", &slot, &localAddress,
                    &localPort, &remoteAddress, &remotePort, &state, &txQueue, &rxQueue, &timer, &timerWhen,
                    &retransmits, &uid, &timeout, &inode) != 14)
      continue;
    if (localAddress == peer.sin_addr.s_addr && localPort == ntohs(peer.sin_port) &&
        remoteAddress == local.sin_addr.s_addr && remotePort == ntohs(local.sin_port)) {
      PeerSocket s;
      s.found = true;
      s.uid = static_cast<uid_t>(uid);
      s.inode = inode;
      return s;
    }
  }
  return {};
}

bool PeerAllowed(const PeerSocket& peer, uid_t ownUid) { return peer.found && (peer.uid == ownUid || peer.uid == 0); }

} // namespace zynmon
