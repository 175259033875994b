// The board EEPROMs of the Gen5/6 devices, read and written through the
// on-board processor's I2C commands, with a cached image per EEPROM.
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace zyn::gen5;

namespace {

constexpr unsigned int kMotherboardEeprom = 0x50;
constexpr unsigned int kLongReadRevision = 10817;  // I2C block reads need a newer firmware
constexpr unsigned int kWriteReadRevision = 10989; // 4-byte reads in one exchange above this
constexpr unsigned int kLongChunk = 128;
constexpr unsigned int kWriteCycleMs = 4;
constexpr int kSupplyAttempts = 10;
constexpr uint32_t kHeaderOnly = 18;
char kMap[] = "0001";

// The chip's offsets are 16 bits wide.
constexpr unsigned int kEepromLastOffset = 0xFFFF;

// Offset bytes of an I2C EEPROM access, high byte first.
unsigned int OffsetBytes(unsigned int offset) { return ((offset >> 8) & 0xFF) | ((offset & 0xFF) << 8); }

} // namespace

// ---- Images ----

uint8_t* ZYNGen5_6::ImageOf(unsigned int address, uint8_t** filled) {
  if (address == m_db_eeprom_address || address == m_gen5_eeprom_address) {
    *filled = &m_image_b_filled;
    return m_image_b;
  }
  if (address == m_mb_eeprom_address) {
    *filled = &m_image_a_filled;
    return m_image_a;
  }
  return nullptr;
}

int ZYNGen5_6::ReadEEPROM(unsigned int offset, unsigned int address) {
  const uint8_t* image = nullptr;
  uint8_t filled = 0;
  if (address == m_mb_eeprom_address) {
    image = m_image_a;
    filled = m_image_a_filled;
  } else if (address == m_db_eeprom_address || address == m_gen5_eeprom_address) {
    image = m_image_b;
    filled = m_image_b_filled;
  } else {
    G56_ERROR(ERROR_CODE_READ_EEPROM_UNKNOWN_I2C_ADDR);
    G56_LOG(kLogError, "EEPROM unknown i2c address.\n");
    return 0;
  }
  if (m_cache_bypass != 1 && offset <= kImageLast && filled)
    return image[offset];
  WriteI2C(address, 2, OffsetBytes(offset));
  return ReadI2C(address, 1) & 0xFF;
}

int ZYNGen5_6::ReadEEPROM(unsigned int offset) {
  WriteRegister(unsigned(ra("EEPROM_WC_N_ADDR")), 0, 1);
  return ReadEEPROM(offset, kMotherboardEeprom);
}

unsigned int ZYNGen5_6::ReadEEPROM4B(unsigned int offset, unsigned int address) {
  if (m_com_fpga_revision > kWriteReadRevision)
    return unsigned(WriteReadI2C(address, 4, 2, OffsetBytes(offset)));
  unsigned int word = 0;
  for (unsigned int k = 0; k < 4; ++k) {
    word |= (unsigned(ReadEEPROM(offset + k, address)) & 0xFF) << (8 * k);
    if (m_last_command_failed)
      break;
  }
  return word;
}

int ZYNGen5_6::ReadEEPROMXB(unsigned int offset, unsigned int address, unsigned int length, unsigned char* out) {
  if (out == nullptr) {
    G56_ERROR(ERROR_CODE_READ_I2C_LONG_BAD_DATA_PTR);
    G56_LOG(kLogError, "Null data pointer to ReadEEPROMXB.\n");
    return 0;
  }
  if (length % 4 != 0) {
    G56_ERROR(ERROR_CODE_READ_I2C_LONG_BAD_LENGTH);
    G56_LOG(kLogError, "Bad data length to ReadEEPROMXB, must be multiple of 4.\n");
    return 0;
  }
  if (unsigned(m_revision[0]) <= kLongReadRevision) {
    G56_ERROR(ERROR_CODE_READ_I2C_LONG_NOT_SUPPORTED);
    G56_LOG(kLogError, "Function not supported on this revision.\n");
    return 0;
  }
  for (unsigned int done = 0; done < length; done += kLongChunk) {
    const unsigned int chunk = length - done < kLongChunk ? length - done : kLongChunk;
    WriteReadI2CLong(address, 4, 2, OffsetBytes(offset + done), chunk / 4);
    if (m_last_command_failed)
      return 0;
    for (unsigned int j = 0; j < chunk / 4; ++j) {
      const unsigned int word = unsigned(SendProcessorCommand(PCC_I2C_LONG_RESULT, j, 0, 0));
      if (m_last_command_failed)
        return 0;
      zyn::eeprom::StoreU32(out + done + 4 * j, word);
    }
  }
  return 1;
}

namespace {

// The walk's reads go through the device's own EEPROM reads.
class DeviceEeprom : public EepromSource {
public:
  DeviceEeprom(ZYNGen5_6& device, unsigned int address, ZYNTraceLogger* logger)
      : m_device(device), m_address(address), m_logger(logger) {}
  uint32_t Read4(uint32_t offset) override { return m_device.ReadEEPROM4B(offset, m_address); }
  uint8_t Read1(uint32_t offset) override { return uint8_t(m_device.ReadEEPROM(offset, m_address)); }
  bool LastReadFailed() override { return m_device.LastCommandFailed(); }
  void ZeroLengthBlock(uint32_t offset) override {
    m_logger->LogMessageAtLine(kLogError, "CacheEEPROM", __LINE__,
                               "CacheEEPROM encountered zero-length block at addr %d.", int(offset));
  }

private:
  ZYNGen5_6& m_device;
  unsigned int m_address;
  ZYNTraceLogger* m_logger;
};

void LogSearchZeroLength(void* logger, uint32_t offset) {
  static_cast<ZYNTraceLogger*>(logger)->LogMessageAtLine(
      kLogError, "FindEEPROMBlock", __LINE__, "FindEEPROMBlock encountered zero-length block at addr %d.", int(offset));
}

} // namespace

int ZYNGen5_6::CacheEEPROM(char const* format, uint8_t* image, unsigned int address) {
  if (format == nullptr || image == nullptr)
    return 0;
  DeviceEeprom source(*this, address, m_logger);
  return WalkEeprom(source, format, image);
}

int ZYNGen5_6::FindEEPROMBlock(char const* tag, char const* format, unsigned int address, unsigned int& offset) {
  uint8_t* filled = nullptr;
  const uint8_t* image = ImageOf(address, &filled);
  if (image == nullptr || tag == nullptr || format == nullptr)
    return 0;
  uint32_t at = 0;
  if (!FindBlock(image, tag, format, &at, LogSearchZeroLength, m_logger))
    return 0;
  offset = at;
  return 1;
}

unsigned int ZYNGen5_6::CopyEEPROMBlock(char const* tag, char const* format, unsigned int maxlen, uint8_t* out,
                                        unsigned int address) {
  uint8_t* filled = nullptr;
  uint8_t* image = ImageOf(address, &filled);
  if (image == nullptr) {
    G56_LOG(kLogError, "Not recognized I2C_ADDR = %4x.\n", address);
    return 0;
  }
  if (tag == nullptr || format == nullptr || out == nullptr)
    return 0;
  if (!*filled) {
    if (!CacheEEPROM(format, image, address))
      return 0;
    *filled = 1;
  }
  unsigned int at = 0;
  if (!FindEEPROMBlock(tag, format, address, at))
    return 0;
  const uint32_t n = BlockCopyLength(image, at, maxlen);
  std::memcpy(out, image + at, n);
  return n;
}

int ZYNGen5_6::ParseEEPROMBlock(char* tag, char* format, unsigned int maxlen, unsigned char* out,
                                unsigned int address) {
  return CopyEEPROMBlock(tag, format, maxlen, out, address) != 0 ? 1 : 0;
}

int ZYNGen5_6::WriteEEPROM(unsigned int offset, unsigned int value, unsigned int code, unsigned int address) {
  // The chip takes a 16-bit offset: a larger one would be cut and write
  // another byte than asked.
  if (offset > kEepromLastOffset) {
    G56_LOG(kLogError, "EEPROM offset 0x%X is outside the EEPROM (0 to 0x%X).\n", offset, kEepromLastOffset);
    return 0;
  }
  if (((offset >> 8) & 0xFF) <= 63 && code != zyn::kEepromWriteGuard) {
    G56_ERROR(ERROR_CODE_WRITE_EEPROM_BAD_ACCESS_CODE);
    G56_LOG(kLogError, "EEPROM bad access code.\n");
    return 0;
  }
  const unsigned int bytes = OffsetBytes(offset) | ((value & 0xFF) << 16);
  const int reply = WriteI2C(address, 3, bytes);
  if (offset <= kImageLast) {
    if (address == m_mb_eeprom_address)
      m_image_a[offset] = uint8_t(value);
    if (address == m_db_eeprom_address || address == m_gen5_eeprom_address)
      m_image_b[offset] = uint8_t(value);
  }
  zyn::clock().SleepMs(kWriteCycleMs);
  return reply;
}

int ZYNGen5_6::WriteEEPROM(unsigned int offset, unsigned int value, unsigned int code) {
  const unsigned int enable = unsigned(WriteRegister(unsigned(ra("EEPROM_WC_N_ADDR")), 0, 0));
  const unsigned int written = unsigned(WriteEEPROM(offset, value, code, kMotherboardEeprom));
  const unsigned int disable = unsigned(WriteRegister(unsigned(ra("EEPROM_WC_N_ADDR")), 0, 1));
  return int(enable & written & disable);
}

int ZYNGen5_6::IsAlive() {
  const uint8_t bypass = m_cache_bypass;
  m_cache_bypass = 1;
  const unsigned int word = ReadEEPROM4B(0, kMotherboardEeprom);
  m_cache_bypass = bypass;
  return word == zyn::eeprom::LoadU32(reinterpret_cast<const uint8_t*>(kMap)) ? 1 : 0;
}

int ZYNGen5_6::GetDeviceStatus(unsigned int* status) {
  const int alive = IsAlive();
  if (status == nullptr)
    return 0;
  *status = unsigned(alive);
  return 1;
}

bool ZYNGen5_6::FamilyEepromAddress(unsigned int* address) {
  unsigned int family = 0;
  if (!GetProductFamily(&family))
    return false;
  if (family == 5)
    *address = m_gen5_eeprom_address;
  else if (family == 6)
    *address = m_mb_eeprom_address;
  else
    return false;
  return true;
}

char* ZYNGen5_6::GetBoardSerialNumber() {
  std::snprintf(m_serial_number, sizeof m_serial_number, "NOTPROGRAMMED");
  unsigned int family = 0;
  GetProductFamily(&family);
  unsigned int address = m_gen5_eeprom_address;
  if (family == 6) {
    const unsigned int product = m_hwif ? m_hwif->GetProductID() : 0;
    address = (product == 15 || product == 31) ? m_mb_eeprom_address : m_db_eeprom_address;
  }
  uint8_t block[kBasicMaxLength];
  const unsigned int n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMap, kBasicMaxLength, block, address);
  if (n == 0 || !SerialFromBasic(block, n, m_serial_number))
    std::snprintf(m_serial_number, sizeof m_serial_number, "FAILED_SN");
  return m_serial_number;
}

char* ZYNGen5_6::GetZYNXPUOption() { return m_option; }

int ZYNGen5_6::ReadOptionFromZYNXPUEeprom() {
  constexpr unsigned int kMax = 120;
  uint8_t block[kMax];
  const unsigned int n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMap, kMax, block, kMotherboardEeprom);
  char option[sizeof m_option];
  if (n == 0 || !OptionFromBasic(block, n, option))
    return 0;
  std::memcpy(m_option, option, sizeof m_option);
  m_form_factor = FormFactorOf(m_option);
  G56_LOG(kLogInfo, "Read out motherboard options: %s\n", m_option);
  return 1;
}

int ZYNGen5_6::CheckOption(char const* option, int* result) {
  if (option == nullptr || result == nullptr)
    return 0;
  unsigned int family = 0;
  if (!GetProductFamily(&family))
    return 0;
  unsigned int address = 0;
  const bool known = family == 5 || family == 6;
  if (known) {
    FamilyEepromAddress(&address);
  } else {
    G56_ERROR(ERROR_CODE_OCHK_PRODUCT_FAMILY_NOT_RECOGNIZED);
    G56_LOG(kLogError, "Product family not recognized.\n");
  }
  char request[33];
  std::snprintf(request, sizeof request, "%s", option);
  *result = 0;
  uint8_t block[kBasicMaxLength];
  const unsigned int n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMap, kBasicMaxLength, block, address);
  if (!known)
    return 0;
  char field[33] = {};
  if (n == 0)
    G56_LOG(kLogError, "EEPROM could not be parsed! EEPROM unprogrammed?\n");
  else
    OptionField(block, n, field);
  if (OptionFieldHas(field, request)) {
    *result = 1;
    G56_LOG(kLogInfo, "Device has option requested (request was for %s).\n", request);
    return 1;
  }
  G56_LOG(kLogWarning, "Device does not have option requested (request was for %s).\n", request);
  return 1;
}

int ZYNGen5_6::CheckPCIeValidity() {
  unsigned int family = 0;
  if (!GetProductFamily(&family))
    return 0;
  if (!IsPCIeDevice())
    return 1;
  unsigned int address = 0;
  if (!FamilyEepromAddress(&address)) {
    G56_ERROR(ERROR_CODE_PCHK_PRODUCT_FAMILY_NOT_RECOGNIZED);
    return 0;
  }
  uint8_t block[kBasicMaxLength];
  const unsigned int n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMap, kBasicMaxLength, block, address);
  if (n == 0)
    return 0;
  char field[33] = {};
  OptionField(block, n, field);
  for (const char* form : {"-PXIe", "-PCIe", "-MTCA"})
    if (OptionFieldHas(field, form))
      return 1;
  G56_ERROR(ERROR_CODE_PCHK_FAILED);
  G56_LOG(kLogError, "Device is USB only. Not usable as PCIe/PXIe.\n");
  ResetDevice(16);
  return 0;
}

int ZYNGen5_6::ReadFactoryCalibration() {
  for (int k = 0; k < 4; ++k) {
    m_factory_gain0[k] = m_factory_gain1[k] = 1024;
    m_factory_offset0[k] = m_factory_offset1[k] = 0;
  }
  constexpr unsigned int kCalibrationLength = 50;
  uint8_t block[kCalibrationLength];
  if (CopyEEPROMBlock(zyn::eeprom::kTagPrCal, kMap, kHeaderOnly, block, m_gen5_eeprom_address) == 0)
    return 0;
  const unsigned int n =
      CopyEEPROMBlock(zyn::eeprom::kTagPrCal, kMap, kCalibrationLength, block, m_gen5_eeprom_address);
  int gain0[4], offset0[4], gain1[4], offset1[4];
  if (n == 0 || !CalibrationFromBlock(block, n, gain0, offset0, gain1, offset1))
    return 0;
  std::memcpy(m_factory_gain0, gain0, sizeof gain0);
  std::memcpy(m_factory_offset0, offset0, sizeof offset0);
  std::memcpy(m_factory_gain1, gain1, sizeof gain1);
  std::memcpy(m_factory_offset1, offset1, sizeof offset1);
  return 1;
}

int ZYNGen5_6::ReadUserCalibration() {
  for (int k = 0; k < 4; ++k) {
    m_user_gain[k] = 1024;
    m_user_offset[k] = 0;
  }
  return 1;
}

int ZYNGen5_6::GetVddVarMB2DB(float& first, float& second) {
  constexpr unsigned int kSupplyLength = 27;
  for (int attempt = 0; attempt < kSupplyAttempts; ++attempt) {
    uint8_t block[kSupplyLength];
    const unsigned int n = CopyEEPROMBlock("BRUVANDB", kMap, kSupplyLength, block, m_db_eeprom_address);
    float a = 0, b = 0;
    if (n != 0 && SuppliesFromBlock(block, n, &a, &b)) {
      first = a;
      second = b;
      return 1;
    }
  }
  return 0;
}

// The transport's product id, as the board enumerated.
int ZYNGen5_6::GetProductID() { return m_hwif ? int(m_hwif->GetProductID()) : 0; }
