// The RXT23's clock (reference source, AD9520, LVDS taps), its DACs and the
// acquisition front end (level trigger, gain and offset, decimation, the
// interleaving cores' calibration table).
#include "special/RXT23.h"

#include "ZYNConstants.h"
#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {
// The three thresholds from here to kNewTriggerRevision, and kDecimationRevision, are first
// revisions with a feature: the code tests Revision() >= value for the newer behaviour.
// kLastOldKqpRevision further down is the opposite, the last revision with the old protocol.
constexpr unsigned kClockCheckRevision = 33914;
constexpr unsigned kCatcherResetRevision = 9038;
constexpr unsigned kNewTriggerRevision = 13818;
constexpr unsigned kDecimationRevision = 24500;
// Polls per calibration attempt, with a Pause(1) before each one; CalibratePll makes up to three
// attempts, so up to 375 polls in all.
constexpr unsigned kPllPolls = 125;
constexpr unsigned kDacPollLimit = 2989;
constexpr unsigned kFormFactorMtca = 3;

// (register, value, value for variant 3) of the AD9520 defaults, in order.
constexpr uint16_t kPllDefaults[][3] = {
    {0x000, 0x81, 0x81}, {0x232, 1, 1},       {0x004, 0, 0},       {0x010, 0x7C, 0x7C}, {0x011, 1, 1},
    {0x012, 0, 0},       {0x013, 0, 0},       {0x014, 0x05, 0x19}, {0x015, 0, 0},       {0x016, 0x04, 0},
    {0x017, 0, 0},       {0x018, 0, 0},       {0x019, 0, 0},       {0x01A, 0, 0},       {0x01B, 0xA0, 0xA0},
    {0x01C, 1, 1},       {0x01D, 0x80, 0x80}, {0x01E, 2, 2},       {0x020, 0, 0},       {0x0F0, 0x64, 0x64},
    {0x0F2, 0x64, 0x65}, {0x0F3, 0x64, 0x65}, {0x0F5, 0x64, 0x65}, {0x0F6, 0x64, 0x64}, {0x0F7, 0x64, 0x64},
    {0x0F9, 0x64, 0x64}, {0x0FB, 0x64, 0x64}, {0x0F1, 0x65, 0x65}, {0x0F4, 0x65, 0x65}, {0x0F8, 0x65, 0x65},
    {0x0FA, 0x65, 0x65}, {0x0FC, 0, 0},       {0x0FD, 0, 0},       {0x190, 0x11, 0x33}, {0x191, 0, 0},
    {0x192, 0, 0},       {0x193, 0x11, 0x11}, {0x194, 0, 0},       {0x195, 0, 0x04},    {0x196, 0, 0},
    {0x197, 0x80, 0x80}, {0x198, 2, 2},       {0x199, 0x11, 0x11}, {0x19A, 0, 0},       {0x19B, 0, 0},
    {0x1E0, 6, 6},       {0x1E1, 2, 2},       {0x230, 0, 0},       {0x231, 0, 0},       {0x232, 1, 1},
};

// Taps per line of each input port (both taps equal); port 3 line 0 is
// written again with tap 8 and port 4 starts at line 1.
constexpr uint8_t kInputTaps[4][15] = {
    {6, 6, 6, 6, 6, 6, 6, 6, 7, 8, 7, 7, 7, 7, 7},
    {14, 14, 14, 14, 15, 15, 15, 15, 15, 16, 15, 15, 15, 15, 15},
    {6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 8, 8, 8, 8},
    {0, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 14, 14, 14},
};
constexpr uint8_t kOutputTaps[2][15][2] = {
    {{6, 3},
     {6, 4},
     {5, 4},
     {5, 4},
     {5, 3},
     {5, 4},
     {5, 4},
     {5, 4},
     {5, 3},
     {5, 3},
     {5, 4},
     {5, 3},
     {5, 4},
     {5, 4},
     {5, 0}},
    {{5, 2},
     {5, 2},
     {4, 2},
     {4, 2},
     {4, 2},
     {4, 2},
     {4, 2},
     {3, 1},
     {4, 2},
     {3, 2},
     {3, 1},
     {3, 1},
     {3, 2},
     {3, 2},
     {3, 0}},
};
// These name tables are indexed by port - 1, in step with the rows of the tap tables.
char const* const kInTap[4] = {"LVDS_TAP_0_O_ADDR", "LVDS_TAP_1_O_ADDR", "LVDS_TAP_2_O_ADDR", "LVDS_TAP_3_O_ADDR"};
char const* const kInCtl[4] = {"LVDS_CONTROL_0_O_ADDR", "LVDS_CONTROL_1_O_ADDR", "LVDS_CONTROL_2_O_ADDR",
                               "LVDS_CONTROL_3_O_ADDR"};
char const* const kEdges[4] = {"LVDS_EDGES_0_ADDR", "LVDS_EDGES_1_ADDR", "LVDS_EDGES_2_ADDR", "LVDS_EDGES_3_ADDR"};
char const* const kOutTap[2] = {"LVDS_TAP_DAC_A_O_ADDR", "LVDS_TAP_DAC_B_O_ADDR"};
char const* const kOutCtl[2] = {"LVDS_CONTROL_DAC_A_O_ADDR", "LVDS_CONTROL_DAC_B_O_ADDR"};

// DAC SPI devices by DAC number (1, 2), and those of their offset DACs.
constexpr unsigned char kDacSpi[3] = {0, 1, 0};
constexpr unsigned char kOffsetSpi[3] = {0, 6, 2};

// The lists are sent in order up to the 0xFF entry, so 0xFF cannot be used as a register address.
// The order matters: 0x26 is written twice at the end, first 2 and then 3, after the other
// settings are in place. SetupDACs looks for the resulting mu lock in register 0x2A.
constexpr T_DAC kStartup[] = {{0x01, 0x00}, {0x02, 0x03}, {0x03, 0x00}, {0x04, 0x00}, {0x06, 0x00}, {0x07, 0x02},
                              {0x08, 0x00}, {0x22, 0x0F}, {0x23, 0x0F}, {0x24, 0x30}, {0x25, 0x80}, {0x27, 0x46},
                              {0x28, 0x6C}, {0x29, 0xCB}, {0x26, 0x02}, {0x26, 0x03}, {0xFF, 0}};
// Ends by pulsing bit 7 of register 0x10 (0x50, 0xD0, 0x50). Afterwards SetupDACs expects register
// 0x21 to read 0.
constexpr T_DAC kReceiver[] = {{0x11, 0xDD}, {0x12, 0x25}, {0x13, 0x72}, {0x14, 0x0A}, {0x15, 0x42}, {0x16, 0x00},
                               {0x17, 0x00}, {0x18, 0x00}, {0x10, 0x50}, {0x10, 0xD0}, {0x10, 0x50}, {0xFF, 0}};
// Pulses bits 7 and 2 of register 0x10, then sets bit 1 and finally bit 0. SetupDACs expects
// register 0x21 to read 9 after this.
constexpr T_DAC kRestart[] = {{0x10, 0xD4}, {0x10, 0x50}, {0x10, 0x52}, {0x10, 0x53}, {0xFF, 0}};
// Pulses the same bits 7 and 2 as kRestart but keeps bits 0 and 1 set, ending on the same 0x53.
// That clears the lost-lock flag without stepping through the restart again.
constexpr T_DAC kLockClear[] = {{0x10, 0xD7}, {0x10, 0x53}, {0xFF, 0}};

// Gain/offset register names by path 1-4 (A, B, C, D).
char const* const kGain[4] = {"GAIN_CONTROL_A_ADDR", "GAIN_CONTROL_B_ADDR", "GAIN_CONTROL_C_ADDR",
                              "GAIN_CONTROL_D_ADDR"};
char const* const kOffset[4] = {"OFFSET_CONTROL_A_ADDR", "OFFSET_CONTROL_B_ADDR", "OFFSET_CONTROL_C_ADDR",
                                "OFFSET_CONTROL_D_ADDR"};
char const* const kMax[4] = {"MAX_CODE_CONTROL_A_ADDR", "MAX_CODE_CONTROL_B_ADDR", "MAX_CODE_CONTROL_C_ADDR",
                             "MAX_CODE_CONTROL_D_ADDR"};
char const* const kMin[4] = {"MIN_CODE_CONTROL_A_ADDR", "MIN_CODE_CONTROL_B_ADDR", "MIN_CODE_CONTROL_C_ADDR",
                             "MIN_CODE_CONTROL_D_ADDR"};

// Gives the four-bit mask for bits 7-10 of TRIG_SETUP_ADDR: 5 is 0101, 10 is 1010 and 15 is both
// together. This fits the level registers, where the first and third belong to channel 1 and the
// second and fourth to channel 2. Other values pass through unchanged.
unsigned TriggerCode(unsigned channel) { return channel == 1 ? 5 : channel == 2 ? 10 : channel == 3 ? 15 : channel; }
} // namespace

// ---- Clock ----

int RXT23::SetClockSource(int source) {
  // Sources 0, 1, 3, 4 and 5 become a selector sent in a command packet: 0, 1, 2, 2 and 3. Source
  // 2 needs no packet, only PLL and control register changes. An unknown source leaves selector at
  // -1 and checked false, so it falls through to the error log and returns 0.
  int selector = -1;
  int result = 0;
  bool checked = false;
  // Register 0x1E1 chooses what feeds the AD9520's outputs: 2 takes its VCO through the VCO
  // divider, while the 1 written for source 2 takes the CLK input and bypasses that divider.
  auto select_pll_input = [this] {
    PllWrite(0x1E1, 2);
    PllUpdate();
    Pause(10);
  };
  switch (source) {
  case 0:
  case 1:
  case 3:
    select_pll_input();
    selector = source == 3 ? 2 : source;
    break;
  case 4:
    if (m_form_factor != kFormFactorMtca) {
      G56_LOG(kLogError, "Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n");
      G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
      return 0;
    }
    select_pll_input();
    selector = 2;
    break;
  case 5:
    if (m_form_factor != kFormFactorMtca) {
      // 0x011 and 0x012 are the low and high parts of the reference divider, the same pair SetPll
      // fills from r, so this divides the reference by 10. It must precede select_pll_input, whose
      // PllUpdate follows the writes.
      PllWrite(0x011, 10);
      PllWrite(0x012, 0);
    }
    select_pll_input();
    selector = 3;
    break;
  case 2:
    m_clock_source = 2;
    PllWrite(0x1E1, 1);
    PllUpdate();
    Pause(10);
    result = ClearBit("MB_CSR_O_ADDR", 20) && PulseBit("MB_CSR_O_ADDR", 25) ? 1 : 0;
    checked = true;
    break;
  default:
    break;
  }
  if (selector >= 0) {
    unsigned char packet[8] = {6, 0x0E, 0x00, 100, 0x00, uint8_t(selector), 0, 0};
    m_hwif->ReceiveStatusInit();
    const bool sent = zyn::HwifSucceeded(m_hwif->SendCommand(packet));
    unsigned status = 0;
    const bool received = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&status));
    if (received)
      m_last_status = status;
    // A zero status counts as a refusal, just like a failed transfer. m_clock_source then keeps
    // its old value, and checked stays false so that the error is logged.
    if (!sent || !received || status == 0) {
      Pause(10);
    } else {
      m_clock_source = unsigned(source);
      Pause(10);
      result = SetBit("MB_CSR_O_ADDR", 20);
      checked = true;
    }
  }
  // From this revision on, bit 9 of MB_CSR_I_ADDR must also be set, read after the switch and its
  // pause; otherwise the change counts as failed even though the register writes succeeded.
  if (checked && Revision() >= kClockCheckRevision && !((unsigned(ReadNamed("MB_CSR_I_ADDR")) >> 9) & 1))
    result = 0;
  if (checked && result != 0)
    return result;
  G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
  return 0;
}

int RXT23::EnableClockRefOut(unsigned int enable) {
  return enable ? SetBit("MB_CSR_O_ADDR", 28) : ClearBit("MB_CSR_O_ADDR", 28);
}

// Replaces the whole tap register, then pulses its bit 31 and after that bit 25 of the control
// register. The && chain keeps this order and stops at the first failure.
int RXT23::TriggerTapWord(unsigned word) {
  return WriteNamed("EXT_TRIG_TAP_O_ADDR", 0, word) && PulseBit("EXT_TRIG_TAP_O_ADDR", 31) &&
                 PulseBit("MB_CSR_O_ADDR", 25)
             ? 1
             : 0;
}

// The two words hold three five-bit fields packed as in SetPll: 0x3104 is 12, 8, 4 and 0x28C3 is
// 10, 6, 3. Those are the values SetPll computes for n = 320 and n = 400.
int RXT23::SetPllDefaults() {
  const int result = TriggerTapWord(m_variant == 3 ? 0x28C3 : 0x3104);
  // Rows go out in table order. The last one writes 0x232, the AD9520's update register, which
  // makes the buffered values active, so any added row belongs before it. The return value covers
  // the tap word only.
  for (const auto& row : kPllDefaults)
    PllWrite(row[0], m_variant == 3 ? row[2] : row[1]);
  return result;
}

int RXT23::CalibratePll() {
  for (unsigned attempt = 0; attempt < 3; ++attempt) {
    // The VCO calibration starts on a 0 to 1 change of bit 0 in 0x018. Each level needs its own
    // PllUpdate, or the chip would see only the final value and no edge.
    PllReg(0x018, 0, 1);
    PllUpdate();
    PllReg(0x018, 1, 1);
    PllUpdate();
    for (unsigned poll = 1; poll <= kPllPolls; ++poll) {
      Pause(1);
      // Register 0x01F is read over the bus only once bit 2 of DB_CSR_I_ADDR is set; its bit 6
      // then reports that the VCO calibration has finished.
      const bool db = (unsigned(ReadNamed("DB_CSR_I_ADDR")) >> 2) & 1;
      const bool vco = db && ((unsigned(PllReg(0x01F, 0, 0)) >> 6) & 1);
      if (!vco)
        continue;
      G56_LOG(kLogInfo, "PLL VCO cal finished after %d retry cycles.\n", int(poll));
      PllReg(0x230, 1, 1);
      PllReg(0x230, 0, 1);
      // Older revisions are done at this point. Newer ones must also have the data catcher reset
      // through bit 29, and a failure there ends the method at once instead of using another
      // attempt.
      if (Revision() < kCatcherResetRevision)
        return 1;
      if (PulseBit("MB_CSR_O_ADDR", 29))
        return 1;
      G56_LOG(kLogError, "Failed to reset data catcher during pll calibration.\n");
      return 0;
    }
  }
  return 0;
}

// An attempt counts when the VCO locks; the taps are the fixed tables.
int RXT23::SetPll(int n, int r, int, int) {
  if (n <= 0)
    return 0;
  // Rounds x / n to the nearest integer and keeps five bits. For n = 400 the quotients 9.6, 6.4
  // and 3.2 become 10, 6 and 3.
  auto q = [n](double x) { return unsigned(x / double(n) + 0.5) & 0x1F; };
  const unsigned word = q(3840) << 10 | q(2560) << 5 | q(1280);
  for (unsigned attempt = 0; attempt < 15; ++attempt) {
    bool valid = false;
    if (TriggerTapWord(word) && r >= 1 && r <= 16383) {
      // Splits n into p * b + a for the PLL's prescaler and its B and A counters. B has 13 bits,
      // so p doubles while b exceeds 8191: n = 65536 starts at b = 8192 and ends with p = 16, b =
      // 4096, a = 0. The check on b needs n of at least 24, and from n = 262144 p reaches 64 and
      // the split is rejected.
      unsigned p = 8, b = unsigned(n) / 8;
      if (n >= 65536)
        while (b > 8191 && p <= 32) {
          p *= 2;
          b /= 2;
        }
      const int a = n - int(p * b);
      valid = p <= 32 && b > 2 && a >= 0 && a <= 63;
      if (valid) {
        PllWrite(0x011, unsigned(r) & 0xFF);
        PllWrite(0x012, unsigned(r) >> 8);
        PllWrite(0x013, unsigned(a) & 0x3F);
        PllWrite(0x014, b & 0xFF);
        PllWrite(0x015, b >> 8);
        // Only the low three bits change: prescaler 8 is coded as 4, 16 as 5 and 32 as 6. The
        // PllUpdate after it applies all the divider registers together, so a half-written set is
        // not used.
        PllReg(0x016, uint8_t(p == 8 ? 4 : p == 16 ? 5 : 6), 0x07);
        PllUpdate();
      }
    }
    // A lock and a good Deskew end the loop even when the divider values were rejected; the result
    // is then 0. The data path muxes are reset only after a lock with accepted values.
    if (CalibratePll() && Deskew())
      return valid ? ResetDataPathMuxesForIP() : 0;
  }
  return 0;
}

int RXT23::PllEnableADCClk() {
  PllWrite(0x0F6, 0x64);
  PllUpdate();
  return 1;
}

// Differs from PllEnableADCClk only in bit 0 of 0x0F6, the power-down bit of that output. The
// defaults table leaves the output on with 0x64.
int RXT23::PllDisableADCClk() {
  PllWrite(0x0F6, 0x65);
  PllUpdate();
  return 1;
}

int RXT23::WriteTAPRegisterDelay(T_TAP e, char const* tap_register, char const* control_register) {
  // Puts the first tap in bits 0-4, the second in bits 5-9 and the line in bits 16-20. The mask
  // 0xFFE0FC00 covers exactly the other bits, which are kept. The port is not part of the word:
  // the caller selects it through the register names. The pulse on bit 31 follows the data so that
  // the strobe finds the new taps.
  const unsigned data = unsigned(e.second) << 5 | unsigned(e.line) << 16 | e.first;
  return WriteNamed(tap_register, 0xFFE0FC00, data) && PulseBit(control_register, 31) ? 1 : 0;
}

int RXT23::SetIdelays() {
  for (unsigned port = 1; port <= 4; ++port) {
    for (unsigned line = port == 4 ? 1 : 0; line < 15; ++line) {
      const uint8_t t = kInputTaps[port - 1][line];
      if (!WriteTAPRegisterDelay({uint8_t(port), uint8_t(line), t, t}, kInTap[port - 1], kInCtl[port - 1]))
        return 0;
    }
    if (port == 3 && !WriteTAPRegisterDelay({3, 0, 8, 8}, kInTap[2], kInCtl[2]))
      return 0;
  }
  return 1;
}

int RXT23::SetOdelays() {
  for (unsigned port = 1; port <= 2; ++port)
    for (unsigned line = 0; line < 15; ++line) {
      const auto& t = kOutputTaps[port - 1][line];
      if (!WriteTAPRegisterDelay({uint8_t(port), uint8_t(line), t[0], t[1]}, kOutTap[port - 1], kOutCtl[port - 1]))
        return 0;
    }
  return 1;
}

int RXT23::CalibrateIdelays() {
  if (!WriteNamed("TEST_PATTERN_ADDR", 0, 0))
    return 0;
  int ok = 1;
  // Sweeps both taps together with the second two steps ahead. The last step, i = 29, gives 31 for
  // the second tap, the largest five-bit value, so a longer loop would overflow the ten-bit field.
  for (unsigned i = 0; i < 30; ++i) {
    ok = 1;
    for (unsigned b = 0; b < 4 && ok; ++b)
      ok = WriteField(kInTap[b], 0, 10, i | (i + 2) << 5);
    // Raises bit 29 in each control register and clears it again, once all four ports have the new
    // taps. The pause then lets edges gather before the edge registers are read.
    for (unsigned b = 0; b < 4 && ok; ++b)
      ok = WriteNamed(kInCtl[b], 0, 0x20000000) && WriteNamed(kInCtl[b], 0, 0);
    Pause(15);
    for (char const* e : kEdges)
      ReadNamed(e);
  }
  return ok;
}

int RXT23::SetInternalTriggerFrequency(unsigned int frequency) {
  // The product is formed in 64 bits so that a large frequency cannot wrap; products beyond 32
  // bits are refused. A frequency of 1000 gives a period of 800000000 / 4000 = 200000, or 250000
  // for variant 3, and the division truncates.
  const uint64_t four = uint64_t(frequency) * 4;
  if (frequency == 0 || four > 0xFFFFFFFFull)
    return 0;
  const uint64_t base = m_variant == 3 ? 1000000000ull : 800000000ull;
  return SetInternalTriggerPeriod(unsigned(base / four));
}

// ---- DACs ----

int RXT23::DACSpiWrite(unsigned char dac, unsigned char address, unsigned char data) {
  // The return value reflects only whether the DAC number was accepted, not how the transfer went.
  // SetupDACs therefore judges progress by reading registers back.
  if (!DacOk(dac))
    return 0;
  const char bytes[2] = {char(address), char(data)};
  unsigned reply = 0;
  SpiSend(kDacSpi[dac], bytes, 2, 0, &reply);
  return 1;
}

int RXT23::DACSpiRead(unsigned char dac, unsigned char address, unsigned char* data) {
  if (!DacOk(dac) || data == nullptr)
    return 0;
  // Bit 7 of the address marks a read. The caller's current *data is sent as the second byte, so
  // it must be initialised before the call; the answer is the low byte of the reply.
  const char bytes[2] = {char(address | 0x80), char(*data)};
  unsigned reply = 0;
  SpiSend(kDacSpi[dac], bytes, 2, 0, &reply);
  *data = uint8_t(reply & 0xFF);
  return 1;
}

int RXT23::OffsetDACSpiWrite(unsigned char dac, unsigned int code) {
  if (!DacOk(dac))
    return 1;
  const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
  unsigned reply = 0;
  SpiSend(kOffsetSpi[dac], bytes, 2, 1, &reply);
  return 1;
}

void RXT23::SetupDAC(unsigned char dac, const T_DAC* list) {
  for (; list != nullptr && list->reg != 0xFF; ++list)
    DACSpiWrite(dac, list->reg, list->value);
}

// Starts from 0, so a refused read also returns 0. A caller waiting for 0 cannot tell that apart
// from a real zero.
int RXT23::DacPoll(unsigned dac, unsigned reg) {
  unsigned char v = 0;
  DACSpiRead(uint8_t(dac), uint8_t(reg), &v);
  return v;
}

int RXT23::ResetDAC(unsigned char dac) {
  for (unsigned tries = 0; tries < 3; ++tries) {
    // Step one sets bit 5 of register 0 and must read it back as 1. That shows the DAC answers,
    // which the zero awaited in step two would not prove by itself. Each step gets three tries,
    // and failing step two does not go back to step one.
    DACSpiWrite(dac, 0x00, 0x20);
    Pause(12);
    if ((DacPoll(dac, 0x00) >> 5) & 1) {
      for (unsigned k = 0; k < 3; ++k) {
        Pause(12);
        DACSpiWrite(dac, 0x00, 0);
        Pause(12);
        if (DacPoll(dac, 0x00) == 0)
          return 1;
        G56_LOG(kLogError, "DAC channel %1d failed soft reset (step 2).\n", int(dac));
        G56_ERROR(ERROR_CODE_DAC_SOFT_RESET_FAILED_2);
      }
      return 0;
    }
    G56_LOG(kLogError, "DAC channel %1d failed soft reset (step 1).\n", int(dac));
    G56_ERROR(ERROR_CODE_DAC_SOFT_RESET_FAILED_1);
  }
  return 0;
}

int RXT23::SetupDACs() {
  // k counts polls of the mu lock but is not cleared per attempt. It becomes 1 after the data
  // restart and 8 after averages out of range, and each attempt adds one, so polling starts at 1,
  // 2 or 9.
  unsigned k = 0;
  bool success = false;
  bool receiver = false;
  for (unsigned attempt = 0; attempt < 16 && !success; ++attempt) {
    PulseBit("DAC_CONTROL_ADDR", 0);
    if (!ResetDAC(1) || !ResetDAC(2)) {
      G56_ERROR(ERROR_CODE_DAC_SETUP_RESET_FAILED);
      return 0;
    }
    SetupDAC(1, kStartup);
    SetupDAC(2, kStartup);
    ++k;
    bool locked = false;
    while (k < kDacPollLimit) {
      const int l1 = DacPoll(1, 0x2A), l2 = DacPoll(2, 0x2A);
      if (l1 == 1 && l2 == 1) {
        locked = true;
        break;
      }
      // True at k = 128, 384, 640 and so on, every 256 polls. Only a DAC that reads exactly 0 gets
      // the startup list again; the other DAC keeps its lock.
      if ((k & 0xFF) == 0x80) {
        if (l1 == 0) {
          SetupDAC(1, kStartup);
          G56_LOG(kLogWarning, "DAC 1 mu did not synch. Restarting mu startup sequence.\n");
        }
        if (l2 == 0) {
          SetupDAC(2, kStartup);
          G56_LOG(kLogWarning, "DAC 2 mu did not synch. Restarting mu startup sequence.\n");
        }
      } else {
        Pause(1);
      }
      ++k;
    }
    SetupDAC(1, kReceiver);
    SetupDAC(2, kReceiver);
    receiver = false;
    for (unsigned poll = 0; poll < 3 && !receiver; ++poll) {
      const int s1 = DacPoll(1, 0x21), s2 = DacPoll(2, 0x21);
      receiver = s1 == 0 && s2 == 0;
      if (receiver)
        break;
      for (unsigned d = 1; d <= 2; ++d)
        if ((d == 1 ? s1 : s2) != 0) {
          SetupDAC(uint8_t(d), kReceiver);
          G56_LOG(kLogWarning, "DAC %u did not synch. Restarting startup sequence.\n", d);
        }
      Pause(1);
    }
    // Keeps the outcome of the receiver stage. Running out of polls in any stage does not end the
    // attempt; all three outcomes are tested together further down.
    const bool synchronised = receiver;
    SetupDAC(1, kRestart);
    SetupDAC(2, kRestart);
    k = 1;
    bool data_locked = false;
    for (unsigned poll = 0; poll < 3 && !data_locked; ++poll) {
      const int s[2] = {DacPoll(1, 0x21), DacPoll(2, 0x21)};
      data_locked = s[0] == 9 && s[1] == 9;
      if (data_locked)
        break;
      for (unsigned d = 1; d <= 2; ++d) {
        if (s[d - 1] == 9)
          continue;
        // Status 11 only needs its flag cleared; any other value than 9 gets the whole restart
        // first.
        if (s[d - 1] == 11) {
          SetupDAC(uint8_t(d), kLockClear);
          G56_LOG(kLogWarning, "DAC %u data receiver lock has been lost. Clearing flag.\n", d);
        } else {
          SetupDAC(uint8_t(d), kRestart);
          SetupDAC(uint8_t(d), kLockClear);
          G56_LOG(kLogWarning, "DAC %u in bad status (0x%02X). Restarting startup sequence.\n", d, unsigned(s[d - 1]));
        }
      }
      Pause(1);
    }
    if (!data_locked || !locked || !synchronised) {
      G56_LOG(kLogWarning, "RXT23 synchronization of DACs failed one iteration.\n");
      receiver = false;
      continue;
    }
    // Adds eight readings per DAC, each four times register 0x1C plus bit 1 of 0x1B, so the
    // average must lie from 101 to just under 250. A steady 0x1C of 25 with that bit clear sums to
    // 800 and fails; with the bit set it sums to 816 and passes.
    unsigned sum[2] = {};
    for (unsigned i = 0; i < 8; ++i)
      for (unsigned d = 1; d <= 2; ++d)
        sum[d - 1] += unsigned(DacPoll(d, 0x1C)) * 4 + (unsigned(DacPoll(d, 0x1B)) & 2);
    success = sum[0] >= 808 && sum[0] <= 1999 && sum[1] >= 808 && sum[1] <= 1999;
    if (!success)
      k = 8;
  }
  // Sent to both DACs whether or not the loop succeeded. kStartup had set registers 0x03 and 0x04
  // to 0.
  for (const T_DAC& w : {T_DAC{0x03, 0x00}, T_DAC{0x03, 0x4A}, T_DAC{0x04, 0xFF}}) {
    DACSpiWrite(1, w.reg, w.value);
    DACSpiWrite(2, w.reg, w.value);
  }
  // receiver is still true here if the last attempt achieved every lock but its averages were out
  // of range. That is accepted, so 0 means the last attempt did not lock.
  const int result = success ? 1 : receiver ? 1 : 0;
  if (result == 0)
    G56_ERROR(ERROR_CODE_DAC_SETUP_FAILED);
  return result;
}

int RXT23::SetupOffsetDACs() {
  if (!SetDACOffsetVoltage(1, 0.0f) || !SetDACOffsetVoltage(2, 0.0f)) {
    G56_ERROR(ERROR_CODE_DAC_OFFSET_SETUP_FAILED);
    return 0;
  }
  return 1;
}

int RXT23::SetDACOffsetVoltage(unsigned char dac, float volts) {
  const float range = m_variant == 3 ? 0.5f : 1.0f;
  // The isfinite test is needed because NaN fails both comparisons and would otherwise reach the
  // conversion to unsigned.
  if (!std::isfinite(volts) || volts < -range || volts > range) {
    G56_LOG(kLogError, "Desired DAC offset value %.3fV was outside allowed range (+-%.3fV).\n", double(volts),
            double(range));
    return 0;
  }
  // The scale is inverted: +range gives 0 and -range gives 4095. Zero volts gives 2047.5,
  // truncated to 2047, and the shift by two makes it 0x1FFC, sent high byte first.
  const unsigned code = unsigned((range - volts) / (2 * range) * 4095);
  OffsetDACSpiWrite(dac, code << 2);
  return 1;
}

int RXT23::SetDACNyquistBand(unsigned int dac, unsigned int band) {
  if (!DacOk(dac)) {
    G56_LOG(kLogError, "DAC %d is not a valid number.\n", int(dac));
    return 0;
  }
  // Band 100 is accepted as well and selects mode 1. kStartup writes 0 to the same register 0x08,
  // so running SetupDACs puts both DACs back in band 1.
  const int value = band == 1 ? 0 : band == 2 ? 2 : band == 100 ? 1 : -1;
  if (value < 0) {
    G56_LOG(kLogError, "Nyquist band %d is not a valid number (only 1 or 2 are allowed).\n", int(band));
    return 0;
  }
  return DACSpiWrite(uint8_t(dac), 0x08, uint8_t(value));
}

// ---- Front end ----

int RXT23::SendLevelTriggerSetup(int* level, int* edge, int* reset_level, unsigned int channel) {
  if (level == nullptr || edge == nullptr || reset_level == nullptr)
    return 0;
  // Here the three arrays must hold two entries each, one per channel; the four comparators take
  // them alternately. Older revisions read only the first entry of each array. The channel mask is
  // written last, after levels, edges and arm levels are set.
  if (Revision() >= kNewTriggerRevision) {
    const int lv[4] = {level[0], level[1], level[0], level[1]};
    const int rs[4] = {reset_level[0], reset_level[1], reset_level[0], reset_level[1]};
    char name[32];
    for (unsigned k = 0; k < 4; ++k) {
      std::snprintf(name, sizeof name, "TRIG_LEVEL%u_ADDR", k + 1);
      if (!WriteNamed(name, 0, unsigned(lv[k])))
        return 0;
    }
    const unsigned bits[4] = {4, 24, 25, 26};
    const int eg[4] = {edge[0], edge[1], edge[0], edge[1]};
    for (unsigned k = 0; k < 4; ++k)
      if (!WriteField("TRIG_SETUP_ADDR", bits[k], 1, unsigned(eg[k]) & 1))
        return 0;
    for (unsigned k = 0; k < 4; ++k) {
      std::snprintf(name, sizeof name, "TRIG_ARMLEVEL%u_ADDR", k + 1);
      if (!WriteNamed(name, 0, unsigned(rs[k])))
        return 0;
    }
    return WriteField("TRIG_SETUP_ADDR", 7, 4, TriggerCode(channel));
  }
  const unsigned w = m_sample_width == 32 ? 32 : 16;
  const uint32_t m = w == 32 ? 0xFFFFFFFFu : 0xFFFFu;
  const uint32_t s = 1u << (w - 1);
  char name[32];
  for (unsigned k = 0; k < 4; ++k) {
    // h is the bit position of comparator k's sample in a 32-bit word: 0, 16, 0, 16 for 16-bit
    // samples and 0 throughout for 32-bit ones.
    const unsigned h = w * (k % (32 / w));
    // Flipping the sign bit turns signed levels into values that sort correctly as unsigned. With
    // 16-bit samples, -100 is 0xFF9C and becomes 0x7F9C, below +100 at 0x8064. In the upper half,
    // k = 1, it is 0x7F9C0000.
    const uint32_t lv = k == 0 ? (uint32_t(level[0]) & m) ^ s : (s << h) ^ ((m << h) & (uint32_t(level[0]) << h));
    const uint32_t rs =
        k == 0 ? s ^ (m & uint32_t(reset_level[0])) : (s << h) ^ ((m << h) & (uint32_t(reset_level[0]) << h));
    std::snprintf(name, sizeof name, "TRIG_LEVEL%u_ADDR", k + 1);
    if (!WriteNamed(name, 0, lv))
      return 0;
    std::snprintf(name, sizeof name, "TRIG_MASK%u_ADDR", k + 1);
    if (!WriteNamed(name, 0, m << h))
      return 0;
    std::snprintf(name, sizeof name, "TRIG_COMPARE_MASK%u_ADDR", k + 1);
    if (!WriteNamed(name, 0, s << h))
      return 0;
    std::snprintf(name, sizeof name, "TRIG_ARMLEVEL%u_ADDR", k + 1);
    if (!WriteNamed(name, 0, rs))
      return 0;
  }
  return WriteField("TRIG_SETUP_ADDR", 4, 1, unsigned(edge[0]) & 1) &&
                 WriteField("TRIG_SETUP_ADDR", 7, 4, TriggerCode(channel))
             ? 1
             : 0;
}

int RXT23::ParseLevelTriggerVector() {
  // Separates interleaved bits: even positions belong to channel 1, odd ones to channel 2. A
  // vector of 0x8 has only bit 3 set, so it becomes 0x2 on channel 2. Channel 1 wins if both have
  // bits, and with neither the members stay unchanged. The result replaces m_trigger_vector, so
  // call this once per captured vector.
  unsigned low = 0, high = 0;
  for (unsigned i = 0; i < 16; ++i) {
    low |= ((m_trigger_vector >> (2 * i)) & 1) << i;
    high |= ((m_trigger_vector >> (2 * i + 1)) & 1) << i;
  }
  if (low != 0) {
    m_trigger_vector = low;
    m_triggered_channel = 1;
    return 1;
  }
  if (high != 0) {
    m_trigger_vector = high;
    m_triggered_channel = 2;
    return 1;
  }
  return 0;
}

int RXT23::SetGainAndOffset(unsigned char channel, int gain, int offset) {
  const unsigned path = channel & 0x7F;
  if (path < 1 || path > 4) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // Bit 7 of channel bypasses the factory calibration by using gain 1024, which stands for 1.0,
  // and offset 0.
  const bool raw = (channel & 0x80) != 0;
  const int64_t cg = raw ? 1024 : m_factory_gain0[path - 1];
  const int64_t co = raw ? 0 : m_factory_offset0[path - 1];
  // With a factory gain of 1050 and offset of 5, a gain of 2048 is written as 2100 and an offset
  // of 10 as -15. The 64-bit arithmetic keeps the product from overflowing before the division.
  const int64_t g = int64_t(gain) * cg / 1024;
  return WriteNamed(kGain[path - 1], 0, unsigned(int32_t(g))) &&
                 WriteNamed(kOffset[path - 1], 0, unsigned(int32_t(-co - int64_t(offset))))
             ? 1
             : 0;
}

int RXT23::GetGainAndOffset(unsigned char channel, int* gain, int* offset) {
  if (gain == nullptr || offset == nullptr)
    return 0;
  const unsigned path = channel & 0x7F;
  if (path < 1 || path > 4) {
    G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  const bool raw = (channel & 0x80) != 0;
  const int cg = raw ? 1024 : m_factory_gain0[path - 1];
  const int co = raw ? 0 : m_factory_offset0[path - 1];
  // The factory gain is a divisor below, so zero must be refused.
  if (cg == 0)
    return 0;
  const int64_t g = ReadNamed(kGain[path - 1]);
  // Undoes the negation in SetGainAndOffset: a register holding -15 gives 15, less a factory
  // offset of 5 gives 10. Gain truncates in both directions and may come back one lower: 1000 with
  // factory gain 1050 is stored as 1025 and read as 999.
  const int o = -int(int16_t(unsigned(ReadNamed(kOffset[path - 1])) & 0xFFFF));
  *gain = int(g * 1024 / cg);
  *offset = o - co;
  return 1;
}

int RXT23::SetMinAndMaxSaturation(unsigned char channel, int max, int min) {
  const unsigned path = channel & 0x7F;
  if (path < 1 || path > 4) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // The limits are written as given, without factory calibration. Bit 7 of channel is masked off
  // and has no effect here.
  return WriteNamed(kMax[path - 1], 0, unsigned(max)) && WriteNamed(kMin[path - 1], 0, unsigned(min)) ? 1 : 0;
}

int RXT23::SetSampleDecimation(unsigned int factor) {
  if (Revision() < kDecimationRevision) {
    G56_LOG(kLogInfo, "Firmware does not support decimation.\n");
    if (factor != 1)
      return 0;
    m_decimation = 1;
    return 1;
  }
  // factor & (factor - 1) is zero only for powers of two, so 1, 2, 4, 8, 16 and 32 remain.
  if (factor == 0 || factor > 32 || (factor & (factor - 1)) != 0)
    return 0;
  // Bit 0 turns decimation on and the factor sits from bit 8 up: 4 is written as 0x401 and 1 as
  // 0x100. m_decimation follows only after a successful write.
  if (!WriteNamed("DECIMATION_REG0_ADDR", 0, (factor != 1 ? 1u : 0u) | factor << 8))
    return 0;
  m_decimation = factor;
  return 1;
}

int RXT23::GetSampleDecimation() {
  // Returns 0 where the revision has no decimation, unlike m_decimation, which is 1 there once
  // SetSampleDecimation(1) has run.
  if (Revision() < kDecimationRevision)
    return 0;
  return int((unsigned(ReadNamed("DECIMATION_REG0_ADDR")) >> 8) & 0xFF);
}

// ---- Interleaving cores' calibration table ----

namespace {
// Command numbers and error answers for one protocol generation. size and read share a number in
// both; the index sent along tells them apart, kSizeQuery for the size and a word number for data.
struct KqpProtocol {
  unsigned announce, size, write, read;
  unsigned mode_errors[4];
  bool IsModeError(unsigned answer) const {
    for (unsigned e : mode_errors)
      if (answer == e)
        return true;
    return false;
  }
};
constexpr unsigned kLastOldKqpRevision = 7569;
constexpr KqpProtocol kOldKqp{101, 72, 104, 72, {49, 50, 51, 69}};
constexpr KqpProtocol kNewKqp{1, 13, 12, 13, {240, 241, 242, 254}};
// Lies outside the word indices. With the size command it asks for the table size; with the write
// command SetInterleavingIPCalibration sends it to commit the table.
constexpr unsigned kSizeQuery = 0x40000000;
constexpr unsigned kCommitTimeout = 2000;
constexpr unsigned kMaxReadErrors = 10;
} // namespace

// The estimation mode saved and cleared, the announce, then the size query:
// 1 when the table may move.
int RXT23::KqpAnnounceAndSize(unsigned char instance, unsigned int* saved, bool upload) {
  const bool old = Revision() <= kLastOldKqpRevision;
  const KqpProtocol& k = old ? kOldKqp : kNewKqp;
  unsigned answer = 0;
  // The old protocol clears the estimation mode before the announce and requires the command
  // number echoed back. The new one announces only for an upload, before clearing the mode, and
  // does not compare the answer. saved returns the previous mode for the caller to restore last.
  if (old) {
    const bool ok = GetInterleavingIPEstimationMode(instance, saved) && SetInterleavingIPEstimationMode(instance, 0) &&
                    IpCommand(instance, k.announce, 0, 0, &answer);
    if (!ok || answer != k.announce) {
      if (ok || answer != k.announce)
        G56_ERROR(ERROR_CODE_IP_NO_ANSWER);
      return 0;
    }
  } else {
    const bool ok = GetInterleavingIPEstimationMode(instance, saved) &&
                    (!upload || IpCommand(instance, k.announce, 0, 0, &answer)) &&
                    SetInterleavingIPEstimationMode(instance, 0);
    if (!ok)
      return 0;
  }
  if (!IpCommand(instance, k.size, kSizeQuery, 0, &answer))
    return 0;
  if (k.IsModeError(answer)) {
    G56_ERROR(ERROR_CODE_IP_NOT_IN_CORRECT_MODE);
    return 0;
  }
  // The core must report exactly kKqpWords, because the callers move that many words and their
  // arrays must hold them.
  if (answer != kKqpWords) {
    G56_ERROR(ERROR_CODE_IP_REPORTS_BAD_SIZE);
    return 0;
  }
  return 1;
}

int RXT23::SetInterleavingIPCalibration(unsigned char instance, unsigned int* values) {
  if (values == nullptr || instance > 1)
    return 0;
  const bool old = Revision() <= kLastOldKqpRevision;
  const KqpProtocol& k = old ? kOldKqp : kNewKqp;
  unsigned saved = 0, answer = 0;
  if (!KqpAnnounceAndSize(instance, &saved, true))
    return 0;
  for (unsigned i = 0; i < kKqpWords; ++i)
    if (!IpCommand(instance, k.write, i, values[i], &answer) || k.IsModeError(answer)) {
      G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
      return 0;
    }
  // The commit commands get a longer poll limit than the word writes above; it returns to 0 after
  // them.
  m_ip_poll_limit = kCommitTimeout;
  bool ok = true;
  if (old) {
    ok = IpCommand(instance, k.write, kSizeQuery, 0, &answer) && !k.IsModeError(answer);
    m_ip_poll_limit = 0;
  } else {
    // These four writes come before the three commits. A failed command stops either sequence at
    // once, while the answer is checked for a mode error only on the last command of each.
    const unsigned first[4] = {546, 547, 546, 546};
    for (unsigned i = 0; i < 4 && ok; ++i)
      ok = IpCommand(instance, k.write, first[i], 0, &answer) && (i != 3 || !k.IsModeError(answer));
    if (ok) {
      for (unsigned i = 0; i < 3 && ok; ++i)
        ok = IpCommand(instance, k.write, kSizeQuery, 0, &answer) && (i != 2 || !k.IsModeError(answer));
      m_ip_poll_limit = 0;
    }
  }
  if (!ok) {
    G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
    return 0;
  }
  return SetInterleavingIPEstimationMode(instance, saved);
}

int RXT23::GetInterleavingIPCalibration(unsigned char instance, unsigned int* values) {
  if (values == nullptr || instance > 1)
    return 0;
  const KqpProtocol& k = Revision() <= kLastOldKqpRevision ? kOldKqp : kNewKqp;
  unsigned saved = 0, answer = 0;
  if (!KqpAnnounceAndSize(instance, &saved, false))
    return 0;
  unsigned errors = 0;
  bool failed = false;
  for (unsigned i = 0; i < kKqpWords; ++i) {
    // After a failed command no more are sent, and each remaining word counts as an error and
    // receives the last answer.
    if (!failed && !IpCommand(instance, k.read, i, 0, &answer))
      failed = true;
    if (failed || k.IsModeError(answer))
      ++errors;
    values[i] = answer;
  }
  // A table word that happens to equal an error code is counted too, so up to ten such answers are
  // tolerated. A failed command still returns 0 below that limit.
  if (errors > kMaxReadErrors) {
    G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
    return 0;
  }
  if (failed)
    return 0;
  return SetInterleavingIPEstimationMode(instance, saved);
}
