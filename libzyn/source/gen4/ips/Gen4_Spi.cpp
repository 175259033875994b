#include "gen4/ips/Gen4_Spi.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

namespace {

constexpr unsigned kSoftwareReset = 64, kControl = 96, kStatus = 100, kTxData = 104, kRxData = 108, kSlaveSelect = 112;
constexpr unsigned kResetWord = 0x0000000A, kNoSlave = 0xFFFFFFFF;
enum : unsigned {
  kEnable = 1u << 1,
  kMaster = 1u << 2,
  kPolarity = 1u << 3,
  kPhase = 1u << 4,
  kRxReset = 1u << 6,
  kManualSelect = 1u << 7,
  kInhibit = 1u << 8,
};
enum : unsigned { kRxEmpty = 1u << 0, kTxFull = 1u << 3 };

} // namespace

const std::string& Gen4_Spi::GetModuleName() const {
  static const std::string name = "SPI";
  return name;
}

int Gen4_Spi::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s ---- at base address 0x%08X.\n",
                      GetModuleName().c_str(), base_address);
  return 0;
}

int Gen4_Spi::Send(unsigned int device, char const* tx, unsigned int length, unsigned int, unsigned int mode,
                   unsigned int hold, char* rx) {
  return Send(device, tx, length, rx, length, 0, nullptr, 0, hold != 0, mode != 0) == 0 ? 1 : 0;
}

int Gen4_Spi::Reset() {
  const int rc = WriteRegister(kSoftwareReset, kResetWord);
  zyn::clock().SleepMs(1);
  return rc;
}

int Gen4_Spi::PrepareIpForTransaction() {
  unsigned status = 0;
  if (int rc = ReadRegister(kStatus, status))
    return rc;
  if (status & kTxFull) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                        "Unexpected: TX FIFO is full. Resetting the core before proceeding.\n");
    Reset();
    if (int rc = ReadRegister(kStatus, status))
      return rc;
    if (status & kTxFull) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reset the SPI controller, the TX FIFO is still full.\n");
      return -9;
    }
  }
  if (!(status & kRxEmpty)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                        "Unexpected: RX FIFO is not empty. Resetting the core before proceeding.\n");
    Reset();
    if (int rc = ReadRegister(kStatus, status))
      return rc;
    if (!(status & kRxEmpty)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reset the SPI controller, the RX FIFO is still full.\n");
      return -9;
    }
  }
  return 0;
}

int Gen4_Spi::Send(unsigned int device, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
                   unsigned long rx_skip, void const* header, unsigned long header_length, bool hold,
                   bool clock_phase) {
  if (!EnsureEnumerated())
    return -8;
  if (device > kMaxDevice) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "SPI address (%u) out of range, valid range is [0, %zu].\n", device,
                        size_t(kMaxDevice));
    return -1;
  }
  if (tx_length == 0 && rx_length == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid SPI transaction, read and write lengths are zero.\n");
    return -1;
  }
  if (header == nullptr)
    header_length = 0;
  if (tx && rx && tx_length + header_length != rx_length + rx_skip) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid SPI transaction, read and write buffers are provided but the transaction "
                        "transaction_length is unbalanced: (%zu + %zu != %zu + %zu)\n",
                        size_t(tx_length), size_t(header_length), size_t(rx_length), size_t(rx_skip));
    return -1;
  }
  if (int rc = PrepareIpForTransaction())
    return rc;
  if (int rc = WriteRegister(kSlaveSelect, kNoSlave))
    return rc;
  const unsigned bits = kEnable | kMaster | kPolarity | kPhase | kRxReset | kManualSelect | kInhibit;
  if (int rc = WriteRegister(kControl, ~bits,
                             kEnable | kMaster | kRxReset | kManualSelect | kInhibit |
                                 (clock_phase ? unsigned(kPhase) : 0u)))
    return rc;

  const auto* head = static_cast<const unsigned char*>(header);
  const auto* out = static_cast<const unsigned char*>(tx);
  auto* in = static_cast<unsigned char*>(rx);
  const unsigned long total = tx ? tx_length + header_length : rx_length + rx_skip;
  auto stream = [&](unsigned long i) -> unsigned {
    if (i < header_length)
      return head[i];
    return out ? out[i - header_length] : 0u;
  };
  auto fail = [&](int line, const char* text) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Send", line, "%s\n", text);
    return -9;
  };
  static const char* kWriteFailed = "Failed to write data to the SPI peripheral.";
  static const char* kStatusFailed = "Failed to read the status of the SPI peripheral.";
  static const char* kReadFailed = "Failed to read data from the SPI peripheral.";

  unsigned long sent = 0, received = 0, stored = 0;
  unsigned status = 0;
  while (sent < total) {
    if (WriteRegister(kTxData, stream(sent)))
      return fail(__LINE__, kWriteFailed);
    ++sent;
    if (ReadRegister(kStatus, status))
      return fail(__LINE__, kStatusFailed);
    if (status & kTxFull)
      break;
  }
  if (int rc = WriteRegister(kSlaveSelect, ~(1u << device)))
    return rc;
  if (int rc = WriteRegister(kControl, ~kInhibit, 0u))
    return rc;

  for (unsigned idle = 0;;) {
    if (ReadRegister(kStatus, status))
      return fail(__LINE__, kStatusFailed);
    bool progress = false;
    if (!(status & kRxEmpty)) {
      unsigned byte = 0;
      if (ReadRegister(kRxData, byte))
        return fail(__LINE__, kReadFailed);
      ++received;
      if (received > rx_skip && in && stored < rx_length)
        in[stored++] = static_cast<unsigned char>(byte);
      progress = true;
    }
    if (sent < total && !(status & kTxFull)) {
      if (WriteRegister(kTxData, stream(sent)))
        return fail(__LINE__, kWriteFailed);
      ++sent;
      progress = true;
    }
    if (sent == total && received >= total)
      break;
    idle = progress ? 0 : idle + 1;
    if (idle >= kStallLimit) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "SPI transaction stalled.\n");
      return -9;
    }
  }
  if (hold)
    return 0;
  return WriteRegister(kSlaveSelect, kNoSlave);
}

int Gen4_Spi::SendEndpoint(unsigned device, unsigned endpoint, void const* tx, unsigned long tx_length, void* rx,
                           unsigned long rx_length, unsigned long rx_skip) {
  if (endpoint > kMaxEndpoint) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "SPI endpoint address (%u) out of range, valid range is [0, %u].\n",
                        endpoint, kMaxEndpoint);
    return -1;
  }
  const unsigned char header = static_cast<unsigned char>(endpoint);
  if (int rc = Send(device, tx, tx_length, rx, rx_length, rx_skip + 1, &header, 1, false, false))
    return rc;
  // The peripheral needs a pause between transfers.
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  for (unsigned checks = 1; clock.NowNs() - start < uint64_t(zyn::kGen4SpiEndpointSettleUs) * 1000u; ++checks)
    if (checks > zyn::kGen4SpiSettleSpinChecks)
      clock.SleepUs(zyn::kCommandBlockPollSleepUs);
  return 0;
}
