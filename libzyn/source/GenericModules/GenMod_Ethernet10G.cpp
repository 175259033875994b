/*
 * Controls and reports on the Ethernet block through masked register writes and plain reads. Init
 * has to succeed first: it sets m_rf_layout to 0, and until then Address gives kModuleAbsent for
 * every offset. Reads go through ReadInto, and actions such as a reset or an abort are made by
 * toggling a control bit. Results are 1 for success and 0 for failure, and a chain of accesses
 * stops at the first that fails. The two logging methods collect all their registers before they
 * print anything.
 */
#include "GenericModules/GenMod_Ethernet10G.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

#include <cstdio>
#include <cstring>

namespace {

// Shared by several methods: bits 0, 1 and 8 serve Reset, bit 2 the PMA loopback, bit 3 the PCS
// loopback and bits 4 to 7 the sticky status. Each write mask has ones for the bits to keep, so
// one method does not disturb another's setting.
constexpr unsigned int kPortControl = 0x10;
constexpr unsigned int kLinkStatus = 0x14;
constexpr unsigned int kCoreInfo = 0x20;
constexpr unsigned int kUdpStatus1 = 0x24;
// Two 16-bit counters in one word: unclaimed packets in the upper half, dropped packets in the
// lower.
constexpr unsigned int kPacketCounters = 0x28;
constexpr unsigned int kUdpStatus2 = 0x34;
constexpr unsigned int kTxTimeout = 0x3C;
constexpr unsigned int kMacLow = 0x40;
constexpr unsigned int kMacHigh = 0x44;
constexpr unsigned int kIp = 0x48;
// Bit 0 aborts a transfer, bit 1 selects little endian, and the debug-counter reset bit depends on
// the family.
constexpr unsigned int kTransferControl = 0x4C;
constexpr unsigned int kAddress3 = 0x50;
constexpr unsigned int kAddress4 = 0x54;
constexpr unsigned int kDataPackets = 0x60;
constexpr unsigned int kDataCycles = 0x64;
constexpr unsigned int kErrorVector = 0x68;
constexpr unsigned int kSplitterValid = 0x6C;
constexpr unsigned int kTimeoutValid = 0x70;

// Family rows, indexed by Ethernet10GFamilyId: debug-counter reset bit of 0x4C.
constexpr unsigned int kDebugResetBit[] = {1u << 2, 1u << 4};

// One line per condition of the ZYN5 link status word; null: nothing logged.
struct StatusLine {
  // A bit position, not a mask. The level below applies to when_set only; when_clear is logged as
  // a warning.
  unsigned int bit;
  const char* when_set;
  unsigned int set_level;
  const char* when_clear;
};
constexpr unsigned int I = ZYN_TRACE_LEVEL_INFO, W = ZYN_TRACE_LEVEL_WARNING;
// Stops at bit 13 because bits 14 to 27 hold two counters. LogStatus prints those between the two
// tables, which keeps the log in bit order.
constexpr StatusLine kStatusLines[] = {
    {0, "10G Ethernet Status: PMA Reset Active\n", I, nullptr},
    {1, "10G Ethernet Status: PMA/PMD RX Link Up\n", I, "10G Ethernet Status: PMA/PMD RX Link Down\n"},
    {2, "10G Ethernet Status: PMA/PMD Local Fault Detected\n", W, nullptr},
    {3, "10G Ethernet Status: PMA/PMD RX Local Fault Detected\n", W, nullptr},
    {4, "10G Ethernet Status: PMA/PMD TX Local Fault Detected\n", W, nullptr},
    {5, "10G Ethernet Status: RX Signal detected\n", I, "10G Ethernet Status: No RX Signal detected\n"},
    {6, "10G Ethernet Status: PCS Reset Active\n", I, nullptr},
    {7, "10G Ethernet Status: PCS Link Up\n", I, "10G Ethernet Status: PCS Link Down\n"},
    {8, "10G Ethernet Status: PCS Local Fault Detected\n", W, nullptr},
    {9, "10G Ethernet Status: PCS RX Local Fault Detected\n", W, nullptr},
    {10, "10G Ethernet Status: PCS TX Local Fault Detected\n", W, nullptr},
    {11, "10G Ethernet Status: PCS RX is synchronised\n", I, "10G Ethernet Status: PCS RX is not synchronised\n"},
    {12, "10G Ethernet Status: RX showing hi-ber\n", W, nullptr},
    {13, "10G Ethernet Status: 10GBASE-R receive is aligned\n", I,
     "10G Ethernet Status: 10GBASE-R receive is not aligned\n"},
};
// For these bits a set bit is the good state, so only a clear one is logged.
constexpr StatusLine kStatusLinesHigh[] = {
    {28, nullptr, W, "10G Ethernet Status: QPLL0 has not locked\n"},
    {29, nullptr, W, "10G Ethernet Status: PMA/PCS reset not done\n"},
    {30, nullptr, W, "10G Ethernet Status: PMA/PCS reset count not done\n"},
    {31, nullptr, W, "10G Ethernet Status: PCS block not locked\n"},
};

// The longest text has 15 characters, which with the terminator fills the 16 bytes. The top byte
// is printed first, and a null buffer is skipped.
void FormatAddress(char* out, unsigned int v) {
  if (out)
    std::snprintf(out, 16, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

} // namespace

// The family matters only to ResetDebugCounters, where it picks the reset bit.
GenMod_Ethernet10G::GenMod_Ethernet10G(GenMod_Register* reg, ZYNTraceLogger* logger, zyn::Ethernet10GFamilyId family)
    : GenMod_AXIKRVModule(reg, logger, 0), m_family(family) {}

void GenMod_Ethernet10G::GetModuleName(char* name) {
  // The buffer must hold at least 12 bytes, terminator included.
  if (name != nullptr)
    std::strcpy(name, "Ethernet10G");
}

int GenMod_Ethernet10G::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, 0, 0, 0, 1)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  // Opens register access, as Address gives real addresses only for layout 0. It comes after the
  // version check so that a first Init that fails leaves the registers out of reach.
  m_rf_layout = 0;
  m_initialized = true;
  return 1;
}

unsigned int GenMod_Ethernet10G::Address(unsigned int offset) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
}

// Reads into a local first, so the caller's value is untouched when the read fails. With a null
// pointer the register is still read and the result dropped.
int GenMod_Ethernet10G::ReadInto(unsigned int offset, unsigned int* value) {
  unsigned int v = 0;
  if (!m_reg->Read(Address(offset), &v))
    return 0;
  if (value)
    *value = v;
  return 1;
}

// Bit 8 is taken low, raised together with bits 0 and 1, then lowered again. Bits 0 and 1 stay set
// afterwards, since the last mask covers bit 8 alone.
int GenMod_Ethernet10G::Reset() {
  return m_reg->Write(Address(kPortControl), 0xFFFFFEFF, 0) && m_reg->Write(Address(kPortControl), 0xFFFFFEFC, 0x103) &&
         m_reg->Write(Address(kPortControl), 0xFFFFFEFF, 0);
}

// Each text is written as soon as its register has been read, so a failure part way leaves the
// earlier buffers filled. A null buffer skips only the text, not the read.
int GenMod_Ethernet10G::GetEthernetSettings(char* ip, char* mac, char* address3, char* address4) {
  unsigned int v_ip = 0, v3 = 0, v4 = 0, low = 0, high = 0;
  if (!ReadInto(kIp, &v_ip))
    return 0;
  FormatAddress(ip, v_ip);
  if (!ReadInto(kAddress3, &v3))
    return 0;
  FormatAddress(address3, v3);
  if (!ReadInto(kAddress4, &v4))
    return 0;
  FormatAddress(address4, v4);
  if (!ReadInto(kMacLow, &low) || !ReadInto(kMacHigh, &high))
    return 0;
  // The high word holds the first two bytes, the low word the other four: high 0x0A0B and low
  // 0x0C0D0E0F give 0A:0B:0C:0D:0E:0F, 17 characters and the terminator.
  if (mac)
    std::snprintf(mac, 18, "%02X:%02X:%02X:%02X:%02X:%02X", (high >> 8) & 0xFF, high & 0xFF, low >> 24,
                  (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
  return 1;
}

int GenMod_Ethernet10G::AbortTransfer() {
  const unsigned int a = Address(kTransferControl);
  // The first write of 0 makes sure that the 1 is a real rising edge, even if the bit was already
  // set.
  return m_reg->Write(a, 0xFFFFFFFE, 0) && m_reg->Write(a, 0xFFFFFFFE, 1) && m_reg->Write(a, 0xFFFFFFFE, 0);
}

int GenMod_Ethernet10G::EnableLittleEndian(bool enable) {
  if (!VersionGreaterOrEqual(0, 1))
    return 0;
  const int rc = m_reg->Write(Address(kTransferControl), 0xFFFFFFFD, enable ? 2u : 0u);
  m_little_endian = enable;
  if (enable)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enabling little endian byte order\n");
  return rc;
}

// Where the version check fails this returns 1 and writes nothing, whereas EnableLittleEndian
// returns 0 in that case.
int GenMod_Ethernet10G::ResetDebugCounters() {
  if (!VersionGreaterOrEqual(0, 1))
    return 1;
  const unsigned int bit = kDebugResetBit[static_cast<int>(m_family)];
  const unsigned int a = Address(kTransferControl);
  return m_reg->Write(a, ~bit, bit) && m_reg->Write(a, ~bit, 0);
}

int GenMod_Ethernet10G::GetDebugCounters(unsigned int* packets, unsigned int* cycles, unsigned int* splitter,
                                         unsigned int* timeouts) {
  // Pairs each output with its register. A null output is not read at all, and outputs before a
  // failed read keep their new values.
  const struct {
    unsigned int* out;
    unsigned int offset;
  } counters[] = {{packets, kDataPackets}, {cycles, kDataCycles}, {splitter, kSplitterValid}, {timeouts, kTimeoutValid}};
  for (const auto& c : counters)
    if (c.out && !ReadInto(c.offset, c.out))
      return 0;
  return 1;
}

// The first word is required and the second optional. If only the second read fails, the result is
// 0 although word1 has been filled.
int GenMod_Ethernet10G::GetUDPIPStatus(unsigned int* word1, unsigned int* word2) {
  if (word1 == nullptr || !ReadInto(kUdpStatus1, word1))
    return 0;
  return word2 == nullptr || ReadInto(kUdpStatus2, word2);
}

int GenMod_Ethernet10G::SetTXTimeout(unsigned int timeout) {
  // A larger value would reach into the upper half that the mask is meant to keep: 0xFFFF is
  // accepted, 0x10000 refused.
  if (timeout > kMaxTXTimeout)
    return 0;
  return m_reg->Write(Address(kTxTimeout), 0xFFFF0000, timeout);
}

int GenMod_Ethernet10G::ClearStickyStatusBits() {
  const unsigned int a = Address(kPortControl);
  // Bits 4 to 7 are raised and lowered again as a group; left high, they would not give an edge
  // next time.
  const int rc = m_reg->Write(a, 0xFFFFFF0F, 0xF0) && m_reg->Write(a, 0xFFFFFF0F, 0);
  // The wait follows even when a write failed; rc already holds the outcome.
  zyn::clock().SleepMs(1);
  return rc;
}

// A null pointer gives 0 without any register access, here and in the next two getters.
int GenMod_Ethernet10G::GetLinkStatus(unsigned int* status) { return status && ReadInto(kLinkStatus, status); }
int GenMod_Ethernet10G::GetCoreInfo(unsigned int* info) { return info && ReadInto(kCoreInfo, info); }
int GenMod_Ethernet10G::GetErrors(unsigned int* errors) { return errors && ReadInto(kErrorVector, errors); }

// The loopback bit is set before bit 0 is pulsed, so the new mode is in place when the pulse
// arrives. Any non-zero argument enables it.
int GenMod_Ethernet10G::EnablePMALoopback(unsigned int enable) {
  const unsigned int a = Address(kPortControl);
  return m_reg->Write(a, 0xFFFFFFFB, enable != 0 ? 4u : 0u) && m_reg->Write(a, 0xFFFFFFFE, 0) &&
         m_reg->Write(a, 0xFFFFFFFE, 1) && m_reg->Write(a, 0xFFFFFFFE, 0);
}

// Changes bit 3 alone, with no pulse on bit 0 as the PMA loopback has.
int GenMod_Ethernet10G::EnablePCSLoopback(unsigned int enable) {
  return m_reg->Write(Address(kPortControl), 0xFFFFFFF7, enable != 0 ? 8u : 0u);
}

int GenMod_Ethernet10G::LogStatus() {
  unsigned int info = 0, status = 0;
  if (!ReadInto(kCoreInfo, &info) || !ReadInto(kLinkStatus, &status))
    return 0;
  // For example, 0x1206 prints as version 1.2, revision 3.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PCS/PMA Core Version %u.%u (Revision %u)\n", (info >> 12) & 0xF,
                       (info >> 8) & 0xF, (info >> 1) & 0x7);
  // Takes the one status word read above, so all lines describe the same moment. The texts pass
  // through "%s" and are never parsed as formats.
  auto log = [&](const StatusLine& line) {
    const bool set = (status >> line.bit) & 1;
    if (set && line.when_set)
      m_logger->LogMessage(line.set_level, "%s", line.when_set);
    else if (!set && line.when_clear)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "%s", line.when_clear);
  };
  for (const StatusLine& line : kStatusLines)
    log(line);
  // Eight bits from bit 14, then six bits from bit 22 for the BER counter. A count of 0 logs
  // nothing.
  if (const unsigned int errored = (status >> 14) & 0xFF)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "10G Ethernet Status: Errored block counter %u\n", errored);
  if (const unsigned int ber = (status >> 22) & 0x3F)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "10G Ethernet Status: BER counter %u\n", ber);
  for (const StatusLine& line : kStatusLinesHigh)
    log(line);
  return 1;
}

int GenMod_Ethernet10G::LogCounters() {
  unsigned int errors = 0, packets = 0, cycles = 0, splitter = 0, timeouts = 0, dropped = 0;
  if (!ReadInto(kErrorVector, &errors) || !ReadInto(kDataPackets, &packets) || !ReadInto(kDataCycles, &cycles) ||
      !ReadInto(kSplitterValid, &splitter) || !ReadInto(kTimeoutValid, &timeouts) ||
      !ReadInto(kPacketCounters, &dropped))
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Ethernet counters:\n");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Data packet counter:    %u\n", packets);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Data cycle counter:     %u\n", cycles);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Splitter valid counter: %u\n", splitter);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Timeout valid counter:  %u\n", timeouts);
  // For example, 0x00030005 means 3 unclaimed and 5 dropped packets.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Unclaimed packets:      %u\n", dropped >> 16);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Dropped packets:        %u\n", dropped & 0xFFFF);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Error vector:           0x%x\n", errors);
  return 1;
}
