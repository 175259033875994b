/*
 * Programs LMK04821 clock chips over SPI through a shared base class and two board variants. The
 * base supplies register access, the identity check, divider encoding and lock polling. The Gen7
 * class keeps its settings in members: setters with an apply flag either store a value for the
 * next Setup or also write it at once, and the Apply methods derive dividers from the stored
 * frequencies. The ZYN6 class mostly stores settings, so these have to be in place before its
 * Setup, which uses fixed PLL2 dividers. After Setup, the Verify methods poll for lock and raise
 * error codes.
 */
#include "HWModules/HWMod_LMK04821.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <cmath>
#include <initializer_list>

// Macros rather than functions so that __LINE__ is the line of the caller; they need m_logger in
// scope.
#define LMK_ERROR(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, op, __LINE__, __VA_ARGS__)
#define LMK_INFO(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, op, __LINE__, __VA_ARGS__)

namespace {

constexpr unsigned int kPll1Status = 0x182, kPll2Status = 0x183, kLossOfSignal = 0x184;
// Both PLL status registers use the same bit positions, so the two masks serve either one.
constexpr unsigned int kLockBit = 1u << 1, kDldLostBit = 1u << 2;
constexpr int kPll2RMax = 16383;
// 262143, the largest value the three registers of WriteDivider18 can carry.
constexpr int kDivider18Max = (1 << 18) - 1;

// The register blocks of the Gen7 sequence that take no setting.
constexpr unsigned short kGen7Outputs[][2] = {
    {0x106, 0xFF}, {0x10E, 0xFF}, {0x110, 0x64}, {0x111, 0x55}, {0x113, 0x00}, {0x114, 0x00}, {0x115, 0x00},
    {0x116, 0xF7}, {0x117, 0x01}, {0x118, 0x64}, {0x119, 0x55}, {0x11B, 0x23}, {0x11C, 0x22}, {0x11D, 0x1C},
    {0x11E, 0x40}, {0x11F, 0x11}, {0x120, 0x61}, {0x121, 0x55}, {0x123, 0x26}, {0x124, 0x22}, {0x125, 0x11},
    {0x126, 0x00}, {0x127, 0x55}, {0x128, 0x61}, {0x129, 0x55}, {0x12B, 0x26}, {0x12C, 0x22}, {0x12D, 0x11},
    {0x12E, 0x00}, {0x12F, 0x55}, {0x136, 0xFF}};
constexpr unsigned short kGen7Pll1[][2] = {{0x139, 0x02}, {0x13A, 0x00}, {0x13B, 0x64}, {0x13C, 0x00},
                                           {0x13D, 0x08}, {0x13E, 0x00}};
// 0x143 gets 0xD2 here and 0x52 as the last write of both Setup methods, so bit 7 stays set while
// the rest is being programmed.
constexpr unsigned short kCommonPll1Tail[][2] = {{0x140, 0x00}, {0x141, 0x00}, {0x142, 0x00}, {0x143, 0xD2},
                                                 {0x144, 0x00}, {0x145, 0x7F}, {0x146, 0x00}};
constexpr unsigned short kGen7Status[][2] = {{0x148, 0x0B}, {0x149, 0x0B}, {0x14A, 0x02}, {0x14B, 0x16},
                                             {0x14C, 0x00}, {0x14D, 0x00}, {0x14E, 0x19}, {0x14F, 0x7F},
                                             {0x150, 0x49}, {0x151, 0x02}, {0x152, 0x00}};
constexpr unsigned short kGen7Pll1Loop[][2] = {{0x15B, 0x14}, {0x15C, 0x3F}, {0x15D, 0xFF},
                                               {0x15E, 0x00}, {0x15F, 0x0B}};
// Sent before 0x166 to 0x168 although the addresses are higher, so the order of the tables in
// Setup is not address order and should be kept.
constexpr unsigned short kCommonPll2Misc[][2] = {{0x171, 0xAA}, {0x172, 0x02}, {0x174, 0x05},
                                                 {0x17C, 0x15}, {0x17D, 0x33}};
constexpr unsigned short kCommonPll2Tail[][2] = {{0x169, 0x59}, {0x16A, 0x3F}, {0x16B, 0xFF}, {0x16C, 0x00},
                                                 {0x16D, 0x00}, {0x16E, 0x13}, {0x173, 0x00}};

// Writes a table of {address, value} pairs; 0 at the first failure.
template <unsigned long N>
int WriteTable(HWMod_LMK04821_Base& chip, const unsigned short (&table)[N][2]) {
  for (const auto& w : table)
    if (!chip.PLLReg(w[0], w[1], false, nullptr))
      return 0;
  return 1;
}

// The limit itself counts as near, and NaN does not.
bool Near(double value, double target, double tolerance) { return std::fabs(value - target) <= tolerance; }

} // namespace

int HWMod_LMK04821_Base::Init(unsigned int chip_select) {
  m_chip_select = chip_select;
  return 1;
}

int HWMod_LMK04821_Base::PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value) {
  const char tx[3] = {char((read ? 0x80 : 0) | ((address >> 8) & 0x0F)), char(address & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  // On failure read_value is left untouched, so callers preset their variables, mostly to 0.
  if (!m_spi->Send(m_chip_select, tx, 3, read ? 4 : 0, 0, 0, rx))
    return 0;
  const unsigned int got = static_cast<unsigned char>(rx[2]);
  if (read_value)
    *read_value = got;
  if (m_deep_debug) {
    if (read)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, " ReadPLLReg(0x%03X)=0x%02X\n", address, got);
    else
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "WritePLLReg(0x%03X)=0x%02X\n", address, value & 0xFF);
  }
  return 1;
}

// The second ID byte is read only if the first read worked. Callers pass both IDs as 0, so a
// failed read cannot match 0xD0 and 0x5B, and a match implies read_result is 1.
bool HWMod_LMK04821_Base::IdentityMatches(int& read_result, unsigned int& id4, unsigned int& id5) {
  read_result = PLLReg(4, 0, true, &id4) && PLLReg(5, 0, true, &id5) ? 1 : 0;
  return id4 == 0xD0 && id5 == 0x5B;
}

int HWMod_LMK04821_Base::TestWriteRead() {
  // Uses 0x15D, which Setup programs to 0xFF, and leaves 0x00 there, so this test belongs before
  // Setup.
  for (unsigned int pattern : {0xFFu, 0x00u}) {
    unsigned int back = 0;
    if (!WriteReg(0x15D, pattern) || !PLLReg(0x15D, 0, true, &back) || back != pattern) {
      LMK_ERROR("TestWriteRead", "PLL failed register read/write test.\n");
      return 0;
    }
  }
  return 1;
}

// A failed read gives *value = 0, so only the return value separates "not lost" from "not read".
// The pointer may be null.
int HWMod_LMK04821_Base::ReadPLL1DLDLostFlag(unsigned int* value) {
  unsigned int status = 0;
  const int result = PLLReg(kPll1Status, 0, true, &status);
  if (value)
    *value = (status & kDldLostBit) ? 1 : 0;
  return result;
}

int HWMod_LMK04821_Base::ReadPLL2DLDLostFlag(unsigned int* value) {
  unsigned int status = 0;
  const int result = PLLReg(kPll2Status, 0, true, &status);
  if (value)
    *value = (status & kDldLostBit) ? 1 : 0;
  return result;
}

// The flags are cleared by writing 1 and then 0 to the status registers they are read from;
// stopping after the 1 would leave the clear request standing.
int HWMod_LMK04821_Base::ClearDLDLostFlags() {
  return WriteReg(kPll1Status, 1) && WriteReg(kPll1Status, 0) && WriteReg(kPll2Status, 1) &&
                 WriteReg(kPll2Status, 0)
             ? 1
             : 0;
}

int HWMod_LMK04821_Base::ReadLossOfSignal(unsigned int input, unsigned int* value) {
  if (input > 1)
    return 0;
  unsigned int status = 0;
  if (!PLLReg(kLossOfSignal, 0, true, &status))
    return 0;
  // Inputs 0 and 1 are bits 0 and 1 of the register: 0x02 means input 1 has lost its signal.
  if (value)
    *value = (status >> input) & 1;
  return 1;
}

// The register blocks sync where bits are set, hence 0 to allow it. Both Setup methods write 0
// here, so a block has to be requested again after them.
int HWMod_LMK04821_Base::AllowDividerSync(bool allow) { return WriteReg(0x144, allow ? 0 : 0xFF); }

int HWMod_LMK04821_Base::SetStatusPinFunction(unsigned int pin, unsigned int function) {
  if (pin != 1 && pin != 2)
    return 0;
  // The function code sits above three fixed low bits: function 1 gives 0x0B, which Gen7 Setup
  // uses for pin 1, and function 2 gives 0x13, which both Setup methods use for pin 2.
  return WriteReg(pin == 1 ? 0x15F : 0x16E, function * 8 + 3);
}

// Without wait it reads once; with wait it reads up to kLmkLockPolls times and pauses only between
// reads, so a locked PLL returns at once. On failure status holds the last value for the caller's
// message.
bool HWMod_LMK04821_Base::PollLock(int pll, bool wait, unsigned int& status) {
  const unsigned int reads = wait ? zyn::kLmkLockPolls : 1;
  for (unsigned int i = 0; i < reads; ++i) {
    if (i != 0)
      zyn::clock().SleepMs(zyn::kLmkLockPollMs);
    // Cleared on each pass so that a failed read cannot leave a value from the round before.
    status = 0;
    // A failed read is no lock.
    if (PLLReg(pll == 1 ? kPll1Status : kPll2Status, 0, true, &status) && (status & kLockBit))
      return true;
  }
  return false;
}

void HWMod_LMK04821_Base::LogLocked(int pll) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, pll == 1 ? "PLL1 signaled lock detect.\n" : "PLL2 signaled lock detect.\n");
}

// The upper six bits go to the lower address: 1000 (0x3E8) writes 0x03, then 0xE8.
int HWMod_LMK04821_Base::WriteDivider14(unsigned int high, unsigned int value) {
  return WriteReg(high, (value >> 8) & 0x3F) && WriteReg(high + 1, value & 0xFF) ? 1 : 0;
}

// Three registers, highest bits first: 100000 (0x186A0) writes 0x01, 0x86, 0xA0.
int HWMod_LMK04821_Base::WriteDivider18(unsigned int first, unsigned int value) {
  return WriteReg(first, (value >> 16) & 0x03) && WriteReg(first + 1, (value >> 8) & 0xFF) &&
                 WriteReg(first + 2, value & 0xFF)
             ? 1
             : 0;
}

// ---------------------------------------------------------------------------
// Gen7 boards

int HWMod_LMK04821::SetDeepDebug(bool on) {
  m_deep_debug = on;
  return 1;
}

// 0x149 gets its Setup value straight after the reset, without waiting for Setup to run.
int HWMod_LMK04821::Reset() { return WriteReg(0x000, 0x80) && WriteReg(0x149, 0x0B) ? 1 : 0; }

int HWMod_LMK04821::VerifyChipID() {
  int result = 0;
  unsigned int id4 = 0, id5 = 0;
  if (IdentityMatches(result, id4, id5)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL detected: LMK04821\n");
    return result;
  }
  LMK_ERROR("VerifyChipID", "PLL returned unknown chip ID\n");
  return 0;
}

// Accepts 0 to 2 and only stores the choice, while SetPLL1Input takes 0 or 1 and can write it as
// well.
int HWMod_LMK04821::SetClkin(unsigned int clkin) {
  if (clkin > 2)
    return 0;
  m_clkin = int(clkin);
  return 1;
}

int HWMod_LMK04821::Setup(unsigned int clkin) { return SetClkin(clkin) ? Setup() : 0; }

// One register carries two settings: the low digit is 8 with the reference output on and C with it
// off, the high digit is 4 for direct clock and 2 otherwise. Setup builds the same four values
// inline, so a change is needed in both places.
int HWMod_LMK04821::Register138(bool ref_out, bool direct) const {
  return ref_out ? (direct ? 0x48 : 0x28) : (direct ? 0x4C : 0x2C);
}

// The prescaler starts at bit 5 and the oscillator range at bit 2, the latter only for feedback
// path 1. Prescaler 2 with range 1 gives 0x44 on path 1 and 0x40 on path 0.
int HWMod_LMK04821::Register162() const {
  return (m_pll2_prescaler << 5) | (m_pll2_feedback_path == 1 ? m_oscin_range << 2 : 0);
}

int HWMod_LMK04821::SetPLL1Input(unsigned int input, bool apply) {
  if (input > 1)
    return 0;
  // With apply set, the member changes only after a successful write, so a failure keeps the
  // earlier setting for the next Setup. The other apply setters follow the same rule.
  if (apply && !WriteReg(0x147, input * 16 + 0x0A))
    return 0;
  m_clkin = int(input);
  return 1;
}

int HWMod_LMK04821::SetClkin1DirectClock(bool on, bool apply) {
  // Register 0x138 also holds the reference output state, so the stored one is passed in to keep
  // it from being changed.
  if (apply && (!WriteReg(0x147, on ? 0x02 : 0x1A) || !WriteReg(0x138, Register138(m_ref_out_enabled != 0, on))))
    return 0;
  m_clkin1_direct_clock = on ? 1 : 0;
  return 1;
}

int HWMod_LMK04821::EnableRefOut(bool on) {
  if (!WriteReg(0x138, Register138(on, m_clkin1_direct_clock != 0)))
    return 0;
  m_ref_out_enabled = on ? 1 : 0;
  return 1;
}

int HWMod_LMK04821::SetPLL2FeedbackPath(unsigned int path, bool apply) {
  if (path > 1)
    return 0;
  if (apply) {
    const int written = WriteReg(0x13F, path * 16 + 0x0D);
    // The pause follows the path switch and comes before the 0x166 to 0x168 divider is written; it
    // also runs when the switch itself failed.
    zyn::clock().SleepMs(zyn::kLmkFeedbackSettleMs);
    if (!written || !WriteReg(0x166, 0) || !WriteReg(0x167, 0) || !WriteReg(0x168, path ? 1 : 50))
      return 0;
  }
  m_pll2_feedback_path = int(path);
  return 1;
}

int HWMod_LMK04821::SetClk0RDivider(unsigned int r, bool apply) {
  if (apply && !WriteDivider14(0x153, r))
    return 0;
  m_clkin0_r_divider = int(r);
  return 1;
}

int HWMod_LMK04821::SetClk1RDivider(unsigned int r, bool apply) {
  if (apply && !WriteDivider14(0x155, r))
    return 0;
  m_clkin1_r_divider = int(r);
  return 1;
}

int HWMod_LMK04821::SetPll1NDivider(unsigned int n, bool apply) {
  if (apply && !WriteDivider14(0x159, n))
    return 0;
  m_pll1_n_divider = int(n);
  return 1;
}

int HWMod_LMK04821::SetPll2NDivider(unsigned int n, bool apply) {
  // Both divider groups receive the same N, each spread over three registers.
  if (apply && (!WriteDivider18(0x163, n) || !WriteDivider18(0x166, n)))
    return 0;
  m_pll2_n_divider = int(n);
  return 1;
}

int HWMod_LMK04821::SetPll2RDivider(unsigned int r, bool apply) {
  // The limit is 14 bits, so r >> 8 fits into six bits and needs no mask.
  if (r < 1 || r > unsigned(kPll2RMax)) {
    LMK_ERROR("SetPll2RDivider", "R divider (%d) out of range [1-16383]. \n", int(r));
    return 0;
  }
  if (apply && (!WriteReg(0x160, r >> 8) || !WriteReg(0x161, r & 0xFF)))
    return 0;
  m_pll2_r_divider = int(r);
  return 1;
}

int HWMod_LMK04821::SetPrescalerDivider(unsigned int p, bool apply) {
  if (p < 1 || p > 8)
    return 0;
  // Register162 reads the member, so the new value has to be stored before the write and taken
  // back if that fails.
  const int previous = m_pll2_prescaler;
  m_pll2_prescaler = int(p);
  // The register as Setup encodes it: prescaler and oscillator range.
  if (apply && !WriteReg(0x162, unsigned(Register162()))) {
    m_pll2_prescaler = previous;
    return 0;
  }
  return 1;
}

int HWMod_LMK04821::SetOscillatorInFrequencyRange(float mhz, bool apply) {
  // The limits are inclusive: 127 gives code 1, 127.5 gives code 2. The codes jump from 2 to 4,
  // and anything above 500 falls back to 0.
  const int code = mhz <= 63 ? 0 : mhz <= 127 ? 1 : mhz <= 255 ? 2 : mhz <= 500 ? 4 : 0;
  // The register also holds the prescaler, and 0x40 sets it to 2, so another prescaler must be
  // applied after this call. At 100 MHz the write is 0x44.
  if (apply && !WriteReg(0x162, unsigned(code << 2) | 0x40))
    return 0;
  m_oscin_range = code;
  return 1;
}

// Works from the stored PLL2 reference, so SetPLL2ReferenceFrequency has to come first.
int HWMod_LMK04821::ApplyOscillatorInFrequencyRange(bool apply) {
  return SetOscillatorInFrequencyRange(m_pll2_reference_frequency, apply);
}

int HWMod_LMK04821::SetExternalReferenceFrequency(float mhz) {
  if (!(mhz >= 1.0f && mhz <= 500.0f)) {
    LMK_ERROR("SetExternalReferenceFrequency", "Reference frequency out of range (Allowed is 1 - 500 MHz)\n");
    return 0;
  }
  m_external_reference_frequency = mhz;
  LMK_INFO("SetExternalReferenceFrequency", "Set external reference frequency to %4.2f MHz\n", double(mhz));
  return 1;
}

int HWMod_LMK04821::SetTargetSampleRate(float mhz) {
  if (!(mhz >= 974.0f && mhz <= 1000.0f)) {
    LMK_ERROR("SetTargetSampleRate", "Target sample rate out of range (Allowed is 974 - 1000 MHz)\n");
    return 0;
  }
  m_target_sample_rate = mhz;
  LMK_INFO("SetTargetSampleRate", "Set target sample rate to %4.2f MHz\n", double(mhz));
  return 1;
}

int HWMod_LMK04821::SetPLL2ReferenceFrequency(unsigned int source) {
  if (source > 1)
    return 0;
  // Copies the external frequency as it is now; a later SetExternalReferenceFrequency reaches PLL2
  // only if this is called again.
  m_pll2_reference_frequency = source == 0 ? 10.0f : m_external_reference_frequency;
  return 1;
}

// The pair 1, 1 turns the override off. N goes straight into the divider member, while R waits in
// its own field until ApplyPLL1ExternalReferenceFrequency copies it to the input dividers, so that
// call should follow before Setup.
int HWMod_LMK04821::OverridePll1Dividers(unsigned int n, unsigned int r) {
  m_pll1_n_divider = int(n);
  m_pll1_r_override = int(r);
  m_pll1_override = !(n == 1 && r == 1);
  return 1;
}

int HWMod_LMK04821::ApplyPLL1ExternalReferenceFrequency(bool apply) {
  const double f = m_external_reference_frequency;
  unsigned int n = 0, r = 0;
  if (m_pll1_override) {
    n = unsigned(m_pll1_n_divider);
    r = unsigned(m_pll1_r_override);
    LMK_INFO("ApplyPLL1ExternalReferenceFrequency",
             "Overriding PLL1 dividers (selected reference frequency of %6.3fMHz) with N=%3u and R=%3u.\n", f, n, r);
  } else {
    // Takes the smallest N for which N * f / 10 is within 0.01 of a whole R. At 12.5 MHz N = 1 to
    // 3 give 1.25, 2.5 and 3.75, and N = 4 gives R = 5. The upper bound on R matters because 1000
    // * 500 / 10 would exceed 14 bits.
    for (unsigned int candidate = 1; candidate <= 1000 && n == 0; ++candidate) {
      const double x = candidate * f / 10.0;
      if (Near(x, std::round(x), 0.01) && std::round(x) >= 1.0 && std::round(x) <= kPll2RMax) {
        n = candidate;
        r = unsigned(std::round(x));
      }
    }
    if (n == 0) {
      LMK_ERROR("ApplyPLL1ExternalReferenceFrequency",
                "Search for PLL1 dividers based on selected reference frequency of %6.3fMHz failed.\n", f);
      return 0;
    }
    LMK_INFO("ApplyPLL1ExternalReferenceFrequency",
             "Search for PLL1 dividers based on selected reference frequency of %6.3fMHz succeeded with N=%3u and "
             "R=%3u.\n",
             f, n, r);
  }
  // Both inputs get the same R, so changing the selected input needs no new search.
  return SetClk0RDivider(r, apply) && SetClk1RDivider(r, apply) && SetPll1NDivider(n, apply) ? 1 : 0;
}

int HWMod_LMK04821::ApplyPLL2TargetFrequency(bool search, bool apply) {
  const double target = m_target_sample_rate;
  const double ref = m_pll2_reference_frequency;
  unsigned int best_p = 0, best_n = 0, best_r = 0;
  if (search) {
    for (unsigned int p = 2; p <= 3; ++p)
      for (unsigned int r = 1; r <= 109 && (best_r == 0 || r < best_r); ++r) {
        const double n = std::round(target / p / (ref / r));
        // Only a divider the chip can hold is converted.
        if (!(n >= 1.0 && n <= kDivider18Max) || !(std::fabs(p * n * ref / r - target) < 0.01))
          continue;
        best_p = p;
        best_n = unsigned(n);
        best_r = r;
        break;
      }
    if (best_r == 0) {
      LMK_ERROR("ApplyPLL2TargetFrequency",
                "Search for PLL2 dividers:\n Target sampling frequency:  %6.3fMHz\n Reference frequency (PLL2): "
                "%6.3fMHz\n failed.\n",
                target, ref);
      return 0;
    }
  } else {
    // The fixed mode divides the reference down to 10 MHz and multiplies by 2 * 50, which can give
    // only 1000 MHz. A 100 MHz reference yields R = 10; one that is not a multiple of 10 MHz is
    // refused.
    const double tens = std::round(ref / 10.0);
    if (!(std::fabs(10.0 * tens - ref) <= 0.01) || !(tens >= 1.0 && tens <= kPll2RMax)) {
      LMK_ERROR("ApplyPLL2TargetFrequency", "Reference frequency specified (%8.2fMHz)is not divisible by 10MHz.\n",
                ref);
      return 0;
    }
    if (!Near(target, 1000.0, 0.01)) {
      LMK_ERROR("ApplyPLL2TargetFrequency", "Target frequency (%8.2fMHz) cannot be achieved in this mode.\n",
                target);
      return 0;
    }
    best_p = 2;
    best_n = 50;
    best_r = unsigned(tens);
  }
  LMK_INFO("ApplyPLL2TargetFrequency",
           "Search for PLL2 dividers:\n Target sampling frequency:  %6.3fMHz\n Reference frequency (PLL2): "
           "%6.3fMHz\n succeeded with PS=%3u, N=%3u and R=%3u.\n",
           target, ref, best_p, best_n, best_r);
  return SetPrescalerDivider(best_p, apply) && SetPll2NDivider(best_n, apply) && SetPll2RDivider(best_r, apply) ? 1
                                                                                                              : 0;
}

// Writes the complete register set from the stored members and stops at the first failure, leaving
// the chip partly programmed. Settings made with apply false take effect here, so setters and
// Apply methods can run beforehand without bus traffic.
int HWMod_LMK04821::Setup() {
  const bool direct = m_clkin1_direct_clock == 1;
  if (!WriteReg(0x002, 0x00) || !WriteTable(*this, kGen7Outputs) ||
      !WriteReg(0x138, (m_ref_out_enabled ? 0x08 : 0x0C) | (direct ? 0x40 : 0x20)) || !WriteTable(*this, kGen7Pll1))
    return 0;
  const int feedback = WriteReg(0x13F, unsigned(m_pll2_feedback_path) * 16 + 0x0D);
  // The result is checked after the pause, so a failed path write still waits before returning 0.
  zyn::clock().SleepMs(zyn::kLmkFeedbackSettleMs);
  if (!feedback || !WriteTable(*this, kCommonPll1Tail) ||
      !WriteReg(0x147, direct ? 0x02 : (unsigned(m_clkin) << 4) | 0x0A) || !WriteTable(*this, kGen7Status) ||
      !WriteDivider14(0x153, unsigned(m_clkin0_r_divider)) || !WriteDivider14(0x155, unsigned(m_clkin1_r_divider)) ||
      !WriteReg(0x157, 0x00) || !WriteReg(0x158, 0x96) || !WriteDivider14(0x159, unsigned(m_pll1_n_divider)) ||
      !WriteTable(*this, kGen7Pll1Loop) || !WriteReg(0x160, unsigned(m_pll2_r_divider) >> 8) ||
      !WriteReg(0x161, unsigned(m_pll2_r_divider) & 0xFF) || !WriteReg(0x162, unsigned(Register162())) ||
      !WriteDivider18(0x163, unsigned(m_pll2_n_divider)) || !WriteTable(*this, kCommonPll2Misc) ||
      !WriteDivider18(0x166, m_pll2_feedback_path == 1 ? 1u : unsigned(m_pll2_n_divider)) ||
      !WriteTable(*this, kCommonPll2Tail))
    return 0;
  // Must stay last: it clears bit 7 of 0x143, which the earlier table set with 0xD2.
  return WriteReg(0x143, 0x52);
}

int HWMod_LMK04821::VerifyPLL1Lock(bool wait) {
  unsigned int status = 0, los = 0;
  if (PollLock(1, wait, status)) {
    LogLocked(1);
    return 1;
  }
  // Read only for the message. If this fails, los stays 0 and the lock error is still raised.
  PLLReg(kLossOfSignal, 0, true, &los);
  LMK_ERROR("VerifyPLL1Lock", "PLL1 is not locked (0x182=%02X, 0x184=%02X).\n", status, los);
  m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL1_NOT_LOCKED, __FILE__, "VerifyPLL1Lock", __LINE__);
  return 0;
}

int HWMod_LMK04821::VerifyPLL2Lock(bool wait) {
  unsigned int status = 0;
  if (PollLock(2, wait, status)) {
    LogLocked(2);
    return 1;
  }
  LMK_ERROR("VerifyPLL2Lock",
            "PLL2 is not locked. Does Reference Clock signal with correct frequency exist and is connected?\n");
  m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL2_NOT_LOCKED, __FILE__, "VerifyPLL2Lock", __LINE__);
  return 0;
}

// ---------------------------------------------------------------------------
// ZYN6

int HWMod_LMK04821_ZYN6::VerifyChipID() {
  int result = 0;
  unsigned int id4 = 0, id5 = 0;
  if (IdentityMatches(result, id4, id5)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL detected: LMK04821\n");
    // Equals 1 here, since the IDs can match only after two good reads.
    return result;
  }
  LMK_ERROR("VerifyChipID", "PLL returned unknown chip ID %02X%02X\n", id4, id5);
  return 0;
}

// The 0x3B in 0x15F is function 7 of status pin 1 in the SetStatusPinFunction encoding. Setup of
// this class leaves 0x15F out, so the setting survives it, but choosing another function for pin 1
// would replace it.
int HWMod_LMK04821_ZYN6::Enable4WireSPI() {
  return WriteReg(0x000, 0x10) && WriteReg(0x002, 0x00) && WriteReg(0x15F, 0x3B) ? 1 : 0;
}

// The reset drops the serial mode along with the other registers, so it is configured again before
// anything is read back.
int HWMod_LMK04821_ZYN6::Reset() { return WriteReg(0x000, 0x80) ? Enable4WireSPI() : 0; }

int HWMod_LMK04821_ZYN6::EnableRefOut(bool on) {
  if (!WriteReg(0x138, on ? 0x11 : 0x10))
    return 0;
  m_ref_out_enabled = on ? 1 : 0;
  return 1;
}

namespace {
// Zero switches the delay off. Otherwise the code counts 150 ps steps above 450 ps with 0x10
// added: 600 gives 0x11 and 900 gives 0x13. Values between steps round down, so 700 also gives
// 0x11.
unsigned int SdclkDelayCode(unsigned int ps) { return ps ? ((int(ps) - 450) / 150 & 0xFF) | 0x10 : 0; }
} // namespace

int HWMod_LMK04821_ZYN6::SetSDCLKDelay(unsigned int output, unsigned int ps) {
  // Takes the odd output of a pair: output 9 gives 0x105 + 8 * 4 = 0x125, the register
  // SetupOutput(8, ...) fills through base + 5.
  return WriteReg(0x105 + 8 * unsigned((int(output) - 1) / 2), SdclkDelayCode(ps));
}

// Outputs share eight registers per pair, so 8 and 9 both map to base 0x120. With both clocks off
// only base + 6 is written, and the divider and delay registers keep what they had.
int HWMod_LMK04821_ZYN6::SetupOutput(unsigned int output, bool dclk_on, bool sdclk_on, unsigned int divider,
                                     bool format, unsigned int dclk_delay, unsigned int sdclk_delay) {
  const unsigned int base = 0x100 + 8 * (output / 2);
  if (!dclk_on && !sdclk_on)
    return WriteReg(base + 6, 0xFF);
  // Whole 25 ps steps, moved up to bit 3: 50 ps gives 16, leaving the low three bits for the mode
  // value added below.
  const unsigned int delay_steps = (dclk_delay / 25) * 8;
  const unsigned int r3 = divider == 0   ? 2
                          : divider == 1 ? delay_steps + 6
                          : dclk_delay   ? delay_steps + 3
                                         : 0;
  if (!WriteReg(base + 0, divider | 0x60) || !WriteReg(base + 1, 0x55) || !WriteReg(base + 3, r3) ||
      !WriteReg(base + 4, 0x22) || !WriteReg(base + 5, SdclkDelayCode(sdclk_delay)))
    return 0;
  // The delay and divider pick the upper part, and 5 is added when the SDCLK output is off. Output
  // 4 in Setup, with divider 8, no delay and no SDCLK, gets 0xF0 + 5 = 0xF5.
  const unsigned int r6 = (divider == 1 ? (dclk_delay == 0 ? 0xB0 : 0x00) : (dclk_delay == 0 ? 0xF0 : 0x40)) +
                          (sdclk_on ? 0 : 5);
  return WriteReg(base + 6, r6) && WriteReg(base + 7, format ? 0x55 : 0x11) ? 1 : 0;
}

// Configures all seven output pairs, then both PLLs. PLL2 is fixed at R = 1, prescaler 2 and N =
// 0x64 = 100, so only the feedback path, the PLL1 input, direct clock, reference output and two
// PLL1 dividers come from members.
int HWMod_LMK04821_ZYN6::Setup() {
  static constexpr unsigned short kPll1[][2] = {{0x139, 0x02}, {0x13A, 0x00}, {0x13B, 0xC8}, {0x13C, 0x00},
                                                {0x13D, 0x08}, {0x13E, 0x00}};
  static constexpr unsigned short kStatus[][2] = {{0x148, 0x0B}, {0x149, 0x0B}, {0x14A, 0x02}, {0x14B, 0x16},
                                                  {0x14C, 0x00}, {0x14D, 0x00}, {0x14E, 0x19}, {0x14F, 0x7F},
                                                  {0x150, 0x09}, {0x151, 0x02}, {0x152, 0x00}};
  static constexpr unsigned short kPll2[][2] = {{0x15B, 0x14}, {0x15C, 0x3F}, {0x15D, 0xFF}, {0x15E, 0x00},
                                                {0x160, 0x00}, {0x161, 0x01}, {0x162, 0x40}, {0x163, 0x00},
                                                {0x164, 0x00}, {0x165, 0x64}};
  const bool direct = m_clkin1_direct_clock != 0;
  if (!WriteReg(0x002, 0x00) || !SetupOutput(0, false, false, 0, false, 0, 0) ||
      !SetupOutput(2, false, false, 0, false, 0, 0) || !SetupOutput(4, true, false, 8, false, 0, 0) ||
      !SetupOutput(6, false, true, 8, false, 0, 0) || !SetupOutput(8, true, true, 0, false, 0, 900) ||
      !SetupOutput(10, true, true, 0, false, 0, 900) || !SetupOutput(12, false, false, 0, false, 0, 0) ||
      !WriteReg(0x138, (direct ? 0x51 : 0x11) - (m_ref_out_enabled ? 0 : 1)) || !WriteTable(*this, kPll1) ||
      !WriteReg(0x13F, unsigned(m_pll2_feedback_path) * 16 + 0x0D) || !WriteTable(*this, kCommonPll1Tail) ||
      !WriteReg(0x147, direct ? 0x02 : (unsigned(m_pll1_input) << 4) | 0x0A) || !WriteTable(*this, kStatus) ||
      !WriteDivider14(0x153, unsigned(m_clkin0_r_divider)) || !WriteReg(0x155, 0x00) || !WriteReg(0x156, 0x01) ||
      !WriteReg(0x157, 0x00) || !WriteReg(0x158, 0x96) || !WriteDivider14(0x159, unsigned(m_pll1_n_divider)) ||
      !WriteTable(*this, kPll2) || !WriteTable(*this, kCommonPll2Misc) || !WriteReg(0x166, 0x00) ||
      !WriteReg(0x167, 0x00) || !WriteReg(0x168, m_pll2_feedback_path ? 0x01 : 0x64) ||
      !WriteTable(*this, kCommonPll2Tail))
    return 0;
  // As in the Gen7 sequence, the last write clears bit 7 of 0x143 once the rest is in place.
  return WriteReg(0x143, 0x52);
}

int HWMod_LMK04821_ZYN6::VerifyPLL1Lock(bool wait) {
  unsigned int status = 0;
  if (PollLock(1, wait, status)) {
    LogLocked(1);
    return 1;
  }
  LMK_ERROR("VerifyPLL1Lock", "PLL1 is not locked.\n");
  m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL1_NOT_LOCKED, __FILE__, "VerifyPLL1Lock", __LINE__);
  return 0;
}

int HWMod_LMK04821_ZYN6::VerifyPLL2Lock(bool wait) {
  unsigned int status = 0;
  if (PollLock(2, wait, status)) {
    LogLocked(2);
    return 1;
  }
  LMK_ERROR("VerifyPLL2Lock", "PLL2 is not locked.\n");
  m_logger->UpdateErrorCode(ERROR_CODE_PLL_ERROR_PLL2_NOT_LOCKED, __FILE__, "VerifyPLL2Lock", __LINE__);
  return 0;
}

int HWMod_LMK04821_ZYN6::SetPLL1Input(unsigned int input) {
  if (input > 1)
    return 0;
  // Stored only, like the setters below; a change after Setup reaches the chip when Setup runs
  // again.
  m_pll1_input = int(input);
  return 1;
}

int HWMod_LMK04821_ZYN6::SetClkin1DirectClock(bool on) {
  m_clkin1_direct_clock = on ? 1 : 0;
  return 1;
}

int HWMod_LMK04821_ZYN6::SetPLL2FeedbackPath(unsigned int path) {
  if (path > 1)
    return 0;
  m_pll2_feedback_path = int(path);
  return 1;
}

// Applies to input 0 alone, because Setup writes a fixed divider of 1 for input 1.
int HWMod_LMK04821_ZYN6::SetClk0RDivider(unsigned int r) {
  m_clkin0_r_divider = int(r);
  return 1;
}

int HWMod_LMK04821_ZYN6::SetPll1NDivider(unsigned int n) {
  m_pll1_n_divider = int(n);
  return 1;
}
