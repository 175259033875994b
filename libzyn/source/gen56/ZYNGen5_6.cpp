#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <cstdio>
#include <cstring>

using namespace zyn::gen5;

namespace {
constexpr int kRevisionWords = 6;
constexpr unsigned kFamilyGen5 = 5;
} // namespace

ZYNGen5_6::ZYNGen5_6(regdef const* bank, HWIF* hwif) : ZYN(hwif), m_bank(bank), m_revision(new int[kRevisionWords]()) {
  if (m_hwif != nullptr)
    m_hwif->ShareTraceLogger(m_logger_share);
}

int ZYNGen5_6::Close() {
  EndReads();
  DropWhatTheBoardOwes();
  return ZYN::Close();
}

bool ZYNGen5_6::EndOwnRunsBy(const zyn::Deadline& by) {
  DropWhatTheBoardOwes();
  return m_hwif == nullptr || m_hwif->EndTransfers(by);
}

bool ZYNGen5_6::ThreadLeftRunningNow() const { return m_hwif != nullptr && m_hwif->ThreadLeftRunning(); }

ZYNGen5_6::~ZYNGen5_6() {
  EndReads();
  DropWhatTheBoardOwes();
  if (m_logger->IsLogOpen()) {
    m_logger->LogMessageNoLevel("--------------------------\n");
    m_logger->LogMessageNoLevel("End of Log Session for ZYN\n");
    m_logger->LogMessageNoLevel("--------------------------\n");
    m_logger->CloseLog();
  }
  delete[] m_revision;
  delete[] m_record_header;
  zyn::EndAndDeleteTransport(m_hwif, CloseDeadline());
}

// ---- Refusals ----

void ZYNGen5_6::Refuse(char const* operation, int line) {
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  m_logger->LogMessageAtLine(kLogError, operation, line, "Function not supported by device.\n");
}

#define ZYN_G56_REFUSAL(result, name, params, replaced) \
  result ZYNGen5_6::name params {                       \
    Refuse(#name, __LINE__);                            \
    return {};                                          \
  }
#define ZYN_G56_REFUSAL_PURE ZYN_G56_REFUSAL
#define ZYN_G56_REFUSAL_OWN ZYN_G56_REFUSAL
#include "gen56/ZYNGen5_6Refusals.def"

int ZYNGen5_6::ConfigureAndReport(bool ready, char const* model) {
  if (ready && ConfigureDeviceDefault()) {
    m_setup_status = 1;
    const int header = LogHeader();
    G56_LOG(kLogInfo, "Successfully initialized the %s device.\n", model);
    return header != 0 ? 1 : 0;
  }
  m_setup_status = 0;
  G56_LOG(kLogError, "%s Device failed initialization\n", model);
  return 0;
}

// ---- Appended operations ----

int ZYNGen5_6::GetChannelOrder(unsigned char* order) {
  if (order == nullptr)
    return 0;
  for (unsigned char k = 0; k < 8; ++k)
    order[k] = k;
  return 1;
}

// ---- Registers by name ----

int ZYNGen5_6::ra(char const* name) {
  uint32_t address = 0;
  if (FindRegister(m_bank, name, &address))
    return int(address);
  G56_ERROR(ERROR_CODE_REGISTER_NOT_AVAILABLE);
  G56_LOG(kLogError, "Could not find register name %s.\n", name ? name : "(null)");
  return int(0xFFFFFFFFu);
}

int ZYNGen5_6::RegisterNameLookup(char const* name, unsigned int* address_out, unsigned int) {
  uint32_t address = 0;
  if (!FindRegister(m_bank, name, &address)) {
    G56_ERROR(ERROR_CODE_REGISTER_NOT_AVAILABLE);
    G56_LOG(kLogError, "Register not available.\n");
    return 0;
  }
  if (address_out != nullptr)
    *address_out = address;
  return int(address);
}

bool ZYNGen5_6::WriteBankDefaults() {
  if (m_bank == nullptr)
    return true;
  for (const regdef* row = m_bank; row->name[0] != '\0'; ++row) {
    if (row->write_default == 0)
      continue;
    WriteRegister(row->address, 0, row->default_value);
    if (m_last_command_failed)
      return false;
  }
  return true;
}

// ---- Command exchange ----

int ZYNGen5_6::SendProcessorCommand(unsigned int command, unsigned int address, unsigned int keep_mask,
                                    unsigned int data) {
  ProcessorCommandPacket packet = StandardPacket(command, address, keep_mask, data);
  if (!m_interface_lock.try_lock()) {
    G56_LOG(kLogError,
            "SendProcessorCommand failed to lock interface. (cmd=%04X,addr=%08X,mask=%08X,data=%08X,ZYN = %p).\n",
            command, address, keep_mask, data, static_cast<void*>(this));
    G56_ERROR(ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED);
    return 0;
  }
  bool ok = false;
  if (m_hwif != nullptr) {
    m_hwif->ReceiveStatusInit();
    if (zyn::HwifSucceeded(m_hwif->SendCommand(&packet.length))) {
      ok = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&m_last_status));
    } else {
      G56_LOG(kLogError, "SendProcessorCommand: Failed SendCommand (timeout).\n");
      unsigned int ignored = 0;
      m_hwif->ReceiveStatusFinish(&ignored);
    }
  }
  m_interface_lock.unlock();
  if (ok) {
    m_last_command_failed = 0;
    return int(m_last_status);
  }
  G56_LOG(kLogError, "SendProcessorCommand failed. (cmd=%04X,addr=%08X,mask=%08X,data=%08X,ZYN = %p).\n", command,
          address, keep_mask, data, static_cast<void*>(this));
  G56_ERROR(ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED);
  m_last_command_failed = 1;
  return 0;
}

int ZYNGen5_6::SendProcessorCommand(int command, int argument) {
  ProcessorCommandPacket packet = ArgumentPacket(kShortLength, unsigned(command), unsigned(argument));
  if (!m_interface_lock.try_lock()) {
    G56_LOG(kLogError, "SendProcessorCommand (short) failed to lock interface. (cmd=%04X, arg=%04X, ZYN = %p).\n",
            command, argument, static_cast<void*>(this));
    G56_ERROR(ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED);
    return 0;
  }
  bool ok = false;
  if (m_hwif != nullptr) {
    m_hwif->ReceiveStatusInit();
    const bool sent = zyn::HwifSucceeded(m_hwif->SendCommand(&packet.length));
    const bool received = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&m_last_status));
    ok = sent && received;
  }
  m_interface_lock.unlock();
  if (ok) {
    m_last_command_failed = 0;
    return int(m_last_status);
  }
  G56_LOG(kLogError, "SendProcessorCommand (short) failed. (cmd=%04X, arg=%04X, ZYN = %p).\n", command, argument,
          static_cast<void*>(this));
  G56_ERROR(ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED);
  m_last_command_failed = 1;
  return 0;
}

bool ZYNGen5_6::ExchangeUnlocked(ProcessorCommandPacket& packet) {
  if (m_hwif == nullptr)
    return false;
  m_hwif->ReceiveStatusInit();
  const bool sent = zyn::HwifSucceeded(m_hwif->SendCommand(&packet.length));
  unsigned int status = 0;
  const bool received = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&status));
  if (received)
    m_last_status = status;
  return sent && received;
}

int ZYNGen5_6::WriteRegister(unsigned int address, unsigned int keep_mask, unsigned int data) {
  return SendProcessorCommand(PCC_WRITE_REGISTER, address, keep_mask, data);
}

int ZYNGen5_6::ReadRegister(unsigned int address) { return SendProcessorCommand(PCC_READ_REGISTER, address, 0, 0); }

int ZYNGen5_6::WriteI2C(unsigned int address, unsigned int count, unsigned int data) {
  return SendProcessorCommand(PCC_I2C_WRITE, address, count, data);
}

int ZYNGen5_6::ReadI2C(unsigned int address, unsigned int count) {
  return SendProcessorCommand(PCC_I2C_WRITE_READ, address, count, 0);
}

namespace {
unsigned int I2cCounts(unsigned int to_read, unsigned int to_write) {
  return ((to_write << 8) & 0xFFFF) + (to_read & 0xFF);
}
} // namespace

int ZYNGen5_6::WriteReadI2C(unsigned int address, unsigned int to_read, unsigned int to_write, unsigned int data) {
  return SendProcessorCommand(PCC_I2C_WRITE_READ, address, I2cCounts(to_read, to_write), data);
}

int ZYNGen5_6::WriteReadI2CLong(unsigned int address, unsigned int to_read, unsigned int to_write, unsigned int data,
                                unsigned int words) {
  return SendProcessorCommand(PCC_I2C_WRITE_READ_LONG, address, I2cCounts(to_read, to_write) + ((words & 0xFF) << 16),
                              data);
}

int ZYNGen5_6::WriteDBI2C(unsigned int address, unsigned int count, unsigned int data) {
  return SendProcessorCommand(PCC_DB_I2C_WRITE, address, count, data);
}

int ZYNGen5_6::ReadDBI2C(unsigned int address, unsigned int count) {
  return SendProcessorCommand(PCC_DB_I2C_WRITE_READ, address, count, 0);
}

// ---- Revision and identity ----

int* ZYNGen5_6::GetRevision() {
  ProcessorCommandPacket low = RevisionPacket(PCC_REVISION_LOW);
  ProcessorCommandPacket high = RevisionPacket(PCC_REVISION_HIGH);
  for (int k = 0; k < kRevisionWords; ++k)
    m_revision[k] = 0;
  const bool low_ok = ExchangeUnlocked(low);
  const unsigned int low_word = m_last_status;
  const bool high_ok = low_ok && ExchangeUnlocked(high);
  if (high_ok) {
    const unsigned int high_word = m_last_status;
    m_revision[0] = int(low_word + ((high_word & 0x3FFF) << 16));
    m_revision[1] = int(high_word & 0x8000);
    m_revision[2] = int(high_word & 0x4000);
    unsigned int family = 0;
    if (GetProductFamily(&family) && family == kFamilyGen5) {
      m_revision[3] = ReadAlgoRegister(4);
      const unsigned int flags = unsigned(ReadAlgoRegister(5));
      m_revision[4] = int(flags & 0x8000);
      m_revision[5] = int(flags & 0x4000);
    }
  } else if (low_ok) {
    m_revision[0] = int(low_word);
  }
  if (m_revision[0] == 0)
    G56_LOG(kLogError,
            "Invalid FPGA revision %u! Possible causes: Invalid firmware or SPI bus enabled when retrieving "
            "revision?\n",
            0u);
  return m_revision;
}

namespace {
void FormatPartNumber(char* out, unsigned int w1, unsigned int w2) {
  if ((w1 & 0xFFFF) > 999 || w1 > 65535999u || (w2 & 0xFFFF) > 999) {
    std::snprintf(out, 20, "XXX-XXX-XXX-X");
    return;
  }
  std::snprintf(out, 20, "%.3u-%.3u-%.3u-%c", w1 & 0xFFFF, w1 >> 16, w2 & 0xFFFF, char('A' + ((w2 >> 16) & 0xFF)));
}
} // namespace

char* ZYNGen5_6::GetNGCPartNumber() {
  unsigned int w1 = unsigned(ReadRegister(unsigned(ra("NGC_PARTNUMBER_1_ADDR"))));
  unsigned int w2 = unsigned(ReadRegister(unsigned(ra("NGC_PARTNUMBER_2_ADDR"))));
  FormatPartNumber(m_ngc_part_number, w1, w2);
  return m_ngc_part_number;
}

char* ZYNGen5_6::GetUserLogicPartNumber() {
  unsigned int w1 = unsigned(ReadRegister(unsigned(ra("UL_PARTNUMBER_1_ADDR"))));
  unsigned int w2 = unsigned(ReadRegister(unsigned(ra("UL_PARTNUMBER_2_ADDR"))));
  FormatPartNumber(m_ul_part_number, w1, w2);
  return m_ul_part_number;
}

char* ZYNGen5_6::GetBoardProductName() { return m_board_product_name; }

char* ZYNGen5_6::GetCardOption() {
  static char kNoOption[] = "                ";
  return kNoOption;
}

int ZYNGen5_6::GetProductVariant(unsigned int* variant) {
  if (variant != nullptr)
    *variant = 0;
  return 1;
}

unsigned int ZYNGen5_6::ValidateDll() { return zyn::kDllIdentityWord; }
// A read refused for another thread's turn is its own caller's error alone.
int ZYNGen5_6::GetLastError() { return int(m_logger->GetCallersLastError()); }
int ZYNGen5_6::GetSetupStatus() { return int(m_setup_status); }
int ZYNGen5_6::IsStartedOK() { return int(m_setup_status); }
int ZYNGen5_6::GetErrorVector() { return ReadRegister(unsigned(ra("ERROR_VECTOR_ADDR"))); }

int ZYNGen5_6::GetNofBytesPerSample(unsigned int* bytes) {
  if (bytes == nullptr)
    return 0;
  *bytes = (m_sample_width + 7) / 8;
  return 1;
}

int ZYNGen5_6::GetNofDBSInstances(unsigned int* count) {
  if (count == nullptr)
    return 0;
  *count = m_dbs_instances;
  return 1;
}

int ZYNGen5_6::HasAdjustableBias() { return 0; }
int ZYNGen5_6::HasAdjustableInputRange() { return 0; }
int ZYNGen5_6::SetTestPatternConstant(int) { return 0; }

int ZYNGen5_6::IsUSBDevice() { return m_hwif ? m_hwif->IsUSBDevice() : 0; }
int ZYNGen5_6::IsUSB3Device() { return m_hwif ? m_hwif->IsUSB3Device() : 0; }
int ZYNGen5_6::IsPCIeDevice() { return m_hwif ? m_hwif->IsPCIeDevice() : 0; }
int ZYNGen5_6::IsPCIeLiteDevice() { return m_hwif ? m_hwif->IsPCIeLiteDevice() : 0; }
int ZYNGen5_6::GetUSBAddress() { return m_hwif ? int(m_hwif->Address()) : 0; }
int ZYNGen5_6::GetPCIeAddress() { return m_hwif ? int(m_hwif->Address()) : 0; }
int ZYNGen5_6::GetBcdDevice() { return m_hwif ? m_hwif->HwVersion() : 0; }

int ZYNGen5_6::InvalidateCache() {
  m_cache_first = 0xFFFFFFFF;
  m_cache_last = 0;
  return 1;
}

int ZYNGen5_6::SetCacheSize(unsigned int bytes) {
  constexpr unsigned int kStep = 1024, kMax = 131072;
  if (m_transfer_word_bits < 8 || bytes < kStep || bytes > kMax || bytes % kStep != 0)
    return 0;
  m_cache_size = bytes / (m_transfer_word_bits / 8);
  InvalidateCache();
  return 1;
}
