// Which ZYN5 this is: the processor's status, the power monitors, the
// resets before the EEPROMs are read, both EEPROMs with their calibration
// blocks, the firmware kind against the board options, the daughter board's
// variant and hardware generation; and the byte-level EEPROM access with its
// write guard.
#include "GenericModules/GenMod_Result.h"
#include "zyn5/ZYN5.h"
#include "zyn56/ZYN56_Eeprom.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstring>

namespace {

constexpr unsigned int kCmdRecoverOverheat = 2;
constexpr unsigned int kCmdResetHwType = 62;
constexpr unsigned int kInputRangeInputs = 3;

struct CurrentMonitorRow {
  unsigned int address;
  const char* supply1;
  const char* supply2;
};
constexpr CurrentMonitorRow kCurrentMonitors[2] = {{24, "LTM4633", "LTM4644B"}, {76, "LTM4644A", "12V total"}};
constexpr float kSenseOhms = 0.01f;

// PCB part numbers: the first 11 characters name the board, character 13
// is its revision letter.
constexpr size_t kPartNumberPrefix = 11;
constexpr size_t kRevisionLetterAt = 12;
constexpr char kUsbMainBoard[] = "106-000-126";
constexpr char kWbDaughterBoard[] = "106-000-143";
constexpr char kDcDaughterBoard[] = "106-000-131";

bool IsBoard(const char* part_number, const char* board) {
  return std::strncmp(part_number, board, kPartNumberPrefix) == 0 && std::strlen(part_number) > kRevisionLetterAt;
}

bool HasOption(const char* options, const char* option) { return std::strstr(options, option) != nullptr; }

// The first of the options that is present, else null.
const char* FirstOption(const char* options, std::initializer_list<const char*> wanted) {
  for (const char* o : wanted)
    if (HasOption(options, o))
      return o;
  return nullptr;
}

// Sensor lists of the system monitor, by board.
enum SensorList { kUsbBoard = 0, kUsbBoardEco = 1, kMainBoard = 2, kDcBoard = 3, kDcBoardEco = 4, kWbBoard = 5,
                  kWbBoardEco = 6, kVcoOption = 7 };

} // namespace

void ZYN5::ResetFwtxbMixer() {
  if (m_fwtxb->IsInitialized())
    m_fwtxb->ResetMixer(true);
}

int ZYN5::ReadMainEeprom() {
  bool ok = true;
  for (unsigned int i = 0; i < 2 && ok; ++i) {
    const CurrentMonitorRow& row = kCurrentMonitors[i];
    ok = m_current_monitor[i]->Init(row.address, kSenseOhms, kSenseOhms, row.supply1, row.supply2) &&
         m_current_monitor[i]->LogCurrents();
  }
  unsigned int overheated = 0, count = 0, sensor = 0;
  float celsius = 0;
  if (!ok || !m_microblaze->CheckOverTemperature(&overheated, &count, &sensor, &celsius)) {
    ResetFwtxbMixer();
    return -1;
  }
  if (overheated) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "Recovering from overheat, caused by sensor %d at %.2f deg C. %d overheats since power-up.\n",
                         int(sensor), double(celsius), int(count));
    ok = SendProcessorCommand(kCmdRecoverOverheat, 0u, 0u, 0u) != 0;
  }
  ResetFwtxbMixer();
  if (!ok || !m_general_io->ResetPLL(false))
    return -1;
  if (m_mem_manager->IsInitialized() && m_mem_manager->HasDram() &&
      !(m_mem_manager->ResetDram(true) && m_mem_manager->ResetDram(false)))
    return -1;
  if (!m_mb_eeprom->InitCache())
    return -1;
  const bool basic = m_ee_main->Parse(m_mb_eeprom.get()) != 0;
  m_ee_main->LogInfo();
  return basic && m_ee_trigdel->Parse(m_mb_eeprom.get()) ? 1 : 0;
}

bool ZYN5::ReadBoardDataUsbFirmware(bool main_read) {
  HWMod_SPIEEPROM* main = m_mb_eeprom.get();
  bool good = false;
  if (const char* option = FirstOption(m_ee_main->GetBoardOptions(), {"-PCIe", "-PXIe"})) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "The current firmware is of USB/MTCA type, which does not match hardware option %s\n", option);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Please reprogram the unit with a PCIe/PXIe type firmware.\n");
  } else if (main_read) {
    good = m_ee_zyn5->Parse(main) && m_ee_prcal->Parse(main) && m_ee_adjbias->Parse(main) &&
           m_ee_inprange->Parse(main, int(kInputRangeInputs));
  }
  m_has_db_eeprom = 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "No DBEEPROM\n");
  // Whatever the firmware: a block needs only the filled cache.
  if (main->FindBlock(zyn::eeprom::kTagDelayLin, nullptr, nullptr, nullptr))
    m_ee_delaylin->Parse(main);
  if (main->FindBlock(zyn::eeprom::kTagAdjBias2, nullptr, nullptr, nullptr))
    m_ee_adjbias2->Parse(main);
  const char* pcb = m_ee_main->GetPCBNum();
  if (IsBoard(pcb, kUsbMainBoard))
    m_eco4710_hardware = m_internal_10mhz_reference = pcb[kRevisionLetterAt] >= 'F' ? 1 : 0;
  m_wb_board = 0;
  std::strncpy(m_board_product_name, "ZYN5DC", sizeof m_board_product_name - 1);
  return good;
}

bool ZYN5::ReadBoardDataDaughterBoard(bool main_read, bool mismatch) {
  HWMod_I2CEEPROM* daughter = m_db_eeprom.get();
  bool good = false;
  m_has_db_eeprom = 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Has DBEEPROM\n");
  if (mismatch) {
    m_ee_daughter->LogInfo();
    m_wb_board = m_ee_zyn5->IsZYN5WB() ? 1 : 0;
  } else {
    const bool cached = main_read && daughter->InitCache();
    bool basic = false;
    if (cached) {
      basic = m_ee_daughter->Parse(daughter) != 0;
      if (basic)
        m_ee_daughter->LogInfo();
    }
    if (basic) {
      const bool zyn5 = m_ee_zyn5->Parse(daughter) != 0;
      m_wb_board = m_ee_zyn5->IsZYN5WB() ? 1 : 0;
      good = zyn5 && m_ee_prcal->Parse(daughter) && m_ee_adjbias->Parse(daughter) &&
             m_ee_inprange->Parse(daughter, int(kInputRangeInputs));
    }
    if (!good) {
      m_ee_daughter->LogInfo();
      m_wb_board = m_ee_zyn5->IsZYN5WB() ? 1 : 0;
    }
  }
  if (daughter->IsCacheFilled()) {
    if (daughter->FindBlock(zyn::eeprom::kTagDelayLin, nullptr, nullptr, nullptr))
      m_ee_delaylin->Parse(daughter);
    if (daughter->FindBlock(zyn::eeprom::kTagAdjBias2, nullptr, nullptr, nullptr))
      m_ee_adjbias2->Parse(daughter);
  }
  const char* pcb = m_ee_daughter->GetPCBNum();
  const char letter = IsBoard(pcb, kWbDaughterBoard) || IsBoard(pcb, kDcDaughterBoard) ? pcb[kRevisionLetterAt] : 0;
  if (IsBoard(pcb, kWbDaughterBoard))
    m_eco4710_hardware = letter != 'A' ? 1 : 0;
  else if (IsBoard(pcb, kDcDaughterBoard))
    m_eco4710_hardware = letter != 'A' && letter != 'B' && letter != 'C' ? 1 : 0;
  m_internal_10mhz_reference = 0;
  std::strncpy(m_board_product_name, m_wb_board ? "ZYN5WB" : "ZYN5DC", sizeof m_board_product_name - 1);
  if (good)
    m_has_db_eeprom = 1;
  return good;
}

bool ZYN5::CheckHardwareGeneration(bool good) {
  const bool recent_io = m_general_io->VersionGreaterOrEqual(3, 2);
  if (good && !m_eco4710_hardware) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Hardware is %s ECO 4710.\n", "pre");
    return zyn::ModuleSucceeded(m_general_io->ClockOutBufferEnable(true));
  }
  if (good && recent_io) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Hardware is %s ECO 4710.\n", "post");
    return true;
  }
  if (m_eco4710_hardware && !recent_io)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                         "Firmware not supported. The hardware requires a more recent firmware.\n");
  return false;
}

void ZYN5::EnableBoardSensors() {
  if (m_firmware_kind == 1) {
    m_xadc->EnableSensors(m_eco4710_hardware ? kUsbBoardEco : kUsbBoard);
    return;
  }
  m_xadc->EnableSensors(kMainBoard);
  if (!m_ee_daughter->IsPresent())
    return;
  if (m_wb_board)
    m_xadc->EnableSensors(m_eco4710_hardware ? kWbBoardEco : kWbBoard);
  else
    m_xadc->EnableSensors(m_eco4710_hardware ? kDcBoardEco : kDcBoard);
  if (HasOption(m_ee_daughter->GetBoardOptions(), "-VCO"))
    m_xadc->EnableSensors(kVcoOption);
}

bool ZYN5::IdentifyBoard() {
  unsigned int status = 0;
  const bool ready = SendProcessorCommand(zyn::kZyn5CmdProcessorStatus, 1u, 2u, &status) != 0 &&
                     status == zyn::kZyn5ProcessorReady;
  m_general_io->SetUserLED(true);
  int main_read = -1;
  if (ready)
    main_read = ReadMainEeprom();
  else
    ResetFwtxbMixer();
  if (main_read < 0)
    m_ee_main->LogInfo();

  if (m_ee_caldate->Parse(m_mb_eeprom.get()))
    m_ee_caldate->LogInfo();

  bool good = false;
  if (m_firmware_kind == 1) {
    good = ReadBoardDataUsbFirmware(main_read > 0);
  } else {
    const char* option = m_firmware_kind == 2 ? FirstOption(m_ee_main->GetBoardOptions(), {"-MTCA", "-USB"}) : nullptr;
    if (option != nullptr) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "The current firmware is of PCIe/PXIe type, which does not match hardware option %s\n",
                           option);
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Please reprogram the unit with a USB/MTCA type firmware.\n");
    }
    good = ReadBoardDataDaughterBoard(main_read > 0, option != nullptr);
  }

  bool ok = CheckHardwareGeneration(good);
  EnableBoardSensors();
  if (m_eco4710_hardware) {
    if (ok)
      ok = m_general_io->EnableSysrefMask(false) != 0;
  } else if (ok && m_general_io->VersionGreaterOrEqual(3, 2)) {
    ok = m_general_io->EnableSysrefMask(true) != 0;
  }
  return ok;
}

int ZYN5::ReadEEPROM(unsigned int address) { return zyn56::ReadEepromByte(*m_mb_eeprom, address); }

int ZYN5::ReadEEPROMDB(unsigned int address) { return zyn56::ReadEepromByte(*m_db_eeprom, address); }

int ZYN5::WriteEEPROM(unsigned int address, unsigned int data, unsigned int access_code) {
  return zyn56::WriteEepromByte(*m_mb_eeprom, *m_logger, address, data, access_code, zyn56::kProtectedEepromEnd);
}

int ZYN5::WriteEEPROMDB(unsigned int address, unsigned int data, unsigned int access_code) {
  return zyn56::WriteEepromByte(*m_db_eeprom, *m_logger, address, data, access_code, zyn56::kAllProtected);
}

int ZYN5::GetCalibrationInformation(unsigned int id, int* value, char* text) {
  const EEBlock_CALDATE& block = *m_ee_caldate;
  const char* date = nullptr;
  switch (id) {
  case 100:
    date = block.GetCalibrationDate();
    break;
  case 101:
    date = block.GetRecalibrationDate();
    break;
  case 102:
    date = block.GetFieldCalibrationDate();
    break;
  case 103:
    date = block.GetProductValidationDate();
    break;
  case 104:
    date = block.GetInServiceDate();
    break;
  case 1101:
  case 1102:
  case 1103:
    if (value == nullptr)
      return 0;
    *value = id == 1101   ? int(block.GetRecalibrationType())
             : id == 1102 ? int(block.GetFieldCalibrationType())
                          : int(block.GetModificationCounter());
    return 1;
  default:
    return 0;
  }
  if (text == nullptr)
    return 0;
  // Dates are stored in 16 bytes; the copy is always terminated.
  const size_t n = strnlen(date, zyn::eeprom::caldate::kDateSize - 1);
  std::memcpy(text, date, n);
  text[n] = 0;
  return 1;
}

int ZYN5::ResetMicroblazeHwType() {
  if (!m_general_io->VersionGreaterOrEqual(3, 2))
    return 0;
  return SendProcessorCommand(kCmdResetHwType, 0u, 0u, 0u);
}

int ZYN5::CopyPartNumber(char* text, const char* number) { return zyn56::CopyPartNumber(text, number); }

int ZYN5::GetFPGApart(unsigned int, char* text) {
  if (text != nullptr)
    std::strcpy(text, m_ee_main->GetFPGAType());
  return 1;
}

int ZYN5::GetFPGATempGrade(unsigned int, char* grade) {
  if (grade != nullptr)
    *grade = char(m_ee_main->GetFPGATempGrade());
  return 1;
}

int ZYN5::GetFPGASpeedGrade(unsigned int, unsigned int* grade) {
  if (grade != nullptr)
    *grade = unsigned(m_ee_main->GetFPGASpeedGrade());
  return 1;
}
