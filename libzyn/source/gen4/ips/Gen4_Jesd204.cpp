/*
 * Sets up, resets and checks the JESD204B and JESD204C receiver cores, one object per ADC. Both
 * classes use raw register offsets without pages and cache just register 0, so status reads reach
 * the core. The file-local helpers change single bits or fields and wait for a reset to finish.
 * Setup writes the link parameters, Reset pulses the reset bit and waits, and the check methods
 * turn status bits into log lines and a result. Several checks read the same registers that
 * ResetLinkStatusFlags reads to clear old flags, so the order of these calls matters.
 */
#include "gen4/ips/Gen4_Jesd204.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Poll.h"

namespace {

constexpr unsigned kLanes = 8;
constexpr unsigned kLinkErrorCode = 0x600;

// B receiver.
constexpr unsigned kBReset = 0x04, kBLinkErrors = 0x1C, kBSync = 0x38, kBDebug = 0x3C;
// Lane n has its buffer adjustment at 0x830 + 0x40 * n, so lane 7 is at 0x9F0.
constexpr unsigned kBBufferAdjust = 0x830, kBLaneStride = 0x40;
// C receiver.
constexpr unsigned kCVersion = 0x00, kCReset = 0x20, kCControl = 0x24, kCLink = 0x3C, kCLaneErrors = 0x58,
                   kCLaneStatus = 0x5C, kCStatus = 0x60, kCBufferFill = 0x400, kCErrorCount = 0x420,
                   kCLaneStride = 0x80;

// Reads the reset register until bit 0 clears or the limit passed.
int WaitResetBit(Gen4_IpRaw& ip, unsigned offset, unsigned bit, bool wait, bool& done) {
  unsigned value = 0;
  if (int rc = ip.ReadRegister(offset, value))
    return rc;
  if (wait && (value >> bit & 1)) {
    // The callback answers 1 to go on polling, 0 when the bit has cleared, and passes on the code
    // of a failed read, which ends the wait.
    const int rc = gen4::PollUntil(zyn::kGen4JesdResetLimitUs, [&] {
      if (int read = ip.ReadRegister(offset, value))
        return read;
      return (value >> bit & 1) ? 1 : 0;
    });
    if (rc < 0)
      return rc;
  }
  // Judged by the last value read. A bit that is still set gives done = false with a return of 0,
  // so callers must look at both.
  done = (value >> bit & 1) == 0;
  return 0;
}

// The mask keeps the other 31 bits by reading the register first, so one call normally costs a
// read and a write.
int SetBit(Gen4_IpRaw& ip, unsigned offset, unsigned bit, bool value) {
  return ip.WriteRegister(offset, ~(1u << bit), value ? 1u << bit : 0u);
}

// Bits [shift, shift + width) of the register = value.
int SetField(Gen4_IpRaw& ip, unsigned offset, unsigned shift, unsigned width, unsigned value) {
  // For shift 8 and width 5 the mask is 0x1F00, and a value of 31 fills it exactly. Higher value
  // bits are cut off, not carried into the neighbouring field. The width must be below 32.
  const unsigned mask = ((1u << width) - 1) << shift;
  return ip.WriteRegister(offset, ~mask, (value << shift) & mask);
}

} // namespace

// ----------------------------------------------------------------------------
// JESD204B

Gen4_Jesd204::Gen4_Jesd204(HWIF& hwif, ZYNTraceLogger& logger, int adc) : Gen4_IpRaw(hwif, logger), m_adc(adc) {
  SetVolatile(0x00, false);
}

const std::string& Gen4_Jesd204::GetModuleName() const {
  static const std::string name = "JESD204";
  return name;
}

// No register is read here, so success does not show that a core answers at this address.
int Gen4_Jesd204::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s ---- at base address 0x%08X.\n",
                      GetModuleName().c_str(), base_address);
  return 0;
}

// The core takes F and K less one: F = 8 is written as 7 and K = 32 as 31. Both must be at least
// 1, since 0 would wrap around to 0xFFFFFFFF. Only the low four bits of s are used, placed at bits
// 8 to 11. The first failed write ends the sequence with the earlier ones already in effect.
int Gen4_Jesd204::Setup(unsigned F, unsigned K, unsigned s) {
  const std::pair<unsigned, unsigned> writes[] = {{0x08, 1},     {0x0C, 1},     {0x10, (s & 0xF) << 8}, {0x18, 0},
                                                  {0x20, F - 1}, {0x24, K - 1}, {0x28, 0xFF},           {0x2C, 1},
                                                  {0x30, 0},     {0x34, 0}};
  for (const auto& w : writes)
    if (int rc = WriteRegister(w.first, w.second))
      return rc;
  return 0;
}

int Gen4_Jesd204::CheckResetStatus(bool wait, bool& done) { return WaitResetBit(*this, kBReset, 0, wait, done); }

// Bit 1 requests the reset and bit 0 shows it in progress. A reset already under way draws a
// warning but does not stop the sequence. Once rc is non-zero, the remaining steps are skipped and
// that first code is returned.
int Gen4_Jesd204::Reset() {
  bool done = false;
  unsigned value = 0;
  int rc = ReadRegister(kBReset, value);
  if (rc == 0 && (value & 1))
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "Unable to reset the JESD IP, reset already in progress.\n");
  // Starting low guarantees a rising edge even if the bit was left set.
  for (bool bit : {false, true, false})
    if (rc == 0)
      rc = SetBit(*this, kBReset, 1, bit);
  if (rc == 0)
    rc = CheckResetStatus(true, done);
  if (rc == 0)
    rc = SetBit(*this, kBReset, 1, false);
  // The wait itself succeeded but the reset bit never cleared, which becomes a failure here.
  if (rc == 0 && !done)
    rc = -9;
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reset the JESD IP.\n");
    return rc;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD IP reset successfully.\n");
  return 0;
}

// The values are discarded because the reads are the whole action. Both registers must stay
// volatile, or a cached answer would keep the read from reaching the core.
int Gen4_Jesd204::ResetLinkStatusFlags() {
  unsigned value = 0;
  if (int rc = ReadRegister(kBLinkErrors, value))
    return rc;
  return ReadRegister(kBDebug, value);
}

// Bit 16 tells whether SYSREF was captured, bit 0 whether the link is synchronised; the second is
// looked at only if the first is set. The lane adjustments are read even when they are not logged,
// so a failed read there fails the check too.
int Gen4_Jesd204::CheckSyncStatus(bool log_lanes) {
  unsigned sync = 0, adjust[kLanes] = {};
  if (int rc = ReadRegister(kBSync, sync))
    return rc;
  for (unsigned n = 0; n < kLanes; ++n)
    if (int rc = ReadRegister(kBBufferAdjust + kBLaneStride * n, adjust[n]))
      return rc;
  int result = 0;
  if (!(sync >> 16 & 1)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204B IP for ADC%d: SYSREF has not been captured.\n", m_adc);
    result = -9;
  } else {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: SYSREF has been captured.\n", m_adc);
    if (sync & 1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: synchronization achieved.\n", m_adc);
    } else {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204B IP for ADC%d: synchronization has not been achieved.\n",
                          m_adc);
      result = -9;
    }
  }
  if (log_lanes)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO,
                        "JESD204B IP for ADC%d: Lane Buffer Adjustment values: 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, "
                        "0x%x, 0x%x\n",
                        m_adc, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4], adjust[5], adjust[6], adjust[7]);
  return result;
}

int Gen4_Jesd204::CheckLinkStatus(bool verbose) {
  unsigned errors = 0, debug = 0;
  if (int rc = ReadRegister(kBLinkErrors, errors))
    return rc;
  if (int rc = ReadRegister(kBDebug, debug))
    return rc;
  bool failed = false;
  for (unsigned n = 0; n < kLanes; ++n) {
    // Each lane has three bits, filling bits 0 to 23, and bit 1 of the group is not treated as an
    // error. An error word of 0x20 gives lane 1 the group 4 and fails; 0x10 gives it the group 2
    // and passes.
    const unsigned group = errors >> (3 * n) & 7;
    if (group & 5) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204B IP for ADC%d: Link Error on lane %u (0x%X)\n", m_adc, n,
                          group);
      failed = true;
    }
  }
  static const struct {
    unsigned bit;
    const char* text;
  } flags[] = {{29, "JESD204B IP for ADC%d: RX buffer overflow\n"},
               {30, "JESD204B IP for ADC%d: SYSREF LMFC alarm\n"},
               {31, "JESD204B IP for ADC%d: Line alignment error\n"}};
  for (const auto& flag : flags)
    if (errors >> flag.bit & 1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, flag.text, m_adc);
      failed = true;
    }
  // The debug word holds four bits per lane. It is shown for information and has no effect on the
  // result.
  if (verbose)
    for (unsigned n = 0; n < kLanes; ++n)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: Lane %d debug status: 0x%02X\n", m_adc, int(n),
                          debug >> (4 * n) & 0xF);
  if (!failed) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: No link errors detected\n", m_adc);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204B IP for ADC%d: Link/RX Buf/Line Alignment Errors Detected\n",
                      m_adc);
  // Reached only for errors the core reported; a failed register read has returned its own code
  // earlier.
  m_logger.UpdateErrorCode(kLinkErrorCode, __FILE__, "CheckLinkStatus", __LINE__);
  return -9;
}

// ----------------------------------------------------------------------------
// JESD204C

Gen4_Jesd204C::Gen4_Jesd204C(HWIF& hwif, ZYNTraceLogger& logger, Jesd204CEncoding encoding, int adc)
    : Gen4_IpRaw(hwif, logger), m_encoding(encoding), m_adc(adc) {
  SetVolatile(kCVersion, false);
}

const std::string& Gen4_Jesd204C::GetModuleName() const {
  static const std::string name = "JESD204C";
  return name;
}

int Gen4_Jesd204C::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  // This core packs its version differently from the paged IPs: major in the top byte, minor in
  // the next. A word of 0x04020000 is logged as v4.2.
  unsigned version = 0;
  if (int rc = ReadRegister(kCVersion, version))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s v%d.%d at base address 0x%08X.\n",
                      GetModuleName().c_str(), int(version >> 24), int(version >> 16 & 0xFF), base_address);
  if (m_encoding == ENCODING_64B66B) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "64B/66B encoding is not supported by the current API implementation of the JESD204C core.\n");
    return -8;
  }
  return 0;
}

// Changes single fields and so keeps the other bits of each register. F - 1 has 8 bits and K - 1
// has 5, which allows F from 1 to 256 and K from 1 to 32. The first failure skips the remaining
// steps.
int Gen4_Jesd204C::Setup(unsigned F, unsigned K, unsigned s) {
  int rc = SetBit(*this, kCLink, 17, true);
  if (rc == 0)
    rc = SetBit(*this, kCLink, 16, true);
  if (rc == 0)
    rc = SetField(*this, kCLink, 0, 8, F - 1);
  if (rc == 0)
    rc = SetField(*this, kCLink, 8, 5, K - 1);
  if (rc == 0)
    rc = WriteRegister(0x34, 1u);
  if (rc == 0)
    rc = SetBit(*this, 0x50, 0, false);
  if (rc == 0)
    rc = SetField(*this, 0x50, 16, 4, s);
  if (rc == 0)
    rc = SetBit(*this, kCControl, 1, true);
  return rc;
}

int Gen4_Jesd204C::CheckResetStatus(bool wait, bool& done) { return WaitResetBit(*this, kCReset, 0, wait, done); }

// Unlike in the B receiver, the bit that is pulsed is also the bit polled: after the last write of
// 0, the wait lasts until the core reads back 0 as well.
int Gen4_Jesd204C::Reset() {
  bool done = false;
  unsigned value = 0;
  int rc = ReadRegister(kCReset, value);
  if (rc == 0 && (value & 1))
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "ADC%d: Unable to reset the JESD IP, reset already in progress.\n",
                        m_adc);
  for (bool bit : {false, true, false})
    if (rc == 0)
      rc = SetBit(*this, kCReset, 0, bit);
  if (rc == 0)
    rc = CheckResetStatus(true, done);
  if (rc == 0 && !done)
    rc = -9;
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "ADC%d: Failed to reset the JESD IP.\n", m_adc);
    return rc;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "ADC%d: JESD IP reset successfully.\n", m_adc);
  return 0;
}

// Reads the lane flags, lane status and each lane's error counter for effect alone, and takes bit
// 19 of the link register low and then high. That bit ends up set, whatever it was before.
int Gen4_Jesd204C::ResetLinkStatusFlags() {
  unsigned value = 0;
  int rc = ReadRegister(kCLaneErrors, value);
  if (rc == 0)
    rc = ReadRegister(kCLaneStatus, value);
  if (rc == 0)
    rc = SetBit(*this, kCLink, 19, false);
  if (rc == 0)
    rc = SetBit(*this, kCLink, 19, true);
  for (unsigned n = 0; rc == 0 && n < kLanes; ++n)
    rc = ReadRegister(kCErrorCount + kCLaneStride * n, value);
  return rc;
}

int Gen4_Jesd204C::CheckLaneStatus() {
  unsigned flags = 0, status = 0;
  if (int rc = ReadRegister(kCLaneErrors, flags))
    return rc;
  if (int rc = ReadRegister(kCLaneStatus, status))
    return rc;
  bool failed = false;
  for (unsigned n = 0; n < kLanes; ++n) {
    unsigned count = 0;
    if (int rc = ReadRegister(kCErrorCount + kCLaneStride * n, count))
      return rc;
    // Four bits per lane, of which the lower three are judged. Flags of 0x20 give lane 1 the value
    // 2, a disparity error. A non-zero error count fails the lane even when its flags are clear.
    const unsigned nibble = flags >> (4 * n) & 0xF;
    const bool clean = (nibble & 7) == 0 && count == 0;
    failed |= !clean;
    m_logger.LogMessage(clean ? ZYN_TRACE_LEVEL_INFO : ZYN_TRACE_LEVEL_ERROR,
                        "ADC%u, L%d: Unexpected K-char = %d, Disparity = %d, Not in table = %d, Tot count = %d\n",
                        unsigned(m_adc), int(n), int(nibble >> 2 & 1), int(nibble >> 1 & 1), int(nibble & 1),
                        int(count));
  }
  if (!failed) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: No lane errors detected\n", m_adc);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD204B IP for ADC%d: Lane Errors Detected\n", m_adc);
  m_logger.UpdateErrorCode(kLinkErrorCode, __FILE__, "CheckLaneStatus", __LINE__);
  return -9;
}

// Gathers all findings before answering, so one call logs every problem it sees. A failed register
// read still ends it at once with that read's code.
int Gen4_Jesd204C::CheckLinkStatus() {
  unsigned s = 0, lanes = 0;
  if (int rc = ReadRegister(kCStatus, s))
    return rc;
  if (int rc = ReadRegister(kCLaneStatus, lanes))
    return rc;
  bool issue = false;
  auto report = [&](bool condition, const char* text) {
    if (condition) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, text, m_adc);
      issue = true;
    }
  };
  report(s >> 15 & 1, "ADC%d: RX multiframe framing character misalignment detected.\n");
  report(s >> 10 & 1, "ADC%d: Receiver buffer overflow detected.\n");
  report(s >> 2 & 1, "ADC%d: Sysref was detected out of phase with local multi-block clock.\n");
  // The one inverted condition here: a clear bit is the problem.
  report(!(s >> 1 & 1), "ADC%d: Sysref has not been captured.\n");
  // Bits 12 to 14 must all be set. A status of 0x5000 has sync and data output but no code group
  // sync, and is reported.
  if ((s >> 12 & 7) != 7) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "ADC%d: SYNC achieved = %d, Code group sync = %d, Data output = %d.\n",
                        m_adc, int(s >> 12 & 1), int(s >> 13 & 1), int(s >> 14 & 1));
    issue = true;
  }
  for (unsigned n = 0; n < kLanes; ++n) {
    const unsigned nibble = lanes >> (4 * n) & 0xF;
    // 0xE means that start of data, start of ILA and CGS are set and no alignment is in progress.
    // All eight lanes must show it, so a single inactive lane fails the check.
    const bool good = (nibble & 0xF) == 0xE;
    issue |= !good;
    m_logger.LogMessage(good ? ZYN_TRACE_LEVEL_INFO : ZYN_TRACE_LEVEL_ERROR,
                        "ADC%u, L%d: Start of data = %d, Start of ILA = %d, CGS = %d, BC align in progress = %d\n",
                        unsigned(m_adc), int(n), int(nibble >> 3 & 1), int(nibble >> 2 & 1), int(nibble >> 1 & 1),
                        int(nibble & 1));
  }
  // Opens a log line that the loop below continues without a level prefix; the last lane's format
  // ends it. The fill levels are the low 10 bits of each word and do not affect the result.
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "ADC%d lane buffer fill [bytes]: ", m_adc);
  for (unsigned n = 0; n < kLanes; ++n) {
    unsigned fill = 0;
    if (int rc = ReadRegister(kCBufferFill + kCLaneStride * n, fill))
      return rc;
    m_logger.LogMessageNoLevel(n + 1 < kLanes ? "%d, " : "%d\n", int(fill & 0x3FF));
  }
  if (!issue)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD204B IP for ADC%d: No link issues detected\n", m_adc);
  // A link that is not up is a failure of the synchronisation that asked.
  return issue ? -9 : 0;
}
