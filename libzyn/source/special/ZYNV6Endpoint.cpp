/*
 * Opens an endpoint board, checks its product name and fetches fixed-length result blocks, leaving
 * them at m_data_pointer. The length of a transfer is set beforehand through StoreSendLength in
 * words of 4 bytes, and TransferData hands it to ReceiveFromDataEP in bytes. The receive paths
 * each begin with a ReadTurn and give up with 0 when it is not entered. OpenAs goes through base
 * open, reboot out of the bootloader, DMA setup and name check before ConfigureAndReport.
 */
#include "special/ZYNV6Endpoint.h"

#include "gen56/Gen5Eeprom.h"
#include "gen56/Gen5Log.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {
constexpr unsigned int kMbEeprom = 0x50;
constexpr unsigned int kProductNameAt = 18;
constexpr unsigned int kProductNameLength = 31;
constexpr unsigned int kCompared = 6;
} // namespace

ZYNV6Endpoint::ZYNV6Endpoint(regdef const* bank, HWIF* hwif, unsigned int db_eeprom) : ZYNV6(bank, hwif) {
  m_mb_eeprom_address = kMbEeprom;
  m_db_eeprom_address = db_eeprom;
  m_gen5_eeprom_address = 0;
  m_parser_widths = 0;
}

void ZYNV6Endpoint::RefuseOperation(char const* operation, int line) {
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
}

int ZYNV6Endpoint::InitTransfer() { return PulseBit("DATA_CTRL_ADDR", 2) && PulseBit("PCIEDMA_CTRL_ADDR", 1) ? 1 : 0; }

int ZYNV6Endpoint::StoreSendLength(unsigned int words, uint64_t limit) {
  // A refused length leaves the earlier one in force.
  if (words > limit)
    return 0;
  m_send_length = words;
  return 1;
}

int ZYNV6Endpoint::WaitForPCIeDMAFinish(unsigned int words) {
  const ReadTurn read(*this, "WaitForPCIeDMAFinish");
  if (!read.entered())
    return 0;
  // The byte count is passed on as an int, so 0x1FFFFFFF words is the most accepted; the 64-bit
  // product keeps the test itself from wrapping.
  if (m_hwif == nullptr || uint64_t(words) * 4 > 0x7FFFFFFFu)
    return 0;
  const int r = m_hwif->ReceiveDataFinish(int(words * 4), &m_data_pointer);
  return zyn::HwifSucceeded(r) ? ParseSampleData() : r;
}

int ZYNV6Endpoint::GetPhysicalAddress() { return m_hwif != nullptr ? int(m_hwif->GetPhysicalAddress(2)) : 0; }

int ZYNV6Endpoint::TrigOutEn(unsigned int on) {
  return WriteRegister(unsigned(ra("MB_CSR_O_ADDR")), 0xFFFFF7FF, on != 0 ? 0x800 : 0);
}

int ZYNV6Endpoint::ReceiveFromDataEP(unsigned int length, unsigned int* out, int wait) {
  const ReadTurn read(*this, "ReceiveFromDataEP");
  if (!read.entered())
    return 0;
  if (m_hwif == nullptr || out == nullptr || length > 0x7FFFFFFFu)
    return 0;
  const int init = m_hwif->ReceiveDataInit(int(length), 1);
  if (wait == 0) {
    *out = 0;
    // The receive is only started here, so the pointer to an earlier block is dropped;
    // WaitForPCIeDMAFinish sets the new one.
    m_data_pointer = nullptr;
    return init;
  }
  int ok = 0;
  if (zyn::HwifSucceeded(init) && zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(length), &m_data_pointer)))
    ok = ParseSampleData();
  *out = length;
  return ok;
}

int ZYNV6Endpoint::TransferData(int wait) {
  const ReadTurn read(*this, "TransferData");
  if (!read.entered())
    return 0;
  unsigned int received = 0;
  // Too long a length becomes 0xFFFFFFFF, which ReceiveFromDataEP refuses; a plain product would
  // wrap, 0x40000001 words giving 4 bytes.
  return ReceiveFromDataEP(unsigned(uint64_t(m_send_length) * 4 > 0x7FFFFFFFu ? 0xFFFFFFFFu : m_send_length * 4),
                           &received, wait);
}

int ZYNV6Endpoint::CheckProductName(char const* name) {
  // Zeroed: a failed parse copies nothing, and the name below is read anyway.
  uint8_t block[zyn::gen5::kBasicMaxLength] = {};
  const unsigned n = BasicBlock(m_mb_eeprom_address, block);
  std::memcpy(m_board_product_name, block + kProductNameAt, kProductNameLength);
  m_board_product_name[kProductNameLength] = '\0';
  if (n == 0)
    return 0;
  // A name shorter than 6 characters is compared with its terminator, so "BKU" needs a zero byte
  // after it in the block.
  if (name == nullptr || std::strncmp(reinterpret_cast<char const*>(block + kProductNameAt), name, kCompared) != 0) {
    G56_LOG(kLogWarning, "Device pID does not match EEPROM product name. Incorrect firmware used?\n");
    return 0;
  }
  return 1;
}

int ZYNV6Endpoint::OpenAs(char const* name, bool fresh_error) {
  m_logger->UpdateErrorCode(0, __FILE__, __func__, __LINE__);
  bool ok = ZYNV6::Open() != 0;
  if (ok && IsBootloader()) {
    G56_LOG(kLogInfo, "Bootloader detected, rebooting to secondary partition\n");
    ok = BootZynFromBootloader() != 0;
    if (ok && IsBootloader()) {
      G56_LOG(kLogError, "Bootloader redetected, firmware boot must have failed.\n");
      ok = false;
    }
  }
  if (fresh_error)
    m_logger->UpdateErrorCode(0, __FILE__, __func__, __LINE__);
  const bool dma = ok && m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->SetupDMA());
  m_data_pointer = nullptr;
  if (ok)
    m_com_fpga_revision = unsigned(GetRevision()[0]);
  // The result is not used: a mismatch is logged but does not end the open here.
  CheckProductName(name);
  return ConfigureAndReport(dma, name);
}
