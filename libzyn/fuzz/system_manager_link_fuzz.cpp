// The SPI link of a system manager as the digitizer runs it: the
// synchronisation token, the status polls and the replies are whatever the
// microcontroller clocks out, among them the version and general-
// information replies that decide which EEPROMs a board serves.
//
// Input: for every SPI transfer a control byte (0xF0 and above fails the
// transfer), then the bytes clocked in; between the operations a byte
// choosing the next one and its arguments. The first operation is always
// the synchronisation.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "StubDevice.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_SystemManagerSpi.h"
#include "gen4/ips/Gen4_Spi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace zynfuzz;

namespace {

// Each bus transfer takes this long on the fake clock, so the polls of a
// wait are counted in transfers.
constexpr uint64_t kTransferNs = 10000000;


// Never sleeps: every look at the time moves it by the SPI settle time.
class TickClock : public zyn::Clock {
public:
  uint64_t NowNs() override { return m_now += uint64_t(zyn::kGen4SpiEndpointSettleUs) * 1000u; }
  void SleepNs(uint64_t ns) override { m_now += ns; }
  int SemTimedWait(sem_t*, unsigned int ms) override {
    m_now += uint64_t(ms) * 1000000u;
    return ETIMEDOUT;
  }
  int CondWaitUntil(pthread_cond_t*, pthread_mutex_t*, uint64_t deadline_ns) override {
    if (m_now < deadline_ns)
      m_now = deadline_ns;
    return ETIMEDOUT;
  }
  void Advance(uint64_t ns) { m_now += ns; }

private:
  uint64_t m_now = 1000000000ull;
};

TickClock& Clock() {
  static TickClock* clock = [] {
    auto* c = new TickClock;
    zyn::SetClock(c);
    return c;
  }();
  return *clock;
}

// The SPI master with the microcontroller's bytes from the input.
class Link : public Gen4_Spi {
public:
  Link(HWIF& hwif, FuzzInput& in) : Gen4_Spi(hwif, Logger()), m_in(in) {}

  int Send(unsigned int, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
           unsigned long rx_skip, void const* header, unsigned long header_length, bool, bool) override {
    ++transfers;
    Clock().Advance(kTransferNs);
    if (header == nullptr || header_length != 1)
      Violated();
    const uint8_t endpoint = *static_cast<const uint8_t*>(header);
    if (tx_length > Gen4_SystemManager::kFrameHeader + Gen4_SystemManager::kMaxRequest ||
        rx_length > Gen4_SystemManager::kMaxReply)
      Violated(); // more than a frame or a reply
    if (endpoint == Gen4_SystemManagerSpi::kEndpointFrames) {
      uint16_t sizes[3];
      if (tx == nullptr || tx_length < sizeof sizes)
        Violated();
      std::memcpy(sizes, tx, sizeof sizes);
      if (sizes[1] + Gen4_SystemManager::kFrameHeader != tx_length)
        Violated(); // the frame sent is not the one it describes
      command = sizes[0];
    }
    // After the token every read drops the endpoint byte and the offset.
    if (rx != nullptr && synchronised && rx_skip != offset + 1)
      Violated();
    if (m_in.Byte() >= 0xF0)
      return -1;
    if (rx == nullptr)
      return 0;
    m_in.Copy(rx, rx_length);
    if (endpoint == Gen4_SystemManagerSpi::kEndpointReply) {
      const auto* bytes = static_cast<const uint8_t*>(rx);
      if (command == Gen4_SystemManager::kCommandVersion && rx_length == 2) {
        version_seen = true;
        std::memcpy(version, bytes, 2);
      } else if (command == Gen4_SystemManager::kCommandGeneralInformation && rx_length == 60) {
        information_seen = true;
        features = bytes[42];
      }
    }
    return 0;
  }

  void NewOperation() {
    transfers = 0;
    version_seen = information_seen = false;
  }

  unsigned transfers = 0;
  uint16_t command = 0xFFFF;
  bool synchronised = false;
  unsigned offset = 0;
  bool version_seen = false, information_seen = false;
  uint8_t version[2] = {0, 0};
  uint8_t features = 0;

private:
  FuzzInput& m_in;
};

// A status or reply read: the ready polls until the endpoint wait ends,
// then the two transfers around them.
constexpr unsigned kImmediateTransfers =
    2 + unsigned(uint64_t(Gen4_SystemManagerSpi::kReadyTimeoutMs) * 1000000u / kTransferNs) + 2;
// A command: status, frame, busy polls for as long as the library allows,
// reply; each poll one immediate command of at least three transfers.
constexpr unsigned kCommandTransfers =
    3 * kImmediateTransfers + 1 +
    unsigned(uint64_t(zyn::kSystemManagerBusyLimitMs) * 1000000u / (3 * kTransferNs) + 2) * kImmediateTransfers;

bool ExpectedSync(const uint8_t* token, unsigned& offset) {
  const void* found = std::memchr(token, Gen4_SystemManagerSpi::SYNC_TOKEN[0], 10);
  if (found == nullptr)
    return false;
  offset = unsigned(static_cast<const uint8_t*>(found) - token);
  return offset + 1 < 10 && token[offset + 1] == Gen4_SystemManagerSpi::SYNC_TOKEN[1];
}

void Synchronise(Gen4_SystemManagerSpi& manager, Link& link, FuzzInput& in, unsigned device) {
  // The token is the second transfer's bytes: look at them before the link does.
  // Past the end of the input every byte reads as 0: the transfers succeed.
  uint8_t token[10] = {};
  const bool sent = (in.Remaining() < 1 || in.Rest()[0] < 0xF0) && (in.Remaining() < 2 || in.Rest()[1] < 0xF0);
  if (in.Remaining() > 2)
    std::memcpy(token, in.Rest() + 2, std::min<size_t>(10, in.Remaining() - 2));
  unsigned offset = 0;
  const bool expected = sent && ExpectedSync(token, offset);
  link.synchronised = false;
  const int rc = manager.Init(device);
  if ((rc == 0) != expected || (rc != 0 && rc != -9) || link.transfers > 2)
    Violated();
  link.synchronised = rc == 0;
  link.offset = offset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Clock();
  FuzzInput in(data, size);
  zyntest::StubTransport hwif;
  Link link(hwif, in);
  Gen4_SystemManagerSpi manager(link, Logger());
  link.NewOperation();
  Synchronise(manager, link, in, 0);
  uint8_t reply[Gen4_SystemManager::kMaxReply + 8];
  uint8_t request[Gen4_SystemManager::kMaxRequest + 8] = {};
  while (in.Remaining() != 0) {
    const uint8_t op = in.Byte();
    link.NewOperation();
    unsigned bound = kImmediateTransfers;
    switch (op % 6) {
    case 0:
      Synchronise(manager, link, in, op >> 3);
      break;
    case 1: {
      const int major = in.Byte(), minor = in.Byte();
      const bool at_least = manager.VersionGreaterOrEqual(major, minor);
      const bool expected =
          link.version_seen && (link.version[0] > major || (link.version[0] == major && link.version[1] >= minor));
      if (at_least != expected)
        Violated(); // not the version the microcontroller sent
      break;
    }
    case 2: {
      const auto feature = static_cast<Gen4_SystemManagerFeatures::Feature>(op >> 7);
      const bool has = manager.HasFeature(feature);
      const bool recent = link.version_seen && (link.version[0] > 1 || (link.version[0] == 1 && link.version[1] >= 4));
      const int bit = feature == Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM ? 1 : 2;
      const bool expected = recent && link.information_seen && ((link.features >> bit) & 1);
      if (has != expected || (!recent && link.information_seen))
        Violated(); // a feature the reply does not carry, or asked of a system manager too old for it
      bound = 2 * kImmediateTransfers;
      break;
    }
    default: {
      // Any command with sizes around the limits; nothing is written past
      // the reply size.
      const unsigned short command = static_cast<unsigned short>(in.Le(2));
      const unsigned long request_size = in.Le(2) % (Gen4_SystemManager::kMaxRequest + 2);
      const unsigned long reply_size = in.Byte() % 4 == 0 ? 0 : 1 + in.Byte() % (Gen4_SystemManager::kMaxReply + 2);
      std::memset(reply, 0x5A, sizeof reply);
      const bool immediate = op % 6 == 3;
      int rc;
      if (immediate)
        rc = manager.TransactionImmediate(command, request_size ? request : nullptr, request_size,
                                          reply_size ? reply : nullptr, reply_size);
      else
        rc = manager.Transaction(command, request_size ? request : nullptr, request_size, reply_size ? reply : nullptr,
                                 reply_size);
      for (size_t i = reply_size; i < sizeof reply; ++i)
        if (reply[i] != 0x5A)
          Violated(); // written past the reply
      if (immediate && rc != 0 && rc != -1)
        Violated(); // an immediate command has no status of the microcontroller
      if (!immediate)
        bound = kCommandTransfers;
      break;
    }
    }
    if (link.transfers > bound)
      Violated(); // a poll loop the library does not bound
  }
  return 0;
}
