/*
 * Drives the transceiver block through its registers: set-up, reset, PLL lock check and access to
 * the indirectly addressed DRP registers. Enumerate stores the base address and clears the
 * eye-scan settings, so it comes before the other calls. A DRP access checks the index against the
 * interface count, selects the interface, issues the command and waits for the port to go idle;
 * write data goes in before the command and read data is fetched after the wait. The select
 * registers are shared state, so two such sequences must not interleave. Results are 0 on success
 * and a non-zero code on failure.
 */
#include "gen4/ips/Gen4_Jesd204Phy.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Poll.h"

namespace {

constexpr unsigned kVersion = 0x00, kNofCommons = 0x08, kNofTransceivers = 0x0C, kCommonSelect = 0x20,
                   kTransceiverSelect = 0x24, kPllStatus = 0x80;
constexpr unsigned kCommonCommand = 0x104, kCommonReadData = 0x10C, kCommonStatus = 0x114;
constexpr unsigned kDrpCommand = 0x204, kDrpWriteData = 0x208, kDrpReadData = 0x20C, kDrpStatus = 0x214;
constexpr unsigned kReset = 0x424, kLaneFlag = 0x604, kLpmForce = 0x608, kLpmUpdate = 0x60C;
// The address takes the low 30 bits and the top two choose the direction, so a read of 0x66 goes
// out as 0x40000066.
constexpr unsigned kDrpAddressMask = 0x3FFFFFFF, kDrpRead = 0x40000000, kDrpWrite = 0x80000000;
constexpr unsigned kLanes = 8;
constexpr unsigned kPllReads = 30, kPllSleepMs = 10;

// Bits [shift, shift + width) of the register = value.
int SetField(Gen4_IpRaw& ip, unsigned offset, unsigned shift, unsigned width, unsigned value) {
  // Masking the shifted value keeps one that is too wide from spilling into neighbouring bits.
  // Width must stay below 32, or the shift of 1u is undefined. Width 2 at shift 0 gives mask 3,
  // and ~mask then covers bits 2 to 31, which are to be kept.
  const unsigned mask = ((1u << width) - 1) << shift;
  return ip.WriteRegister(offset, ~mask, (value << shift) & mask);
}

} // namespace

Gen4_Jesd204Phy::Gen4_Jesd204Phy(HWIF& hwif, ZYNTraceLogger& logger, int adc) : Gen4_IpRaw(hwif, logger), m_adc(adc) {
  for (unsigned offset : {kVersion, kNofCommons, kNofTransceivers})
    SetVolatile(offset, false);
}

const std::string& Gen4_Jesd204Phy::GetModuleName() const {
  static const std::string name = "JESD204PHY";
  return name;
}

// Steps, ranges, data width and scale code are dropped here, so the scan has to be configured
// again after a new enumeration; the results folder is kept.
int Gen4_Jesd204Phy::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  m_data_width = 0;
  m_horizontal_step = m_vertical_step = m_max_prescale = m_scale_factor = 0;
  m_horizontal_range = m_vertical_range = 0;
  unsigned version = 0;
  if (int rc = ReadRegister(kVersion, version))
    return rc;
  // The major version is the top byte and the minor the byte below it: 0x04010000 prints as v4.1.
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s v%d.%d at base address 0x%08X.\n",
                      GetModuleName().c_str(), int(version >> 24), int(version >> 16 & 0xFF), base_address);
  return 0;
}

int Gen4_Jesd204Phy::ReadInterfaceCount(unsigned offset, unsigned& count) {
  if (int rc = ReadRegister(offset, count))
    return rc;
  // The count has already been stored in the caller's variable when it is refused, so the return
  // code must be checked before using it. 16 passes, 17 gives -9.
  if (count > kMaxInterfaces) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD PHY %d reports %u interfaces, at most %u are supported.\n", m_adc,
                        count, kMaxInterfaces);
    return -9;
  }
  return 0;
}

// Every step runs only while rc is still 0, so the first failure skips the rest and its code is
// what the caller gets.
int Gen4_Jesd204Phy::Setup(unsigned lane_flags) {
  int rc = 0;
  unsigned n = 0, commons = 0;
  // Bit i of lane_flags goes to lane i, for all eight lanes whatever the interface count is: 0x05
  // sets the flag of lanes 0 and 2 and clears the others.
  for (unsigned i = 0; rc == 0 && i < kLanes; ++i) {
    rc = WriteRegister(kTransceiverSelect, i);
    if (rc == 0)
      rc = WriteRegister(kLaneFlag, lane_flags >> i & 1);
  }
  if (rc == 0)
    rc = WriteRegister(0x304, ~1u, 1u);
  if (rc == 0)
    rc = WriteRegister(0x308, ~1u, 1u);
  if (rc == 0)
    rc = ReadInterfaceCount(kNofTransceivers, n);
  if (rc == 0)
    rc = ReadRegister(kNofCommons, commons);
  // The select entry must stay first in the table, because the fields after it are meant for the
  // transceiver it selects. Its 4-bit width holds j up to 15, which the limit in
  // ReadInterfaceCount guarantees.
  for (unsigned j = 0; rc == 0 && j < n; ++j) {
    const struct {
      unsigned offset, width, value;
    } fields[] = {
        {kTransceiverSelect, 4, j}, {0x404, 2, 0}, {0x504, 2, 3}, {0x408, 1, 0}, {0x410, 2, 0}, {0x40C, 2, 3}};
    for (const auto& f : fields)
      if (rc == 0)
        rc = SetField(*this, f.offset, 0, f.width, f.value);
  }
  if (rc == 0)
    rc = ForceLpmEqualizer();
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to set up JESD PHY %d.\n", m_adc);
    return rc;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Successfully set up JESD PHY %d. Number of transceiver interfaces: %u\n",
                      m_adc, n);
  return 0;
}

// Bit 3 of the status register stays set while the reset is in progress. Running out of time is
// not an error here: the method returns 0 with done false, so callers have to test both.
int Gen4_Jesd204Phy::CheckResetReceived(bool wait, bool& done) {
  unsigned value = 0;
  if (int rc = ReadRegister(kPllStatus, value))
    return rc;
  if (wait && (value & 8)) {
    // The callback returns 1 to go on polling and 0 to stop; it refreshes value, from which done
    // is derived afterwards.
    const int rc = gen4::PollUntil(zyn::kGen4JesdResetLimitUs, [&] {
      if (int read = ReadRegister(kPllStatus, value))
        return read;
      return (value & 8) ? 1 : 0;
    });
    if (rc < 0)
      return rc;
  }
  done = (value & 8) == 0;
  return 0;
}

int Gen4_Jesd204Phy::Reset() {
  bool done = false;
  int rc = 0;
  // Starting with 0 gives a rising edge even if the bit had been left at 1.
  for (bool bit : {false, true, false})
    if (rc == 0)
      rc = WriteRegister(kReset, ~1u, bit ? 1u : 0u);
  if (rc == 0)
    rc = CheckResetReceived(true, done);
  if (rc == 0)
    rc = WriteRegister(kReset, ~1u, 0u);
  // The timeout is turned into an error only after the reset bit has been written to 0 once more,
  // so a slow reset does not skip that write.
  if (rc == 0 && !done)
    rc = -9;
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reset the JESD PHY IP.\n");
    return rc;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD PHY IP reset successfully.\n");
  return 0;
}

// The update register is pulsed, 1 then 0, after the force bit is in place; the order matters
// because the pulse follows the setting it is to apply.
int Gen4_Jesd204Phy::ForceLpmEqualizer() {
  int rc = WriteRegister(kLpmForce, 1u);
  if (rc == 0)
    rc = WriteRegister(kLpmUpdate, 1u);
  if (rc == 0)
    rc = WriteRegister(kLpmUpdate, 0u);
  return rc;
}

// The lock bits are active low: a clear bit 2, 1 or 0 stands for lock of the CPLL, QPLL0 or QPLL1,
// and one locked PLL is enough for success.
int Gen4_Jesd204Phy::VerifyClockDetect() {
  unsigned s = 0;
  if (ReadRegister(kPllStatus, s) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the JESD PHY status register.\n");
    return -9;
  }
  // Goes on while bits 2 and 1 are both set, up to 30 reads with 10 ms sleeps, so about 300 ms at
  // worst. Bit 0 does not end the loop; it is examined after it.
  for (unsigned reads = 1; (s & 6) == 6; ++reads) {
    zyn::clock().SleepMs(kPllSleepMs);
    if (reads == kPllReads)
      break;
    if (ReadRegister(kPllStatus, s) != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the JESD PHY status register.\n");
      return -9;
    }
  }
  if (!(s & 4)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204 PHY signals CPLL lock.\n");
    return 0;
  }
  if (!(s & 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204 PHY signals QPLL0 lock.\n");
    return 0;
  }
  if (!(s & 1)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204 PHY signals QPLL1 lock.\n");
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204 PHY failed to lock onto reference clock (PLLStat: 0x%08X)\n", s);
  return -9;
}

// The message needs exactly one integer conversion, which receives the index. A bad index gives
// -1, unlike the -9 for an excessive count; with a count of 4, indices 0 to 3 pass.
int Gen4_Jesd204Phy::CheckInterface(unsigned count_offset, int index, const char* message) {
  unsigned count = 0;
  if (int rc = ReadInterfaceCount(count_offset, count))
    return rc;
  if (index < 0 || unsigned(index) >= count) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, message, index);
    return -1;
  }
  return 0;
}

int Gen4_Jesd204Phy::WaitDrpIdle(unsigned status_offset) {
  // The limit is in milliseconds and the poll takes microseconds; widening to 64 bits before
  // multiplying avoids overflow. Either of status bits 0 and 2 counts as busy.
  const int rc = gen4::PollUntil(uint64_t(zyn::kGen4JesdDrpBusyLimitMs) * 1000u, [&] {
    unsigned status = 0;
    if (int read = ReadRegister(status_offset, status))
      return read;
    return (status & 5) ? 1 : 0;
  });
  // A result of 1 means that time ran out and becomes -9; read errors pass through unchanged.
  if (rc == 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "DRP access of JESD PHY %d timed out.\n", m_adc);
    return -9;
  }
  return rc;
}

int Gen4_Jesd204Phy::WriteDrp(int t, unsigned address, unsigned short value) {
  if (int rc = CheckInterface(kNofTransceivers, t, "Specified GT does not exist for JESD024 PHY %d\n"))
    return rc;
  if (int rc = SetField(*this, kTransceiverSelect, 0, 4, unsigned(t)))
    return rc;
  if (int rc = SetField(*this, kDrpWriteData, 0, 16, value))
    return rc;
  // The data register must be filled before this write, since the command starts the transfer.
  // Masking the address keeps it out of the direction bits.
  if (int rc = WriteRegister(kDrpCommand, (address & kDrpAddressMask) | kDrpWrite))
    return rc;
  return WaitDrpIdle(kDrpStatus);
}

int Gen4_Jesd204Phy::ReadDrpTransceiver(int t, unsigned address, unsigned short& value) {
  if (int rc = CheckInterface(kNofTransceivers, t, "Specified GT does not exist for JESD024PHY %d\n"))
    return rc;
  if (int rc = SetField(*this, kTransceiverSelect, 0, 4, unsigned(t)))
    return rc;
  if (int rc = WriteRegister(kDrpCommand, (address & kDrpAddressMask) | kDrpRead))
    return rc;
  // The data register may be read only once the port is idle; before that it need not hold the
  // result of this command.
  if (int rc = WaitDrpIdle(kDrpStatus))
    return rc;
  unsigned data = 0;
  if (int rc = ReadRegister(kDrpReadData, data))
    return rc;
  value = static_cast<unsigned short>(data & 0xFFFF);
  return 0;
}

// Same sequence as for a transceiver, but with the common block's own count, select, command,
// status and data registers.
int Gen4_Jesd204Phy::ReadDrpCommon(int c, unsigned address, unsigned short& value) {
  if (int rc = CheckInterface(kNofCommons, c, "Specified Common Interface does not exist for JESD024PHY %d\n"))
    return rc;
  if (int rc = SetField(*this, kCommonSelect, 0, 4, unsigned(c)))
    return rc;
  if (int rc = WriteRegister(kCommonCommand, (address & kDrpAddressMask) | kDrpRead))
    return rc;
  if (int rc = WaitDrpIdle(kCommonStatus))
    return rc;
  unsigned data = 0;
  if (int rc = ReadRegister(kCommonReadData, data))
    return rc;
  value = static_cast<unsigned short>(data & 0xFFFF);
  return 0;
}

int Gen4_Jesd204Phy::ReadDrp(int index, unsigned address, unsigned short& value, bool common) {
  return common ? ReadDrpCommon(index, address, value) : ReadDrpTransceiver(index, address, value);
}

int Gen4_Jesd204Phy::LogGthSettings(unsigned transceiver, bool common) {
  const struct {
    unsigned address, shift, mask;
    const char* text;
  } fields[] = {{0x66, 0, 0x3, "RX_INT_DATAWIDTH: %u\n"},
                {0x03, 5, 0xF, "RX_DATA_WIDTH: %u\n"},
                {0x63, 0, 0x7, "RX_OUTDIV: %u\n"}};
  for (const auto& f : fields) {
    unsigned short value = 0;
    if (int rc = ReadDrp(int(transceiver), f.address, value, common))
      return rc;
    // The shift binds tighter than the mask: 0x0060 shifted by 5 and masked with 0xF logs 3.
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, f.text, unsigned(value) >> f.shift & f.mask);
  }
  return 0;
}
