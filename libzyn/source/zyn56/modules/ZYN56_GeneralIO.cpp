/*
 * Drives the general I/O registers of both families through the inherited Read, Write, WriteBit
 * and Pulse helpers, addressing each register by its index in the class's m_rf_addr table rather
 * than by its offset. Neither class caches register contents: each getter reads the device again,
 * and several features are gated on the firmware version before the register is touched. Methods
 * report failure as 0, and much of the ZYN5 half also goes through Unbound or GENMOD_BOUND_OR_FAIL
 * first. DecodeFirmwareInfo and Characters unpack the identity words for both families, which then
 * apply their own rules to the result.
 */
#include "zyn56/modules/ZYN56_GeneralIO.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cstring>

using zyn56::kAbsent;

namespace {
// ZYN5 register indices.
enum Zyn5Reg : unsigned int {
  // These count rows of ZYN5_GeneralIO::m_rf_addr, so inserting a name or a row shifts everything
  // after it. Rows 0 and 1 have no name here. kName and kVariant each span two words, hence the
  // steps of 2: kName is 11, kVariant 13, kJesdDelayA 15 and kLowRate 20, the last row.
  kLeds = 2,
  kVmonMux,
  kPower,
  kClock,
  kLink,
  kDaughterPower,
  kPins,
  kPinInputs,
  kInfo,
  kName,
  kVariant = kName + 2,
  kJesdDelayA = kVariant + 2,
  kJesdDelayB,
  kJesdLockDelay,
  kJesdLockError,
  kUnused,
  kLowRate
};
// One below what the 16-bit wait field could hold, so 0xFFFF is refused.
constexpr unsigned int kMaxSysrefWait = 0xFFFE;
// Bit 16, directly above the 16-bit delay value that shares the register.
constexpr unsigned int kJesdLoad = 0x10000;

// Four characters per word, the first in the most significant byte.
void Characters(unsigned int word, char* out) {
  // Writes exactly four bytes and no terminator, which the caller has to supply. The word
  // 0x5A594E35 gives "ZYN5".
  for (unsigned int i = 0; i < 4; ++i)
    out[i] = char((word >> (24 - 8 * i)) & 0xFF);
}
} // namespace

zyn56::FirmwareInfo zyn56::DecodeFirmwareInfo(unsigned int word) {
  FirmwareInfo f{};
  f.parallel = word & 0xFF;
  f.channels = (word >> 8) & 0xF;
  // A 4-bit field in which 0 to 8 stand for themselves and 9 to 15 wrap to negative values: 9
  // becomes -7 and 15 becomes -1. Plain two's complement would turn 8 into -8, so the comparison
  // has to stay at 8.
  const int field = int((word >> 12) & 0xF);
  f.interleave = field <= 8 ? field : field - 16;
  f.width = (word >> 16) & 0xFF;
  f.full_rate = (word >> 24) & 0xF;
  f.low_rate = (word >> 28) & 0xF;
  return f;
}

// --- ZYN5 --------------------------------------------------------------------

const unsigned int ZYN5_GeneralIO::m_rf_addr[21][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x24, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent}, {0x40, kAbsent}, {0x44, kAbsent},
    {0x48, kAbsent}, {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent}, {0x58, kAbsent}, {0x5C, kAbsent},
    {0x60, kAbsent}, {0x64, kAbsent}, {0x68, kAbsent}};

// The count passed to the base must equal the number of table rows, and kLowRate must stay below
// it.
ZYN5_GeneralIO::ZYN5_GeneralIO(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5GeneralIO, m_rf_addr, 21) {}

// Writes no register; the result only tells whether AssertInitialized passed.
int ZYN5_GeneralIO::Reset() { return AssertInitialized() ? 1 : 0; }

// Each LED owns two bits four apart, and both change in one write while the mask preserves the
// other LEDs. For bit 1 with on set and flag clear, the mask is 0x22 and the value 0x02.
int ZYN5_GeneralIO::Led(unsigned int bit, bool on, bool flag) {
  const unsigned int mask = 1u << bit | 1u << (bit + 4);
  return Write(kLeds, ~mask, unsigned(on) << bit | unsigned(flag) << (bit + 4));
}

// Touches bit 3 alone, unlike Led, which would also set bit 7.
int ZYN5_GeneralIO::SetUserLED(bool on) { return WriteBit(kLeds, 3, on); }

int ZYN5_GeneralIO::SetVoltageMonitorMux(int select) {
  // A keep mask of 0 replaces the whole register with the selection.
  return AssertInitialized() ? Write(kVmonMux, 0, unsigned(select)) : 0;
}

int ZYN5_GeneralIO::PowerDownADC(unsigned int adc, bool down) {
  if (!AssertInitialized() || (adc != 1 && adc != 2))
    return 0;
  // The register bit means powered, so the request is inverted. ADC 1 uses bit 0 and ADC 2 bit 1;
  // other numbers are refused above, which also keeps adc - 1 from wrapping at 0.
  return WriteBit(kPower, adc - 1, !down);
}

int ZYN5_GeneralIO::SetFrontendRelay(unsigned int relay, bool on) {
  if (!AssertInitialized() || relay > 2)
    return 0;
  return WriteBit(kPower, relay + 1, on);
}

int ZYN5_GeneralIO::ResetPLL(bool reset) { return GuardedBit("ResetPLL", __LINE__, kClock, 0, reset); }

int ZYN5_GeneralIO::ExtrefEnable(bool on) { return GuardedBit("ExtrefEnable", __LINE__, kClock, 4, on); }

int ZYN5_GeneralIO::ClockOutBufferEnable(bool on) {
  // Bit 5 disables the buffer when set, hence the negation.
  return GuardedBit("ClockOutBufferEnable", __LINE__, kClock, 5, !on);
}

// Has no bit of its own: mode 0 turns the clock output buffer on and mode 1 turns it off, so this
// method and ClockOutBufferEnable override each other and the last call wins.
int ZYN5_GeneralIO::SetClockInputImpedance(unsigned int mode) {
  if (mode <= 1)
    return ClockOutBufferEnable(mode == 0);
  ZYN56_ERROR("SetClockInputImpedance", "Invalid clock input impedance mode, %d.\n", int(mode));
  return 0;
}

int ZYN5_GeneralIO::SendSysref() {
  GENMOD_BOUND_OR_FAIL("SendSysref");
  return Pulse(kClock, 6);
}

// Needs firmware 3.2; on older versions nothing is written and the result is 0. Bit 7 is clear
// while the mask is enabled, so the argument is inverted.
int ZYN5_GeneralIO::EnableSysrefMask(bool enable) {
  return VersionGreaterOrEqual(3, 2) ? WriteBit(kClock, 7, !enable) : 0;
}

int ZYN5_GeneralIO::UseDataClockForPllSync(bool use) {
  return VersionGreaterOrEqual(3, 3) ? WriteBit(kClock, 8, use) : 0;
}

int ZYN5_GeneralIO::SetSysrefWaitCycles(unsigned int cycles) {
  GENMOD_BOUND_OR_FAIL("SetSysrefWaitCycles");
  if (cycles > kMaxSysrefWait) {
    ZYN56_ERROR("SetSysrefWaitCycles", "Invalid sysref wait value %u\n", cycles);
    return 0;
  }
  // The wait count fills the upper half of the clock register. The mask keeps the lower half,
  // where the PLL reset, reference and SYSREF control bits live. A count of 0x10 is written as
  // 0x00100000.
  return Write(kClock, 0x0000FFFF, cycles << 16);
}

// Bit 1 of the clock register is the lock flag. Returning ok rather than 1 keeps a failed read
// from being reported as a lock.
int ZYN5_GeneralIO::VerifyDataClockLock() {
  GENMOD_BOUND_OR_FAIL("VerifyDataClockLock");
  unsigned int v = 0;
  const int ok = Read(kClock, &v);
  if (v & 2) {
    ZYN56_INFO("VerifyDataClockLock", "Data clock PLL signaled lock detect.\n");
    return ok;
  }
  ZYN56_ERROR("VerifyDataClockLock", "Data clock PLL failed to lock.\n");
  return 0;
}

// Takes the caller's name and line so that Unbound is given the public method, not this helper.
// Once the read has been tried, the value is stored whatever the outcome.
int ZYN5_GeneralIO::ReadWord(const char* function, int line, unsigned int reg, unsigned int* value) {
  if (Unbound(function, line) || value == nullptr)
    return 0;
  unsigned int v = 0;
  const int ok = Read(reg, &v);
  *value = v;
  return ok;
}

// Shares the link register with the two rate getters: the width is in bits 3 to 6, the rate in
// bits 0 to 2 and the USB3 rate in bits 7 to 9. For 0x43 the width is 8 and the rate 3. All three
// fill their output even when they return 0, so callers must check the result before using it.
int ZYN5_GeneralIO::GetPCIeLinkWidth(unsigned int* width) {
  unsigned int v = 0;
  const int ok = ReadWord("GetPCIeLinkWidth", __LINE__, kLink, &v);
  if (width)
    *width = (v >> 3) & 0xF;
  return ok;
}

int ZYN5_GeneralIO::GetPCIeLinkRate(unsigned int* rate) {
  unsigned int v = 0;
  const int ok = ReadWord("GetPCIeLinkRate", __LINE__, kLink, &v);
  // The field has one bit per rate: 1 and 2 already equal their rate, while 4 has to be mapped to
  // 3. Any value with bit 2 set gives 3.
  if (rate)
    *rate = (v & 4) ? 3 : v & 7;
  return ok;
}

int ZYN5_GeneralIO::GetPCIeUsb3LinkRate(unsigned int* rate) {
  unsigned int v = 0;
  const int ok = ReadWord("GetPCIeUsb3LinkRate", __LINE__, kLink, &v);
  if (rate)
    *rate = (v >> 7) & 7;
  return ok;
}

int ZYN5_GeneralIO::GetDaughterBoardPowerGood(bool* good) {
  unsigned int v = 0;
  const int ok = ReadWord("GetDaughterBoardPowerGood", __LINE__, kDaughterPower, &v);
  // The status bit is active low: 0 means power is good.
  if (good)
    *good = (v & 1) == 0;
  return ok;
}

int ZYN5_GeneralIO::GuardedBit(const char* function, int line, unsigned int reg, unsigned int bit, bool on) {
  return Unbound(function, line) ? 0 : WriteBit(reg, bit, on);
}

// Only pin 1 exists. For another number Unbound is still called, for its effect alone, before the
// request is refused. Just the lowest bit of value counts, so 2 acts as 0.
int ZYN5_GeneralIO::SetPin(const char* function, unsigned int pin, unsigned int bit, unsigned int value) {
  if (pin != 1) {
    Unbound(function, __LINE__);
    return 0;
  }
  return GuardedBit(function, __LINE__, kPins, bit, value & 1);
}

int ZYN5_GeneralIO::ReadPin(const char* function, unsigned int pin, unsigned int bit, unsigned int* level) {
  GENMOD_BOUND_OR_FAIL(function);
  if (pin != 1 || level == nullptr)
    return 0;
  unsigned int v = 0;
  const int ok = Read(kPinInputs, &v);
  *level = (v >> bit) & 1;
  return ok;
}

// The order matters: delay a goes out with the load bit set, b follows while that bit is still
// set, and rewriting a without it ends the load. Both registers are then read back, but the values
// are discarded and only the success of the reads counts. The chain stops at the first failure.
// Each delay is cut to 16 bits.
int ZYN5_GeneralIO::SetJesdDelay(unsigned int a, unsigned int b) {
  GENMOD_BOUND_OR_FAIL("SetJesdDelay");
  unsigned int v = 0;
  return Write(kJesdDelayA, 0, (a & 0xFFFF) | kJesdLoad) && Write(kJesdDelayB, 0, b & 0xFFFF) &&
         Write(kJesdDelayA, 0, a & 0xFFFF) && Read(kJesdDelayB, &v) && Read(kJesdDelayA, &v);
}

// A result of 0 can mean either a register value of 0 or a failed read; the same holds for
// GetJesdLockErr.
unsigned int ZYN5_GeneralIO::GetJesdDLockelay() {
  unsigned int v = 0;
  return Read(kJesdLockDelay, &v) ? v : 0;
}

unsigned int ZYN5_GeneralIO::GetJesdLockErr() {
  unsigned int v = 0;
  return Read(kJesdLockError, &v) ? v : 0;
}

int ZYN5_GeneralIO::GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width,
                                    int* interleave, unsigned int* full_rate, unsigned int* low_rate) {
  unsigned int word = 0, low_word = 0;
  bool ok = Read(kInfo, &word) != 0;
  const bool has_low_word = VersionGreaterOrEqual(2, 2);
  // The low-rate word moved: firmware 2.2 up to but not including 3.1 has it in the register that
  // is otherwise used as kJesdDelayA, and 3.1 onwards has it in kLowRate. Before 2.2 it is not
  // read at all.
  if (ok && has_low_word)
    ok = Read(VersionGreaterOrEqual(3, 1) ? kLowRate : kJesdDelayA, &low_word) != 0;
  if (!ok) {
    ZYN56_ERROR("GetFirmwareInfo", "Failed to get firmware info from device (register read failed).\n");
    return 0;
  }
  zyn56::FirmwareInfo f = zyn56::DecodeFirmwareInfo(word);
  // Firmware before 2.1 gets no rate split from the word: all its channels count as full rate,
  // whatever the top byte holds.
  if (!VersionGreaterOrEqual(2, 1)) {
    f.full_rate = f.channels;
    f.low_rate = 0;
  }
  if (channels)
    *channels = f.channels;
  if (width)
    *width = f.width;
  if (interleave)
    *interleave = f.interleave;
  if (full_rate)
    *full_rate = f.full_rate;
  if (low_rate)
    *low_rate = f.low_rate;
  if (parallel) {
    // Full-rate channels come first, then the low-rate ones. With one full-rate channel of 8
    // samples, two low-rate channels and a low-rate word of 2, the array becomes 8, 2, 2. Without
    // that word, low-rate channels get 4.
    const unsigned int n = f.full_rate + f.low_rate;
    for (unsigned int i = 0; i < n; ++i)
      parallel[i] = i < f.full_rate ? f.parallel : has_low_word ? (low_word & 0xFF) : 4;
  }
  return 1;
}

int ZYN5_GeneralIO::GetFirmwareName(char* name, char* variant) {
  const struct {
    char* out;
    unsigned int reg;
  } parts[] = {{name, kName}, {variant, kVariant}};
  // A null output is skipped without reading its registers. If the variant read fails, name has
  // already been filled.
  for (const auto& p : parts) {
    if (p.out == nullptr)
      continue;
    unsigned int a = 0, b = 0;
    if (!Read(p.reg, &a) || !Read(p.reg + 1, &b))
      return 0;
    Characters(a, p.out);
    Characters(b, p.out + 4);
    p.out[8] = 0;
  }
  return 1;
}

int ZYN5_GeneralIO::CheckValidFirmware(bool wb_hardware) {
  char name[9] = {}, variant[9] = {};
  if (!GetFirmwareName(name, variant)) {
    ZYN56_ERROR("CheckValidFirmware", "Failed to get firmware name from device (register read failed).\n");
    return 0;
  }
  // These are exact comparisons, so a name shorter than eight characters matches only if the
  // registers pad it with zero bytes.
  const bool dc = std::strcmp(name, "ZYN5DC") == 0, wb = std::strcmp(name, "ZYN5WB") == 0;
  if (std::strcmp(name, "ZYN5") != 0 && !dc && !wb) {
    ZYN56_WARN("CheckValidFirmware", "Unrecognised firmware loaded: %s-%s\n", name, variant);
    // An unknown name only causes a warning and still counts as success.
    return 1;
  }
  ZYN56_INFO("CheckValidFirmware", "Detected running firmware: %s-%s\n", name, variant);
  // Only the DC and WB builds are tied to hardware; plain ZYN5 passes on either kind.
  if ((dc && wb_hardware) || (wb && !wb_hardware)) {
    ZYN56_ERROR("CheckValidFirmware", "Running firmware (%s-%s) is not compatible with %s hardware\n", name, variant,
                wb_hardware ? "ZYN5WB" : "ZYN5DC");
    return 0;
  }
  return 1;
}

// --- ZYN6 --------------------------------------------------------------------

const unsigned int ZYN6_GeneralIO::m_rf_addr[21][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x3C, kAbsent}, {0x38, kAbsent},
    {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent}, {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent},
    {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent}};

ZYN6_GeneralIO::ZYN6_GeneralIO(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN6GeneralIO, m_rf_addr, 21) {}

// Toggling bit 8 starts a measurement, and after the wait the same bit read back as 1 marks it
// finished. The call blocks for the whole wait even if starting failed. The counter is in units of
// ten, so 1000000 is returned as 10000000.
int ZYN6_GeneralIO::EstimateRefFrequency(unsigned int* frequency) {
  if (frequency == nullptr)
    return 0;
  const bool started = WriteBit(kClock, 8, true) && WriteBit(kClock, 8, false);
  zyn::clock().SleepMs(zyn::kZyn6RefFrequencyGateMs);
  unsigned int v = 0;
  if (!started || !Read(kClock, &v) || (v & (1u << 8)) == 0 || !Read(kRefFrequency, frequency))
    return 0;
  *frequency *= 10;
  return 1;
}

int ZYN6_GeneralIO::VerifyDataClockLock() {
  unsigned int v = 0;
  const int ok = Read(kClock, &v);
  if (v & 8) {
    ZYN56_INFO("VerifyDataClockLock", "FPGA data clock PLL signaled lock detect.\n");
    return ok;
  }
  ZYN56_ERROR("VerifyDataClockLock", "FPGA data clock PLL failed to lock.\n");
  return 0;
}

// The field holds the base-2 logarithm of the lane count: 0 gives 1 lane and 3 gives 8. Unlike the
// ZYN5 getters, this one leaves the output untouched on failure.
int ZYN6_GeneralIO::GetPCIeLinkWidth(unsigned int* lanes) {
  unsigned int v = 0;
  if (lanes == nullptr || !Read(kLink, &v))
    return 0;
  *lanes = 1u << ((v >> 4) & 3);
  return 1;
}

int ZYN6_GeneralIO::GetPCIeLinkRate(unsigned int* generation) {
  unsigned int v = 0;
  if (generation == nullptr || !Read(kLink, &v))
    return 0;
  *generation = (v & 1) + 1;
  return 1;
}

int ZYN6_GeneralIO::GetSDCardInserted(bool* inserted) {
  unsigned int v = 0;
  if (inserted == nullptr || !Read(kSdCard, &v))
    return 0;
  *inserted = (v & 1) == 0;
  return 1;
}

// GPIO use of either pin needs firmware 0.2; sync only selects the wording of the error.
bool ZYN6_GeneralIO::PinsSupported(bool sync) {
  if (VersionGreaterOrEqual(0, 2))
    return true;
  ZYN56_ERROR("GPIO",
              sync ? "SYNC as GPIO is not supported by firmware.\n" : "TRIG as GPIO is not supported by firmware.\n");
  return false;
}

// The explicit test catches integers cast to the enum. A set bit makes the pin an output.
int ZYN6_GeneralIO::SetDirection(bool sync, GPIODirection dir) {
  if (!PinsSupported(sync) || (dir != GPIO_INPUT && dir != GPIO_OUTPUT))
    return 0;
  return WriteBit(kPins, sync ? 4 : 5, dir == GPIO_OUTPUT);
}

int ZYN6_GeneralIO::SetSyncGPIO(unsigned int level) { return PinsSupported(true) ? WriteBit(kPins, 2, level != 0) : 0; }
int ZYN6_GeneralIO::SetTrigGPIO(unsigned int level) {
  return PinsSupported(false) ? WriteBit(kPins, 3, level != 0) : 0;
}

int ZYN6_GeneralIO::GetSyncGPIO(unsigned int& level) {
  if (!PinsSupported(true))
    return 0;
  unsigned int v = 0;
  const int ok = Read(kPins, &v);
  level = (v >> 1) & 1;
  return ok;
}

int ZYN6_GeneralIO::GetTrigGPIO(unsigned int& level) {
  if (!PinsSupported(false))
    return 0;
  unsigned int v = 0;
  const int ok = Read(kPins, &v);
  level = (v >> 1) & 1;
  return ok;
}

bool ZYN6_GeneralIO::OnewireSupported(const char* function) {
  if (VersionGreaterOrEqual(0, 3))
    return true;
  ZYN56_ERROR(function, "Onewire communication is not supported by firmware.\n");
  return false;
}

int ZYN6_GeneralIO::ResetOnewire() { return OnewireSupported("ResetOnewire") ? Pulse(kOnewire, 10) : 0; }

// The byte must be in the low eight bits before the pulse on bit 8 sends it. The status register
// is not polled here, so returning does not prove that the transfer has ended.
int ZYN6_GeneralIO::WriteOnewire(unsigned int byte) {
  if (!OnewireSupported("WriteOnewire"))
    return 0;
  return Write(kOnewire, 0xFFFFFF00, byte & 0xFF) && Pulse(kOnewire, 8);
}

// A pulse on bit 9 starts the read, then the status register is polled until bit 8 is set, with
// the data in its low byte. On failure or timeout, byte keeps its old value.
int ZYN6_GeneralIO::ReadOnewire(unsigned int& byte) {
  if (!OnewireSupported("ReadOnewire") || !Pulse(kOnewire, 9))
    return 0;
  const uint64_t deadline = zyn::clock().NowMs() + zyn::kZyn6OnewireDoneLimitMs;
  unsigned int v = 0;
  while (true) {
    if (!Read(kOnewireStatus, &v))
      return 0;
    if (v & (1u << 8))
      break;
    // Checked after the status read, so the register is looked at at least once, and once more
    // after the last sleep, before giving up.
    if (zyn::clock().NowMs() >= deadline) {
      ZYN56_ERROR("ReadOnewire", "Onewire read did not complete within %u ms.\n", zyn::kZyn6OnewireDoneLimitMs);
      return 0;
    }
    zyn::clock().SleepMs(zyn::kZyn6OnewirePollMs);
  }
  byte = v & 0xFF;
  return 1;
}

int ZYN6_GeneralIO::GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width,
                                    unsigned int* factor) {
  unsigned int word = 0;
  if (!Read(kInfo, &word)) {
    ZYN56_ERROR("GetFirmwareInfo", "Failed to get firmware info from device (register read failed).\n");
    return 0;
  }
  const zyn56::FirmwareInfo f = zyn56::DecodeFirmwareInfo(word);
  if (parallel)
    *parallel = f.parallel;
  if (channels)
    *channels = f.channels;
  if (width)
    *width = f.width;
  // Uses the raw field instead of the signed interleave, with 0 meaning 1: a field of 12 yields 12
  // here, where DecodeFirmwareInfo gives -4.
  if (factor) {
    const unsigned int raw = (word >> 12) & 0xF;
    *factor = raw == 0 ? 1 : raw;
  }
  return 1;
}

int ZYN6_GeneralIO::GetFirmwareName(std::string& name) {
  unsigned int w[4] = {};
  for (unsigned int i = 0; i < 4; ++i)
    if (!Read(kName + i, &w[i]))
      return 0;
  // Words 0 and 1 fill the first half, 2 and 3 the second. The ninth byte of each row stays zero
  // and terminates the text.
  char text[2][9] = {};
  for (unsigned int i = 0; i < 4; ++i)
    Characters(w[i], text[i / 2] + 4 * (i % 2));
  name = text[0];
  // The suffix "NONE" marks a build without a variant and is dropped; any other is joined with a
  // hyphen.
  if (std::strcmp(text[1], "NONE") != 0)
    name += std::string("-") + text[1];
  return 1;
}

int ZYN6_GeneralIO::CheckValidFirmware() {
  std::string name;
  if (!GetFirmwareName(name)) {
    ZYN56_ERROR("CheckValidFirmware", "Failed to get firmware name from device (register read failed).\n");
    return 0;
  }
  // Only the first four characters are compared, so every ZYN6 variant matches. Other names draw a
  // warning but still return 1.
  if (name.compare(0, 4, "ZYN6") == 0)
    ZYN56_INFO("CheckValidFirmware", "Detected running firmware: %s\n", name.c_str());
  else
    ZYN56_WARN("CheckValidFirmware", "Unrecognised firmware loaded: %s\n", name.c_str());
  return 1;
}
