/*
 * Assembles the product from its chip drivers and IP blocks and supplies the product-specific
 * steps that the base class calls: enumerating IPs, opening and parsing the EEPROMs, and naming
 * the product. The EEPROM interfaces have to be initialized before their blocks are parsed, and
 * the product options need the parsed BASIC blocks. The EEPROM drivers report failure as zero,
 * which the setup steps here translate to -9. Debug commands are split by number between the base
 * class and this product.
 */
#include "gen4/ZYN47.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"

// The base class is constructed before the members, so the members passed to it here do not exist
// yet. Its constructor may keep references to them but must not use them, and the lambda must not
// run until construction has finished.
ZYN47::ZYN47(HWIF* hwif)
    : ZYNGen4(hwif, m_top_level_io47,
              {
                  m_dac,        // the AFE channels' DC offset and bias
                  3,            // AFE channels 0 to 3
                  1,            // main-board feature of a variable DC offset
                  m_eeprom_mb,  // main board
                  &m_eeprom_db, // daughter board
                  m_eeprom_db,  // user area
                  [this](ZYNConstantParametersPort (&ports)[12]) { return InitializeConstantPorts(ports); },
                  EventSourcePorts(),
                  {&m_adc0, &m_adc1},
                  true, // the daughter board's BASIC block names the product
              }),
      m_jesd1(*hwif, m_trace_logger, Gen4_Jesd204C::ENCODING_8B10B, 1),
      m_jesd2(*hwif, m_trace_logger, Gen4_Jesd204C::ENCODING_8B10B, 2), m_jesd_phy1(*hwif, m_trace_logger, 1),
      m_jesd_phy2(*hwif, m_trace_logger, 2), m_top_level_io47(*hwif, m_trace_logger),
      m_eeprom_mb(m_system_manager, m_trace_logger), m_eeprom_db(m_system_manager, m_trace_logger),
      m_dac(&m_spi_bus1, &m_trace_logger, 0), m_dac_trigger(&m_spi_bus1, &m_trace_logger),
      m_adc0(&m_spi_bus2, &m_trace_logger), m_adc1(&m_spi_bus2, &m_trace_logger) {}

// The stop has to happen in this destructor: once its body ends the members are destroyed, and the
// base destructor can no longer reach them or this class's overrides.
ZYN47::~ZYN47() { StopEverythingBeforeItGoes(CloseDeadline()); }

// Hands each listed module to the driver that owns it. Ids 34 and 35 are the core and PHY of the
// first JESD link, 36 and 37 those of the second; an id not listed gives -8.
int ZYN47::EnumerateProductSpecificIps(BaseAddress& entry) {
  switch (entry.module_id) {
  case 9:
    return m_top_level_io47.Enumerate(entry.base_address);
  case 34:
    return m_jesd1.Enumerate(entry.base_address);
  case 35:
    return m_jesd_phy1.Enumerate(entry.base_address);
  case 36:
    return m_jesd2.Enumerate(entry.base_address);
  case 37:
    return m_jesd_phy2.Enumerate(entry.base_address);
  default:
    return -8;
  }
}

int ZYN47::InitializeProductSpecificSystemManager() {
  if (!m_eeprom_mb.Init("Motherboard")) {
    Error("Failed to initialize motherboard EEPROM interface.");
    return -9;
  }
  if (!m_eeprom_db.Init("Daughterboard")) {
    Error("Failed to initialize daughterboard EEPROM interface.");
    return -9;
  }
  return 0;
}

int ZYN47::ParseEEPROMProductSpecific(bool reload) {
  if (!m_ee_trigdel.Parse(&m_eeprom_mb) || !m_ee_features_mb.Parse(&m_eeprom_mb))
    return -9;
  // The reload must come before the first daughter-board block is parsed, so that the parsers
  // below see the refreshed cache.
  if (reload && !m_eeprom_db.InitCache())
    return -9;
  if (!m_ee_basic_db.Parse(&m_eeprom_db))
    return -9;
  m_ee_basic_db.LogInfo();
  if (!m_ee_gainoffs.Parse(&m_eeprom_db) || !m_ee_channels.Parse(&m_eeprom_db) ||
      !m_ee_features_db.Parse(&m_eeprom_db) || !m_ee_adjbias2.Parse(&m_eeprom_db) ||
      !m_ee_inprang2.Parse(&m_eeprom_db) || !m_ee_refcal.Parse(&m_eeprom_db) || !m_ee_delaylin.Parse(&m_eeprom_db) ||
      !m_ee_clocksys.Parse(&m_eeprom_db))
    return -9;
  unsigned offset = 0, length = 0, revision = 0;
  // ADCRANGE is optional. Its presence is looked up separately so that a failed parse counts as an
  // error only when the block exists.
  const bool has_adcrange = m_eeprom_db.FindBlock("ADCRANGE", &offset, &length, &revision) != 0;
  if (!m_ee_adcrange.Parse(&m_eeprom_db) && has_adcrange)
    return -9;
  m_ee_trigdel.LogInfo();
  return SelectCalibrationMode(4, 2);
}

int ZYN47::GetProductName(std::string& text) {
  text = "ZYN47";
  return 0;
}

int ZYN47::GetProductOptions(std::string& text) {
  if (!m_ee_basic_db.IsPresent() || !m_ee_basic_mb.IsPresent())
    return -8;
  text = std::string(m_ee_basic_db.GetBoardOptions()) + m_ee_basic_mb.GetBoardOptions();
  return 0;
}

// --- EEPROM areas ---------------------------------------------------------------

int ZYN47::ReadEEPROMDB(unsigned int address) {
  unsigned char value = 0;
  // A failed read returns -1, which cannot be confused with data because a byte gives 0 to 255.
  if (!m_eeprom_db.ReadByte(address, &value))
    return int(0xFFFFFFFFu);
  return value;
}

// Addresses below 0x8000 need the guard word: 0x7FFF is refused without it, 0x8000 is not. A
// refusal is logged and returns 0 with nothing written. Only the low byte of value is stored.
int ZYN47::WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int code) {
  if (address < kDaughterboardGuardedEnd && code != zyn::kEepromWriteGuard) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteEEPROMDB", __LINE__,
                               "EEPROM access at address 0x%08X not allowed without access code.\n", address);
    return 0;
  }
  return m_eeprom_db.WriteByte(address, static_cast<unsigned char>(value & 0xFF));
}

// --- debug commands -------------------------------------------------------------

int ZYN47::DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
                    unsigned int* r2, unsigned int* r3) {
  // Drives the stored TRIG threshold to the DAC, then continues to the base class, since 32 is
  // below 0x10000. The result of the DAC write does not affect the command's result.
  if (command == 32)
    SetDacVoltage(DAC_TRIG, m_trig_threshold);
  if (command < 0x10000)
    return ZYNGen4::DebugCmd(command, p1, p2, p3, f, r1, r2, r3);
  ZYN47_TopLevelIo& io = m_top_level_io47;
  switch (command) {
  case 0x10003:
  case 0x10004:
  case 0x10005:
    return ExtTrigPhyDebugCmd(io, command, p1, p2, r1);
  case 0x10009:
    // 0 selects the first link's PHY and 1 the second's; other values return 0 without a scan.
    return p1 <= 1 ? EyeScanDebugCmd(p1 == 0 ? m_jesd_phy1 : m_jesd_phy2, r1, r2) : 0;
  case 0x10012:
    return m_dac.SetCode16b(DAC_REFERENCE, p1);
  case 0x10013:
    return m_dac.SetCode16b(DAC_CLOCK_DELAY, p1);
  case 0x10014:
    return AdcTestPattern(p1);
  case 0x10017:
    // Clamped before the conversion to int, so 0x80000000 becomes 0x7FFFFFFF instead of a negative
    // delay.
    return io.SetSpreadSpectrumDelay(int(p1 > 0x7FFFFFFFu ? 0x7FFFFFFFu : p1), p2 != 0);
  case 0x12000:
    return m_eeprom_db.WriteByteCache(p1, static_cast<unsigned char>(p2 & 0xFF));
  default:
    return ChipDebugCmd(command, p1, p2, p3);
  }
}
