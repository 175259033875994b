#include "ZYNV6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned int kNoGen5Eeprom = 0xFF;
constexpr unsigned int kDramEnd = 0xFFFFFF;
constexpr unsigned int kNoRegister = 0xFFFFFFFF;
constexpr unsigned int kDaughterboardEeprom = 0x53;
char kMap[] = "0001";

constexpr double kUsb3ReconnectSeconds = 6.0;
constexpr unsigned kDramAttempts = 16;
constexpr unsigned kDramAttemptMs = 50;
constexpr unsigned kPllPolls = 25;
constexpr unsigned kPllSettleMs = 100;
constexpr unsigned kSuppliesOffMs = 500;
constexpr unsigned kSuppliesOnMs = 100;
constexpr unsigned kSupplyAttempts = 3;
constexpr unsigned kBlinkCycles = 5;
constexpr unsigned kBlinkMs = 300;

// BASIC block fields (block offsets).
constexpr unsigned kProductNameAt = 18;
constexpr unsigned kProductNameMax = 31;
constexpr unsigned kTempGradeAt = 232;
constexpr unsigned kSpeedGradeAt = 234;
constexpr unsigned kPartAt = 236;
constexpr unsigned kPartLength = 15;

constexpr unsigned kLastI2cTemperatureRevision = 14352;
constexpr unsigned kTemperatureChip = 0x18;
constexpr unsigned kFirstFanRevision = 14742;
constexpr unsigned kTemperatureLimitIGrade = 100;

struct PllVariant {
  int id;
  char const* message;
};
constexpr PllVariant kPllVariants[] = {
    {0x20, "Identified PLL as AD9520-0.\n"}, {0x60, "Identified PLL as AD9520-1.\n"},
    {0xA0, "Identified PLL as AD9520-2.\n"}, {0x61, "Identified PLL as AD9520-3.\n"},
    {0xE1, "Identified PLL as AD9520-4.\n"}, {0xE0, "Identified PLL as AD9520-5.\n"},
};
} // namespace

ZYNV6::ZYNV6(regdef const* bank, HWIF* hwif) : ZYNGen5_6(bank, hwif) { m_gen5_eeprom_address = kNoGen5Eeprom; }

// ---- Appended operations ----

int ZYNV6::ParseLevelTriggerVector() { return 1; }

unsigned int ZYNV6::AdaptChannelsMaskToInterleavingMode(unsigned int mask) { return mask; }

int ZYNV6::SendLevelTriggerSetup(int*, int*, int*, unsigned int) {
  Refuse(__func__, __LINE__);
  return 0;
}

int ZYNV6::GetDBSCyclesPerAcc(unsigned int*) {
  Refuse(__func__, __LINE__);
  return 0;
}

// ---- Register bits ----

int ZYNV6::SetBit(char const* name, unsigned bit) { return WriteNamed(name, ~(1u << bit), 1u << bit); }
int ZYNV6::ClearBit(char const* name, unsigned bit) { return WriteNamed(name, ~(1u << bit), ~(1u << bit)); }
int ZYNV6::PulseBit(char const* name, unsigned bit) { return SetBit(name, bit) && ClearBit(name, bit) ? 1 : 0; }

int ZYNV6::WriteField(char const* name, unsigned first, unsigned width, unsigned value) {
  const unsigned field = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1) << first;
  return WriteNamed(name, ~field, (value << first) & field);
}

// ---- Identity ----

int ZYNV6::GetNofFPGAs() { return 1; }

int ZYNV6::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = 6;
  return 1;
}

int ZYNV6::GetDRAMPhysEndAddr(unsigned int* end) {
  if (end == nullptr)
    return 0;
  *end = kDramEnd;
  return 1;
}

// ---- Bring-up checks ----

int ZYNV6::Open() {
  // Opened again after a close: the reads run again.
  ReopenReads();
  if (!IsUSB3Device())
    return 1;
  if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->ReConnect(kUsb3ReconnectSeconds)))
    return 0;
  return PulseBit("PCIEDMA_CTRL_ADDR", 1);
}

bool ZYNV6::StartApplication() {
  if (!ZYNV6::Open() || !TestBoardCommmunication())
    return false;
  if (IsBootloader()) {
    G56_LOG(kLogInfo, "Bootloader detected, rebooting to secondary partition\n");
    if (!BootZynFromBootloader())
      return false;
    if (IsBootloader()) {
      G56_LOG(kLogError, "Bootloader redetected, firmware boot must have failed.\n");
      return false;
    }
  }
  return SetUpDataPath();
}

int ZYNV6::TestBoardCommmunication() {
  if (!SetBit("MB_CSR_O_ADDR", 31)) {
    G56_LOG(kLogError, "Board failed to respond to register write, corrupt/missing firmware?\n");
    return 0;
  }
  if (!(unsigned(ReadNamed("MB_CSR_O_ADDR")) >> 31)) {
    G56_LOG(kLogError, "Board failed to respond to register read, corrupt/missing firmware?\n");
    return 0;
  }
  return ClearBit("MB_CSR_O_ADDR", 31) ? 1 : 0;
}

// Each attempt waits k × 50 ms on the library clock for both calibration bits.
int ZYNV6::CalibrateDRAM() {
  for (unsigned k = 1; k <= kDramAttempts; ++k) {
    if (!PulseBit("PCIEDMA_CTRL_ADDR", 3))
      return 0;
    const uint64_t start = zyn::clock().NowMs();
    for (;;) {
      if ((unsigned(ReadNamed("DRAM_STATUS_ADDR")) & 3) == 3)
        return 1;
      if (zyn::clock().NowMs() - start > uint64_t(k) * kDramAttemptMs)
        break;
      Pause(1);
    }
  }
  G56_ERROR(ERROR_CODE_OPEN_DRAM_INIT_FAILED);
  return 0;
}

unsigned int ZYNV6::BasicBlock(unsigned int address, uint8_t* block) {
  return CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMap, zyn::gen5::kBasicMaxLength, block, address);
}

int ZYNV6::TestEEPROM() {
  uint8_t block[zyn::gen5::kBasicMaxLength];
  int result = 1;
  if (BasicBlock(m_db_eeprom_address, block) == 0) {
    G56_LOG(kLogError, "Failed to parse daughterboard EEPROM.\n");
    result = 0;
  }
  if (BasicBlock(m_mb_eeprom_address, block) == 0) {
    G56_LOG(kLogError, "Failed to parse motherboard EEPROM.\n");
    return 0;
  }
  return result;
}

int ZYNV6::CheckProductName(char const* name, unsigned int length) {
  uint8_t block[zyn::gen5::kBasicMaxLength] = {};
  const unsigned n = BasicBlock(m_db_eeprom_address, block);
  char eeprom_name[kProductNameMax + 1] = {};
  if (n > kProductNameAt)
    std::memcpy(eeprom_name, block + kProductNameAt,
                strnlen(reinterpret_cast<char const*>(block + kProductNameAt),
                        std::min<unsigned>(kProductNameMax, n - kProductNameAt)));
  std::memcpy(m_board_product_name, eeprom_name, sizeof eeprom_name);
  if (n == 0)
    return 0;
  if (name == nullptr || std::strncmp(name, eeprom_name, length) != 0) {
    G56_ERROR(ERROR_CODE_OPEN_WRONG_DAUGHTERBOARD);
    G56_LOG(kLogError, "Device pID does not match daughterboard EEPROM product name. Incorrect firmware used?\n");
    return 0;
  }
  return 1;
}

int ZYNV6::CheckProductName(char const* name) { return CheckProductName(name, 6); }

int ZYNV6::CheckIGradeFPGA() {
  uint8_t block[zyn::gen5::kBasicMaxLength];
  const unsigned n = BasicBlock(m_mb_eeprom_address, block);
  if (n <= kTempGradeAt)
    return 0;
  if (block[kTempGradeAt] != 'I')
    return 1;
  const int ok = WriteNamed("TEMPERATURE_LIMIT_3_ADDR", 0, kTemperatureLimitIGrade);
  G56_LOG(kLogInfo, "Industrial grade FPGA detected, increasing overheat limit.\n");
  return ok ? 1 : 0;
}

int ZYNV6::ReadAndSetDBVoltagesHelper(int code1, int code2) {
  bool ok = ClearBit("DB_CSR_O_ADDR", 9) && ClearBit("DB_CSR_O_ADDR", 10);
  Pause(kSuppliesOffMs);
  ok = ok && SetVddVar(0, uint8_t(code1)) && SetVddVar(1, uint8_t(code2)) && SetBit("DB_CSR_O_ADDR", 9) &&
       SetBit("DB_CSR_O_ADDR", 10);
  Pause(kSuppliesOnMs);
  return ok ? 1 : 0;
}

int ZYNV6::ReadAndSetDBVoltages() {
  float volt1 = 0, volt2 = 0;
  if (!GetVddVarMB2DB(volt1, volt2)) {
    G56_LOG(kLogError, "Failed to read daughterboard voltage settings from EEPROM.\n");
    m_setup_status = 0;
    return 0;
  }
  const unsigned c1 = GetBruvanVddVal(1, volt1), c2 = GetBruvanVddVal(2, volt2);
  if (c1 == 0xFFFFFFFF || c2 == 0xFFFFFFFF)
    return 0;
  for (unsigned attempt = 0; attempt < kSupplyAttempts; ++attempt) {
    const int ok = ReadAndSetDBVoltagesHelper(int(c1), int(c2));
    if ((unsigned(ReadNamed("DB_CSR_I_ADDR")) >> 9) & 3)
      return ok;
    if (!ok)
      break;
  }
  G56_LOG(kLogError, "Failed to enable daughterboard supply voltages.\n");
  m_setup_status = 0;
  return 0;
}

int ZYNV6::PllReg(unsigned int reg, unsigned char value, unsigned char mask) {
  return SendProcessorCommand(PCC_PLL_REGISTER, reg & 0xFFFF, mask, value & mask);
}

int ZYNV6::WaitForPLL() {
  for (unsigned k = 0; k < kPllPolls; ++k) {
    const int answer = PllReg(0, 0x81, 0xFF);
    Pause(1);
    if (answer == 0x81) {
      Pause(kPllSettleMs);
      return 1;
    }
  }
  G56_LOG(kLogError, "No reply from PLL.\n");
  return 0;
}

int ZYNV6::CheckPLLPart() {
  PllReg(0, 0x81, 0xFF);
  const int id = PllReg(3, 0, 0xFF);
  for (const PllVariant& v : kPllVariants)
    if (v.id == id) {
      G56_LOG(kLogInfo, "%s", v.message);
      return 1;
    }
  G56_LOG(kLogError, "Failed to identify PLL, SPI returned %08X.\n", unsigned(id));
  return 0;
}

// ---- Status ----

int ZYNV6::GetPCIeLinkWidth() {
  if (!IsPCIeDevice())
    return 0;
  return 1 << ((unsigned(ReadNamed("PCIE_CORE_STATUS_ADDR")) >> 28) & 3);
}

int ZYNV6::GetPCIeLinkRate() {
  if (!IsPCIeDevice())
    return 0;
  return (unsigned(ReadNamed("PCIE_CORE_STATUS_ADDR")) >> 27) & 1 ? 2 : 1;
}

int ZYNV6::GetPCIeTLPSize() { return m_hwif ? m_hwif->GetTLPSize() : 0; }
int ZYNV6::GetRxFifoOverflow() { return (unsigned(ReadNamed("PCIE_CORE_STATUS_ADDR")) >> 8) & 1; }
int ZYNV6::GetStreamOverflow() { return unsigned(ReadNamed("STREAM_STATUS_ADDR")) > 0x1FFFFFFF ? 1 : 0; }

// Sensors above 31 have no bit in the mask.
int ZYNV6::GetTemperature(unsigned int sensor) {
  if (sensor > 31 || !(m_temperature_mask & (1u << sensor)))
    return 0x10000;
  if (m_com_fpga_revision <= kLastI2cTemperatureRevision) {
    const bool numbered = sensor >= 1 && sensor <= 4;
    const unsigned high = unsigned(WriteReadI2C(kTemperatureChip, 1, 1, numbered ? 0x18 + sensor : 0x10));
    const unsigned low = unsigned(WriteReadI2C(kTemperatureChip, 1, 1, numbered ? 0x28 + sensor : 0x20));
    return int(((high << 8) & 0xFFFF) + (low & 0xFF));
  }
  if (sensor <= 4)
    return ReadRegister(unsigned(ra("TEMPERATURE_0_ADDR")) + sensor);
  if (sensor == 5)
    return ReadNamed("TEMPERATURE_5_ADDR");
  return 0;
}

// A copy shorter than the field counts as a missing block.
bool ZYNV6::FpgaBasic(unsigned int fpga, uint8_t* block, unsigned int needed) {
  if (fpga != 1)
    return false;
  const unsigned n = BasicBlock(m_mb_eeprom_address, block);
  using zyn::eeprom::kRevisionAt;
  return n >= needed && n >= kRevisionAt + 4 && std::memcmp(block + kRevisionAt, "0003", 4) == 0;
}

int ZYNV6::GetFPGApart(unsigned int fpga, char* part) {
  uint8_t block[zyn::gen5::kBasicMaxLength];
  if (part == nullptr || !FpgaBasic(fpga, block, kPartAt + kPartLength))
    return 0;
  std::memcpy(part, block + kPartAt, kPartLength);
  part[kPartLength] = '\0';
  return 1;
}

int ZYNV6::GetFPGATempGrade(unsigned int fpga, char* grade) {
  uint8_t block[zyn::gen5::kBasicMaxLength];
  if (!FpgaBasic(fpga, block, kTempGradeAt + 1))
    return 0;
  if (grade != nullptr)
    *grade = char(block[kTempGradeAt]);
  return 1;
}

int ZYNV6::GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) {
  uint8_t block[zyn::gen5::kBasicMaxLength];
  if (grade == nullptr || !FpgaBasic(fpga, block, kSpeedGradeAt + 1))
    return 0;
  *grade = unsigned(block[kSpeedGradeAt]) - unsigned('0');
  return 1;
}

int ZYNV6::GetNofRecorderIP(unsigned int*) {
  Refuse(__func__, __LINE__);
  return 0;
}

int ZYNV6::Blink() {
  const unsigned remembered = (unsigned(ReadNamed("MB_CSR_O_ADDR")) >> 24) & 1;
  bool ok = true;
  for (unsigned k = 0; k < kBlinkCycles; ++k) {
    ok = ok && SetBit("MB_CSR_O_ADDR", 24);
    Pause(kBlinkMs);
    ok = ok && ClearBit("MB_CSR_O_ADDR", 24);
    Pause(kBlinkMs);
  }
  if (!ok)
    return 0;
  return (remembered ? SetBit("MB_CSR_O_ADDR", 24) : ClearBit("MB_CSR_O_ADDR", 24)) ? 1 : 0;
}

// ---- Miscellaneous ----

int ZYNV6::SetSampleSkip(unsigned int skip) {
  const bool listed = skip != 0 && skip <= 128 && (skip & (skip - 1)) == 0;
  bool ok = listed && WriteField("SAMPLE_SKIP_ADDR", 0, 8, skip);
  if (ok && unsigned(ReadNamed("SAMPLE_SKIP_ADDR")) != skip) {
    G56_LOG(kLogInfo, "Firmware does not support sample skip.\n");
    ok = skip == 1;
  }
  if (!ok) {
    G56_LOG(kLogError, "Sample skip setting of %d failed.\n", int(skip));
    return 0;
  }
  m_sample_skip = skip;
  return 1;
}

int ZYNV6::GetSampleSkip() { return ReadNamed("SAMPLE_SKIP_ADDR"); }

int ZYNV6::SetTestPatternMode(int mode) {
  static constexpr int kPatterns[][2] = {{0, 0}, {2, 2}, {3, 26}, {4, 10}};
  for (const auto& p : kPatterns)
    if (p[0] == mode)
      return WriteField("TEST_PATTERN_ADDR", 0, 5, unsigned(p[1]));
  return 0;
}

int ZYNV6::SetFanControl(unsigned int value) {
  if (m_com_fpga_revision < kFirstFanRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return WriteNamed("FAN_CONTROL_ADDR", 0, value) ? 1 : 0;
}

// A bank without the window's base would put `reg` onto low registers: the
// call fails before anything is sent.
bool ZYNV6::UserWindow(char const* base_name, unsigned int reg, unsigned int* address) {
  const unsigned base = unsigned(ra(base_name));
  if (base == kNoRegister)
    return false;
  *address = base + reg;
  return true;
}

namespace {
bool MainUserLogic(int target) { return target == 0; }
} // namespace

int ZYNV6::WriteUserRegister(int target, unsigned int reg, unsigned int keep_mask, unsigned int value,
                             unsigned int* readback) {
  if (!MainUserLogic(target)) {
    G56_LOG(kLogError, "Only ul_target 0 (main FPGA UL) is allowed on V6 products.");
    return 0;
  }
  unsigned address = 0;
  if (!UserWindow("USERREG_WRITE_BASE_ADDR", reg, &address))
    return 0;
  WriteRegister(address, keep_mask, value);
  bool failed = LastCommandFailed();
  if (readback != nullptr) {
    *readback = unsigned(ReadRegister(address));
    failed = failed || LastCommandFailed();
  }
  return failed ? 0 : 1;
}

int ZYNV6::ReadUserRegister(int target, unsigned int reg, unsigned int* value) {
  if (!MainUserLogic(target)) {
    G56_LOG(kLogError, "Only ul_target 0 (main FPGA UL) is allowed on V6 products.");
    return 0;
  }
  unsigned address = 0;
  if (value == nullptr || !UserWindow("USERREG_READ_BASE_ADDR", reg, &address))
    return 0;
  *value = unsigned(ReadRegister(address));
  return LastCommandFailed() ? 0 : 1;
}

int ZYNV6::BypassUserLogic(unsigned int target, unsigned int bypass) {
  if (!MainUserLogic(int(target))) {
    G56_LOG(kLogError, "Only ul_target 0 (main FPGA UL) is allowed on V6 products.");
    return 0;
  }
  return WriteField("MB_CSR_O_ADDR", 31, 1, bypass ? 1 : 0) ? 1 : 0;
}

int ZYNV6::ReadEEPROMDB(unsigned int address) {
  ClearBit("DB_CSR_O_ADDR", 8);
  return ReadEEPROM(address, kDaughterboardEeprom);
}

int ZYNV6::WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) {
  const unsigned a = unsigned(SetBit("DB_CSR_O_ADDR", 8) != 0);
  const unsigned b = unsigned(WriteEEPROM(address, value, guard, m_db_eeprom_address) != 0);
  const unsigned c = unsigned(ClearBit("DB_CSR_O_ADDR", 8) != 0);
  return int(a & b & c);
}
