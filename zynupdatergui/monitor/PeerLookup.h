// Who is at the other end of a loopback connection, from /proc. Behind an
// interface so tests can name any owner.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zynmon {

struct PeerSocket {
  bool found = false;
  uid_t uid = 0;
  uint64_t inode = 0;
};

class PeerLookup {
public:
  virtual ~PeerLookup() = default;
  // The client's own socket of the connection peer -> local.
  virtual PeerSocket Find(const sockaddr_in& peer, const sockaddr_in& local) = 0;
  // Whether process pid holds the socket of that inode.
  virtual bool ProcessHoldsSocket(int64_t pid, uint64_t inode) = 0;
};

// Reads /proc/net/tcp and /proc/<pid>/fd.
PeerLookup& SystemPeerLookup();

// The entry of /proc/net/tcp text whose local end is peer and remote end is
// local (addresses and ports in network order, as the kernel prints them).
PeerSocket FindTcpSocket(const std::string& table, const sockaddr_in& peer, const sockaddr_in& local);

// Only our own user and root may write to the console and steer the monitor.
bool PeerAllowed(const PeerSocket& peer, uid_t ownUid);

} // namespace zynmon
