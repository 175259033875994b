// Who owns the other end of an accepted loopback connection. The monitor
// serves only its own user and root: anyone else could write to this
// console and stop it.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <string>

namespace zynmon {

class PeerOwnerLookup {
public:
  virtual ~PeerOwnerLookup() = default;
  // The uid of the socket whose local end is peer and whose remote end is
  // local; false when no such socket is found.
  virtual bool OwnerOf(const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid) = 0;
};

// Reads the kernel's TCP socket table (/proc/net/tcp).
class ProcNetTcpOwners : public PeerOwnerLookup {
public:
  bool OwnerOf(const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid) override;
};

// The lookup over the text of such a table.
bool FindOwnerInTable(const std::string& table, const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid);

enum class PeerVerdict { Served, OtherUser, NotFound };
PeerVerdict JudgePeer(PeerOwnerLookup& owners, const sockaddr_in& peer, const sockaddr_in& local, uid_t self);

} // namespace zynmon
