/*
 * Programs the synthesizer with 16-bit register writes over SPI and watches its lock state through
 * a register of the module itself. Setup runs the whole sequence: control block, first table,
 * frequency, second table, then WaitForLock. Every synthesizer access goes through PLLReg, and the
 * first one that fails ends the sequence. SetFrequency only stores a number, so it has to come
 * before Setup to have an effect.
 */
#include "Gen7Modules/ZYNGen7_PLL_LMX2592.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

namespace {

constexpr unsigned int kControl = 0x0C;
constexpr unsigned int kLockDetect = 0x10;
constexpr unsigned int kLockDetectOnMux = 0x4;

struct RegWrite {
  unsigned int reg, value;
};

// Sent in array order: after the first write to register 0 the numbers descend through both
// tables, with the divider in register 38 between them.
constexpr RegWrite kBeforeFrequency[] = {
    {0, 0x0216},  {64, 0x00AF}, {62, 0x0000}, {61, 0x0001}, {59, 0x0000}, {48, 0x03FD}, {47, 0x00CF}, {46, 0x0F23},
    {45, 0x0000}, {44, 0x0000}, {43, 0x0000}, {42, 0x0000}, {41, 0x0001}, {40, 0x0000}, {39, 0x8204},
};

constexpr RegWrite kAfterFrequency[] = {
    {36, 0x0442}, {35, 0x039B}, {34, 0xC3F0}, {33, 0x4210}, {32, 0x4210}, {31, 0x0201}, {30, 0x0034},
    {29, 0x0084}, {28, 0x2924}, {24, 0x0509}, {23, 0x8842}, {22, 0x2300}, {20, 0x012C}, {19, 0x0965},
    {14, 0x0084}, {13, 0x4000}, {12, 0x7001}, {11, 0x0018}, {10, 0x10D8}, {9, 0x0302},  {8, 0x1084},
    {7, 0x28B2},  {4, 0x1943},  {2, 0x0500},  {1, 0x0808},  {0, 0x2218},
};

// Output frequency -> feedback divider (register 38); 4500 MHz needs its
// fractional set-up first. Any other frequency programs 54.
struct FrequencyRow {
  int mhz;
  unsigned int divider;
  bool fractional;
};
constexpr FrequencyRow kFrequencies[] = {
    {3600, 36, false}, {3800, 38, false}, {4000, 40, false}, {4200, 42, false}, {4400, 44, false},
    {4500, 44, true},  {4600, 46, false}, {4800, 48, false}, {5000, 50, false}, {5200, 52, false},
};
constexpr unsigned int kDefaultDivider = 54;
constexpr RegWrite kFractional4500[] = {{45, 1}, {44, 0}, {41, 2}, {40, 0}};

} // namespace

int ZYNGen7_PLL_LMX2592::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  m_initialized = true;
  return m_reg->Write(m_base_address + kControl, 0, 1);
}

int ZYNGen7_PLL_LMX2592::PLLReg(unsigned int reg, unsigned int data, unsigned int read, unsigned int* value) {
  // The first byte holds the read flag and the 7-bit register number, then the data follows high
  // byte first. Writing 54 to register 38 sends 0x26 0x00 0x36; reading register 43 sends 0xAB and
  // two zeros.
  const char tx[3] = {char((read ? 0x80 : 0) | (reg & 0x7F)), char(read ? 0 : (data >> 8) & 0xFF),
                      char(read ? 0 : data & 0xFF)};
  char rx[3] = {};
  if (!m_spi->Send(m_spi_address, tx, 3, read ? 0x6 : 0, 0, 0, rx))
    return 0;
  // The answer is in the last two bytes. Each is made unsigned first, because a signed char
  // holding 0xAA would spread its sign over the upper bits.
  if (read && value)
    *value = (unsigned(uint8_t(rx[1])) << 8) | uint8_t(rx[2]);
  return 1;
}

int ZYNGen7_PLL_LMX2592::Powerdown() { return PLLReg(0, 0x0219); }

int ZYNGen7_PLL_LMX2592::TestWriteRead() {
  // The test patterns stay in registers 43 and 42 afterwards; Setup writes both back to 0.
  unsigned int a = 0, b = 0;
  const bool ok = PLLReg(0, 0x2210) && PLLReg(43, 0x1234) && PLLReg(43, 0, 1, &a) && PLLReg(42, 0xAA55) &&
                  PLLReg(42, 0, 1, &b) && a == 0x1234 && b == 0xAA55;
  if (!ok) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "TestWriteRead", __LINE__,
                               "PLL failed register read/write test.\n");
    return 0;
  }
  return 1;
}

int ZYNGen7_PLL_LMX2592::WaitForLock() {
  unsigned int r0 = 0;
  // Register 0 is saved here and put back on both ways out of the poll, so the lock-detect bit is
  // set only during the wait.
  if (!PLLReg(0, 0, 1, &r0) || !PLLReg(0, r0 | kLockDetectOnMux))
    return 0;
  const unsigned int address = m_rf_layout == 0 ? m_base_address + kLockDetect : zyn::kModuleAbsent;
  unsigned int lock = 0;
  bool read_ok = true;
  // At most 20 polls with 50 ms sleeps, about one second in all. A failed read ends the wait early
  // and takes the same failure path as a missing lock.
  for (int i = 0; i < kLockPolls && lock == 0; ++i) {
    if (!m_reg->Read(address, &lock)) {
      read_ok = false;
      lock = 0;
      break;
    }
    zyn::clock().SleepMs(kLockPollMs);
  }
  if (lock == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WaitForLock", __LINE__, "PLL failed lockdet\n");
    PLLReg(0, r0);
    return 0;
  }
  return PLLReg(0, r0) && read_ok;
}

int ZYNGen7_PLL_LMX2592::Setup() {
  if (!m_reg->Write(m_rf_layout == 0 ? m_base_address + kControl : zyn::kModuleAbsent, 0, 1))
    return 0;
  for (const RegWrite& w : kBeforeFrequency)
    if (!PLLReg(w.reg, w.value))
      return 0;
  FrequencyRow row{m_frequency_mhz, kDefaultDivider, false};
  for (const FrequencyRow& f : kFrequencies)
    if (f.mhz == m_frequency_mhz)
      row = f;
  // Has to follow the first table, which writes 0 to register 45 and 1 to register 41; 4500 MHz
  // changes them to 1 and 2.
  if (row.fractional)
    for (const RegWrite& w : kFractional4500)
      if (!PLLReg(w.reg, w.value))
        return 0;
  if (!PLLReg(38, row.divider))
    return 0;
  for (const RegWrite& w : kAfterFrequency)
    if (!PLLReg(w.reg, w.value))
      return 0;
  return WaitForLock();
}
