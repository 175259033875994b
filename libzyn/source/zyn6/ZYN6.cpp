/*
 * Creates the ZYN6 device with its drivers, opens the board and takes everything down again. The
 * constructor hands each driver the shared register, SPI or I2C adaptor or the logger, but the
 * firmware modules have no base address yet. Open checks the link and the processor, reads the two
 * module maps, binds the non-KRV and then the KRV modules by type, and applies the default
 * configuration; each step runs only if the ones before it succeeded. The destructor ends reads
 * and transfers first, then frees the drivers before the adaptors and the transport last.
 */
#include "zyn6/ZYN6.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "zyn56/ZYN56_Revision.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned int kMapSettleMs = 500;
constexpr unsigned int kMainEepromDevice = 256;
constexpr unsigned int kMainEepromBytes = 0x40000;
constexpr unsigned int kDaughterEepromBus = 1;
constexpr unsigned int kDaughterEepromAddress = 80;
constexpr unsigned int kDaughterEepromBytes = 0x10000;
// Passed for both EEPROMs: 32 KiB, an eighth of the main device's 256 KiB and half of the
// daughter's 64 KiB.
constexpr unsigned int kEepromCacheBytes = 0x8000;
constexpr unsigned int kCmdSensorFirst = 76;
constexpr unsigned int kCmdSensorSecond = 78;

// Indexed by the type word of the non-KRV map; the system monitor is the one
// module bound here.
constexpr const char* kNonKrvNames[] = {
    nullptr,
    "ZYN6_HW_IIC_0_TYPE",
    "ZYN6_HW_INTC_0_TYPE",
    "ZYN6_HW_SPI_0_TYPE",
    "ZYN6_HW_SPI_1_TYPE",
    "ZYN6_HW_SYSMON_0_TYPE",
    "ZYN6_HW_TMRCTR_0_TYPE",
};
// Counts the null at index 0 too, so it is 7 and the highest named type is 6.
constexpr unsigned int kNofNonKrvTypes = sizeof(kNonKrvNames) / sizeof(kNonKrvNames[0]);
// Has to stay the index of the SYSMON entry in kNonKrvNames, since the name and the Init call are
// chosen separately from the same type word.
constexpr unsigned int kSysmonType = 5;

constexpr char kModuleFailed[] = "Module failed initialization.\n";

// Converts each concrete driver pointer to the common base, so one switch can return them all.
// Ownership stays with the unique_ptr.
template <class T>
GenMod_AXIKRVModule* DriverOf(const std::unique_ptr<T>& driver) {
  return driver.get();
}

} // namespace

// Before C++17 a static constexpr member that is bound to a reference needs a definition outside
// the class as well. The values stay in the header.
constexpr unsigned int ZYN6::kProductId;
constexpr unsigned int ZYN6::kFifoDrainWords;
constexpr unsigned int ZYN6::kMaxChannels;
constexpr unsigned int ZYN6::kMaxCores;
constexpr unsigned int ZYN6::kUsb3TransferUnitBytes;
constexpr unsigned int ZYN6::kTransferUnitBytes;
constexpr unsigned int ZYN6::kDefaultTransferBuffers;
constexpr unsigned int ZYN6::kDefaultTransferBufferBytes;
constexpr unsigned int ZYN6::kCalibrationRounds;
constexpr unsigned int ZYN6::kCalibrationRoundMs;

ZYN6::ZYN6(HWIF* transport) : ZYN(transport) {
  ZYNTraceLogger* log = m_logger;
  // The three adaptors come first because the drivers below are given raw pointers to them.
  m_spi.reset(new ZYN6_SPI(&m_bus_link));
  m_i2c.reset(new ZYN6_I2C(&m_bus_link));
  m_reg.reset(new ZYN6_Register(&m_bus_link));
  GenMod_Register* reg = m_reg.get();
  GenMod_SPI* spi = m_spi.get();
  GenMod_I2C* i2c = m_i2c.get();
  m_mem_manager.reset(new ZYN6_MemManager(&m_data_path, reg, log));
  m_packet_gen.reset(new ZYN6_PacketGen(&m_data_path, reg, log));
  m_xadc.reset(new ZYN6_xadc(this, reg, log));
  m_acquisition.reset(new ZYN6_Acquisition(reg, log));
  m_test_pattern.reset(new ZYN6_TestPattern(reg, log));
  m_data_trig.reset(new ZYN6_DataTrig(reg, log));
  m_barrel_shifter.reset(new ZYN6_BarrelShifter(reg, log));
  m_gain_and_offset.reset(new ZYN6_GainAndOffset(reg, log));
  m_microblaze.reset(new ZYN6_MicroblazeParams(reg, log));
  m_general_io.reset(new ZYN6_GeneralIO(reg, log));
  m_mtca_io.reset(new ZYN6_MTCAIO(this, reg, log));
  m_pxie_io.reset(new ZYN6_PXIEIO(this, reg, log));
  m_user_logic1.reset(new ZYN6_UserLogic1(reg, log));
  m_user_logic2.reset(new ZYN6_UserLogic2(reg, log));
  m_level_trig.reset(new ZYN6_LevelTrig(reg, log));
  m_sample_skip.reset(new ZYN6_SampleSkip(reg, log));
  m_pretrig.reset(new ZYN6_PreTrig(reg, log));
  m_adc_interface.reset(new ZYN6_ADCInterface(reg, log));
  m_multi_port_reader.reset(new ZYN6_MultiPortReader(reg, log));
  m_dbs.reset(new ZYN6_DBS(reg, log));
  m_lmk.reset(new HWMod_LMK04821_ZYN6(spi, log));
  m_ad9517.reset(new HWMod_AD9517(spi, log));
  for (auto& adc : m_adc)
    adc.reset(new HWMod_EV10AQ190(spi, log));
  m_mb_eeprom.reset(new HWMod_SPIEEPROM(spi, log));
  m_db_eeprom.reset(new HWMod_I2CEEPROM(i2c, log));
  // The index passed on is what tells the three DACs apart; they share one SPI adaptor.
  for (unsigned int i = 0; i < 3; ++i)
    m_dac[i].reset(new HWMod_DACx0508(spi, log, i));
  m_clock_buffer.reset(new HWMod_DS25CP104A(i2c, log));
  for (auto& monitor : m_current_monitor)
    monitor.reset(new HWMod_PAC1720(i2c, log));
  m_power_module.reset(new HWMod_PMBus(i2c, log));
  m_port_expander.reset(new HWMod_MCP23008(i2c, log));
  m_ee_zyn6.reset(new EEBlock_ZYN6(log));
  m_ee_dcafecal.reset(new EEBlock_DCAFECAL(log));
  m_ee_trigdel.reset(new EEBlock_TRIGDEL(log));
  m_ee_main.reset(new EEBlock_BASIC(log));
  m_ee_daughter.reset(new EEBlock_BASIC(log));
  m_ee_gainoffs.reset(new EEBlock_GAINOFFS(log));
  m_ee_adjbias.reset(new EEBlock_ADJBIAS(log));
  m_ee_inprang2.reset(new EEBlock_INPRANG2(log));
  m_ee_caldate.reset(new EEBlock_CALDATE(log));
  // Without a transport m_data_transfer stays null, which is why the destructor tests it before
  // stopping it.
  if (transport != nullptr)
    m_data_transfer.reset(new ZYN6_DataTransfer(*transport, *log));

  // The EEPROMs are set up here with fixed addresses, as the binding steps in Open cover firmware
  // modules only.
  m_mb_eeprom->Init(kMainEepromDevice, kEepromCacheBytes, kMainEepromBytes);
  m_db_eeprom->Init(kDaughterEepromBus, kDaughterEepromAddress, kEepromCacheBytes, kDaughterEepromBytes);
  if (transport != nullptr)
    transport->ShareTraceLogger(m_logger_share);
}

bool ZYN6::EndOwnRunsBy(const zyn::Deadline& by) {
  return gen3::EndRunsBy(m_data_transfer.get(), m_hwif, by);
}

ZYN6::~ZYN6() {
  // What runs ends, and the callers inside have left, before any part goes:
  // the transfer's stop ends the waits for records.
  EndReads();
  if (m_data_transfer)
    m_data_transfer->StopDataTransfer(CloseDeadline());
  // Members go in reverse order of creation; the relay control and the
  // transport are the device's own and go last.
  m_data_transfer.reset();
  // Null unless the default configuration created it; resetting an empty unique_ptr does nothing.
  m_relay_control.reset();
  m_ee_caldate.reset();
  m_ee_inprang2.reset();
  m_ee_adjbias.reset();
  m_ee_gainoffs.reset();
  m_ee_daughter.reset();
  m_ee_main.reset();
  m_ee_trigdel.reset();
  m_ee_dcafecal.reset();
  m_ee_zyn6.reset();
  m_port_expander.reset();
  m_power_module.reset();
  for (auto& monitor : m_current_monitor)
    monitor.reset();
  m_clock_buffer.reset();
  for (auto& dac : m_dac)
    dac.reset();
  m_db_eeprom.reset();
  m_mb_eeprom.reset();
  for (auto& adc : m_adc)
    adc.reset();
  m_ad9517.reset();
  m_lmk.reset();
  m_dbs.reset();
  m_multi_port_reader.reset();
  m_adc_interface.reset();
  m_pretrig.reset();
  m_sample_skip.reset();
  m_level_trig.reset();
  m_user_logic2.reset();
  m_user_logic1.reset();
  m_pxie_io.reset();
  m_mtca_io.reset();
  m_general_io.reset();
  m_microblaze.reset();
  m_gain_and_offset.reset();
  m_barrel_shifter.reset();
  m_data_trig.reset();
  m_test_pattern.reset();
  m_acquisition.reset();
  m_xadc.reset();
  m_packet_gen.reset();
  m_mem_manager.reset();
  // The adaptors go only now, after the drivers that were given raw pointers to them.
  m_reg.reset();
  m_i2c.reset();
  m_spi.reset();
  zyn::EndAndDeleteTransport(m_hwif, CloseDeadline());
}

// Without a transport this gives 0, the same answer as a refused command.
int ZYN6::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) {
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, c) : 0;
}

int ZYN6::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) {
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, word) : 0;
}

// Needs neither a transport nor an opened board. The family is 7, not the 6 that GetZYNType
// returns.
int ZYN6::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = 7;
  return 1;
}

int ZYN6::ResetDevice(int type) {
  // The ZYN6 never reconfigures on a reset: only the transport's resets exist.
  if (type == 8 || type == 16 || type == 18)
    return m_hwif ? m_hwif->ResetDevice(type) : 0;
  return 0;
}

int* ZYN6::GetRevision() { return zyn56::ReadRevision(*m_microblaze, m_revision); }

// The result of the read is not passed on: if the driver leaves lanes untouched, the caller sees
// 0.
int ZYN6::GetPCIeLinkWidth() {
  unsigned int lanes = 0;
  m_general_io->GetPCIeLinkWidth(&lanes);
  return int(lanes);
}

int ZYN6::GetPCIeLinkRate() {
  unsigned int generation = 0;
  m_general_io->GetPCIeLinkRate(&generation);
  return int(generation);
}

// The loop has no bound of its own and ends at the first refused command, so 0 is the normal
// return and not a sign of failure. Without a transport the first command already gives 0 and only
// the heading is logged.
int ZYN6::LogEmbededMonitor() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "=== Embeded Monitor ===\n");
  // The processor refuses the first index past its last sensor.
  for (unsigned int i = 0;; ++i) {
    // Cleared for each sensor because the word is also sent out as the command's third argument.
    unsigned int first = 0, second = 0;
    if (!SendProcessorCommand(kCmdSensorFirst, i, 0u, &first) ||
        !SendProcessorCommand(kCmdSensorSecond, i, 0u, &second))
      return 0;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "    Sensor%u: [%d, %d]\n", i, int(first), int(second));
  }
}

// The parameters are stored before the other Open runs, so they are in place for the whole
// sequence.
int ZYN6::Open(int* list) {
  zyn56::ApplyGeneralParameters(list, m_general_parameters);
  return Open();
}

// Uses m_hwif without a test, so the caller must have checked it, as Open does. It also picks the
// transfer unit: 9216 bytes on USB 3, 4608 otherwise.
int ZYN6::CheckLink() {
  bool good = LogHeader() != 0;
  // The call stands left of && so that the interface is logged even when LogHeader failed;
  // swapping the operands would skip it.
  good = zyn::HwifSucceeded(m_hwif->LogDeviceInterface(m_logger)) && good;
  if (m_hwif->IsUSB3Device()) {
    m_transfer_unit_bytes = kUsb3TransferUnitBytes;
    // An earlier failure is handed on in good rather than returned here, so the USB step runs
    // either way.
    return zyn56::EstablishUsbLink(*m_hwif, *m_logger, good);
  }
  m_transfer_unit_bytes = kTransferUnitBytes;
  return good ? 1 : 0;
}

int ZYN6::BindNonKrvModules() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing non-KRV modules:\n");
  // An odd word count leaves a last word without its type: never read past the map.
  for (size_t i = 0; i + 1 < m_non_krv_map.size(); i += 2) {
    // Words come in pairs, base then type. With five words the loop takes the pairs at 0 and 2 and
    // stops at 4, as 5 < 5 is false. Adding to i also copes with an empty map, where size() - 1
    // would wrap round.
    const unsigned int base = m_non_krv_map[i];
    const unsigned int type = m_non_krv_map[i + 1];
    // Type 0 finds the null entry and types from 7 up fail the bound, so both end as unknown
    // modules.
    const char* name = type < kNofNonKrvTypes ? kNonKrvNames[type] : nullptr;
    if (name == nullptr) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Unknown firmware module detected, type %d, not compatible with this ZYNAPI.\n", int(type));
      return 0;
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Detected firmware AXI module %s at base address 0x%08X\n", name, base);
    // A zero base fails for every type, but Init runs for the system monitor alone; the other
    // named types are just logged.
    if (base == 0 || (type == kSysmonType && !m_xadc->Init(base)))
      return 0;
  }
  return 1;
}

// There are three outcomes: a driver to initialize, null with known true for a type to pass over,
// and null with known false, which makes the open fail. known must not be null.
GenMod_AXIKRVModule* ZYN6::KrvDriverOf(unsigned int type, bool* known) {
  *known = true;
  switch (type) {
  case 0:
    return DriverOf(m_data_trig);
  case 1:
    return DriverOf(m_user_logic1);
  case 2:
    return DriverOf(m_user_logic2);
  case 3:
    return DriverOf(m_pretrig);
  case 4:
    return DriverOf(m_barrel_shifter);
  case 5:
    return DriverOf(m_packet_gen);
  case 6:
    return DriverOf(m_level_trig);
  case 7:
    return DriverOf(m_general_io);
  case 8:
    return DriverOf(m_sample_skip);
  case 9:
    return DriverOf(m_test_pattern);
  case 14:
    return DriverOf(m_gain_and_offset);
  case 17:
    return DriverOf(m_microblaze);
  case 21:
    return DriverOf(m_dbs);
  case 25:
    return DriverOf(m_acquisition);
  case 36:
    return DriverOf(m_multi_port_reader);
  case 50:
    return DriverOf(m_adc_interface);
  case 60:
    return DriverOf(m_mem_manager);
  case 71:
    return DriverOf(m_mtca_io);
  case 72:
    return DriverOf(m_pxie_io);
  // Accepted without a driver: the walk goes on past these types, whereas a type missing from this
  // switch stops it.
  case 11:
  case 13:
  case 23:
  case 31:
  case 32:
    return nullptr;
  default:
    *known = false;
    return nullptr;
  }
}

int ZYN6::BindKrvModules() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing KRV modules:\n");
  // Unlike the ZYN5 the walk ends at the first module that cannot be bound.
  for (const uint32_t base : m_krv_map) {
    unsigned int word = 0;
    // The zero test comes first, so no register read is made at address 0.
    if (base == 0 || !m_reg->Read(base, &word)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
      return 0;
    }
    // The type is the low half of the word at the module's base: 0x0002003C gives 0x3C, type 60,
    // the memory manager. The upper half is ignored here.
    const unsigned int type = word & 0xFFFF;
    bool known = false;
    GenMod_AXIKRVModule* driver = KrvDriverOf(type, &known);
    if (!known) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Unknown firmware module detected, type %d, addr %08X, not compatible with this ZYNAPI.\n",
                           int(type), base);
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
      return 0;
    }
    // A type listed twice reaches the same driver object, whose Init then runs again with the
    // second base.
    if (driver != nullptr && !driver->Init(base)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
      return 0;
    }
  }
  return 1;
}

int ZYN6::Open() {
  if (m_hwif == nullptr)
    return 0;
  ReopenReads();
  bool ok = CheckLink() && zyn56::CheckProcessor(*m_hwif, *m_logger, kFifoDrainWords);
  if (ok) {
    // Reached only after a good link and processor check, so a failed open does not spend this
    // half second.
    zyn::clock().SleepMs(kMapSettleMs);
    ok = procbus::ReadModuleMaps(m_bus_link, zyn56::kModuleMapReading, m_non_krv_map, m_krv_map) != 0;
  }
  // When a non-KRV module fails, the KRV modules are not tried. The heading and, for a map with
  // entries, the failure message are still logged, as if the KRV walk had stopped at its first
  // module.
  if (ok && !BindNonKrvModules()) {
    ok = false;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing KRV modules:\n");
    if (!m_krv_map.empty())
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
  } else if (ok) {
    ok = BindKrvModules() != 0;
  }
  if (ok) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up device:\n");
    ok = ConfigureDeviceDefault() != 0;
  }
  // Depends on the transport and not on ok, so a failed open over PCIe logs these lines too.
  if (m_hwif->IsPCIeDevice()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Communication interface: PCIe (Link negotiated as x%02dg%02d)\n",
                         GetPCIeLinkWidth(), GetPCIeLinkRate());
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Physical interface     : PCIe or PXIe\n");
  }
  if (ok)
    m_setup_done = 1;
  return ok ? 1 : 0;
}

// Gives 1 or 0 for a known feature and -1 for a null or unknown name, so the result must not be
// used as a plain truth value. Both answers rest on drivers that Open binds.
int ZYN6::HasFeature(char const* name) {
  if (name == nullptr)
    return -1;
  if (std::strcmp(name, "SDCardBackup") == 0)
    return m_multi_port_reader->IsInitialized() ? 1 : 0;
  // Past this test the name is known to be "FWKLA".
  if (std::strcmp(name, "FWKLA") != 0)
    return -1;
  std::string firmware;
  // An unreadable firmware name counts as feature absent, 0, and not as the -1 of an unknown
  // feature.
  if (!m_general_io->GetFirmwareName(firmware)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to detect running firmware.\n");
    return 0;
  }
  // Whole names are compared, so "ZYN6-8C" does not cover "ZYN6-8C-FWKLA" and each variant needs
  // its own entry.
  for (const char* kla : {"ZYN6-8C", "ZYN6-8A", "ZYN6-8C-FWKLA", "ZYN6-4X-FWKLA2G", "ZYN6-4X-FWKLA4G"})
    if (firmware == kla)
      return 1;
  return 0;
}
