/*
 * Ties the ZYN43's own peripherals to the common ZYNGen4 code. The constructor hands the base
 * class its converters, EEPROM and port setup; enumeration then gives each product-specific FPGA
 * module its base address and initialises the EEPROM, which the parser reads for calibration and
 * feature blocks. Debug commands from 0x10000 up are dispatched here to the drivers, lower ones by
 * the base class.
 */
#include "gen4/ZYN43.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"

#include <cmath>
#include <limits>

// The base class is constructed before the members passed to it, so its constructor may keep their
// addresses and the callback but must not use them yet.
ZYN43::ZYN43(HWIF* hwif)
    : ZYNGen4(hwif, m_top_level_io43,
              {
                  m_dac,    // the AFE channels' DC offset and bias
                  1,        // AFE channels 0 and 1
                  5,        // main-board feature of a variable DC offset
                  m_eeprom, // main board
                  nullptr,  // no daughter board
                  m_eeprom, // user area
                  [this](ZYNConstantParametersPort (&ports)[12]) { return InitializeConstantPorts(ports); },
                  EventSourcePorts(),
                  {&m_adc},
                  false, // the main board's BASIC block names the product
              }),
      m_spi_eeprom(*hwif, m_trace_logger), m_i2c(*hwif, m_trace_logger), m_jesd(*hwif, m_trace_logger, 1),
      m_jesd_phy(*hwif, m_trace_logger, 1), m_top_level_io43(*hwif, m_trace_logger, m_port_layout),
      m_gpio_expander(&m_i2c, &m_trace_logger), m_usb_ctrl(&m_i2c, &m_trace_logger),
      m_eeprom(&m_spi_eeprom, &m_trace_logger), m_dac(&m_spi_bus1, &m_trace_logger, 0),
      m_crosspoint(&m_i2c, &m_trace_logger), m_adc(&m_spi_bus2, &m_trace_logger) {}

// Stopping has to happen here: the members are destroyed before the base destructor runs, and
// anything still active could then reach drivers that are gone.
ZYN43::~ZYN43() { StopEverythingBeforeItGoes(CloseDeadline()); }

int ZYN43::EnumerateProductSpecificIps(BaseAddress& entry) {
  switch (entry.module_id) {
  case 9:
    return m_top_level_io43.Enumerate(entry.base_address);
  case 10:
    return m_jesd.Enumerate(entry.base_address);
  case 11:
    return m_jesd_phy.Enumerate(entry.base_address);
  case 12:
    // The EEPROM object works through this SPI controller, so the controller needs its base
    // address before Init.
    if (int rc = m_spi_eeprom.Enumerate(entry.base_address))
      return rc;
    if (!m_eeprom.Init(0, kEepromSize, kEepromSize)) {
      Error("EEPROM initialization failed.");
      return -9;
    }
    return 0;
  case 15:
    return m_i2c.Enumerate(entry.base_address);
  default:
    return -8;
  }
}

// Blocks parsed without a check are mandatory, and the first that fails ends the parse with -9.
// Each compatibility step runs right after its own block has been parsed, as it works on the
// parsed contents.
int ZYN43::ParseEEPROMProductSpecific(bool) {
  if (!m_ee_gainoffs.Parse(&m_eeprom))
    return -9;
  m_ee_gainoffs.__ZYN43EarlyUnitCompatibility();
  if (!m_ee_channels.Parse(&m_eeprom))
    return -9;
  m_ee_channels.__ZYN43EarlyUnitCompatibility();
  if (!m_ee_features_mb.Parse(&m_eeprom) || !m_ee_inprang2.Parse(&m_eeprom) || !m_ee_trigdel.Parse(&m_eeprom))
    return -9;
  unsigned offset = 0, length = 0, revision = 0;
  // Tells whether a block exists; the offset, length and revision are only scratch outputs. Tags
  // are padded with blanks to 8 characters, so "REFCAL" needs its two trailing spaces.
  auto holds = [&](const char* tag) { return m_eeprom.FindBlock(tag, &offset, &length, &revision) != 0; };
  // An ADJBIAS block takes precedence, and only this path needs the compatibility step. Without it
  // the regular block becomes mandatory.
  if (holds("ADJBIAS ")) {
    if (!m_ee_adjbias2.ParseFromAdjbiasBlock(&m_eeprom))
      return -9;
    m_ee_adjbias2.__ZYN43EarlyUnitCompatibility();
  } else if (!m_ee_adjbias2.Parse(&m_eeprom)) {
    return -9;
  }
  // From here on blocks are optional: an absent one is skipped, but one that is present and cannot
  // be parsed still fails.
  if (holds("REFCAL  ") && !m_ee_refcal.Parse(&m_eeprom))
    return -9;
  if (holds("CLOCKSYS") && !m_ee_clocksys.Parse(&m_eeprom))
    return -9;
  if (holds("DELAYLIN") && !m_ee_delaylin.Parse(&m_eeprom))
    return -9;
  if (holds("ADCRANGE") && !m_ee_adcrange.Parse(&m_eeprom))
    return -9;
  m_ee_trigdel.LogInfo();
  return SelectCalibrationMode(2, 1);
}

// --- debug commands -------------------------------------------------------------

int ZYN43::DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
                    unsigned int* r2, unsigned int* r3) {
  if (command < 0x10000)
    return ZYNGen4::DebugCmd(command, p1, p2, p3, f, r1, r2, r3);
  // Turns an IP driver's status into the 1 or 0 of the debug interface. Cases that call chip
  // drivers or helpers return their result unconverted.
  auto ok = [](int rc) { return zyn::Gen4IpSucceeded(rc) ? 1 : 0; };
  ZYN43_TopLevelIo& io = m_top_level_io43;
  switch (command) {
  case 0x10003:
  case 0x10004:
  case 0x10005:
    return ExtTrigPhyDebugCmd(io, command, p1, p2, r1);
  case 0x10006:
    return m_lmk->SetSDCLKAnalogDelay(3, int(p1));
  case 0x10007:
    // Values above 0x7FFFFFFF are clamped so that the conversion to int cannot turn them negative.
    return ok(m_ip_sample_sorter.SetFifoReadoutEnableDelay(int(p1 > 0x7FFFFFFFu ? 0x7FFFFFFFu : p1)));
  case 0x10008:
    return m_lmk->SetSDCLKDigitalDelay(3, p1);
  case 0x10009:
    return p1 == 0 ? EyeScanDebugCmd(m_jesd_phy, r1, r2) : 0;
  case 0x1000C:
    return ok(io.SetSscClockCyclesPerSpreadUpdate(int(p1)));
  case 0x1000D:
    return ok(io.SetSscPhaseOffset1MA(int(p1)));
  case 0x1000E:
    return ok(io.SetSscPhaseOffset1MB(int(p1)));
  case 0x1000F:
    return ok(io.SetSscPhaseOffset500k(int(p1)));
  case 0x10010:
    return ok(io.SetSscSpreadReduction(int(p1)));
  case 0x10011:
    return ok(io.UpdateSscFromRegisters());
  case 0x10012:
    return m_dac.SetCode16b(DAC_REFERENCE, p1);
  case 0x10013:
    return m_dac.SetCode16b(DAC_CLOCK_DELAY, p1);
  case 0x10014:
    return AdcTestPattern(p1);
  case 0xF0000: {
    double estimate = 0;
    io.GetFrequencyEstimate(int(p1), estimate, true, ZYN_TRACE_LEVEL_WARNING);
    // r1 is optional. A value that is not finite, negative or above 4294967295 returns 0 and
    // leaves r1 untouched, as converting it would be undefined. A fraction is cut off: 1249.8 is
    // handed out as 1249.
    if (r1) {
      // The estimate is handed out as a whole number only when it is one.
      if (!std::isfinite(estimate) || estimate < 0 || estimate > double(std::numeric_limits<unsigned>::max()))
        return 0;
      *r1 = unsigned(estimate);
    }
    return 1;
  }
  default:
    return ChipDebugCmd(command, p1, p2, p3);
  }
}
