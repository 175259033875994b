/*
 * Drives the DC baseline cores through a mailbox block per instance. The public operations go
 * through Command, which does the handshake with WriteMailbox and WaitDone; both take their
 * addresses from BlockAddress. Init has to come first, since it reads the instance count that
 * bounds Reset and SetupDBS, and the resolution that decides how SetupDBS scales the DC target.
 * Waiting is done by polling against a deadline on the shared clock, so these calls can block.
 */
#include "Gen7Modules/ZYNGen7_DBSStd3.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cmath>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Module-wide words; the mailboxes are addressed from the base.
const unsigned int kDbsMap[2][2] = {{0x2C, kAbsent}, {0x30, kAbsent}};
// Row numbers of kDbsMap as passed to Read, not byte offsets.
enum { kInstances = 0, kResolution = 1 };
// Mailbox block of an instance.
constexpr unsigned int kBlock = 0x10, kBlockStride = 0x40;
// Byte offsets inside one instance's block; BlockAddress adds them to the start of the block.
constexpr unsigned int kControl = 0x00, kDirection = 0x04, kCode = 0x08, kArgument = 0x0C, kResult = 0x10,
                       kDone = 0x14, kIdentity = 0x1C;
// Command codes.
constexpr unsigned int kCodeBypass = 3, kCodeRun = 4, kCodeSaturation = 5, kCodeDcTarget = 8, kCodeVersion = 9,
                       kCodeStatus = 11, kLastClearedCode = 12;
} // namespace

ZYNGen7_DBSStd3::ZYNGen7_DBSStd3(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_DBSStd3, kDbsMap, 2) {}

int ZYNGen7_DBSStd3::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  unsigned int v = 0;
  // The count sits in the upper half of the word, so 0x00020000 means two instances. A failed read
  // leaves 0, which makes SetupDBS refuse any instance although Init still succeeds.
  m_nof_instances = Read(kInstances, &v) ? v >> 16 : 0;
  // The fallback 0xFFFFFFFF is not a resolution SetupDBS accepts, so a failed read is reported
  // there and not here.
  m_resolution = Read(kResolution, &v) ? v : 0xFFFFFFFF;
  return 1;
}

// Answers from the count kept by Init, without a hardware access; before Init it is 0.
int ZYNGen7_DBSStd3::GetNofDBSInstances(uint32_t* count) const {
  if (count == nullptr)
    return 0;
  *count = m_nof_instances;
  return 1;
}

unsigned int ZYNGen7_DBSStd3::BlockAddress(unsigned int instance, unsigned int offset) const {
  // The mailbox exists in layout 0 alone, matching the absent second column of kDbsMap.
  if (m_base_address == kAbsent || m_rf_layout != 0)
    return kAbsent;
  // Instance 2 with offset 0x14 gives base + 0x10 + 0x80 + 0x14, which is base + 0xA4. Numbers of
  // 4 and above select block 0.
  const unsigned int n = instance >= 1 && instance < kMaxInstances ? instance : 0;
  return m_base_address + kBlock + kBlockStride * n + offset;
}

int ZYNGen7_DBSStd3::WriteMailbox(unsigned int instance, unsigned int offset, unsigned int value) {
  return m_reg->Write(BlockAddress(instance, offset), 0, value);
}

bool ZYNGen7_DBSStd3::WaitDone(unsigned int instance, bool done, uint64_t deadline_ms) {
  zyn::Clock& clock = zyn::clock();
  for (;;) {
    unsigned int v = 0;
    if (!m_reg->Read(BlockAddress(instance, kDone), &v))
      return false;
    if ((v != 0) == done)
      return true;
    // The time is checked after the read, so the flag is looked at once even if the deadline has
    // already passed.
    if (clock.NowMs() >= deadline_ms)
      return false;
    clock.SleepMs(zyn::kGen7DbsPollMs);
  }
}

// Runs one mailbox transaction: control goes to 0 and the done flag must drop, then direction,
// code and argument are written, and control 1 starts the command. Without the first wait, a done
// flag left by the previous command would pass for the answer to this one. After a timeout control
// keeps its last value, and the next command begins by clearing it.
int ZYNGen7_DBSStd3::Command(unsigned int direction, unsigned int instance, unsigned int code, unsigned int argument,
                             uint32_t* result) {
  GENMOD_BOUND_OR_FAIL("Command");
  // Both waits of one command share its time.
  const uint64_t deadline = zyn::clock().NowMs() + zyn::kGen7DbsCommandLimitMs;
  if (!WriteMailbox(instance, kControl, 0) || !WaitDone(instance, false, deadline) ||
      !WriteMailbox(instance, kDirection, direction) || !WriteMailbox(instance, kCode, code) ||
      !WriteMailbox(instance, kArgument, argument) || !WriteMailbox(instance, kControl, 1) ||
      !WaitDone(instance, true, deadline))
    return 0;
  // The result is fetched before control returns to 0; if this read fails, the caller's variable
  // keeps its value.
  if (result != nullptr) {
    unsigned int v = 0;
    if (!m_reg->Read(BlockAddress(instance, kResult), &v))
      return 0;
    *result = v;
  }
  return WriteMailbox(instance, kControl, 0);
}

int ZYNGen7_DBSStd3::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  // An instance that does not answer is logged and the loop goes on, so the return value says
  // nothing about single cores.
  for (unsigned int i = 0; i < m_nof_instances; ++i) {
    unsigned int identity = 0;
    m_reg->Read(BlockAddress(i, kIdentity), &identity);
    Command(kSet, i, kCodeBypass, 1);
    uint32_t version = 0;
    if (Command(kGet, i, kCodeVersion, 0, &version))
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "Reset", __LINE__,
                                 "DBS instance %d identifying as %d of %d verified, core version %d.\n", int(i),
                                 int(identity & 0xFFFF), int(identity >> 16), int(version));
    else
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "Reset", __LINE__,
                                 "DBS instance %d identifying as %d of %d did not respond to version request.\n",
                                 int(i), int(identity & 0xFFFF), int(identity >> 16));
  }
  return 1;
}

// A level of 0 stands for the default, -256 or 256, so 0 itself cannot be set as a limit. Both
// levels are checked before giving up, so two bad values give two messages.
int ZYNGen7_DBSStd3::SetDBSSaturationLevels(uint8_t instance, int lower, int upper) {
  GENMOD_BOUND_OR_FAIL("SetDBSSaturationLevels");
  bool ok = true;
  if (lower == 0)
    lower = m_default_lower;
  else if (lower < -32768 || lower > 0) {
    Error("SetDBSSaturationLevels", __LINE__, "DBS Lower saturation level out of bounds\n");
    ok = false;
  }
  if (upper == 0)
    upper = m_default_upper;
  else if (upper < 0 || upper > 32767) {
    Error("SetDBSSaturationLevels", __LINE__, "DBS Upper saturation level out of bounds\n");
    return 0;
  }
  if (!ok)
    return 0;
  // Upper goes in the high half and lower in the low half as 16-bit two's complement: 256 and -256
  // give 0x0100FF00. Without the mask the sign bits of lower would overwrite upper.
  return Command(kSet, instance, kCodeSaturation, unsigned(upper) << 16 | (unsigned(lower) & 0xFFFF));
}

bool ZYNGen7_DBSStd3::WaitIdle(unsigned int instance) {
  zyn::Clock& clock = zyn::clock();
  const uint64_t deadline = clock.NowMs() + zyn::kGen7DbsBusyLimitMs;
  for (;;) {
    uint32_t status = 0;
    // Each poll is a whole command with its own time limit, so the wait can run past this deadline
    // by about one command.
    if (!Command(kGet, instance, kCodeStatus, 0, &status))
      return false;
    if ((status & 1) == 0)
      return true;
    if (clock.NowMs() >= deadline) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupDBS", __LINE__, "DBS nr %d stays busy.\n",
                                 int(instance));
      return false;
    }
    clock.SleepMs(zyn::kGen7DbsPollMs);
  }
}

// Run is set to 0 and the core must report idle before settings change; run goes to 1 after them.
// The flag ok chains the steps, so the commands that depend on it are skipped after a failure.
int ZYNGen7_DBSStd3::SetupDBS(uint8_t instance, unsigned int bypass, int dc_target, int lower, int upper) {
  GENMOD_BOUND_OR_FAIL("SetupDBS");
  if (instance >= m_nof_instances) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupDBS", __LINE__,
                               "Call not allowed, device does not contain DBS nr %d.\n", int(instance));
    return 0;
  }
  uint32_t version = 0;
  bool ok = Command(kGet, instance, kCodeVersion, 0, &version) != 0;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetupDBS", __LINE__, "Setting up DBS of version %u\n", version);
  ok = ok && Command(kSet, instance, kCodeRun, 0);
  ok = ok && WaitIdle(instance);
  if (bypass != 0)
    return ok ? Command(kSet, instance, kCodeBypass, 1) : 0;
  // Clears codes 1 to 12, bypass, run and saturation among them, so the settings below start from
  // zeros.
  for (unsigned int code = 1; code <= kLastClearedCode && ok; ++code)
    ok = Command(kSet, instance, code, 0) != 0;
  ok = ok && WaitIdle(instance);
  ok = ok && Command(kSet, instance, 0, 2048) && Command(kSet, instance, 1, 448) && Command(kSet, instance, 2, 0) &&
       Command(kSet, instance, kCodeBypass, 0);
  // The widest range while the core settles.
  SetDBSSaturationLevels(instance, -32768, 32767);
  ok = ok && Command(kSet, instance, 7, 0);
  if (m_resolution == 14) {
    // A 14-bit core gets a quarter of the target, so 1000 becomes 250. Halves round away from
    // zero: -10 becomes -3.
    dc_target = int(std::round(dc_target * 0.25));
  } else if (m_resolution != 0 && m_resolution != 16) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupDBS", __LINE__, "Unsupported DBS resolution detected: %u.\n",
                               m_resolution);
    ok = false;
  }
  ok = ok && Command(kSet, instance, kCodeDcTarget, unsigned(dc_target)) && Command(kSet, instance, 10, 2) &&
       Command(kSet, instance, kCodeRun, 1);
  // The requested limits replace the wide range once run has been set; 0 picks the defaults here
  // too.
  SetDBSSaturationLevels(instance, lower, upper);
  return ok ? 1 : 0;
}
