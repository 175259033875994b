/*
 * Supplies the ZYN47's register positions and clock source names to the shared Gen4_BoardIo base,
 * and adds the functions that only this board's IP has. The constructor hands both tables to the
 * base, which does the common work with them. The spread-spectrum and supply methods bypass the
 * tables and access page 0 directly. They return 0 for success, and the delay methods need IP
 * version 1.1 or later.
 */
#include "gen4/ZYN47_TopLevelIo.h"

#include "ZYNTraceLogger.h"

namespace {

// Page 0 of the ZYN47 top-level I/O IP.
const Gen4_BoardIo::Layout kLayout = {
    {44, 48, 52, 56, 60, 64, 68, 72, 76},
    40,
    {5, 4, 3, 2, 1, 0, 6, 7, 8},
    {80, 0},
    {80, 14},
    {{80, 1}, {80, 2}},
    {80, 15},
    {80, 16},
    88,
    {92, 96},
    {100, 104},
    108,
    14,
    15,
    16,
    112,
    9,
};

// The delay takes nine bits from bit 2 up, mask 0x7FC, and the edge selection is the next bit,
// 0x800.
constexpr unsigned kControl1 = 84, kDelayShift = 2, kDelayMask = 0x1FFu << kDelayShift, kRisingMask = 1u << 11;
constexpr unsigned kStatus = 88, kSupplyGood = 1u << 13;

// Indexed by FrequencySource, so the order must follow the enum: entry 3 is PCIE_AXI_CLK_FREQ.
const Gen4_BoardIo::SourceNames kSourceNames = {
    "CLK_100_DRAM_C1_FREQ", "DATACLK_1X_FREQ",           "DATACLK_2X_FREQ",
    "PCIE_AXI_CLK_FREQ",    "FPGA_INT_OSC_CLK_FREQ",     "REFERENCE_SOURCE_FREQ",
    "JESD_CORE_CLK_FREQ",   "ADC1_JESD_MGTREF_CLK_FREQ", "ADC2_JESD_MGTREF_CLK_FREQ"};

} // namespace

namespace LogHelpers {
std::string Stringify(ZYN47_TopLevelIo::FrequencySource value) {
  return Gen4_BoardIo::SourceName(kSourceNames, int(value));
}
} // namespace LogHelpers

ZYN47_TopLevelIo::ZYN47_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_BoardIo(hwif, logger, kLayout, kSourceNames) {}

// The static string keeps the returned reference valid after the call.
const std::string& ZYN47_TopLevelIo::GetModuleName() const {
  static const std::string name = "ZYN47Top";
  return name;
}

int ZYN47_TopLevelIo::Enumerate(unsigned base_address) { return EnumerateVersions(base_address, 1, 0, 1, 2); }

void ZYN47_TopLevelIo::LogUnknownSource(int source) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported clock source '%d' for frequency estimation.\n", source);
}

// Returns -8 on an IP before 1.1 and -1 outside 0 to 160. Delay and edge go out in two masked
// writes, so a failure of the second leaves the new delay with the old edge. For example, 160
// cycles are written as 0x280.
int ZYN47_TopLevelIo::SetSpreadSpectrumDelay(int cycles, bool rising) {
  if (!IpVersionGreaterOrEqual(1, 1))
    return -8;
  if (cycles < 0 || cycles > kMaxSpreadSpectrumDelay)
    return -1;
  if (int rc = WriteRegister(0, kControl1, ~kDelayMask, static_cast<uint32_t>(cycles) << kDelayShift)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetSpreadSpectrumDelay", __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~CONTROL1::DB1_SPREAD_SPECTRUM_DELAY_MASK, "
                              "static_cast<uint32_t>(delay_cycles) << CONTROL1::DB1_SPREAD_SPECTRUM_DELAY_POS) failed "
                              "with code %d\n",
                              rc);
    return rc;
  }
  if (rising) {
    if (int rc = WriteRegister(0, kControl1, ~kRisingMask, kRisingMask)) {
      m_logger.LogMessageAtLine(
          ZYN_TRACE_LEVEL_ERROR, "SetSpreadSpectrumDelay", __LINE__,
          "WriteRegister(0, Page0::CONTROL1, ~CONTROL1::DB1_SPREAD_SPECTRUM_DELAY_RISING_VALUE_MASK, "
          "CONTROL1::DB1_SPREAD_SPECTRUM_DELAY_RISING_VALUE_MASK) failed with code %d\n",
          rc);
      return rc;
    }
  } else if (int rc = WriteRegister(0, kControl1, ~kRisingMask, 0u)) {
    m_logger.LogMessageAtLine(
        ZYN_TRACE_LEVEL_ERROR, "SetSpreadSpectrumDelay", __LINE__,
        "WriteRegister(0, Page0::CONTROL1, ~CONTROL1::DB1_SPREAD_SPECTRUM_DELAY_RISING_VALUE_MASK, "
        "0) failed with code %d\n",
        rc);
    return rc;
  }
  return 0;
}

// Reverses the packing above: a register value of 0xA80 gives 160 cycles and rising 1. Neither
// output is changed when an error is returned.
int ZYN47_TopLevelIo::GetSpreadSpectrumDelay(int& cycles, int& rising) {
  if (!IpVersionGreaterOrEqual(1, 1))
    return -8;
  unsigned value = 0;
  if (int rc = ReadRegister(0, kControl1, value)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetSpreadSpectrumDelay", __LINE__,
                              "ReadRegister(0, Page0::CONTROL1, value) failed with code %d\n", rc);
    return rc;
  }
  cycles = int((value & kDelayMask) >> kDelayShift);
  rising = (value & kRisingMask) ? 1 : 0;
  return 0;
}

// The status bit is set while the supply is good, so the fault is its inverse. A failed read
// leaves fault as it was.
int ZYN47_TopLevelIo::Get3v3IoFault(bool& fault) {
  unsigned value = 0;
  if (int rc = ReadRegister(0, kStatus, value))
    return rc;
  fault = (value & kSupplyGood) == 0;
  return 0;
}
