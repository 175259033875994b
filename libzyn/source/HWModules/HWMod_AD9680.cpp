/*
 * Brings up and checks an ADC of one of two related types over SPI. Init stores the chip select
 * used by each register access, and VerifyChipID reads the identity and records the type in
 * m_type. Setup depends on that type for the resolution register, so identification has to come
 * before it. Setup itself plays fixed tables of register writes in order, and the remaining
 * methods read status bits or change single settings afterwards.
 */
#include "HWModules/HWMod_AD9680.h"

#include "HWModules/AdcSpiFrame.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <initializer_list>

#include <algorithm>
#include <cmath>

// Both macros use m_logger, so they work only inside member functions. They are macros so that
// __LINE__ gives the line of the call.
#define ADC_ERROR(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, op, __LINE__, __VA_ARGS__)
#define ADC_INFO(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, op, __LINE__, __VA_ARGS__)

namespace {

using zyn::adc::RegisterWrite;

constexpr unsigned kChannelSelect = 0x008, kBothChannels = 3;
constexpr float kFineStepPs = 1.7f;
// Limits of the signed step count. It is sent as a two's complement byte: -88 becomes 0xA8 and 87
// becomes 0x57.
constexpr int kFineMin = -88, kFineMax = 87;

// Order matters: the write of 3 to the channel select register 0x008 makes the per-channel writes
// after it reach both channels.
constexpr RegisterWrite kSetupHead[] = {{0x001, 0x82}, {0x008, 0x03}, {0x015, 0x00}, {0x016, 0x14}, {0x934, 0x00},
                                        {0x018, 0x44}, {0x019, 0x50}, {0x01A, 0x09}, {0x11A, 0x00}, {0x935, 0x04},
                                        {0x025, 0x0A}, {0x030, 0x18}, {0x024, 0x00}, {0x028, 0x01}, {0x03F, 0x00},
                                        {0x040, 0x3B}, {0x10B, 0x00}, {0x10C, 0x00}};
// Selects one channel, changes 0x10C for it alone, and selects both again so that the tail table
// reaches both. The head table has already set 0x10C to 0.
constexpr RegisterWrite kSetupOption[] = {{0x008, 0x01}, {0x10C, 0x01}, {0x008, 0x03}};
// Includes 0x118, the fine delay register, so Setup puts the delay back to 0 and SetClockFineDelay
// has to follow it.
constexpr RegisterWrite kSetupTail[] = {{0x10D, 0x00}, {0x117, 0x01}, {0x118, 0x00}, {0x120, 0x02}, {0x123, 0x00},
                                        {0x1FF, 0x00}, {0x200, 0x00}, {0x201, 0x00}, {0x228, 0x00}, {0x245, 0x00},
                                        {0x26F, 0x00}, {0x270, 0x00}, {0x559, 0x50}, {0x55A, 0x01}, {0x5B2, 0x22},
                                        {0x5B3, 0x33}, {0x5B5, 0x00}, {0x5B6, 0x11}};

// Identity (registers 4 and 5), type, and the speed grades (register 6,
// high nibble) each type comes in.
struct Grade {
  unsigned code;
  // A printf format that takes the chip select. Null marks an unused slot.
  const char* line;
};
struct Part {
  unsigned id;
  int type;
  uint8_t resolution; // register 0x58F
  // Types with fewer grades fill up with {0, nullptr}. The search tests line before code,
  // otherwise a chip reporting grade 0 would match a filler.
  Grade grades[4];
};
constexpr Part kParts[] = {
    {0xC5,
     9680,
     0x8D,
     {{0xC0, "Detected ADC at SPI address %02X: AD9680, 1250 MSps\n"},
      {0xA0, "Detected ADC at SPI address %02X: AD9680, 1000 MSps\n"},
      {0x80, "Detected ADC at SPI address %02X: AD9680, 820 MSps\n"},
      {0x50, "Detected ADC at SPI address %02X: AD9680, 500 MSps\n"}}},
    {0xCE,
     9234,
     0x8B,
     {{0xA0, "Detected ADC at SPI address %02X: AD9234, 1000 MSps\n"},
      {0x50, "Detected ADC at SPI address %02X: AD9234, 500 MSps\n"},
      {0, nullptr},
      {0, nullptr}}},
};

// Returns null for a type that is not in the table, which includes one not yet identified.
const Part* PartOfType(int type) {
  for (const Part& p : kParts)
    if (p.type == type)
      return &p;
  return nullptr;
}

} // namespace

int HWMod_AD9680::Write(unsigned address, unsigned value) {
  return zyn::adc::RegisterRW(m_spi, m_chip_select, address, value, false, nullptr);
}

// The data byte is stored in value even when the transfer fails, so the result has to be tested
// before value is used.
int HWMod_AD9680::Read(unsigned address, unsigned* value) {
  return zyn::adc::RegisterRW(m_spi, m_chip_select, address, 0, true, value);
}

int HWMod_AD9680::Init(unsigned chip_select) {
  m_chip_select = chip_select;
  return 1;
}

// The chip gets time to settle after the soft reset before the caller's next access.
int HWMod_AD9680::Reset() {
  if (!Write(0x000, 0x81))
    return 0;
  zyn::clock().SleepMs(zyn::kAdcResetSettleMs);
  return 1;
}

int HWMod_AD9680::ResetDataPath() { return Write(0x001, 0x82); }

// The first flag is ignored. The second adds the option table between head and tail.
int HWMod_AD9680::Setup(bool, bool option) {
  const Part* part = PartOfType(m_type);
  // The && chain stops at the first failed table, so later tables are not sent after an error.
  const bool written = zyn::adc::WriteAll(m_spi, m_chip_select, kSetupHead) &&
                       (!option || zyn::adc::WriteAll(m_spi, m_chip_select, kSetupOption)) &&
                       zyn::adc::WriteAll(m_spi, m_chip_select, kSetupTail);
  // Checked after the tables have gone out, so a refusal here still leaves their values in the
  // chip.
  if (!part) {
    ADC_ERROR("Setup", "ADC type not set when trying to set resolution for addr %d\n", int(m_chip_select));
    return 0;
  }
  return written && Write(0x58F, part->resolution) && Write(0x570, 0x89) && Write(0x59F, 0x8D) ? 1 : 0;
}

int HWMod_AD9680::EnableTestPattern(unsigned mode) { return Write(0x550, mode & 0x0F); }

int HWMod_AD9680::SetClockFineDelay(unsigned channel, float ps) {
  if (channel != 1 && channel != 2)
    return 0;
  // Clamped in floating point, so any delay (also not a number) converts.
  const float steps = (ps + 0.85f) / kFineStepPs;
  // Adding half a step before the cut rounds a positive delay to the nearest step: 10 ps gives
  // 10.85 / 1.7 = 6.38, so code 6, or 10.2 ps. Not-a-number is caught separately because clamp
  // would pass it through and its conversion to int is undefined.
  const int code = std::isnan(steps) ? 0 : int(std::clamp(steps, float(kFineMin), float(kFineMax)));
  // Selecting both channels again matters: later writes rely on reaching both.
  return Write(kChannelSelect, channel) && Write(0x118, unsigned(code) & 0xFF) &&
                 Write(kChannelSelect, kBothChannels)
             ? 1
             : 0;
}

// One register holds both values: 0x73 gives setup 3 and hold 7. Either pointer may be null.
int HWMod_AD9680::ReadSysrefSetupAndHold(unsigned* setup, unsigned* hold) {
  unsigned value = 0;
  if (!Read(0x128, &value))
    return 0;
  if (setup)
    *setup = value & 0x0F;
  if (hold)
    *hold = (value >> 4) & 0x0F;
  return 1;
}

int HWMod_AD9680::ReadSysrefCounter(unsigned* counter) {
  unsigned value = 0;
  if (!Read(0x12A, &value))
    return 0;
  if (counter)
    *counter = value & 0x0F;
  return 1;
}

// The result tells whether the registers could be read, not whether the chip was recognised.
// Recognition shows in m_type, which Setup tests.
int HWMod_AD9680::VerifyChipID() {
  unsigned id0 = 0, id1 = 0, grade = 0;
  // A failed read is no identity: the type stays unset and Setup refuses.
  const bool read = Read(4, &id0) && Read(5, &id1) && Read(6, &grade);
  for (const Part& part : kParts) {
    if (!read || id0 != part.id || id1 != 0)
      continue;
    m_type = part.type;
    for (const Grade& g : part.grades)
      if (g.line && g.code == (grade & 0xF0)) {
        ADC_INFO("VerifyChipID", g.line, m_chip_select);
        return 1;
      }
    ADC_ERROR("VerifyChipID", "ADC at SPI address %02X signaled unknown speed grade.\n", m_chip_select);
    return 1;
  }
  ADC_ERROR("VerifyChipID", "Expected ADC at SPI address %02X, but target answered with unknown chip ID\n",
            m_chip_select);
  return read ? 1 : 0;
}

int HWMod_AD9680::VerifyClockDetect() {
  unsigned value = 0;
  // A failed read is reported like a missing clock.
  if (Read(0x11C, &value) && (value & 1))
    return 1;
  ADC_ERROR("VerifyClockDetect", "ADC at SPI address %02X signals no input clock detected.\n", m_chip_select);
  return 0;
}

int HWMod_AD9680::VerifyJesdPllLock() {
  unsigned value = 0;
  if (Read(0x56F, &value) && (value & 0x80))
    return 1;
  ADC_ERROR("VerifyJesdPllLock", "ADC at SPI address %02X signals no JESD clock lock.\n", m_chip_select);
  return 0;
}

int HWMod_AD9680::TestWriteRead() {
  // The two patterns drive each bit to 1 and to 0, so a stuck line fails one of them. Success
  // leaves the register at 0.
  for (unsigned pattern : {0xFFu, 0x00u}) {
    unsigned back = 0;
    if (!Write(0x00A, pattern) || !Read(0x00A, &back) || back != pattern) {
      ADC_ERROR("TestWriteRead", "ADC at SPI address %02X failed register read/write test.\n", m_chip_select);
      return 0;
    }
  }
  return 1;
}
