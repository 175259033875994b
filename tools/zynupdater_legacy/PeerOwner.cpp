/*
 * Finds the user behind a loopback connection by searching the kernel's socket table for the
 * peer's end, then judges that user. JudgePeer asks the lookup it is given, and ProcNetTcpOwners
 * hands the table text to FindOwnerInTable; a table that cannot be opened counts as not found,
 * which is a verdict of its own.
 */
#include "PeerOwner.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zynmon {

namespace {

// The table prints an IPv4 address as the 32-bit word in memory order and
// the port in host order, both in hexadecimal: "0100007F:D903".
bool SameEnd(const std::string& text, const sockaddr_in& a) {
  unsigned int address = 0;
  unsigned int port = 0;
  char tail = 0;
  // A count of 3 means that something follows the port, and the text is rejected.
  if (std::sscanf(text.c_str(), "%8X:%4X%c", &address, &port, &tail) != 2)
    return false;
  return address == a.sin_addr.s_addr && port == ntohs(a.sin_port);
}

} // namespace

bool FindOwnerInTable(const std::string& table, const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line); // column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits;
    unsigned long owner = 0;
    if (!(fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> owner))
      continue;
    // The ends are crossed: the client's own row has peer as its local end, while the server's row
    // for the same connection does not match.
    if (SameEnd(localEnd, peer) && SameEnd(remoteEnd, local)) {
      *uid = static_cast<uid_t>(owner);
      return true;
    }
  }
  return false;
}

bool ProcNetTcpOwners::OwnerOf(const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid) {
  std::ifstream in("/proc/net/tcp");
  if (!in)
    return false;
  std::ostringstream text;
  text << in.rdbuf();
  return FindOwnerInTable(text.str(), peer, local, uid);
}

PeerVerdict JudgePeer(PeerOwnerLookup& owners, const sockaddr_in& peer, const sockaddr_in& local, uid_t self) {
  uid_t owner = 0;
  if (!owners.OwnerOf(peer, local, &owner))
    return PeerVerdict::NotFound;
  return owner == self || owner == 0 ? PeerVerdict::Served : PeerVerdict::OtherUser;
}

} // namespace zynmon
