#include "gen4/ips/Gen4_I2c.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {

constexpr unsigned kSoftwareReset = 64, kControl = 256, kStatus = 260, kTxFifo = 264, kRxFifo = 268;
constexpr unsigned kResetWord = 0x0000000A;
enum : unsigned { kBusBusy = 1u << 2, kRxEmpty = 1u << 6, kTxEmpty = 1u << 7 };
enum : unsigned { kStart = 1u << 8, kStop = 1u << 9 };

unsigned Reversed(unsigned data, unsigned count) {
  unsigned out = 0;
  for (unsigned i = 0; i < count; ++i)
    out |= ((data >> (8 * (count - 1 - i))) & 0xFF) << (8 * i);
  return out;
}

} // namespace

const std::string& Gen4_I2c::GetModuleName() const {
  static const std::string name = "I2C";
  return name;
}

int Gen4_I2c::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s ---- at base address 0x%08X.\n",
                      GetModuleName().c_str(), base_address);
  return 0;
}

int Gen4_I2c::WaitForBusReady(int timeout_ms) {
  unsigned status = 0;
  for (int t = 0; t < timeout_ms; t += kBusReadyPollMs) {
    if (int rc = ReadRegister(kStatus, status))
      return rc;
    if ((status & (kBusBusy | kRxEmpty | kTxEmpty)) == (kRxEmpty | kTxEmpty))
      return 0;
    zyn::clock().SleepMs(kBusReadyPollMs);
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout while waiting for I2C bus to return to ready state.\n");
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "BUS_BUSY = %d (should be 0)\n", int((status >> 2) & 1));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "RX_EMPTY = %d (should be 1)\n", int((status >> 6) & 1));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "TX_EMPTY = %d (should be 1)\n", int((status >> 7) & 1));
  return -6;
}

int Gen4_I2c::ResetTxFifo() {
  if (int rc = WriteRegister(kControl, 3u))
    return rc;
  return WriteRegister(kControl, 1u);
}

int Gen4_I2c::Reset() {
  if (int rc = WriteRegister(kSoftwareReset, kResetWord))
    return rc;
  if (int rc = ResetTxFifo())
    return rc;
  return WaitForBusReady(kBusReadyTimeoutMs);
}

int Gen4_I2c::Write(unsigned int, unsigned int address, unsigned int count, unsigned int data) {
  auto steps = [&]() -> int {
    if (int rc = WaitForBusReady(kBusReadyTimeoutMs))
      return rc;
    if (int rc = WriteRegister(kTxFifo, kStart | ((address << 1) & 0xFF)))
      return rc;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned byte = i < 4 ? (data >> (8 * i)) & 0xFF : 0u;
      if (int rc = WriteRegister(kTxFifo, byte | (i + 1 == count ? kStop : 0u)))
        return rc;
    }
    return WaitForBusReady(kBusReadyTimeoutMs);
  };
  if (steps() != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C write to address 0x%02X failed.\n", address);
    return 0;
  }
  return 1;
}

bool Gen4_I2c::ReceiveBytes(unsigned count, unsigned& data, bool pace, int& rc) {
  rc = 0;
  for (unsigned i = 0; i < count; ++i) {
    bool got = false;
    for (int poll = 0; poll < kReadPolls && !got; ++poll) {
      unsigned status = 0;
      if ((rc = ReadRegister(kStatus, status)) != 0)
        return false;
      if (status & kRxEmpty) {
        if (pace)
          zyn::clock().SleepMs(1);
        continue;
      }
      unsigned byte = 0;
      if ((rc = ReadRegister(kRxFifo, byte)) != 0)
        return false;
      data = (data << 8) | (byte & 0xFF);
      got = true;
    }
    if (!got) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout while waiting for I2C read data.\n");
      Reset();
      return false;
    }
  }
  return true;
}

int Gen4_I2c::Read(unsigned int, unsigned int address, unsigned int count, unsigned int& data, unsigned int reverse) {
  if (count > 4) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C reads of more than 4 bytes is currently not supported.\n");
    return 0;
  }
  if (WaitForBusReady(kBusReadyTimeoutMs) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C read from address 0x%02X failed.\n", address);
    return 0;
  }
  int rc = WriteRegister(kTxFifo, kStart | ((address << 1) & 0xFF) | 1u);
  if (rc == 0)
    rc = WriteRegister(kTxFifo, kStop | count);
  if (rc == 0) {
    if (!ReceiveBytes(count, data, true, rc)) {
      if (rc == 0)
        return 0; // timed out, logged and reset
    } else {
      if (reverse != 0)
        data = Reversed(data, count);
      rc = ResetTxFifo();
    }
  }
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C read from address 0x%02X failed.\n", address);
    return 0;
  }
  return 1;
}

int Gen4_I2c::WriteRead(unsigned, unsigned address, unsigned write_count, unsigned read_count, unsigned write_data,
                        unsigned& read_data, unsigned reverse) {
  if (write_count > 4) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C writes of more than 4 bytes is currently not supported.\n");
    return 0;
  }
  if (read_count > 4) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "I2C reads of more than 4 bytes is currently not supported.\n");
    return 0;
  }
  if (WaitForBusReady(kBusReadyTimeoutMs) != 0)
    return 0;
  if (WriteRegister(kTxFifo, kStart | ((address << 1) & 0xFF)))
    return 0;
  for (unsigned i = 0; i < write_count; ++i)
    if (WriteRegister(kTxFifo, (write_data >> (8 * i)) & 0xFF))
      return 0;
  if (WriteRegister(kTxFifo, kStart | ((address << 1) & 0xFF) | 1u) || WriteRegister(kTxFifo, kStop | read_count))
    return 0;
  int rc = 0;
  if (!ReceiveBytes(read_count, read_data, false, rc))
    return 0;
  if (reverse != 0)
    read_data = Reversed(read_data, read_count);
  return ResetTxFifo() == 0 ? 1 : 0;
}
