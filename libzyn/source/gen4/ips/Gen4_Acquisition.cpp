/*
 * Turns per-channel acquisition settings into register accesses on the page that ValidateChannel
 * hands back, while the global arm and data-valid gate are bits on page 0. Enumerate comes first:
 * the global setters answer -8 until EnsureEnumerated holds. Single-bit settings go through
 * ChannelBit; record length and record count go through SetCounted and GetCounted, which pair a
 * 32-bit register with an infinite bit in the channel's control register. The accessors return 0
 * on success and pass on the first nonzero code, so no later step runs after a failure.
 */
#include "gen4/ips/Gen4_Acquisition.h"

#include "ZYNTraceLogger.h"

namespace {

constexpr unsigned kControl = 40, kChannels = 44;
constexpr unsigned kChannelControl = 4, kRecordLength = 8, kRecords = 12, kAcquired = 16, kStatus = 20;
enum : unsigned { kGlobalArm = 0, kGlobalGate = 1, kSoftReset = 2 };
enum : unsigned { kEnable = 0, kArm = 1, kAutoRearm = 2, kInfiniteRecords = 4, kInfiniteLength = 7 };
constexpr long kMaxCount = 4294967295L;

} // namespace

Gen4_Acquisition::Gen4_Acquisition(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_Acquisition::GetModuleName() const {
  static const std::string name = "Acquisition";
  return name;
}

int Gen4_Acquisition::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  // The acquired count and the status word, which this class only reads, are in neither list.
  return CacheRegisters({kControl, kChannels}, {0, kChannelControl, kRecordLength, kRecords});
}

int Gen4_Acquisition::SoftReset() { return PulseBit(kControl, kSoftReset); }

int Gen4_Acquisition::Reset() {
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

int Gen4_Acquisition::ArmGlobal(bool arm) {
  if (!EnsureEnumerated())
    return -8;
  return WriteBit(0, kControl, kGlobalArm, arm);
}

int Gen4_Acquisition::GateDataValidGlobal(bool gate) {
  if (!EnsureEnumerated())
    return -8;
  return WriteBit(0, kControl, kGlobalGate, gate);
}

// The bit argument is a position, not a mask: kInfiniteLength is 7 and stands for 0x80 in the
// control word. Nothing is written when the channel is refused.
int Gen4_Acquisition::ChannelBit(int channel, unsigned bit, bool value) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return WriteBit(page, kChannelControl, bit, value);
}

int Gen4_Acquisition::EnableChannel(int channel, bool enable) { return ChannelBit(channel, kEnable, enable); }
int Gen4_Acquisition::ArmChannel(int channel, bool arm) { return ChannelBit(channel, kArm, arm); }
int Gen4_Acquisition::EnableAutoRearm(int channel, bool enable) { return ChannelBit(channel, kAutoRearm, enable); }
// Changes the flag alone and leaves the count register as it is. While the flag is set
// GetNumberOfRecords reports kInfinite; once cleared, the number still held in the register counts
// again.
int Gen4_Acquisition::EnableInfiniteNumberOfRecords(int channel, bool enable) {
  return ChannelBit(channel, kInfiniteRecords, enable);
}
int Gen4_Acquisition::EnableInfiniteRecordLength(int channel, bool enable) {
  return ChannelBit(channel, kInfiniteLength, enable);
}

int Gen4_Acquisition::GetChannelEnable(int channel, bool& enable) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kChannelControl, v))
    return rc;
  enable = (v >> kEnable) & 1;
  return 0;
}

// The channel is ignored because one rule holds for all of them. kInfinite lies outside the
// numeric range and needs its own test: 16 and -1 pass, 15 and 0 fail.
int Gen4_Acquisition::ValidateRecordLength(int, long length) {
  if ((length >= 16 && length <= kMaxCount) || length == kInfinite)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid record length '%ld', valid range is [16, %u] and the value specifying an infinite "
                      "record '%d'.\n",
                      length, 4294967295u, -1);
  return -1;
}

int Gen4_Acquisition::ValidateNumberOfRecords(int, long count) {
  if ((count >= 1 && count <= kMaxCount) || count == kInfinite)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid number of records '%ld', valid range is [0, %u] and the value specifying an infinite "
                      "number of records '%d'.\n",
                      count, 4294967295u, -1);
  return -1;
}

// The offset also picks the validator, and every offset other than kRecordLength gets the
// record-count rule, so a third counted register would need a branch of its own. A refused value
// returns before either register is touched.
int Gen4_Acquisition::SetCounted(int channel, long value, unsigned offset, unsigned infinite_bit) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  const int rc =
      offset == kRecordLength ? ValidateRecordLength(channel, value) : ValidateNumberOfRecords(channel, value);
  if (rc)
    return rc;
  // The number goes in before the flag, so a channel leaving infinite mode already has its new
  // limit when the bit clears. For kInfinite the mask turns -1 into 0xFFFFFFFF, and the flag set
  // next is what marks it as infinite.
  if (int w = WriteRegister(page, offset, 0u, unsigned(value & 0xFFFFFFFF)))
    return w;
  return WriteBit(page, kChannelControl, infinite_bit, value == kInfinite);
}

int Gen4_Acquisition::GetCounted(int channel, long& value, unsigned offset, unsigned infinite_bit) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned control = 0, v = 0;
  if (int rc = ReadRegister(page, kChannelControl, control))
    return rc;
  // The flag outranks the number: when it is set, the count register is not read and its content
  // does not matter.
  if ((control >> infinite_bit) & 1) {
    value = kInfinite;
    return 0;
  }
  if (int rc = ReadRegister(page, offset, v))
    return rc;
  value = long(v);
  return 0;
}

int Gen4_Acquisition::SetRecordLength(int channel, long length) {
  return SetCounted(channel, length, kRecordLength, kInfiniteLength);
}
int Gen4_Acquisition::GetRecordLength(int channel, long& length) {
  return GetCounted(channel, length, kRecordLength, kInfiniteLength);
}
int Gen4_Acquisition::SetNumberOfRecords(int channel, long count) {
  return SetCounted(channel, count, kRecords, kInfiniteRecords);
}
int Gen4_Acquisition::GetNumberOfRecords(int channel, long& count) {
  return GetCounted(channel, count, kRecords, kInfiniteRecords);
}

int Gen4_Acquisition::GetAcquiredRecords(int channel, long& count) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kAcquired, v))
    return rc;
  count = long(v);
  return 0;
}

int Gen4_Acquisition::LogStatus(int channel) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kStatus, v))
    return rc;
  // Bit 4 is the data-valid flag and the low four bits are the state, so a status word of 0x13
  // logs data valid 1 and state 3.
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Channel %d - data valid: %u.\n", channel, (v >> 4) & 1);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Channel %d - acquisition state: %u.\n", channel, v & 0xF);
  return 0;
}
