// The readers of what Ethernet units send back, over any datagram.
//
// Input: a byte choosing the reader and one giving the word count n of the
// readers that take one, then the datagram.
#include "FuzzInput.h"
#include "hwif/EthernetReplies.h"

#include <cstdlib>
#include <vector>

using namespace zynfuzz;
namespace eth = zyn::eth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t which = in.Byte();
  const unsigned int n = in.Byte();
  // The datagram in a block of its own size, so a read past it is seen.
  const std::vector<uint8_t> datagram(in.Rest(), in.Rest() + in.Remaining());
  const uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();
  const size_t length = datagram.size();
  std::vector<uint32_t> words(n + 1, 0xA5A5A5A5u), statuses(n + 1, 0xA5A5A5A5u);
  switch (which % 8) {
  case 0:
    if (eth::IsDiscoveryReply(bytes, length) && length < 4)
      abort();
    break;
  case 1: {
    eth::UnitPorts ports;
    if (eth::ParsePortReply(bytes, length, &ports) && length != 16)
      abort();
    break;
  }
  case 2: {
    const eth::CommandReply r = eth::ParseCommandReply(bytes, length);
    if (r.words > 2 || (r.ack != eth::Ack::kUnknown && length != 8))
      abort();
    break;
  }
  case 3: {
    uint32_t count = 0;
    if (eth::ParseFifoCountReply(bytes, length, &count) && length < 8)
      abort();
    break;
  }
  case 4:
    // Nothing beyond the n entries is written.
    if (eth::ParseFifoReadReply(bytes, length, n, words.data(), statuses.data()) && length < 8 * size_t(n))
      abort();
    if (words[n] != 0xA5A5A5A5u || statuses[n] != 0xA5A5A5A5u)
      abort();
    break;
  case 5: {
    uint16_t port = 0;
    if (eth::ParseOlderPortReply(bytes, length, &port) && length != 8)
      abort();
    break;
  }
  case 6: {
    uint32_t count = 0;
    if (eth::ParseOlderFifoCountReply(bytes, length, &count) && length != 8)
      abort();
    break;
  }
  default:
    if (eth::ParseOlderFifoData(bytes, length, n, words.data()) > n || words[n] != 0xA5A5A5A5u)
      abort();
    break;
  }
  return 0;
}
