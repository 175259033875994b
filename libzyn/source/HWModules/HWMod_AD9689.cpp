/*
 * Drives one ADC through its bring-up over SPI. Init stores the chip select, and from then on
 * single accesses go through RegisterRW and longer sequences through WriteAll, both with the same
 * frame. Setup resets the chip, plays the register tables and remembers two of its flags, which
 * EnableVcmExport needs later. Per-channel settings select a channel, write, and select both
 * again, so that other writes can count on reaching both channels. Setup also zeroes the clock
 * delays, so these are set after it.
 */
#include "HWModules/HWMod_AD9689.h"

#include "HWModules/AdcSpiFrame.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <initializer_list>

// Both macros use m_logger, so they work only inside member functions; __LINE__ expands to the
// line of the call.
#define ADC_ERROR(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, op, __LINE__, __VA_ARGS__)
#define ADC_INFO(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, op, __LINE__, __VA_ARGS__)

namespace {

// The select value has one bit per channel: 1 and 2 pick a single channel, 3 picks both.
constexpr unsigned kChannelSelect = 0x008, kBothChannels = 3;
constexpr unsigned kSysrefStatus = 0x128, kSysrefCounter = 0x12A;
constexpr float kFineStepPs = 1.725f;

using zyn::adc::RegisterWrite;

// After the soft reset; the flag-dependent writes come between these.
constexpr RegisterWrite kSetupCommon[] = {
    {0x001, 0x82}, {0x008, 0x03}, {0x03F, 0x00}, {0x040, 0x3F}, {0x10B, 0x00}, {0x120, 0x02}, {0x123, 0x00},
    {0x1FF, 0x00}, {0x200, 0x00}, {0x201, 0x00}, {0x008, 0x02}, {0x109, 0x01}, {0x008, 0x03}};
// Zeroes both delay registers, 0x111 and 0x112. Bit 0 of 0x571 is set before 0x570 is written and
// cleared after it, so these three writes must stay in this order.
constexpr RegisterWrite kSetupClock[] = {{0x111, 0x00}, {0x112, 0x00}, {0x559, 0x50}, {0x55A, 0x01},
                                         {0x58F, 0x8D}, {0x571, 0x15}, {0x570, 0xC9}, {0x571, 0x14},
                                         {0x58C, 0x01}, {0x59F, 0x8D}};
// Addresses repeat on purpose: bits are set and cleared again as pulses, such as bit 6 of 0x1228
// and bit 2 of 0x1222. Merging or reordering the entries would lose the pulses.
constexpr RegisterWrite kResetDataPath[] = {{0x001, 0x82}, {0x1228, 0x4F}, {0x1228, 0x0F}, {0x1222, 0x00},
                                            {0x1222, 0x04}, {0x1222, 0x00}, {0x1262, 0x08}, {0x1262, 0x00}};
constexpr RegisterWrite kPatternF8[] = {{0x551, 0x01}, {0x552, 0x10}, {0x553, 0x02}, {0x554, 0x20},
                                        {0x555, 0x03}, {0x556, 0x30}, {0x557, 0x04}, {0x558, 0x40}};
constexpr RegisterWrite kPattern78[] = {{0x551, 0xE8}, {0x552, 0x03}, {0x553, 0xE8}, {0x554, 0x03},
                                        {0x555, 0xE8}, {0x556, 0x03}, {0x557, 0xE8}, {0x558, 0x03}};

} // namespace

// The link configuration is not used for this chip, whose link settings are fixed in the tables.
int HWMod_AD9689::Init(unsigned chip_select, JESD_conf const&) {
  m_chip_select = chip_select;
  return 1;
}

int HWMod_AD9689::RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) {
  return zyn::adc::RegisterRW(m_spi, m_chip_select, address, value, read, value_read);
}

int HWMod_AD9689::Reset() {
  if (!Write(0x000, 0x81))
    return 0;
  zyn::clock().SleepMs(zyn::kAdcResetSettleMs);
  return 1;
}

int HWMod_AD9689::ResetDataPath() { return zyn::adc::WriteAll(m_spi, m_chip_select, kResetDataPath); }

int HWMod_AD9689::Setup(bool first, bool second, bool third) {
  // Kept for EnableVcmExport, which has to know how the chip was set up. They are stored before
  // the first write, so they change even if Setup then fails.
  m_first_setup_flag = first;
  m_second_setup_flag = second;
  const int reset = Write(0x000, 0x81);
  // The settling time passes before the reset result is looked at; the tables must not reach a
  // chip that is still resetting.
  zyn::clock().SleepMs(zyn::kAdcResetSettleMs);
  if (!reset || !zyn::adc::WriteAll(m_spi, m_chip_select, kSetupCommon) || !Write(0x110, third ? 0x06 : 0x00) ||
      !zyn::adc::WriteAll(m_spi, m_chip_select, kSetupClock))
    return 0;
  // Built here, not as a constant table, because two of the values depend on the flags.
  const RegisterWrite tail[] = {{0x1908, uint8_t(first ? 0x04 : 0x00)},
                                {0x1910, 0x0E},
                                {0x18E3, 0x00},
                                {0x18A6, uint8_t(second ? 1 : 0)},
                                {0x18E6, 0x01}};
  return zyn::adc::WriteAll(m_spi, m_chip_select, tail);
}

// 0xF8 and 0x78 share the low nibble 8 and so select the same mode; they differ in the data loaded
// into 0x551 to 0x558 beforehand. Other patterns need no data and just set the mode.
int HWMod_AD9689::EnableTestPattern(unsigned channel, unsigned pattern) {
  if (!Write(kChannelSelect, channel))
    return 0;
  if (pattern == 0xF8 && !zyn::adc::WriteAll(m_spi, m_chip_select, kPatternF8))
    return 0;
  if (pattern == 0x78 && !zyn::adc::WriteAll(m_spi, m_chip_select, kPattern78))
    return 0;
  // The mode is written last, so the chip does not start a pattern whose data is half loaded.
  return Write(0x550, pattern & 0x0F) && Write(kChannelSelect, kBothChannels) ? 1 : 0;
}

int HWMod_AD9689::EnableVcmExport(bool on) {
  // Refused when Setup ran with its second flag set; no register is touched then.
  if (m_second_setup_flag)
    return 0;
  const RegisterWrite enable[] = {{0x1908, 0x02}, {0x18E6, 0x00}, {0x18E3, 0x4F}};
  // Switching off puts back the 0x1908 value that Setup chose from its first flag.
  const RegisterWrite disable[] = {{0x1908, uint8_t(m_first_setup_flag ? 0x04 : 0x00)}, {0x18E6, 0x01}, {0x18E3, 0x0F}};
  // Both tables need the same length: only then does the conditional keep the array type from
  // which WriteAll takes its count.
  return zyn::adc::WriteAll(m_spi, m_chip_select, on ? enable : disable);
}

int HWMod_AD9689::ReadSysrefCounter(unsigned* counter) {
  unsigned value = 0;
  if (!Read(kSysrefCounter, &value))
    return 0;
  if (counter)
    *counter = value & 0x0F;
  return 1;
}

int HWMod_AD9689::ReadSysrefSetupAndHold(unsigned* setup, unsigned* hold) {
  unsigned value = 0;
  if (!Read(kSysrefStatus, &value))
    return 0;
  if (setup)
    *setup = value & 0x0F;
  if (hold)
    *hold = (value >> 4) & 0x0F;
  return 1;
}

// Returns 0 when a read fails or no SYSREF was counted. Timing problems are only logged and still
// return 1, so callers cannot learn of them from the result.
int HWMod_AD9689::CheckSysrefSetupAndHold() {
  const int cs = int(m_chip_select);
  unsigned counter = 0, setup = 0, hold = 0;
  if (!ReadSysrefCounter(&counter))
    return 0;
  if (counter == 0) {
    ADC_ERROR("CheckSysrefSetupAndHold", "ADC addr %d did not receive SYSREF\n", cs);
    return 0;
  }
  if (!ReadSysrefSetupAndHold(&setup, &hold))
    return 0;
  // Sorts the two 4-bit codes. Setup 3 with hold 0 is a setup error, setup 0 with hold 9 a hold
  // error, and both 0 could be either. Setup 9 with hold 0, or setup 0 with hold 5, is fine.
  if (setup != 0 && (hold != 0 || setup > 7))
    ADC_INFO("CheckSysrefSetupAndHold", "ADC addr %d received SYSREF, setup and hold are OK.\n", cs);
  else if (setup != 0)
    ADC_ERROR("CheckSysrefSetupAndHold",
              "ADC addr %d reports possible setup error for SYSREF sampling (setup status: 0x%X)\n", cs, setup);
  else if (hold == 0)
    ADC_ERROR("CheckSysrefSetupAndHold", "ADC addr %d reports possible hold or setup error for SYSREF sampling\n", cs);
  else if (hold > 8)
    ADC_ERROR("CheckSysrefSetupAndHold",
              "ADC addr %d reports possible hold error for SYSREF sampling (hold status: 0x%X)\n", cs, hold);
  else
    ADC_INFO("CheckSysrefSetupAndHold", "ADC addr %d received SYSREF, setup and hold are OK.\n", cs);
  return 1;
}

int HWMod_AD9689::WriteChannel(unsigned channel, unsigned address, unsigned value) {
  // Selecting both is not accepted here, so a per-channel value cannot land in both channels by
  // mistake.
  if (channel != 1 && channel != 2)
    return 0;
  return Write(kChannelSelect, channel) && Write(address, value) && Write(kChannelSelect, kBothChannels) ? 1 : 0;
}

int HWMod_AD9689::SetClockFineDelay(unsigned channel, unsigned value) {
  // Logged before the channel is checked, so a refused request also shows in the trace.
  ADC_INFO("SetClockFineDelay", "ADC addr %d SetClockFineDelay core %d value %d.\n", int(m_chip_select), int(channel),
           int(value));
  return WriteChannel(channel, 0x112, value);
}

int HWMod_AD9689::SetClockSuperFineDelay(unsigned channel, unsigned value) { return WriteChannel(channel, 0x111, value); }

int HWMod_AD9689::SetClockDelayps(unsigned channel, float ps) {
  // A delay the converter cannot hold as unsigned steps is refused before
  // it is converted.
  if (!(ps >= 0.0f && ps < 1e6f))
    return 0;
  // Whole steps are cut, not rounded, so the remainder is not negative and the super fine delay
  // can add it. For 20 ps, 20 / 1.725 gives 11 steps, or 18.975 ps.
  const unsigned fine = unsigned(ps / kFineStepPs);
  if (!SetClockFineDelay(channel, fine))
    return 0;
  // The remainder is rounded to quarter picoseconds: 1.025 ps gives 4.1 + 0.5, so code 4. Being
  // less than one fine step, it yields at most 7.
  return SetClockSuperFineDelay(channel, unsigned((ps - float(fine) * kFineStepPs) * 4.0f + 0.5f));
}

int HWMod_AD9689::VerifyClockDetect() {
  unsigned clock = 0, pll = 0;
  if (!Read(0x11B, &clock) || !Read(0x56F, &pll))
    return 0;
  // Does not return yet, so that a missing clock and an unlocked PLL are both reported. The result
  // is 1 only when both bits are good.
  if ((clock & 1) == 0)
    ADC_ERROR("VerifyClockDetect", "ADC at SPI address %02X signals no input clock detected.\n", m_chip_select);
  if ((pll & 0x80) == 0) {
    ADC_ERROR("VerifyClockDetect", "ADC at SPI address %02X signals PLL not locked.\n", m_chip_select);
    return 0;
  }
  return int(clock & 1);
}

int HWMod_AD9689::VerifyChipID() {
  unsigned id0 = 0, id1 = 0, grade = 0;
  const bool read = Read(4, &id0) && Read(5, &id1) && Read(6, &grade);
  if (read && id0 == 0xD9 && id1 == 0) {
    // Accepts any low nibble as long as the high nibble is 0.
    if (grade < 0x10) {
      ADC_INFO("VerifyChipID", "Detected ADC at SPI address %02X: AD9689, 2500 MSps\n", m_chip_select);
      return 1;
    }
    ADC_ERROR("VerifyChipID", "Detected ADC at SPI address %02X: AD9689, unknown speed grade.\n", m_chip_select);
    return 0;
  }
  ADC_ERROR("VerifyChipID", "Expected ADC at SPI address %02X, but target answered with unknown chip ID\n",
            m_chip_select);
  return 0;
}

int HWMod_AD9689::TestWriteRead() {
  // The patterns are complements, so each bit is checked as 1 and as 0. The register is left at
  // the last pattern written.
  for (unsigned pattern : {0x5Au, 0xA5u}) {
    unsigned back = 0;
    if (!Write(0x00A, pattern) || !Read(0x00A, &back) || back != pattern) {
      ADC_ERROR("TestWriteRead", "ADC at SPI address %02X failed register read/write test.\n", m_chip_select);
      return 0;
    }
  }
  return 1;
}
