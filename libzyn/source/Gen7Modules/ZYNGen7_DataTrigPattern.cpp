// The bit-pattern trigger and the DTP entries of the Gen7 trigger module.
#include "Gen7Modules/ZYNGen7_DataTrig.h"

#include "ZYNTraceLogger.h"

namespace {
enum {
  kPatternControl = 19, kPatternData, kPatternAddress, kPatternPeriod, kPatternLength, kPatternRemainder,
  kPatternMaxLength, kPatternCaps, kDtpEntry0, kDtpEnable = 35, kDtpPending, kDtpReset
};
constexpr unsigned int kArm = 0, kPatternReset = 1, kBlocks = 3, kPeriodLoad = 4, kLengthLoad = 5, kSourceLoad = 6,
                       kHostWrite = 7, kAddressReset = 12;
} // namespace

int ZYNGen7_DataTrig::HasBitPattern() {
  if (!VersionGreaterOrEqual(3, 8))
    return 0;
  unsigned int v = 0;
  return Read(kPatternCaps, &v) ? int(v & 1) : 0;
}

int ZYNGen7_DataTrig::GetBitPatternMaxLength(unsigned int& bits) {
  if (!VersionGreaterOrEqual(3, 8))
    return 0;
  return Read(kPatternMaxLength, &bits);
}

int ZYNGen7_DataTrig::GetBitPatternWordWidth(unsigned int& width) {
  if (!VersionGreaterOrEqual(3, 8))
    return 0;
  unsigned int v = 0;
  if (!Read(kPatternCaps, &v))
    return 0;
  width = (v >> 8) & 0xFF;
  return 1;
}

int ZYNGen7_DataTrig::GetBitPatternMaxPeriod(unsigned int& max) {
  if (!VersionGreaterOrEqual(3, 8))
    return 0;
  unsigned int v = 0;
  if (!Read(kPatternCaps, &v))
    return 0;
  const unsigned int w = (v >> 16) & 0xFF;
  if (w > 32) {
    Error("GetBitPatternMaxPeriod", __LINE__, "Unsupported bit pattern period width read from device\n");
    return 0;
  }
  max = w == 32 ? 0xFFFFFFFFu : (1u << w) - 1;
  return 1;
}

int ZYNGen7_DataTrig::ValidateBitPatternSupport() {
  if (!VersionGreaterOrEqual(3, 8)) {
    Error("ValidateBitPatternSupport", __LINE__, "Feature not supported by API. Requires DataTrig v3.8 or later.\n");
    return 0;
  }
  if (!HasBitPattern()) {
    Error("ValidateBitPatternSupport", __LINE__, "Feature not supported by firmware.\n");
    return 0;
  }
  return 1;
}

int ZYNGen7_DataTrig::SetBitPatternLength(unsigned int bits) {
  if (!ValidateBitPatternSupport())
    return 0;
  unsigned int width = 0;
  if (!GetBitPatternWordWidth(width)) {
    Error("SetBitPatternLength", __LINE__, "Failed to read word width\n");
    return 0;
  }
  if (width != 32) {
    Error("SetBitPatternLength", __LINE__, "Unsupported word width\n");
    return 0;
  }
  const unsigned int words = bits / 32 + (bits % 32 != 0 ? 1 : 0);
  if (!WriteBit(kPatternControl, kLengthLoad, false) || !Write(kPatternLength, 0, words) ||
      !Write(kPatternRemainder, 0, bits & 0x1F) || !Pulse(kPatternControl, kLengthLoad)) {
    Error("SetBitPatternLength", __LINE__, "Failed to write length.\n");
    return 0;
  }
  return 1;
}

int ZYNGen7_DataTrig::SetBitPatternPeriod(unsigned int period) {
  unsigned int max = 0;
  if (!GetBitPatternMaxPeriod(max)) {
    Error("SetBitPatternPeriod", __LINE__, "Failed to read max period.\n");
    return 0;
  }
  if (period > max) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetBitPatternPeriod", __LINE__,
                               "Unsupported period %u, supported range is [0, %u].\n", period, max);
    return 0;
  }
  return WriteBit(kPatternControl, kPeriodLoad, false) && Write(kPatternPeriod, 0, period) &&
         Pulse(kPatternControl, kPeriodLoad);
}

int ZYNGen7_DataTrig::SetBitPatternTriggerSource(BitPatternSource source) {
  if (!ValidateBitPatternSupport())
    return 0;
  if (unsigned(source) >= gen7::kBitPatternSourceCodes.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetBitPatternTriggerSource", __LINE__,
                               "Unsupported trigger source %u\n", unsigned(source));
    return 0;
  }
  return WriteBit(kPatternControl, kSourceLoad, false) &&
         WriteField(kPatternControl, 8, 11, gen7::kBitPatternSourceCodes[source]) &&
         Pulse(kPatternControl, kSourceLoad);
}

int ZYNGen7_DataTrig::EnableBitPatternTriggerBlocking(bool on) {
  if (!ValidateBitPatternSupport())
    return 0;
  return WriteBit(kPatternControl, kBlocks, on);
}

int ZYNGen7_DataTrig::ResetBitPattern() {
  if (!ValidateBitPatternSupport())
    return 0;
  return Pulse(kPatternControl, kPatternReset);
}

int ZYNGen7_DataTrig::ArmBitPattern() {
  if (!ValidateBitPatternSupport())
    return 0;
  return WriteBit(kPatternControl, kArm, true);
}

int ZYNGen7_DataTrig::DisarmBitPattern() {
  if (!ValidateBitPatternSupport())
    return 0;
  return WriteBit(kPatternControl, kArm, false);
}

int ZYNGen7_DataTrig::WriteBitPattern(const uint32_t* data, unsigned int length_bytes) {
  if (!ValidateBitPatternSupport())
    return 0;
  if (data == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "WriteBitPattern", __LINE__, "%s",
                               "Invalid reference to memory 'data'\n");
    return 0;
  }
  unsigned int width = 0;
  if (!GetBitPatternWordWidth(width)) {
    Error("WriteBitPattern", __LINE__, "Failed to read word width.\n");
    return 0;
  }
  if (width != 32) {
    Error("WriteBitPattern", __LINE__, "Unsupported word width.\n");
    return 0;
  }
  if (length_bytes % 4 != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteBitPattern", __LINE__,
                               "Unsupported length %u. Length must be a multiple of 4.\n", length_bytes);
    return 0;
  }
  unsigned int max_bits = 0;
  if (!GetBitPatternMaxLength(max_bits))
    return 0;
  if (!GetBitPatternMaxLength(max_bits)) {
    Error("WriteBitPattern", __LINE__, "Failed to read max length.\n");
    return 0;
  }
  const unsigned int words = length_bytes / 4;
  if (length_bytes == 0 || uint64_t(words) * 32 > max_bits) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteBitPattern", __LINE__,
                               "Unsupported data length: %u. Supported range [1, %u].\n", length_bytes, max_bits / 8);
    return 0;
  }
  // The adaptor's block interface takes a mutable buffer; it only reads from it.
  if (!WriteBit(kPatternControl, kHostWrite, true) || !Pulse(kPatternControl, kAddressReset) ||
      !m_reg->BlockWrite(Address(kPatternData), const_cast<uint32_t*>(data), words * 4, 0) ||
      !WriteBit(kPatternControl, kHostWrite, false)) {
    Error("WriteBitPattern", __LINE__, "Failed to write data\n");
    return 0;
  }
  return 1;
}

int ZYNGen7_DataTrig::BitPatternWriteWord(unsigned int address, unsigned int word) {
  if (!VersionGreaterOrEqual(3, 8) || !HasBitPattern())
    return 0;
  return WriteBit(kPatternControl, kHostWrite, false) && Write(kPatternAddress, 0, address) &&
         Write(kPatternData, 0, word);
}

int ZYNGen7_DataTrig::SetDTPEnable(bool on) {
  if (!WriteBit(kDtpEnable, 0, on))
    return 0;
  return on ? 1 : Pulse(kDtpReset, 0);
}

int ZYNGen7_DataTrig::UpdateEntriesAndSetPending(const uint32_t entries[kNofDtpEntries]) {
  if (entries == nullptr)
    return 0;
  for (unsigned int i = 0; i < kNofDtpEntries; ++i)
    if (!Write(kDtpEntry0 + i, 0, entries[i]))
      return 0;
  return WriteBit(kDtpPending, 0, true);
}

int ZYNGen7_DataTrig::ReadDTPPendingReg(uint32_t* value) {
  if (value == nullptr)
    return 0;
  unsigned int v = 0;
  const int rc = Read(kDtpPending, &v);
  *value = v;
  return rc;
}

int ZYNGen7_DataTrig::SetDTPNumAvg(unsigned int count) { return Write(kPatternLength, 0, count); }

int ZYNGen7_DataTrig::SetDTPInputSource(unsigned int source) {
  // The source field holds 4 bits; a wider value would overwrite the control bits above it.
  if (source > 0xF)
    return 0;
  return Write(kPatternControl, 0, source << 8 | 0x40);
}
