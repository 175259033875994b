/*
 * Fits the common board I/O code to this firmware by handing the base class a table of register
 * offsets and a table of clock names, and adds the spread-spectrum registers. Each setter writes
 * one register of its own on page 0 and does not trigger the update; the caller follows the
 * settings with UpdateSscFromRegisters. Values with a checked range are refused with -1 and a log
 * line before anything is written.
 */
#include "gen4/ZYN43_TopLevelIo.h"

#include "ZYNTraceLogger.h"

namespace {

// Page 0 of the ZYN43 top-level I/O IP.
const Gen4_BoardIo::Layout kLayout = {
    {40, 44, 48, 52, 56, 60, 64, 68, 76},
    88,
    {8, 7, 5, 4, 3, 1, 2, 6, 0},
    {80, 0},
    {80, 1},
    {{120, 0}, {120, 1}},
    {120, 2},
    {120, 3},
    124,
    {128, 144},
    {132, 148},
    160,
    29,
    30,
    31,
    164,
    31,
};

constexpr unsigned kClkin1 = 84, kSscUpdate = 200, kSscReduction = 204, kSscCycles = 208, kSsc500k = 212, kSsc1MA = 216,
                   kSsc1MB = 220;

// Indexed by FrequencySource, so the order must follow that enum: EXTREF_FREQ is 7 and picks the
// eighth string.
const Gen4_BoardIo::SourceNames kSourceNames = {"DRAM_C1_FREQ",      "PLL2_REFCLK_FREQ", "DATACLK_1X_FREQ",
                                                "DATACLK_2X_FREQ",   "JESD_GTXCLK_FREQ", "PCIE_AXICLK_FREQ",
                                                "JESD_CORECLK_FREQ", "EXTREF_FREQ",      "INT_OSC"};

} // namespace

namespace LogHelpers {
std::string Stringify(ZYN43_TopLevelIo::FrequencySource value) {
  return Gen4_BoardIo::SourceName(kSourceNames, int(value));
}
} // namespace LogHelpers

ZYN43_TopLevelIo::ZYN43_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout)
    : Gen4_BoardIo(hwif, logger, kLayout, kSourceNames), m_port_layout(layout) {}

// The name is a function-local static, so the returned reference stays valid after the call.
const std::string& ZYN43_TopLevelIo::GetModuleName() const {
  static const std::string name = "ZYN4Top";
  return name;
}

int ZYN43_TopLevelIo::Enumerate(unsigned base_address) { return EnumerateVersions(base_address, 2, 0, 2, 0); }

void ZYN43_TopLevelIo::LogUnknownSource(int source) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported clock source '%s' for frequency estimation.\n",
                      SourceName(source).c_str());
}

int ZYN43_TopLevelIo::EnablePllClkin1(bool enable) { return WriteBit(0, kClkin1, 1, enable); }

// Raises the update word to 1 and then returns it to 0. If the first write fails, the second is
// not tried and the first code is returned.
int ZYN43_TopLevelIo::UpdateSscFromRegisters() {
  if (int rc = WriteRegister(0, kSscUpdate, 0u, 1u))
    return rc;
  return WriteRegister(0, kSscUpdate, 0u, 0u);
}

// Keeps the low nine bits, so a negative offset goes out in two's complement: -1 becomes 0x1FF.
// Values from -256 to 255 keep distinct patterns.
int ZYN43_TopLevelIo::SetSscPhaseOffset500k(int value) {
  return WriteRegister(0, kSsc500k, 0u, unsigned(value) & 0x1FF);
}
int ZYN43_TopLevelIo::SetSscPhaseOffset1MA(int value) { return WriteRegister(0, kSsc1MA, 0u, unsigned(value) & 0x1FF); }
int ZYN43_TopLevelIo::SetSscPhaseOffset1MB(int value) { return WriteRegister(0, kSsc1MB, 0u, unsigned(value) & 0x1FF); }

int ZYN43_TopLevelIo::SetSscSpreadReduction(int value) {
  if (value < 0 || value > 7) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid SSC reduction value '%d', supported range is [0, 7].\n", value);
    return -1;
  }
  return WriteRegister(0, kSscReduction, 0u, unsigned(value));
}

// The upper limit is the largest 16-bit value; both limits themselves are accepted.
int ZYN43_TopLevelIo::SetSscClockCyclesPerSpreadUpdate(int value) {
  if (value < 1000 || value > 65535) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid SSC cycles per update '%d', supported range is [1000, 65535].\n", value);
    return -1;
  }
  return WriteRegister(0, kSscCycles, 0u, unsigned(value));
}
