// The VexloAA's opening, board bring-up, EEPROM access and data path.
#include "special/VexloAA.h"

#include "ZYNClock.h"
#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace zyn::gen5;

namespace {
constexpr unsigned int kMbEeprom = 0x50;
constexpr unsigned int kDbEeprom = 0x53;
// CalibratePll pauses once per poll, so this caps the number of polls over all its restarts
// together, not per restart.
constexpr unsigned int kPllPolls = 125;
constexpr unsigned int kSupplyWaitMs = 100;
// The comparison is strict: revision 17084 still gets the whole-word writes, and 17085 is the
// first to be trained.
constexpr unsigned int kNewCatcherRevision = 17084; // above it: the field writes and training
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

// Bank, line, delay 1, delay 2 of every input line, in training order.
struct IdelayEntry {
  uint8_t bytes[4];
};
// One row per bank, one column per line. SetIdelays uses each number for both delays of its line.
constexpr uint8_t kBankDelays[3][14] = {
    {5, 5, 5, 6, 6, 5, 6, 5, 5, 7, 6, 6, 6, 5},
    {6, 5, 6, 6, 6, 7, 7, 7, 7, 7, 6, 6, 6, 5},
    {4, 5, 5, 5, 5, 5, 6, 5, 5, 6, 5, 5, 5, 4},
};
// This table and the two below share the bank index with the rows of kBankDelays, so a reordering
// has to be made in all four.
char const* const kTapRegisters[3] = {"LVDS_TAP_0_O_ADDR", "LVDS_TAP_1_O_ADDR", "LVDS_TAP_2_O_ADDR"};
char const* const kControlRegisters[3] = {"LVDS_CONTROL_0_O_ADDR", "LVDS_CONTROL_1_O_ADDR", "LVDS_CONTROL_2_O_ADDR"};
char const* const kEdgeRegisters[3] = {"LVDS_EDGES_0_ADDR", "LVDS_EDGES_1_ADDR", "LVDS_EDGES_2_ADDR"};

// (register, value) of the clock chip's defaults, in writing order.
constexpr uint16_t kPllDefaults[][2] = {
    {0, 0x99},  {3, 0},   {562, 1}, {16, 0x7C}, {17, 1},  {18, 0},  {19, 0},  {20, 0x14}, {21, 0},  {22, 4},
    {23, 0xCC}, {26, 0},  {28, 1},  {240, 8},   {241, 8}, {244, 8}, {245, 8}, {320, 1},   {321, 1}, {322, 1},
    {323, 1},   {400, 0}, {401, 0}, {402, 0},   {406, 0}, {407, 0}, {408, 0}, {480, 0},   {481, 2}, {562, 1},
};

// The low 14 bits of each control register (newer firmware), and the whole
// words of the older firmware for board types 0 and 1.
constexpr uint32_t kCatcherLow[3] = {0x6580, 0x783F, 0x503B};
// The row is picked by board type. The low 16 bits of each word match kCatcherLow in both rows;
// only the upper bits differ between the board types.
constexpr uint32_t kCatcherWhole[2][3] = {{0xA8006580, 0xB800783F, 0xA000503B}, {0x98006580, 0xA000783F, 0x9800503B}};

// Each string is 13 characters plus its terminator, which is exactly the 14 bytes Open compares. A
// string of another length would break that memcmp.
char const* const kCompensatedRevisions[] = {"300-000-033-A", "300-000-034-A"};
} // namespace

VexloAA::VexloAA(HWIF* hwif) : ZYNV6(register_bank2, hwif) {
  m_mb_eeprom_address = kMbEeprom;
  m_db_eeprom_address = kDbEeprom;
  m_gen5_eeprom_address = 0;
  m_parser_widths = 0;
}

// Reads are ended here, while this class's fields still exist. By the time the base destructor
// runs, m_batch_data and the batch counters used by the read methods are gone.
VexloAA::~VexloAA() {
  EndReads();
  CloseMutexes();
}

int VexloAA::CreateMutexes() {
  std::fill(std::begin(m_locks), std::end(m_locks), nullptr);
  return 1;
}

// ---- Register access ----

int VexloAA::ReadRegister(unsigned int address, unsigned int* out) {
  if (out == nullptr)
    return 0;
  *out = unsigned(ReadRegister(address));
  return 1;
}

// The third argument packs two bytes, b low and c high: b = 0x12 and c = 0x34 give 0x3412. Higher
// bits of either are dropped.
int VexloAA::ReadI2C(unsigned int a, unsigned int b, unsigned int c, unsigned int d) {
  return SendProcessorCommand(PCC_I2C_WRITE_READ, a, ((c << 8) | (b & 0xFF)) & 0xFFFF, d);
}

int VexloAA::SendMessage(const unsigned char* packet) {
  return m_hwif != nullptr && packet != nullptr ? m_hwif->SendCommand(const_cast<unsigned char*>(packet)) : 0;
}

// ---- Opening ----

int VexloAA::Open() {
  m_logger->UpdateErrorCode(0, __FILE__, __func__, __LINE__);
  const int base = ZYNV6::Open();
  // A failed base open does not return at once. It is carried in ok, so the fields below still get
  // fresh values before Open answers 0.
  bool ok = base != 0;
  if (IsBootloader()) {
    G56_LOG(kLogInfo, "Bootloader detected, rebooting to secondary partition\n");
    // The short circuit keeps the boot from being tried on a device that did not open. A good
    // answer from the boot is not enough: the bootloader test is repeated afterwards.
    ok = ok && BootZynFromBootloader() != 0;
    if (ok && IsBootloader()) {
      G56_LOG(kLogError, "Bootloader redetected, firmware boot must have failed.\n");
      ok = false;
    }
  }
  bool dma = false;
  if (ok)
    dma = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->SetupDMA());
  // Must be set before ConfigureDeviceDefault, because the setters it calls choose their limits
  // and registers by board type. Type 0 also replaces the constructor's 6.
  m_board_type = 0;
  m_batch_data = nullptr;
  m_cache_size = 512;
  if (dma && SetTransferBuffers(8, 0x200000)) {
    // Starts zeroed and is filled by GetDBHWrev. When the EEPROM block cannot be parsed it stays
    // all zero, matches neither listed revision, and compensation stays off.
    char revision[14] = {};
    GetDBHWrev(revision, sizeof revision);
    m_temp_comp = 0;
    for (char const* r : kCompensatedRevisions)
      if (std::memcmp(revision, r, sizeof revision) == 0)
        m_temp_comp = 1;
    // Has to be known before ConfigureDeviceDefault, since ResetDataCatcher picks its register
    // writes and the delay training by this number.
    m_com_fpga_revision = unsigned(GetRevision()[0]);
    if (ConfigureDeviceDefault()) {
      m_setup_status = 1;
      const int header = LogHeader();
      G56_LOG(kLogInfo, "Successfully initialized the VexloAA device.\n");
      return header != 0 ? 1 : 0;
    }
    m_setup_status = 0;
    G56_LOG(kLogError, "VexloAA Device failed initialization\n");
    return 0;
  }
  // The revision is recorded on the failure path too, so GetBcdDevice can still report it.
  m_com_fpga_revision = unsigned(GetRevision()[0]);
  m_setup_status = 0;
  G56_LOG(kLogError, "VexloAA Device failed initialization\n");
  return 0;
}

// ---- Bring-up ----

int VexloAA::PowerUp() {
  // The result has three meanings for ConfigureDeviceDefault: -1 stops it before any register
  // default, 0 lets the defaults be written but still fails the bring-up, and 1 is success. The
  // early 1 below skips the clock and PLL steps as well.
  float first = 0, second = 0;
  if (!GetVddVarMB2DB(first, second))
    return 1; // no supply calibration: the supplies keep their power-on codes
  // Both codes are worked out before any supply bit changes, so a code of 0xFFFFFFFF leaves the
  // supplies as they were.
  const unsigned int code1 = GetBruvanVddVal(1, first), code2 = GetBruvanVddVal(2, second);
  if (code1 == 0xFFFFFFFF || code2 == 0xFFFFFFFF)
    return -1;
  // Bits 9 and 10 stay low while the two codes are written and rise again only once both writes
  // have succeeded. A failed write therefore leaves them low.
  bool ok = ClearBit("DB_CSR_O_ADDR", 9) && ClearBit("DB_CSR_O_ADDR", 10);
  if (ok) {
    Pause(kSupplyWaitMs);
    ok = SetVddVar(0, uint8_t(code1 & 0xFF)) && SetVddVar(1, uint8_t(code2 & 0xFF)) && SetBit("DB_CSR_O_ADDR", 9) &&
         SetBit("DB_CSR_O_ADDR", 10);
  }
  if (ok) {
    Pause(kSupplyWaitMs);
    ok = SetClockSource(0) && ClearBit("MB_CSR_O_ADDR", 28) && PulseBit("DB_CSR_O_ADDR", 7) && SetPllDefaults();
    // Has to follow SetPllDefaults, whose table writes 0 to register 480 and would undo this
    // value.
    if (ok && m_board_type == 1)
      PllReg(480, 2, 255);
    if (ok)
      return CalibratePll() ? 1 : 0;
  }
  // Reached only when a step before the calibration failed; the calibration's own result has
  // already been returned above.
  if (m_board_type == 1)
    PllReg(480, 2, 255);
  Pause(kSupplyWaitMs);
  return 0;
}

int VexloAA::ConfigureDeviceDefault() {
  // A 0 from PowerUp does not stop the sequence. The defaults are still written, and the 0 is
  // handed to Open at the end.
  const int power = PowerUp();
  if (power < 0)
    return 0;
  WriteNamed("ALG_CTRL13_ADDR", 0, m_board_type == 1 ? 0xFE0FA000 : 0xFF800000);
  InitializeRegisters();
  // RampLevel climbs from these stored levels, so the first compensated pulse setting starts at
  // 1.2.
  m_pulse_level1 = m_pulse_level2 = 1.2f;
  WriteNamed("USER_REG_0_ADDR", 0, 1);
  PulseBit("MUP_DATA_CTRL_ADDR", 2);
  SetAdcGain(50);
  DisarmTrigger();
  WriteI2C(24, 2, 2096);
  return power;
}

// Only the bits in mask are sent: PllReg(24, 1, 1) concerns bit 0 alone. The result is 0 whatever
// the commands answer, so it tells a caller nothing about success.
int VexloAA::PllReg(unsigned int reg, unsigned char value, unsigned char mask) {
  SendProcessorCommand(PCC_PLL_REGISTER, reg & 0xFFFF, mask, value & mask);
  SendProcessorCommand(PCC_PLL_REGISTER, 562, 255, 1);
  SendProcessorCommand(PCC_PLL_REGISTER, reg & 0xFFFF, mask, value & mask);
  return 0;
}

int VexloAA::PllAdcClock(unsigned int n, uint8_t value) {
  // Inputs 1, 2 and 3 have their own registers; any other number, 0 included, selects 240. The
  // default table writes 8, the enable value, to all four.
  const unsigned int reg = n == 1 ? 241 : n == 2 ? 244 : n == 3 ? 245 : 240;
  PllReg(reg, value, 255);
  PllReg(562, 1, 255);
  return 1;
}

int VexloAA::SetPllDefaults() {
  PulseBit("MB_CSR_O_ADDR", 25);
  // Thirty rows at three commands each make 90 commands. Order matters: register 562 is written
  // near the start and again as the last row.
  for (const auto& row : kPllDefaults)
    PllReg(row[0], uint8_t(row[1]), 255);
  return 1;
}

int VexloAA::CalibratePll() {
  // Drops bit 0 of register 24 and raises it again, with 562 written after each change. It runs
  // once at the start and again only after a failed catcher reset; a poll without lock just waits
  // on.
  auto start = [this] {
    PllReg(24, 0, 1);
    PllReg(562, 1, 255);
    PllReg(24, 1, 1);
    PllReg(562, 1, 255);
  };
  start();
  for (unsigned int attempt = 1; attempt <= kPllPolls; ++attempt) {
    Pause(1);
    if (!((unsigned(ReadNamed("DB_CSR_I_ADDR")) >> 3) & 1))
      continue;
    G56_LOG(kLogInfo, "DB PLL lock detected on attempt %d.\n", int(attempt));
    PllReg(560, 1, 1);
    PllReg(560, 0, 1);
    // The external PLL's lock alone is not enough, because the catcher reset waits for the FPGA's
    // MMCM as well. Without that second lock the loop polls on and does not restart the
    // calibration.
    if (!((unsigned(ReadNamed("MB_CSR_I_ADDR")) >> 24) & 1)) {
      G56_LOG(kLogWarning, "External PLL started OK, but MMCM on FPGA has not locked\n");
      continue;
    }
    G56_LOG(kLogInfo, "Resetting DataCatcher, attempt %u\n", attempt);
    PulseBit("MB_CSR_O_ADDR", 25);
    // On newer firmware this includes the delay training, so a lock that leaves bit errors counts
    // as a failure and leads to a new start.
    if (ResetDataCatcher())
      return 1;
    G56_LOG(kLogWarning, "ResetDataCatcher failed!\n");
    start();
  }
  G56_ERROR(ERROR_CODE_OPEN_CALIBRATE_PLL);
  return 0;
}

int VexloAA::ResetDataCatcher() {
  // Newer firmware gets only the low bits of each control register and then has to pass
  // SetIdelays. Older firmware gets whole words and no training, so success there means only that
  // the writes went through.
  if (m_com_fpga_revision > kNewCatcherRevision) {
    if (!PulseBit("MB_CSR_O_ADDR", 29))
      return 0;
    for (unsigned int b = 0; b < 3; ++b)
      if (!WriteNamed(kControlRegisters[b], 0xFFFFC000, kCatcherLow[b]))
        return 0;
    return SetIdelays();
  }
  const uint32_t* words = kCatcherWhole[m_board_type == 1 ? 1 : 0];
  // Each bank's word is followed by raising the write-enable register to 0xFFFF and lowering it to
  // 0 before the next bank is touched. The first failure leaves the remaining banks unwritten.
  for (unsigned int b = 0; b < 3; ++b)
    if (!WriteNamed(kControlRegisters[b], 0, words[b]) || !WriteNamed("LVDS_CONTROL_WE_EN_O_ADDR", 0, 0xFFFF) ||
        !WriteNamed("LVDS_CONTROL_WE_EN_O_ADDR", 0, 0))
      return 0;
  return 1;
}

int VexloAA::WriteTAPRegisterDelay(const uint8_t* entry, char const* tap, char const* control) {
  if (entry == nullptr)
    return 0;
  const unsigned int data = (unsigned(entry[3]) << 5) | (unsigned(entry[1]) << 16) | entry[2];
  // Bit 31 of the control register is pulsed after the tap word is in place, so the order of the
  // three calls matters.
  return WriteNamed(tap, 0xFFE0FC00, data) && SetBit(control, 31) && ClearBit(control, 31) ? 1 : 0;
}

int VexloAA::SetIdelays() {
  unsigned int edges[3];
  for (unsigned int b = 0; b < 3; ++b)
    edges[b] = unsigned(ReadNamed(kEdgeRegisters[b]));
  G56_LOG(kLogInfo, "Bit-Error State BEFORE: %4x %4x %4x\n", edges[0], edges[1], edges[2]);
  int result = 1;
  for (unsigned int b = 0; b < 3 && result; ++b) {
    // The hardware's line numbers start at 1 and the table's columns at 0, hence the subtraction
    // below.
    for (unsigned int line = 1; line <= 14; ++line) {
      const uint8_t delay = kBankDelays[b][line - 1];
      const IdelayEntry entry{{uint8_t(b + 1), uint8_t(line), delay, delay}};
      if (!WriteTAPRegisterDelay(entry.bytes, kTapRegisters[b], kControlRegisters[b])) {
        result = 0;
        break;
      }
      // All three banks are read again after each line, so the verdict after the loops rests on
      // the state following the last successful write.
      for (unsigned int k = 0; k < 3; ++k)
        edges[k] = unsigned(ReadNamed(kEdgeRegisters[k]));
    }
  }
  // Training fails in two ways: edges still set, or a failed tap write. With clear edges the
  // failed write still shows, because result is 0 by then.
  if (edges[0] != 0 || edges[1] != 0 || edges[2] != 0) {
    G56_LOG(kLogWarning, "Bit-Error detected! %4x %4x %4x\n", edges[0], edges[1], edges[2]);
    return 0;
  }
  G56_LOG(kLogInfo, "Bit-Error State AFTER: %4x %4x %4x\n", edges[0], edges[1], edges[2]);
  return result;
}

int VexloAA::GetDBHWrev(char* buffer, unsigned int length) {
  constexpr unsigned int kBlockBytes = 66, kAt = 50, kBytes = 14;
  if (buffer == nullptr)
    return 0;
  // A failed parse leaves the block as it was: the revision then reads empty.
  unsigned char block[kBlockBytes] = {};
  char tag[] = "BASIC   ", revision[] = "0001";
  const int parsed = ParseEEPROMBlock(tag, revision, kBlockBytes, block, kDbEeprom);
  // Copies bytes 50 to 63 of the block, or fewer when the caller has less room, and adds no
  // terminator. A short buffer gets its part and the answer -1, even if the parse succeeded.
  std::memcpy(buffer, block + kAt, std::min(length, kBytes));
  return length < kBytes ? int(0xFFFFFFFF) : parsed;
}

// ---- EEPROM ----

int VexloAA::ReadEEPROM(unsigned int address) {
  // Bit 31 is high for reads, and WriteEEPROM lowers it around its write. The daughter board's bit
  // 8 works the other way round: low for reads, high for writes.
  SetBit("MB_CSR_O_ADDR", 31);
  return ZYNGen5_6::ReadEEPROM(address, kMbEeprom);
}

int VexloAA::ReadEEPROMDB(unsigned int address) {
  ClearBit("DB_CSR_O_ADDR", 8);
  return ZYNGen5_6::ReadEEPROM(address, kDbEeprom);
}

int VexloAA::WriteEEPROM(unsigned int address, unsigned int data, unsigned int guard) {
  return ClearBit("MB_CSR_O_ADDR", 31) && ZYNGen5_6::WriteEEPROM(address, data, guard, kMbEeprom) &&
                 SetBit("MB_CSR_O_ADDR", 31)
             ? 1
             : 0;
}

int VexloAA::WriteEEPROMDB(unsigned int address, unsigned int data, unsigned int guard) {
  // Board types 0, 1, 6 and 7 may write. The others are refused before bit 8 is touched.
  if (m_board_type > 1 && m_board_type != 6 && m_board_type != 7)
    return 0;
  return SetBit("DB_CSR_O_ADDR", 8) && ZYNGen5_6::WriteEEPROM(address, data, guard, kDbEeprom) &&
                 ClearBit("DB_CSR_O_ADDR", 8)
             ? 1
             : 0;
}

// ---- Data path ----

void* VexloAA::GetPtrData(unsigned int channel) {
  // Null after Open until a read has finished. The pointer is set by the transport's finish call
  // in ReceiveFromDataEP, so a later read may move it.
  if (channel == 1)
    return m_batch_data;
  G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
  return nullptr;
}

int VexloAA::GetSendLength() {
  if (m_post_decimation == 0)
    return 0; // before the register defaults ran
  // Whole-number division: a send length of 1023 with factor 4 gives 255. HostBatchBytes rounds
  // the same way.
  return int(m_send_length) / int(m_post_decimation);
}

int VexloAA::GetPhysicalAddress() { return m_hwif != nullptr ? int(m_hwif->GetPhysicalAddress(2)) : 0; }

int VexloAA::SetupDBS(unsigned char, unsigned int, int, int, int) {
  G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
  return 0;
}

int VexloAA::SetBufferSize(unsigned int size) {
  // Only records the count; the register is written by SetWordsPerBatch, which calls this first.
  m_batch_words = size;
  return 1;
}

int VexloAA::InitTransfer() { return PulseBit("DATA_CTRL_ADDR", 2) && PulseBit("PCIEDMA_CTRL_ADDR", 1) ? 1 : 0; }

// In mode 0 the output type plays no part and a word is one byte. In mode 1, type 1 gives two
// bytes and type 0 gives four.
unsigned int VexloAA::WordBytes() const { return m_mode == 0 ? 1 : m_output_type == 1 ? 2 : 4; }

uint64_t VexloAA::HostBatchBytes() const {
  if (m_post_decimation == 0)
    return 0;
  // With the defaults of mode 0, send length 512 and factor 1 this is 1 * 512 * 2 = 1024 bytes.
  // The 64-bit product lets the next line catch a batch too large for the 32-bit transfer lengths.
  const uint64_t bytes = uint64_t(WordBytes()) * (m_send_length / m_post_decimation) * 2;
  return bytes > kMax32 ? 0 : bytes;
}

int VexloAA::ArmTrigger() {
  bool ok = false;
  if (m_hwif != nullptr) {
    // Bits 0 and 1 of this register select the route and are opposites: PCIe uses bit 1, other
    // transports bit 0.
    if (IsPCIeDevice()) {
      ClearBit("MUP_DATA_CTRL_ADDR", 0);
      SetBit("MUP_DATA_CTRL_ADDR", 1);
      ok = zyn::HwifSucceeded(m_hwif->DMASyncBuffers());
    } else {
      SetBit("MUP_DATA_CTRL_ADDR", 0);
      ClearBit("MUP_DATA_CTRL_ADDR", 1);
      ok = zyn::HwifSucceeded(m_hwif->FlushBuffers());
    }
  }
  // The run bit is set last, and only when the buffers were synced or flushed, so no data is
  // started into unprepared buffers.
  const int result = ok ? SetBit("ALG_CTRL1_ADDR", 0) : 0;
  m_overflow = 0;
  // A continuous run is held at 0xFFFFFF, one below kContinuous. GetData and SendData2Proc put it
  // back there after each transfer, so it never runs out.
  m_remaining = m_nof_batches < kContinuous ? m_nof_batches : kContinuous - 1;
  return result != 0 ? 1 : 0;
}

int VexloAA::DisarmTrigger() {
  if (m_hwif == nullptr)
    return 0;
  m_hwif->ReceiveDataAbort();
  // Only the PCIe path has DMA buffers to sync; a USB transport answers 0
  // there, which would keep the run enabled for ever.
  int synced = IsPCIeDevice() ? m_hwif->DMASyncBuffers() : 1;
  // Each retry drops and raises the run bit before syncing again, for at most 100 tries.
  for (unsigned int k = 0; synced == 0 && k < 100; ++k) {
    ClearBit("ALG_CTRL1_ADDR", 0);
    SetBit("ALG_CTRL1_ADDR", 0);
    synced = m_hwif->DMASyncBuffers();
  }
  if (synced == 0) {
    m_hwif->FlushBuffers();
    return 0;
  }
  if (ClearBit("ALG_CTRL1_ADDR", 0) && SetBit("MUP_DATA_CTRL_ADDR", 2))
    return zyn::HwifSucceeded(m_hwif->FlushBuffers()) ? 1 : 0;
  m_hwif->FlushBuffers();
  return 0;
}

int VexloAA::GetMaxXferLength() { return m_hwif != nullptr ? int(m_hwif->GetMaxTransferSize()) : 0; }

int VexloAA::ReceiveFromDataEP(unsigned int length, unsigned int& count, unsigned int& received) {
  // GetData and GetRawData already hold a turn when they call this, so a turn has to admit a
  // nested one from the same caller.
  const ReadTurn read(*this, "ReceiveFromDataEP");
  if (!read.entered())
    return 0;
  if (m_hwif == nullptr)
    return 0;
  // The transport may change this copy. A changed length makes the call fail at the end even if
  // the transfer itself finished.
  unsigned int asked = length;
  unsigned int volatile transfers = count;
  if (!zyn::HwifSucceeded(m_hwif->DMADev2HostStart(asked, transfers)))
    return 0;
  count = transfers;
  const int finished = m_hwif->DMADev2HostFinish(&m_batch_data, received);
  return zyn::HwifSucceeded(finished) && asked == length ? 1 : 0;
}

int VexloAA::GetData() {
  const ReadTurn read(*this, "GetData");
  if (!read.entered())
    return 0;
  // One batch as it lands on the host: the send length is already divided by
  // the post-decimation factor, so the count per transfer divides by it once.
  const uint64_t unit = HostBatchBytes();
  const uint64_t max = unsigned(GetMaxXferLength());
  if (unit == 0 || max == 0)
    return 0;
  // With 1024-byte batches and a 1 MiB limit this allows 1024 batches a call, unless m_max_batches
  // is lower. The product of unit and take then never exceeds max and fits 32 bits.
  const uint64_t per = std::min<uint64_t>(m_max_batches, max / unit);
  if (per == 0)
    return 0; // a batch larger than any transfer, or no batches allowed per call
  const uint64_t take = std::min<uint64_t>(m_remaining, per);
  if (take == 0) {
    m_batches_per_transfer = 0;
    return 0; // the finite run has delivered all its batches
  }
  // One transfer a call: each call finishes what it queues, so the driver's
  // queue never grows, and the remaining count falls by what arrived.
  unsigned int count = 1;
  unsigned int received = 0;
  const int ok = ReceiveFromDataEP(unsigned(unit * take), count, received);
  // Only whole batches count: 2500 bytes at 1024 each are 2. The cap at take keeps the subtraction
  // below from wrapping under zero.
  const uint64_t got = std::min<uint64_t>(received / unit, take);
  m_batches_per_transfer = unsigned(got);
  if (ok)
    m_remaining -= unsigned(got);
  if (m_nof_batches > kContinuous - 1)
    m_remaining = kContinuous - 1;
  return ok;
}

int VexloAA::SendData2Proc(unsigned long long bus_address) {
  const uint64_t unit = m_post_decimation != 0 ? HostBatchBytes() / m_post_decimation : 0;
  const uint64_t max = unsigned(GetMaxXferLength());
  const uint64_t bytes = std::min(unit, max);
  // Also covers a null transport, because GetMaxXferLength answers 0 then. The m_hwif calls below
  // rely on this.
  if (bytes == 0)
    return 0;
  int ok = 0;
  if (IsPCIeDevice()) {
    const uint64_t per = std::min<uint64_t>(m_max_batches, max / bytes);
    m_batches_per_transfer = unsigned(per);
    if (per == 0) {
      ok = 0;
    } else if (m_remaining < per) {
      unsigned int length = unsigned(bytes * m_remaining), count = m_remaining > 0 ? 1 : 0;
      ok = m_hwif->DMADev2DevStart(length, count, (unsigned long)bus_address, 0, 0);
      // The count left by the call is read as transfers not queued: 0 ends the run here, 1 leaves
      // the remaining batches for another try. The full-size branch uses (1 - count) in the same
      // way.
      m_remaining *= count;
    } else {
      unsigned int length = unsigned(bytes * per), count = 1;
      ok = m_hwif->DMADev2DevStart(length, count, (unsigned long)bus_address, 0, 0);
      m_remaining -= unsigned((1 - count) * per);
    }
  }
  if (m_nof_batches > kContinuous - 1)
    m_remaining = kContinuous - 1;
  return zyn::HwifSucceeded(ok) ? 1 : 0;
}

int VexloAA::GetRawData(unsigned int length, unsigned int* count, unsigned int* received) {
  const ReadTurn read(*this, "GetRawData");
  if (!read.entered())
    return 0;
  if (count == nullptr || received == nullptr)
    return 0;
  return ReceiveFromDataEP(length, *count, *received);
}

int VexloAA::SendRawData2Proc(unsigned long long bus_address, unsigned int* length, unsigned int* count) {
  if (length == nullptr || count == nullptr || m_hwif == nullptr)
    return 0;
  // The transport's own code is returned as it is, not turned into 1 or 0 as SendData2Proc does.
  // Length and count go by reference, so the caller sees what the transport made of them.
  return m_hwif->DMADev2DevStart(*length, *count, (unsigned long)bus_address, 0, 0);
}

int VexloAA::SetTimeout(int ms) {
  // The value is stored for every transport, but only a PCIe device passes it on to the driver.
  m_timeout = unsigned(ms);
  if (m_hwif != nullptr && IsPCIeDevice())
    return m_hwif->SetTransferTimeout(unsigned(ms));
  return 1;
}

int VexloAA::SetMaxNofBatchesPerGetData(unsigned int n) {
  // A value of 0 makes GetData return 0 without reading. InitializeRegisters sets 0x7FFFFFFF,
  // which leaves the transfer size as the limit.
  m_max_batches = n;
  return 1;
}
