// The BKU's recorder handshake, recording, host data to and from disk, the
// self-test and its open and default configuration.
#include "special/BKU.h"

#include "gen56/Gen5Log.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {
// The answer the self-test demands from command 11 with argument 99 before it goes on.
constexpr unsigned int kIdentity = 0x1A1B1C1D;
// Preloaded into *answer by SendRecorderCommand, so a caller can tell that the answer register was
// never read, for example after a timeout.
constexpr unsigned int kNotWritten = 0xFDFDFDFD;
// Takes the place of kNotWritten when one of the register writes that issue a command fails.
constexpr unsigned int kWriteFailed = 0xFEFEFEFE;
constexpr unsigned int kTwoMiB = 0x200000;
constexpr unsigned int kMaxEndpointBytes = 0x100000;
constexpr unsigned int kFallbackBytesPerAddr = 1024;
// Bits 28 to 31 of the status; any one of them ends the polling in WaitTransferEnd.
constexpr unsigned int kEndBits = 0xF0000000;

constexpr unsigned int ERROR_CODE_RECORDER_BUSY = 0x5100;
constexpr unsigned int ERROR_CODE_RECORDER_RANGE = 0x5101;
constexpr unsigned int ERROR_CODE_RECORDER_READ_LENGTH = 0x5102;
constexpr unsigned int ERROR_CODE_RECORDER_DISKS_NOT_READY = 0x5103;
constexpr unsigned int ERROR_CODE_RECORDER_TIMEOUT = 0x5104;

// Self-test statistics (command 12) in report words 7 to 14.
constexpr unsigned int kStatistics[8] = {160, 161, 170, 171, 162, 163, 172, 173};
} // namespace

// One row per recorder, chosen by its ip. SetCurrentRecoderIp resolves a row into m_regs by
// position, and m_regs is indexed with Reg values such as kStatus, so both rows must keep the
// order of that enumeration.
char const* const BKU::kRecorderRegisters[2][13] = {
    {"REC_IP_CMD_O_ADDR", "REC_IP_ARG1_O_ADDR", "REC_IP_ARG2_O_ADDR", "REC_IP_INTERRUPT_O_ADDR", "SATA_TEST_ADDR",
     "REC_IP_STATUS_ADDR", "REC_IP_DISK_12_STATUS_ADDR", "REC_IP_DISK_34_STATUS_ADDR", "REC_IP_CMDANSWER_ADDR",
     "REC_IP_WRCNT_ADDR", "REC_IP_RDCNT_ADDR", "REC_IP_INT_WRCNT_ADDR", "REC_IP_INT_RDCNT_ADDR"},
    {"EXT_REC_IP_CMD_O_ADDR", "EXT_REC_IP_ARG1_O_ADDR", "EXT_REC_IP_ARG2_O_ADDR", "EXT_REC_IP_INTERRUPT_O_ADDR",
     "EXT_SATA_TEST_ADDR", "EXT_REC_IP_STATUS_ADDR", "EXT_REC_IP_DISK_12_STATUS_ADDR", "EXT_REC_IP_DISK_34_STATUS_ADDR",
     "EXT_REC_IP_CMDANSWER_ADDR", "EXT_REC_IP_WRCNT_ADDR", "EXT_REC_IP_RDCNT_ADDR", "EXT_REC_IP_INT_WRCNT_ADDR",
     "EXT_REC_IP_INT_RDCNT_ADDR"},
};

BKU::BKU(HWIF* hwif) : ZYNV6Endpoint(rb_BKU, hwif, 0) {}

BKU::~BKU() { EndReads(); }

int BKU::SetSendLength(unsigned int words) {
  // Up to four transfers' worth is taken; the receive then refuses such a transfer.
  return StoreSendLength(words, m_hwif != nullptr ? uint64_t(m_hwif->GetMaxTransferSize()) * 4 : 0);
}

int BKU::WriteToDataEP(unsigned int* words, unsigned int count) {
  // The product is formed in 64 bits so that a huge count can't wrap past the limit: 0x40000000
  // words would be 0 bytes in 32 bits. The largest count accepted is 0x40000 words.
  const uint64_t bytes = uint64_t(count) * 4;
  if (m_hwif == nullptr || words == nullptr || bytes > kMaxEndpointBytes)
    return 0;
  return m_hwif->WriteMemBlock32(words, m_data_ep_address, unsigned(bytes));
}

int BKU::GetNofRecorderIP(unsigned int* out) {
  if (out == nullptr)
    return 0;
  *out = m_nof_recorders;
  return 1;
}

// ---- Recorder registers ----

int BKU::SetCurrentRecoderIp(unsigned int ip) {
  if (ip > 1)
    return 0;
  // The recorder methods select their ip on every call; this keeps a repeated selection free of
  // register accesses.
  if (ip == m_current_ip)
    return 1;
  m_current_ip = ip;
  bool r = WriteRegister(unsigned(ra("EXT_REC_IP_READ_SEL_O_ADDR")), 0xFFFFFFFE, ip) != 0 && !LastCommandFailed();
  // The register holds a word address, hence the factor 4. If it reads 0, 0x4000 is programmed,
  // which gives the 0x10000 bytes set below.
  m_data_ep_address = unsigned(ReadRegister(0x2801)) * 4;
  if (m_data_ep_address == 0) {
    if (r)
      r = WriteRegister(0x2801, 0, 0x4000) != 0 && !LastCommandFailed();
    m_data_ep_address = 0x10000;
  }
  for (unsigned k = 0; k < kRegs; ++k)
    m_regs[k] = unsigned(ra(kRecorderRegisters[ip][k]));
  // Recorder 0 takes its data at address 0; the address worked out above serves recorder 1 only.
  if (ip == 0)
    m_data_ep_address = 0;
  return r ? 1 : 0;
}

unsigned int BKU::Status() { return unsigned(ReadRegister(m_regs[kStatus])); }

// Bits set in keep_mask stay as they are, the others come from value: mask 0xEFFFFFFF with value
// 0x10000000 raises bit 28 alone. Success needs both the write's result and a clear failure state.
bool BKU::Put(Reg reg, unsigned int keep_mask, unsigned int value) {
  return WriteRegister(m_regs[reg], keep_mask, value) != 0 && !LastCommandFailed();
}

// Runs one command to its end: wait until the recorder is idle, write arguments and command, raise
// the start bit, poll for completion, fetch the answer, clear the command register. The result is
// 1 only if status bit 3 is set at completion. A command that completes without it returns 0 but
// still delivers its answer.
int BKU::SendRecorderCommand(unsigned int ip, unsigned char command, unsigned int argument1, unsigned int argument2,
                             unsigned int* answer) {
  if (answer != nullptr)
    *answer = kNotWritten;
  SetCurrentRecoderIp(ip);
  // Above 15 means that one of bits 4 to 7 is set, the same bits the loop below tests. Clearing
  // the command register should release them; after 25 pauses of 20 the recorder counts as busy.
  if ((Status() & 0xFF) > 15) {
    if (!Put(kCmd, 0, 0))
      return 0;
    unsigned polls = 0;
    while (Status() & 0xF0) {
      if (++polls > 25) {
        G56_ERROR(ERROR_CODE_RECORDER_BUSY);
        return 0;
      }
      Pause(20);
    }
  }
  // Bit 28 starts the command, so it is lowered first and raised last, when arguments and command
  // byte are in place. The chain stops at the first failed write, and the start bit then stays
  // down.
  if (!(Put(kCmd, 0xEFFFFFFF, 0) && Put(kArg1, 0, argument1) && Put(kArg2, 0, argument2) &&
        Put(kCmd, 0xF0000000, command & 0xFFu) && Put(kCmd, 0xEFFFFFFF, 0x10000000))) {
    if (answer != nullptr)
      *answer = kWriteFailed;
    return 0;
  }
  unsigned status = Status();
  // Normally 300 polls with pauses of 2. Once bit 7 has been seen, the limit is 2000 for the rest
  // of this command, even if the bit drops again.
  unsigned limit = 300, polls = 0;
  while (!(status & 0x4)) {
    if (status & 0x80)
      limit = 2000;
    if (polls >= limit) {
      G56_ERROR(ERROR_CODE_RECORDER_TIMEOUT);
      return 0;
    }
    Pause(2);
    ++polls;
    status = Status();
  }
  // Status and answer are taken before the command register is cleared, as both belong to the
  // command still standing there.
  const unsigned s = Status();
  if (answer != nullptr)
    *answer = unsigned(ReadRegister(m_regs[kAnswer]));
  if (!Put(kCmd, 0, 0))
    return 0;
  return (s & 0x8) ? 1 : 0;
}

// ---- Recorder control ----

int BKU::ResetRecorder(unsigned int ip) {
  SetCurrentRecoderIp(ip);
  // Pulses bit 2 of the interrupt register. The pauses run even after a failed write, while the
  // later steps are then skipped by the && chains. Command 13 comes last, when the reset is
  // released and the FIFO paths are fresh.
  bool ok = Put(kCmd, 0, 0) && Put(kInterrupt, 0xFFFFFFFB, 0x4);
  Pause(50);
  ok = ok && Put(kInterrupt, 0xFFFFFFFB, 0);
  Pause(200);
  ok = ok && ResetFIFOPaths(ip) != 0 && Command(ip, 13, 0, 0);
  Pause(100);
  return ok ? 1 : 0;
}

int BKU::ResetFIFOPaths(unsigned int ip) {
  SetCurrentRecoderIp(ip);
  // Raises bits 3 to 5 and lowers them again. The second write isn't tied to the first one's
  // success, so the bits aren't left raised on purpose after an error.
  const bool first = Put(kInterrupt, 0xFFFFFFC7, 0x38);
  Pause(2);
  const bool second = Put(kInterrupt, 0xFFFFFFC7, 0);
  return first && second ? 1 : 0;
}

int BKU::BreakRecorderCommand(unsigned int ip) {
  SetCurrentRecoderIp(ip);
  const bool first = Put(kInterrupt, 0xFFFFFFFE, 1);
  // Waits up to 100 polls for status bit 28 while the break bit is held. Running out of polls
  // doesn't change the result, which covers the two writes only.
  for (unsigned k = 0; k < 100 && !(Status() & (1u << 28)); ++k)
    Pause(2);
  const bool second = Put(kInterrupt, 0xFFFFFFFE, 0);
  return first && second ? 1 : 0;
}

int BKU::GetRecorderStatus(unsigned int ip, unsigned int* out) {
  if (out == nullptr)
    return 0;
  SetCurrentRecoderIp(ip);
  *out = Status();
  return 1;
}

int BKU::GetRecorderDiskStatus(unsigned int ip, unsigned int disk, unsigned int* out) {
  if (out == nullptr || disk < 1 || disk > 4)
    return 0;
  SetCurrentRecoderIp(ip);
  // Two disks share a register, the odd one in the low half: disk 3 is the low 16 bits of kDisk34,
  // disk 4 the high 16.
  const unsigned word = unsigned(ReadRegister(m_regs[disk <= 2 ? kDisk12 : kDisk34]));
  *out = (disk % 2) != 0 ? word & 0xFFFF : word >> 16;
  return 1;
}

// ---- Recording ----

int BKU::SetupBKUAcquisition(unsigned int ip, unsigned int start, unsigned int end) {
  unsigned status = 0;
  StatusOf(ip, status);
  // Bits 5 and 6 are the ones that host writes and reads wait on in WaitTransferEnd, so a set bit
  // means a transfer still runs.
  if (status & 0x60) {
    G56_ERROR(ERROR_CODE_RECORDER_BUSY);
    return 0;
  }
  if ((end - start + 1) / BytesPerAddr() < 2) {
    G56_ERROR(ERROR_CODE_RECORDER_RANGE);
    return 0;
  }
  // With bit 14 clear, command 2 is tried up to five times, until one succeeds. If none does, the
  // commands that follow decide the result.
  if (!(status & (1u << 14)))
    for (unsigned k = 0; k < 5; ++k) {
      const bool ok = Command(ip, 2, 0, 0);
      Pause(10);
      if (ok)
        break;
    }
  // Command 3 stores a value under a number: 100 takes the first address, 101 the last. The FIFO
  // paths are reset once the range stands, ready for StartBKUAcquisition.
  if (Command(ip, 3, 100, start) && Command(ip, 3, 101, end) && Command(ip, 3, 105, 2048))
    return ResetFIFOPaths(ip);
  return 0;
}

int BKU::StartBKUAcquisition(unsigned int ip) { return SendRecorderCommand(ip, 6, 0, 0, nullptr); }

// Asks for the number of recording entries, then for each entry, and yields the largest, or 0 if
// there are no entries.
int BKU::GetNextBKURecordingAddress(unsigned int ip, unsigned int* out) {
  unsigned status = 0;
  StatusOf(ip, status);
  // Above 31 means bit 5, 6 or 7. Bit 4 alone, a status of 16, doesn't stop the query.
  if ((status & 0xFF) > 31) {
    G56_ERROR(ERROR_CODE_RECORDER_BUSY);
    return 0;
  }
  unsigned n = 0;
  if (!Command(ip, 12, 6, 0, &n))
    return 0;
  // The count comes from the device and drives both the loop and the argument 130 + i, so it is
  // bounded before use.
  if (n > kMaxRecordingEntries) {
    G56_ERROR(ERROR_CODE_RECORDER_RANGE);
    G56_LOG(kLogError, "Recorder reports %u recording entries, more than %u.\n", n, kMaxRecordingEntries);
    return 0;
  }
  int largest = 0;
  for (unsigned i = 0; i < n; ++i) {
    unsigned entry = 0;
    if (!Command(ip, 12, 130 + i, 0, &entry))
      return 0;
    // The comparison is signed: an entry with its top bit set, such as 0xFFFFFFFF, counts as
    // negative and never wins.
    if (int(entry) > largest)
      largest = int(entry);
    if (out != nullptr)
      *out = unsigned(largest);
  }
  if (out != nullptr)
    *out = unsigned(largest);
  return 1;
}

// True once the given bit drops or an end bit appears; false after 2000 pauses of 50 or when reads
// are cancelled.
bool BKU::WaitTransferEnd(unsigned int ip, unsigned int bit) {
  unsigned status = 0;
  StatusOf(ip, status);
  for (unsigned polls = 0; (status & bit) && !(status & kEndBits); ++polls) {
    if (polls == 2000 || ReadsCancelled())
      return false;
    Pause(50);
    StatusOf(ip, status);
  }
  return true;
}

// ---- Host data to and from disk ----

int BKU::WriteDataToBKU(unsigned int ip, unsigned int start, unsigned int bytes, unsigned char* data) {
  // Host writes take the same kind of turn as ReadDataFromBKU. It is a local object, so it lasts
  // until the method returns on whichever path.
  const ReadTurn read(*this, "WriteDataToBKU");
  if (!read.entered())
    return 0;
  // Only the configuration's empty write goes without data.
  if (bytes != 0 && data == nullptr)
    return 0;
  const unsigned blocks = bytes / kBlockBytes;
  int result = 0;
  bool failed = true;
  // A one-pass loop: break leads to the failure branch below it, with its pause, whereas a return
  // inside refuses the request at once.
  do {
    if (!Command(ip, 2, 0, 0))
      break;
    unsigned status = 0;
    if (!StatusOf(ip, status))
      break;
    if (status & 0x60) {
      G56_ERROR(ERROR_CODE_RECORDER_BUSY);
      return 0;
    }
    if (!(status & (1u << 14))) {
      G56_ERROR(ERROR_CODE_RECORDER_DISKS_NOT_READY);
      return 0;
    }
    // 0 passes this test, which the empty write from ConfigureDeviceDefault relies on.
    if (bytes % kTwoMiB != 0) {
      G56_ERROR(ERROR_CODE_RECORDER_RANGE);
      return 0;
    }
    // The range must be set before command 6, the one StartBKUAcquisition also sends, and the FIFO
    // paths are reset on both sides of it so that recording starts with them empty.
    if (!(ResetFIFOPaths(ip) && Command(ip, 3, 100, start) && Command(ip, 3, 101, EndAddress(start, bytes)) &&
          ResetFIFOPaths(ip) && Command(ip, 6, 0, 0)))
      break;
    Pause(10);
    if (!SetSendLength(1024))
      break;
    failed = false;
    // For an empty write this is the result. With data it is only a precondition, and the result
    // becomes 1 after the last block.
    result = InitTransfer();
    if (bytes >= kBlockBytes) {
      if (!result)
        return 0;
      for (unsigned b = 0; b < blocks; ++b)
        if (ReadsCancelled() || !WriteToDataEP(reinterpret_cast<unsigned int*>(data + size_t(b) * kBlockBytes), 1024))
          return 0;
      result = 1;
    }
  } while (false);
  if (failed) {
    Pause(10);
    if (blocks != 0)
      return 0;
    result = 0;
  }
  return WaitTransferEnd(ip, 1u << 5) ? result : 0;
}

int BKU::ReadDataFromBKU(unsigned int ip, unsigned int start, unsigned int bytes, unsigned char* buffer) {
  const ReadTurn read(*this, "ReadDataFromBKU");
  if (!read.entered())
    return 0;
  if (buffer == nullptr)
    return 0;
  unsigned status = 0;
  StatusOf(ip, status);
  if (status & 0x60) {
    G56_ERROR(ERROR_CODE_RECORDER_BUSY);
    return 0;
  }
  // Unlike a write, a read of 0 bytes is refused.
  if (bytes == 0 || bytes % kBlockBytes != 0 || bytes % kTwoMiB != 0) {
    G56_ERROR(ERROR_CODE_RECORDER_READ_LENGTH);
    return 0;
  }
  int result = 0;
  if (Command(ip, 3, 100, start) && Command(ip, 3, 101, EndAddress(start, bytes)) && ResetFIFOPaths(ip) &&
      Command(ip, 8, 0, 0) && SetSendLength(1024)) {
    for (unsigned b = 0; b < bytes / kBlockBytes; ++b) {
      // One block at a time is requested, awaited and copied out before the next request.
      // Cancelling is noticed between blocks.
      if (ReadsCancelled() || !GetDSPDataNowait() || WaitForPCIeDMAFinish(1024) != 1)
        return 0;
      void* block = GetPtrData(0);
      if (block == nullptr)
        return 0;
      std::memcpy(buffer + size_t(b) * kBlockBytes, block, kBlockBytes);
    }
    result = 1;
  }
  return WaitTransferEnd(ip, 1u << 6) ? result : 0;
}

// ---- Self-test ----

int BKU::RunRecorderSelfTest(unsigned int ip, unsigned int* report) {
  // report serves both ways: words 0 to 2 bring start, end and a recorder selection, and are taken
  // out before all 16 words are cleared for the results. The caller must provide 16 words.
  if (report == nullptr)
    return 0;
  unsigned s = report[0], e = report[1];
  unsigned length = e - s + 1;
  // Start and end both 0 select the default range. The end is inclusive, so 0xE00000 to 0xFFFFFF
  // makes 0x200000 addresses.
  if (s == 0 && e == 0) {
    s = 0xE00000;
    e = 0xFFFFFF;
    length = 0x200000;
  }
  SetCurrentRecoderIp(report[2]);
  std::memset(report, 0, 16 * sizeof *report);
  const unsigned tested = m_bytes_per_addr * length;
  // Stores the code of the failed stage in word 0; the other words are still 0 at that point.
  auto fail = [&](unsigned code) {
    report[0] = code;
    return 0;
  };
  if (!ResetFIFOPaths(ip))
    return fail(1);
  if (!Command(ip, 3, 105, 2048) || !Command(ip, 13, 0, 0))
    return fail(2);
  unsigned identity = 0;
  if (!Command(ip, 11, 99, 0, &identity))
    return fail(4);
  if (identity != kIdentity)
    return fail(3);
  unsigned status = 0;
  if (!Command(ip, 2, 0, 0) || !StatusOf(ip, status) || !(status & (1u << 14)))
    return fail(5);
  if (!Command(ip, 3, 100, s) || !Command(ip, 3, 101, e))
    return fail(6);
  if (!Command(ip, 12, 100, 0) || !Command(ip, 12, 101, 0) || !Command(ip, 5, 0, 0))
    return fail(7);
  if (!StatusOf(ip, status))
    return fail(8);
  // The time allowed grows with the amount tested. The default range at 1024 bytes per address is
  // 0x80000000 bytes, which gives 204 + 5 = 209 polls with pauses of 100.
  const unsigned max_polls = tested / 0xA00000 + 5;
  for (unsigned polls = 0; status & 0x10; ++polls) {
    if (polls == max_polls)
      return fail(9);
    Pause(100);
    if (!StatusOf(ip, status))
      return fail(8);
  }
  unsigned flag_code = 0;
  for (unsigned bit = 25; bit <= 27; ++bit)
    if (status & (1u << bit))
      flag_code = bit - 14; // 11, 12, 13: the highest set bit wins
  // Figures: after a failure the rest repeat the failed command's answer.
  bool ok = true;
  unsigned last = 0;
  auto figure = [&](unsigned char command, unsigned a1, unsigned a2) {
    if (ok) {
      ok = Command(ip, command, a1, a2, &last);
    }
    return last;
  };
  report[1] = figure(11, 1, 2);
  report[2] = figure(11, 1, 1);
  unsigned sum = 0;
  for (unsigned item = 10; item <= 13; ++item)
    sum += figure(11, item, 1);
  // Remembers whether the queries so far succeeded. If not, all eight statistics words get the
  // marker 0xF0A000A0; if a statistic itself fails, the words after it repeat its answer.
  const bool queries = ok;
  report[3] = sum;
  report[4] = tested / 1024;
  report[5] = unsigned(ReadRegister(m_regs[kDisk12]));
  report[6] = unsigned(ReadRegister(m_regs[kDisk34]));
  for (unsigned k = 0; k < 8; ++k) {
    const unsigned v = figure(12, kStatistics[k], 0);
    report[7 + k] = queries ? v : 0xF0A000A0;
  }
  // A status flag takes precedence over code 10, the one for a failed query. The figures stay in
  // the report in either case.
  if (flag_code != 0)
    report[0] = flag_code;
  else if (!ok)
    report[0] = 10;
  return ok && flag_code == 0 ? 1 : 0;
}

// ---- Default configuration ----

int BKU::ConfigureDeviceDefault() {
  // The register packs two 16-bit numbers. The 721296 tested below is 11 * 65536 + 400, so it
  // stands for parts 400 and 11; together with 168 as the third part it means two recorders.
  const unsigned part1 = unsigned(ReadNamed("UL_PARTNUMBER_1_ADDR"));
  m_ul_part[0] = part1 & 0xFFFF;
  m_ul_part[1] = part1 >> 16;
  m_ul_part[2] = unsigned(ReadNamed("UL_PARTNUMBER_2_ADDR")) & 0xFFFF;
  m_nof_recorders = part1 == 721296 && m_ul_part[2] == 168 ? 2 : 1;
  G56_LOG(kLogInfo, "BKU Firmware has %d recorder ip.\n", int(m_nof_recorders));
  bool ok = WriteBankDefaults() && CalibrateDRAM() && CheckIGradeFPGA();
  // The recorders are reset even if an earlier step failed, and before the first command is sent
  // to them below.
  ResetRecorder(0);
  if (m_nof_recorders == 2)
    ResetRecorder(1);
  ok = ok && WriteRegister(0x2800, 0, 31) != 0 && !LastCommandFailed();
  unsigned bytes = 0;
  if (Command(0, 12, 7, 0, &bytes) && bytes != 0) {
    m_bytes_per_addr = bytes;
    G56_LOG(kLogInfo, "Setting m_bytes_per_addr = %d (read from firmware).\n", int(bytes));
  } else {
    // An answer of 0 would be divided by: it takes the fallback too.
    m_bytes_per_addr = kFallbackBytesPerAddr;
    G56_LOG(kLogInfo, "BKU Firmware without bytes per addr register will use 1024.\n");
  }
  // Earlier failures are acted on only here, so the number of recorders and the bytes per address
  // are set even when the configuration fails.
  if (!ok)
    return 0;
  // An empty write runs the whole start sequence, range, FIFO resets and command 6, without
  // sending a block. Its success therefore depends on InitTransfer and on the wait for the
  // transfer's end.
  ok = WriteDataToBKU(0, 0, 0, nullptr) != 0;
  if (ok && m_nof_recorders == 2)
    ok = WriteDataToBKU(1, 0, 0, nullptr) != 0;
  return ok ? 1 : 0;
}
