/*
 * Drives an HMC7044 clock chip through byte-wide registers on an SPI bus. Register traffic goes
 * through PLLReg, which builds the frame, returns the byte read and feeds an optional trace;
 * PLLRegMasked, Pulse and ReadBit add bit-level access on top of it. Setup loads a fixed table and
 * requests a sync. The divider, external clock, sync pin and channel methods change registers that
 * this table also covers, so they have to run after Setup or be repeated after it. WaitForLock and
 * VerifySync then check the outcome. Methods return 1 for success and 0 for failure, and the trace
 * file is shared by all instances.
 */
#include "HWModules/HWMod_HMC7044.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr unsigned int kRegSoftReset = 0x000;
constexpr unsigned int kRegRequests = 0x001;
constexpr unsigned int kRegEnables = 0x003;
constexpr unsigned int kRegSyncPin = 0x005;
constexpr unsigned int kRegClearAlarms = 0x006;
constexpr unsigned int kRegScratch = 0x008;
constexpr unsigned int kRegVcoSelect = 0x00B;
constexpr unsigned int kRegPll1Alarm = 0x07C;
constexpr unsigned int kRegPll2Alarm = 0x07D;
constexpr unsigned int kRegLockLost = 0x07E;
constexpr unsigned int kRegPll1Fsm = 0x082;
constexpr unsigned int kRegHoldoverAvg = 0x083;
constexpr unsigned int kRegHoldover = 0x084;
constexpr unsigned int kRegLossOfSignal = 0x085;
constexpr unsigned int kRegChipId[3] = {0x078, 0x079, 0x07A};
constexpr unsigned int kChipId[3] = {0x51, 0x16, 0x30};
// Channel registers lie 10 addresses apart: channel 0 at 0x0C8, channel 13 at 0x0C8 + 13 * 10 =
// 0x14A.
constexpr unsigned int kFirstChannelReg = 0x0C8;
constexpr unsigned int kChannelRegStep = 10;
constexpr unsigned int kNofChannels = 14;

constexpr unsigned int kBitPll1Lock = 5;  // in the PLL1 alarm register
constexpr unsigned int kBitPll2Lock = 0;  // in the PLL2 alarm register
constexpr unsigned int kBitPhaseSync = 2; // ditto
constexpr unsigned int kBitLocked = 3;    // ditto: both loops locked
constexpr unsigned int kBitLos = 3;       // in the loss-of-signal register

constexpr unsigned int kErrorSyncFailed = 0x3702;
constexpr unsigned int kSetupSettleMs = 10;
constexpr unsigned int kSetupSyncMs = 60;
constexpr unsigned int kLockPollMs = 10;

struct RegValue {
  unsigned short address;
  unsigned char value;
};
// Written top to bottom by Setup. Several entries mirror defaults held elsewhere and must change
// together with them: 0x026 = 10, 0x01F = 1 and 0x020 = 10 are the PLL1 N, R and LOS_N defaults,
// 0x035 = 25 is the PLL2 feedback default, and 0x003 and 0x00B carry the values that
// EnableExtClk(false) restores.
constexpr RegValue kSetup[] = {
    {0x09F, 0x4D}, {0x0A0, 0xDF}, {0x0A5, 0x06}, {0x0A8, 0x06}, {0x0B0, 0x04}, {0x001, 0x40}, {0x003, 0x37},
    {0x004, 0x3C}, {0x005, 0x4A}, {0x032, 0x01}, {0x033, 0x01}, {0x034, 0x00}, {0x035, 0x19}, {0x036, 0x00},
    {0x037, 0x0F}, {0x038, 0x18}, {0x00A, 0x00}, {0x00B, 0x00}, {0x00C, 0x00}, {0x00D, 0x03}, {0x00E, 0x05},
    {0x014, 0xFF}, {0x015, 0x07}, {0x016, 0x0C}, {0x017, 0x00}, {0x018, 0x04}, {0x019, 0x00}, {0x01A, 0x06},
    {0x01B, 0x18}, {0x01C, 0x01}, {0x01D, 0x04}, {0x01E, 0x01}, {0x01F, 0x01}, {0x020, 0x0A}, {0x021, 0x01},
    {0x022, 0x00}, {0x026, 0x0A}, {0x027, 0x00}, {0x028, 0x13}, {0x029, 0x1C}, {0x05A, 0x01}, {0x05B, 0x02},
    {0x05C, 0xE8}, {0x05D, 0x03}, {0x064, 0x00}, {0x0C8, 0x00}, {0x0D2, 0x00}, {0x0DC, 0x00}, {0x0E6, 0x00},
    {0x0F0, 0xF3}, {0x0F1, 0x00}, {0x0F2, 0x00}, {0x0F7, 0x03}, {0x0F8, 0x08}, {0x0FA, 0xFD}, {0x0FB, 0xE8},
    {0x0FC, 0x03}, {0x0FE, 0x01}, {0x101, 0x01}, {0x102, 0x88}, {0x104, 0xF3}, {0x105, 0x00}, {0x106, 0x00},
    {0x10B, 0x03}, {0x10C, 0x08}, {0x10E, 0xFD}, {0x10F, 0xE8}, {0x110, 0x03}, {0x112, 0x01}, {0x115, 0x01},
    {0x116, 0x88}, {0x118, 0xF3}, {0x119, 0x08}, {0x11A, 0x00}, {0x11F, 0x00}, {0x120, 0x10}, {0x122, 0xFD},
    {0x123, 0xE8}, {0x124, 0x03}, {0x129, 0x01}, {0x12A, 0x10}, {0x12C, 0xF3}, {0x12D, 0x08}, {0x12E, 0x00},
    {0x133, 0x00}, {0x134, 0x10}, {0x136, 0xF3}, {0x137, 0x08}, {0x138, 0x00}, {0x13D, 0x00}, {0x13E, 0x10},
    {0x140, 0x00}, {0x14A, 0x00}};

// Prescaler number to its register; 0 where there is none.
unsigned int PrescalerRegister(int prescaler) {
  // Address 0 can mean "none" only because no prescaler lives there; it is a real register, the
  // one Reset writes, so callers must test for it before writing.
  switch (prescaler) {
  case HMC7044_PRESCALER_R1:
    return 0x01D;
  case HMC7044_PRESCALER_R3:
    return 0x01F;
  case HMC7044_PRESCALER_R4:
    return 0x020;
  default:
    return 0;
  }
}

// The access trace shared by every instance; several devices may trace at once.
struct RegisterDump {
  // Guards the file pointer and keeps each trace line whole when several devices write at once.
  std::mutex lock;
  FILE* file = nullptr;
};
RegisterDump& Dump() {
  // A function-local static is built on first use, and its initialisation is thread-safe since
  // C++11.
  static RegisterDump dump;
  return dump;
}

char Bit(unsigned int value, unsigned int bit) { return (value >> bit) & 1 ? '1' : '0'; }

} // namespace

// Before C++17 a static constexpr array that is odr-used needs this definition outside the class,
// or linking can fail.
constexpr unsigned int HWMod_HMC7044::kSoftResetRounds[2];

int HWMod_HMC7044::Init(unsigned int chip_select) {
  m_chip_select = chip_select;
  return 1;
}

// Sends one three-byte frame: read flag plus the upper four address bits, the low address byte,
// then the data. A read of 0x133 sends 81 33 00, and a write of 0x0A to 0x020 sends 00 20 0A. Only
// successful transfers reach the trace.
int HWMod_HMC7044::PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value) {
  const char tx[3] = {char((read ? 0x80 : 0) | ((address >> 8) & 0x0F)), char(address & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  const int ok = m_spi->Send(m_chip_select, tx, 3, read ? 4 : 0, 0, 0, rx);
  // The cast keeps a byte such as 0xFF from being sign-extended where char is signed.
  const unsigned int received = static_cast<unsigned char>(rx[2]);
  // Filled in even when the transfer failed, so callers must check the result before using the
  // value.
  if (read_value)
    *read_value = received;
  if (!ok)
    return 0;
  RegisterDump& dump = Dump();
  // Taken after the transfer, so the lock covers the trace file and not the SPI bus.
  std::lock_guard<std::mutex> hold(dump.lock);
  if (dump.file) {
    std::fprintf(dump.file, "0x%04x, 0x%02x, %s\n", address & 0xFFFF, read ? received : (value & 0xFF),
                 read ? "R" : "W");
    // Flushed per line, so the trace is handed to the system even if the process ends abruptly.
    std::fflush(dump.file);
  }
  return 1;
}

// Reads the register, replaces the bits in mask and writes it back. With 0x4A stored, value 0x20
// and mask 0x20 give 0x6A. If the read fails nothing is written, since the other bits would be
// unknown.
int HWMod_HMC7044::PLLRegMasked(unsigned int address, unsigned int value, unsigned int mask) {
  unsigned int old = 0;
  if (!PLLReg(address, 0, true, &old))
    return 0;
  return PLLReg(address, (value & mask) | (old & ~mask), false, nullptr);
}

// Sets the bit, then clears it, keeping the neighbours. With 0x40 in the request register, as
// Setup leaves it, bit 7 gives the writes 0xC0 and 0x40. A failure in the second half returns 0
// with the bit possibly still set.
int HWMod_HMC7044::Pulse(unsigned int address, unsigned int bit) {
  return PLLRegMasked(address, 1u << bit, 1u << bit) && PLLRegMasked(address, 0, 1u << bit) ? 1 : 0;
}

// A failed read yields set = false, which lets the Verify methods ignore the return value.
int HWMod_HMC7044::ReadBit(unsigned int address, unsigned int bit, bool& set) {
  unsigned int value = 0;
  const int ok = PLLReg(address, 0, true, &value);
  set = ok && ((value >> bit) & 1);
  return ok;
}

int HWMod_HMC7044::Reset() {
  return PLLReg(kRegSoftReset, 1, false, nullptr) && PLLReg(kRegSoftReset, 0, false, nullptr) ? 1 : 0;
}

// The alarms are cleared only after the reset pulse went through, so later alarm reads start
// afresh.
int HWMod_HMC7044::SoftReset() { return Pulse(kRegRequests, 1) && ClearAlarms() ? 1 : 0; }

int HWMod_HMC7044::ClearAlarms() {
  return PLLReg(kRegClearAlarms, 1, false, nullptr) && PLLReg(kRegClearAlarms, 0, false, nullptr) ? 1 : 0;
}

int HWMod_HMC7044::SyncRequest() { return Pulse(kRegRequests, 7); }

int HWMod_HMC7044::PulseGenRequest() { return Pulse(kRegRequests, 2); }

// The three ID bytes are read in address order, low byte first, but logged high byte first, so the
// expected chip would show as 301651. After a failed read the remaining bytes stay 0 and the
// mismatch branch handles it.
int HWMod_HMC7044::VerifyChipID() {
  unsigned int id[3] = {};
  int ok = 1;
  for (int i = 0; i < 3 && ok; ++i)
    ok = PLLReg(kRegChipId[i], 0, true, &id[i]);
  if (ok && id[0] == kChipId[0] && id[1] == kChipId[1] && id[2] == kChipId[2]) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL detected: HMC7044\n");
    return 1;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifyChipID", __LINE__,
                             "PLL returned unknown chip ID: %02X%02X%02X\n", id[2], id[1], id[0]);
  return 0;
}

int HWMod_HMC7044::TestWriteRead() {
  // The start values differ from the expected ones, so a read that delivers nothing cannot pass.
  // Both patterns are needed to catch bits stuck at 0 or at 1.
  unsigned int high = 0, low = 1;
  const bool ok = PLLReg(kRegScratch, 0xFF, false, nullptr) && PLLReg(kRegScratch, 0, true, &high) && high == 0xFF &&
                  PLLReg(kRegScratch, 0, false, nullptr) && PLLReg(kRegScratch, 0, true, &low) && low == 0;
  if (ok)
    return 1;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "TestWriteRead", __LINE__, "PLL failed register read/write test.\n");
  return 0;
}

// The table stops at the first failed write and the sync request is then skipped. The closing wait
// runs in either case. Repeating Setup returns the dividers and the clock source to the table
// values.
int HWMod_HMC7044::Setup() {
  zyn::clock().SleepMs(kSetupSettleMs);
  bool written = true;
  for (const RegValue& r : kSetup)
    if (!(written = PLLReg(r.address, r.value, false, nullptr) != 0))
      break;
  const int result = written ? SyncRequest() : 0;
  zyn::clock().SleepMs(kSetupSyncMs);
  return result;
}

int HWMod_HMC7044::SetReferenceFrequency(float mhz) {
  // Written as a negated range so that NaN is rejected as well.
  if (!(mhz >= 1.0f && mhz <= 500.0f)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetReferenceFrequency", __LINE__,
                               "Reference frequency %9.5fMHz out of range (Allowed is 1 - 500 MHz)\n", double(mhz));
    return 0;
  }
  // Only stored here; the chip changes when ApplyReferenceFrequency runs.
  m_reference_frequency = mhz;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Reference frequency set to %9.5f MHz\n", double(mhz));
  return 1;
}

int HWMod_HMC7044::GetReferenceFrequency(float& mhz) {
  mhz = m_reference_frequency;
  return 1;
}

// The triple 10, 1, 10 switches the override off and hands the choice back to the search. A los_n
// of 0 stands for 10, but it is replaced after the comparison, so 10, 1, 0 still counts as an
// override. Nothing is written until ApplyReferenceFrequency.
int HWMod_HMC7044::OverridePll1Dividers(int n, int r, int los_n) {
  if (n == 10 && r == 1 && los_n == 10) {
    m_pll1_override = false;
  } else {
    m_pll1_override = true;
    if (los_n == 0)
      los_n = 10;
  }
  m_pll1_n_override = n;
  m_pll1_r_override = r;
  m_pll1_los_n_override = los_n;
  return 1;
}

int HWMod_HMC7044::ApplyReferenceFrequency() {
  const double f = m_reference_frequency;
  if (m_pll1_override) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                         "Overriding PLL1 dividers (selected reference frequency of %9.5fMHz) with N=%3u and R=%3u "
                         "(LOS_N=%3u).\n",
                         f, unsigned(m_pll1_n_override), unsigned(m_pll1_r_override), unsigned(m_pll1_los_n_override));
    return SetFeedback0Divider(unsigned(m_pll1_n_override)) &&
                   SetClockPrescaler(HMC7044_PRESCALER_R3, unsigned(m_pll1_r_override)) &&
                   SetClockPrescaler(HMC7044_PRESCALER_R4, unsigned(m_pll1_los_n_override))
               ? 1
               : 0;
  }
  // Looks for the smallest N for which N * f / 100 is within 0.005 of a whole number R. At 10 MHz
  // that is N = 10, R = 1; at 150 MHz N = 1 gives 1.5 and is skipped, then N = 2 gives R = 3.
  for (unsigned int n = 1; n <= 254; ++n) {
    const double x = n * f / 100.0;
    const double r = std::round(x);
    if (std::fabs(x - r) > 0.005 || r < 1.0)
      continue;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                         "Search for PLL1 dividers based on selected reference frequency of %9.5fMHz succeeded with "
                         "N=%3u and R=%3u.\n",
                         f, n, unsigned(r));
    // N goes both to the feedback divider and to prescaler R4, the place the override path uses
    // for LOS_N. A failed write ends the chain and leaves the earlier ones in effect.
    return SetFeedback0Divider(n) && SetClockPrescaler(HMC7044_PRESCALER_R3, unsigned(r)) &&
                   SetClockPrescaler(HMC7044_PRESCALER_R4, n)
               ? 1
               : 0;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ApplyReferenceFrequency", __LINE__,
                             "Search for PLL1 dividers based on selected reference frequency of %9.5fMHz failed.\n", f);
  return 0;
}

int HWMod_HMC7044::SetClockPrescaler(int prescaler, unsigned int value) {
  const unsigned int reg = PrescalerRegister(prescaler);
  // An unknown prescaler number fails without any bus access.
  return reg ? PLLReg(reg, value, false, nullptr) : 0;
}

// A 14-bit value split over two registers, upper six bits first: 300 (0x12C) writes 0x01 to 0x022
// and 0x2C to 0x021.
int HWMod_HMC7044::SetR0Divider(unsigned int r) {
  return PLLReg(0x022, (r >> 8) & 0x3F, false, nullptr) && PLLReg(0x021, r & 0xFF, false, nullptr) ? 1 : 0;
}

int HWMod_HMC7044::SetFeedback0Divider(unsigned int n) {
  return PLLReg(0x027, (n >> 8) & 0x3F, false, nullptr) && PLLReg(0x026, n & 0xFF, false, nullptr) ? 1 : 0;
}

int HWMod_HMC7044::SetFeedbackDivider(int n) {
  if (n < 8 || n > 65535) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetFeedbackDivider", __LINE__,
                               "Value %d outside allowed range for PLL2 feedback divider.\n", n);
    return 0;
  }
  m_pll2_feedback_divider = static_cast<unsigned short>(n);
  // 0x033 gets the same 1 as in Setup, then N follows low byte first. The default of 25 gives 0x19
  // and 0x00.
  return PLLReg(0x033, 1, false, nullptr) && PLLReg(0x035, unsigned(n) & 0xFF, false, nullptr) &&
                 PLLReg(0x036, unsigned(n) >> 8, false, nullptr)
             ? 1
             : 0;
}

int HWMod_HMC7044::EnableExtClk(bool on) {
  if (on)
    return PLLReg(kRegEnables, 0x06, false, nullptr) && PLLReg(kRegVcoSelect, 0x09, false, nullptr) &&
                   PLLRegMasked(kRegSyncPin, 0x20, 0x20)
               ? 1
               : 0;
  // Leaving external mode clears the pin bit first, then restores the two values Setup uses, the
  // reverse order of switching on.
  return PLLRegMasked(kRegSyncPin, 0, 0x20) && PLLReg(kRegEnables, 0x37, false, nullptr) &&
                 PLLReg(kRegVcoSelect, 0, false, nullptr)
             ? 1
             : 0;
}

// Writes the same three registers as EnableExtClk, so whichever ran last decides the clock source.
// Switching off is identical for both.
int HWMod_HMC7044::EnableExtVCO(bool on) {
  // Records the request before any write, so IsExtVCOEnabled tells what was asked for, not whether
  // the chip accepted it.
  m_ext_vco_enabled = on;
  if (!on)
    return EnableExtClk(false);
  if (!(PLLReg(kRegEnables, 0x27, false, nullptr) && PLLReg(kRegVcoSelect, 0x07, false, nullptr) &&
        PLLRegMasked(kRegSyncPin, 0x20, 0x20)))
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "External VCO enabled\n");
  return 1;
}

int HWMod_HMC7044::SetSyncPinMode(unsigned int mode) {
  if (mode > 3)
    return 0;
  // The mode occupies bits 7 and 6: mode 2 writes 0x80 there and keeps the lower six bits, among
  // them the external clock bit 0x20.
  return PLLRegMasked(kRegSyncPin, mode << 6, 0xC0);
}

int HWMod_HMC7044::EnableChannelSync(bool on) {
  // Stops at the first failure, with the channels before it already switched.
  for (unsigned int i = 0; i < kNofChannels; ++i)
    if (!PLLRegMasked(kFirstChannelReg + i * kChannelRegStep, on ? 0x40 : 0, 0x40))
      return 0;
  return 1;
}

// Returns 0 both for an unlocked loop and for a failed read; IsLocked keeps the two apart by
// returning the read result and passing the lock state through its argument.
int HWMod_HMC7044::VerifyPll1Lock() {
  bool locked = false;
  ReadBit(kRegPll1Alarm, kBitPll1Lock, locked);
  return locked ? 1 : 0;
}

int HWMod_HMC7044::VerifyPll2Lock() {
  bool locked = false;
  ReadBit(kRegPll2Alarm, kBitPll2Lock, locked);
  return locked ? 1 : 0;
}

int HWMod_HMC7044::IsLocked(bool& locked) { return ReadBit(kRegPll2Alarm, kBitLocked, locked); }

int HWMod_HMC7044::ReadPll1LockLostAlarm(bool& alarm) { return ReadBit(kRegLockLost, 5, alarm); }

int HWMod_HMC7044::ReadPll2LockLostAlarm(bool& alarm) { return ReadBit(kRegLockLost, 6, alarm); }

// The return value tells whether the register could be read, while *status tells whether the
// reference is present: 1 for a signal, 0 for loss. A null status only logs.
int HWMod_HMC7044::CheckReferenceClockStatus(int* status) {
  unsigned int los = 0;
  if (!PLLReg(kRegLossOfSignal, 0, true, &los)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "CheckReferenceClockStatus", __LINE__,
                               "PLL1 reference clock status check failed.\n");
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1 Loss Of Signal = %1u (active ref clock).\n", (los >> kBitLos) & 1);
  if (status) {
    if (m_pll1_override) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1 is in override mode, Loss Of Signal is therefore not reliable. "
                                                 "Returning status = 1.\n");
      *status = 1;
    } else {
      *status = ((los >> kBitLos) & 1) ? 0 : 1;
    }
  }
  return 1;
}

// The format must hold exactly three %c, filled with bits 2, 1 and 0: a state of 5 prints 101.
void HWMod_HMC7044::LogFsmState(const char* format) {
  unsigned int fsm = 0;
  PLLReg(kRegPll1Fsm, 0, true, &fsm);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, format, Bit(fsm, 2), Bit(fsm, 1), Bit(fsm, 0));
}

// Runs each requested check even if the other failed, so the log covers both loops. The level
// applies to the failure messages; successes go out at trace level.
int HWMod_HMC7044::VerifyLockStatus(unsigned int level, bool check_pll1, bool check_pll2) {
  int result = 1;
  if (check_pll1) {
    if (VerifyPll1Lock()) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "PLL1 exit lock detect check OK.\n");
    } else {
      LogFsmState("PLL1 FSM State      = %c%c%c.\n");
      m_logger->LogMessage(level, "PLL1 exit lock detect check failed.\n");
      result = 0;
    }
  }
  if (check_pll2) {
    if (VerifyPll2Lock()) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "PLL2 exit lock detect check OK.\n");
    } else {
      m_logger->LogMessage(level, "PLL2 exit lock detect check failed.\n");
      result = 0;
    }
  }
  return result;
}

// Polls the combined lock bit up to kLockRounds times, sleeping 10 ms before each read, which
// makes at least 900 ms until it gives up. The PLL1 register is read along only for the report
// that follows a timeout.
int HWMod_HMC7044::WaitForLock() {
  unsigned int pll1 = 0, pll2 = 0;
  unsigned int rounds = 0;
  bool read_ok = true;
  while (rounds < kLockRounds) {
    // Tested before the sleep, so the resets come after 30 and 61 unsuccessful polls and the chip
    // gets a pause before the next read. The counter runs on, so a reset does not extend the total
    // wait.
    if (rounds == kSoftResetRounds[0] || rounds == kSoftResetRounds[1]) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Issuing soft reset of PLL.\n");
      SoftReset();
    }
    zyn::clock().SleepMs(kLockPollMs);
    ++rounds;
    read_ok = PLLReg(kRegPll1Alarm, 0, true, &pll1) && PLLReg(kRegPll2Alarm, 0, true, &pll2);
    if (!read_ok || ((pll2 >> kBitLocked) & 1))
      break;
  }
  // The figure counts polls of 10 ms each, not milliseconds.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL2+PLL1 lock time: %u.\n", rounds);
  // A bus failure ends here without a lock error code, because the lock state is unknown.
  if (!read_ok)
    return 0;
  if ((pll2 >> kBitLocked) & 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL signaled lock detect.\n");
    return 1;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1+PLL2 combined lock detect : %1u\n", (pll2 >> kBitLocked) & 1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1 lock detect   : %1u\n", (pll1 >> kBitPll1Lock) & 1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1 alarm register: 0x%02X\n", pll1);
  // Each loop gets its own error code from the last values polled, so both codes can be raised by
  // one timeout.
  if (!((pll1 >> kBitPll1Lock) & 1))
    m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL1_NOT_LOCKED, __FILE__, "WaitForLock", __LINE__);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL2 lock detect   : %1u\n", (pll2 >> kBitPll2Lock) & 1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL2 alarm register: 0x%02X\n", pll2);
  if (!((pll2 >> kBitPll2Lock) & 1))
    m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL2_NOT_LOCKED, __FILE__, "WaitForLock", __LINE__);
  unsigned int los = 0;
  PLLReg(kRegLossOfSignal, 0, true, &los);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "PLL1 Loss Of Signal = %1u (active ref clock).\n", (los >> kBitLos) & 1);
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WaitForLock", __LINE__,
                             "PLL failed to lock. Is reference clock signal properly setup and connected?\n");
  return 0;
}

int HWMod_HMC7044::VerifySync() {
  bool synced = false;
  // A failed read leaves synced false and is reported as a sync failure too.
  ReadBit(kRegPll2Alarm, kBitPhaseSync, synced);
  if (synced)
    return 1;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifySync", __LINE__,
                             "PLL clock output phase status is zero, which indicates SYNC processing failure.\n");
  m_logger->UpdateErrorCode(kErrorSyncFailed, __FILE__, "VerifySync", __LINE__);
  return 0;
}

int HWMod_HMC7044::ReportStatusToLog(unsigned int mode, unsigned int marker) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Marker %u\n", marker);
  if (mode == 1) {
    unsigned int dac = 0, avg = 0;
    PLLReg(kRegHoldover, 0, true, &dac);
    PLLReg(kRegHoldoverAvg, 0, true, &avg);
    // One byte holds both values: 0xC0 prints DAC 064 and COMP=1.
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL1 Holdover DAC : %03u (avg=%03u) COMP=%1u\n", dac & 0x7F,
                         avg & 0x7F, (dac >> 7) & 1);
    LogFsmState("PLL1 FSM State   : %c%c%c.\n");
  }
  return 1;
}

int HWMod_HMC7044::EnableRegisterFileDump(const char* folder) {
  RegisterDump& dump = Dump();
  std::lock_guard<std::mutex> hold(dump.lock);
  // A second call keeps the file already open and ignores the new folder.
  if (dump.file)
    return 1;
  // The name is appended directly, so folder must end with a separator; null means the working
  // directory.
  const std::string path = std::string(folder ? folder : "") + "hmc7044_register_dump.csv";
  dump.file = std::fopen(path.c_str(), "w");
  if (!dump.file)
    return 0;
  std::fputs("Address, Value, R/W\n", dump.file);
  std::fflush(dump.file);
  return 1;
}

void HWMod_HMC7044::DisableRegisterFileDump() {
  RegisterDump& dump = Dump();
  std::lock_guard<std::mutex> hold(dump.lock);
  if (dump.file)
    std::fclose(dump.file);
  // Reset under the lock, so PLLReg in other threads stops tracing instead of using a closed file.
  dump.file = nullptr;
}
