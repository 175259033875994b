#include "zyn56/modules/ZYN56_DBS.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cmath>
#include <vector>

using zyn56::kAbsent;

namespace dbs {
const Family kZYN5{4, false, false};
const Family kZYN6{8, true, true};
} // namespace dbs

// Instance i's mailbox at 0x10 + 0x40 i: command, code, argument 1 and 2,
// result, status, (unused), identification, resolution.
const unsigned int ZYN56_DBS::m_rf_addr[74][2] = {
    {0x00, kAbsent},  {0x04, kAbsent},  {0x10, kAbsent},  {0x14, kAbsent},  {0x18, kAbsent},  {0x1C, kAbsent},
    {0x20, kAbsent},  {0x24, kAbsent},  {0x28, kAbsent},  {0x2C, kAbsent},  {0x30, kAbsent},  {0x50, kAbsent},
    {0x54, kAbsent},  {0x58, kAbsent},  {0x5C, kAbsent},  {0x60, kAbsent},  {0x64, kAbsent},  {0x68, kAbsent},
    {0x6C, kAbsent},  {0x70, kAbsent},  {0x90, kAbsent},  {0x94, kAbsent},  {0x98, kAbsent},  {0x9C, kAbsent},
    {0xA0, kAbsent},  {0xA4, kAbsent},  {0xA8, kAbsent},  {0xAC, kAbsent},  {0xB0, kAbsent},  {0xD0, kAbsent},
    {0xD4, kAbsent},  {0xD8, kAbsent},  {0xDC, kAbsent},  {0xE0, kAbsent},  {0xE4, kAbsent},  {0xE8, kAbsent},
    {0xEC, kAbsent},  {0xF0, kAbsent},  {0x110, kAbsent}, {0x114, kAbsent}, {0x118, kAbsent}, {0x11C, kAbsent},
    {0x120, kAbsent}, {0x124, kAbsent}, {0x128, kAbsent}, {0x12C, kAbsent}, {0x130, kAbsent}, {0x150, kAbsent},
    {0x154, kAbsent}, {0x158, kAbsent}, {0x15C, kAbsent}, {0x160, kAbsent}, {0x164, kAbsent}, {0x168, kAbsent},
    {0x16C, kAbsent}, {0x170, kAbsent}, {0x190, kAbsent}, {0x194, kAbsent}, {0x198, kAbsent}, {0x19C, kAbsent},
    {0x1A0, kAbsent}, {0x1A4, kAbsent}, {0x1A8, kAbsent}, {0x1AC, kAbsent}, {0x1B0, kAbsent}, {0x1D0, kAbsent},
    {0x1D4, kAbsent}, {0x1D8, kAbsent}, {0x1DC, kAbsent}, {0x1E0, kAbsent}, {0x1E4, kAbsent}, {0x1E8, kAbsent},
    {0x1EC, kAbsent}, {0x1F0, kAbsent}};

namespace {
enum Mailbox { kGo = 0, kCode = 1, kArg1 = 2, kArg2 = 3, kResult = 4, kStatus = 5, kIdent = 7, kResolution = 8 };
enum CoreRegister { kBypass = 3, kEnable = 4, kSaturation = 5, kDcTarget = 8, kVersion = 9, kBusy = 11 };
constexpr unsigned int kReadCore = 2;
constexpr int kFullLower = -32768, kFullUpper = 32767;
} // namespace

ZYN56_DBS::ZYN56_DBS(GenMod_Register* reg, ZYNTraceLogger* logger, const dbs::Family& family)
    : ZYN56_Module(reg, logger, zyn56::kDBS, m_rf_addr, 2 + 9 * family.max_instances), m_family(family) {}

int ZYN56_DBS::Init(unsigned int base) {
  if (!ZYN56_Module::Init(base))
    return 0;
  unsigned int v = 0;
  m_nof_instances = Read(MailboxRegister(0, kIdent), &v) ? v >> 16 : 0;
  // Only the instances the module has mailboxes for can be reached.
  if (m_nof_instances > m_family.max_instances) {
    ZYN56_WARN("Init", "The DBS module reports %u instances, only %u are used.\n", m_nof_instances,
               m_family.max_instances);
    m_nof_instances = m_family.max_instances;
  }
  m_resolution = Read(MailboxRegister(0, kResolution), &v) ? v : 0xFFFFFFFF;
  return 1;
}

int ZYN56_DBS::GetNofDBSInstances(unsigned int* count) {
  GENMOD_BOUND_OR_FAIL("GetNofDBSInstances");
  if (!count) {
    if (m_family.strict_reset)
      ZYN56_ERROR("GetNofDBSInstances", "Invalid reference to memory.\n");
    return 0;
  }
  *count = m_nof_instances;
  return 1;
}

unsigned int ZYN56_DBS::Block(unsigned int instance) const {
  if (m_family.refuse_unknown_instance)
    return instance;
  return instance >= 1 && instance <= 3 ? instance : 0;
}

int ZYN56_DBS::Command(unsigned int code, unsigned int instance, unsigned int argument1, unsigned int argument2,
                       unsigned int* result) {
  GENMOD_BOUND_OR_FAIL("Command");
  if (m_family.refuse_unknown_instance && instance >= m_nof_instances) {
    ZYN56_ERROR("Command", "Call not allowed, device does not contain DBS no. %d.\n", int(instance));
    return 0;
  }
  const unsigned int block = Block(instance);
  unsigned int polls = 0;
  // One budget of polls for the whole command: ready, then done.
  auto wait_status = [&](bool done) {
    for (;;) {
      unsigned int status = 0;
      if (!Read(MailboxRegister(block, kStatus), &status))
        return false;
      if ((status != 0) == done)
        return true;
      if (++polls > zyn::kDbsCommandPolls) {
        ZYN56_ERROR("Command", "DBS instance %u did not complete command %u in time.\n", instance, code);
        return false;
      }
      zyn::clock().SleepMs(zyn::kDbsPollMs);
    }
  };
  const bool idle = Write(MailboxRegister(block, kGo), 0, 0) != 0;
  if (!wait_status(false) || !idle)
    return 0;
  if (!Write(MailboxRegister(block, kCode), 0, code) || !Write(MailboxRegister(block, kArg1), 0, argument1) ||
      !Write(MailboxRegister(block, kArg2), 0, argument2) || !Write(MailboxRegister(block, kGo), 0, 1))
    return 0;
  if (!wait_status(true))
    return 0;
  if (result && !Read(MailboxRegister(block, kResult), result))
    return 0;
  return Write(MailboxRegister(block, kGo), 0, 0);
}

int ZYN56_DBS::SetDBSSaturationLevels(unsigned char instance, int lower, int upper) {
  bool lower_ok = true;
  if (lower == 0) {
    lower = m_default_lower;
  } else if (lower < -32768 || lower > 0) {
    ZYN56_ERROR("SetDBSSaturationLevels", "DBS Lower saturation level out of bounds\n");
    lower_ok = false;
  }
  if (upper == 0) {
    upper = m_default_upper;
  } else if (upper < 1 || upper > 32767) {
    ZYN56_ERROR("SetDBSSaturationLevels", "DBS Upper saturation level out of bounds\n");
    return 0;
  }
  if (!lower_ok)
    return 0;
  return WriteCore(instance, kSaturation, (unsigned(upper) << 16) + (unsigned(lower) & 0xFFFF));
}

int ZYN56_DBS::WaitNotBusy(unsigned int first, unsigned int last) {
  for (unsigned int round = 0;; ++round) {
    bool busy = false;
    for (unsigned int i = first; i <= last; ++i) {
      unsigned int status = 0;
      if (!Command(kReadCore, i, kBusy, 0, &status))
        return 0;
      busy = busy || (status & 1u) != 0;
    }
    if (!busy)
      return 1;
    if (round >= zyn::kDbsCommandPolls) {
      ZYN56_ERROR("WaitNotBusy", "DBS core stays busy.\n");
      return 0;
    }
    zyn::clock().SleepMs(zyn::kDbsPollMs);
  }
}

int ZYN56_DBS::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  int result = 1;
  const unsigned int level = m_family.strict_reset ? ZYN_TRACE_LEVEL_ERROR : ZYN_TRACE_LEVEL_INFO;
  for (unsigned int i = 0; i < m_nof_instances; ++i) {
    unsigned int ident = 0, version = 0;
    const bool ident_ok = Read(MailboxRegister(Block(i), kIdent), &ident) != 0;
    const bool bypass_ok = WriteCore(i, kBypass, 1) != 0;
    const bool version_ok = Command(kReadCore, i, kVersion, 0, &version) != 0;
    const int id = int(ident & 0xFFFF), of = int(ident >> 16);
    if (version_ok)
      ZYN56_INFO("Reset", "DBS instance %d identifying as %d of %d verified, core version %d.\n", int(i), id, of,
                 int(version));
    else
      m_logger->LogMessageAtLine(level, "Reset", __LINE__,
                                 "DBS instance %d identifying as %d of %d did not respond to version request.\n",
                                 int(i), id, of);
    if (!m_family.strict_reset)
      continue;
    if (!ident_ok)
      ZYN56_ERROR("Reset", "Failed to read DBS register for instance %d.\n", int(i));
    if (!bypass_ok)
      ZYN56_ERROR("Reset", "DBS instance %d identifying as %d of %d failed to respond.\n", int(i), id, of);
    if (!ident_ok || !bypass_ok || !version_ok)
      result = 0;
  }
  return result;
}

int ZYN5_DBS::SetupDBS(unsigned char instance_code, unsigned int mode, int dc_target, int lower, int upper) {
  static const char* const fn = "SetupDBS";
  unsigned int first = instance_code, last = instance_code;
  bool known = instance_code <= 127;
  if (instance_code == 254) {
    first = 0, last = 1, known = true;
  } else if (instance_code == 253) {
    first = 2, last = 3, known = true;
  } else if (instance_code == 255) {
    first = 0, last = 3, known = true;
  }
  if (!known || last >= m_nof_instances) {
    ZYN56_ERROR(fn, "Call not allowed, device does not contain DBS nr %d.\n",
                int(instance_code < 253 ? instance_code : last));
    return 0;
  }
  const bool bypass = (mode & 1u) != 0, quick = (mode & 2u) != 0, update_only = (mode & 4u) != 0;
  bool ok = true;
  if (quick) {
    ZYN56_INFO(fn, "Setting up DBS (quick config mode)\n");
  } else if (update_only) {
    ZYN56_INFO(fn, "Setting up DBS (update dc target only)\n");
  } else {
    for (unsigned int i = first; ok && i <= last; ++i) {
      unsigned int version = 0;
      ok = Command(kReadCore, i, kVersion, 0, &version) != 0;
      if (ok)
        ZYN56_INFO(fn, "Setting up DBS of version %u (core %u)\n", version, i);
    }
  }
  if (update_only) {
    ok = true;
  } else {
    for (unsigned int i = first; ok && i <= last; ++i)
      ok = WriteCore(i, kEnable, 0) != 0;
    if (ok)
      ok = WaitNotBusy(first, last) != 0;
  }
  if (m_resolution == 14) {
    dc_target = int(std::roundf(float(dc_target) * 0.25f));
  } else if (m_resolution != 0 && m_resolution != 16) {
    ZYN56_ERROR(fn, "Unsupported DBS resolution detected: %u.\n", m_resolution);
    ok = false;
    dc_target = 0;
  }
  if (bypass) {
    for (unsigned int i = first; ok && i <= last; ++i)
      ok = WriteCore(i, kBypass, 1) != 0;
    return ok;
  }
  if (update_only) {
    for (unsigned int i = first; ok && i <= last; ++i)
      ok = WriteCore(i, kDcTarget, unsigned(dc_target)) != 0;
    return ok;
  }
  if (!quick) {
    for (unsigned int i = first; i <= last; ++i)
      for (unsigned int r = 1; ok && r <= 12; ++r)
        ok = WriteCore(i, r, 0) != 0;
    if (ok)
      ok = WaitNotBusy(first, last) != 0;
    for (unsigned int i = first; i <= last; ++i) {
      if (ok)
        ok = WriteCore(i, 0, 1024) && WriteCore(i, 1, 448) && WriteCore(i, 2, 0) && WriteCore(i, kBypass, 0);
      SetDBSSaturationLevels((unsigned char)i, kFullLower, kFullUpper);
      if (ok)
        ok = WriteCore(i, 7, 0) && WriteCore(i, kDcTarget, unsigned(dc_target)) && WriteCore(i, 10, 2);
    }
  } else {
    for (unsigned int i = first; i <= last; ++i) {
      if (ok && WriteCore(i, 10, 0) && WriteCore(i, kBypass, 0)) {
        SetDBSSaturationLevels((unsigned char)i, kFullLower, kFullUpper);
        ok = WriteCore(i, 7, 0) && WriteCore(i, 6, 0);
      } else {
        SetDBSSaturationLevels((unsigned char)i, kFullLower, kFullUpper);
        ok = false;
      }
    }
    for (unsigned int i = first; ok && i <= last; ++i)
      ok = WriteCore(i, kDcTarget, unsigned(dc_target)) && WriteCore(i, 10, 2);
  }
  for (unsigned int i = first; i <= last; ++i) {
    if (ok)
      ok = WriteCore(i, kEnable, 1) != 0;
    SetDBSSaturationLevels((unsigned char)i, lower, upper);
  }
  return ok;
}

int ZYN6_DBS::SetupDBS(unsigned char instance, unsigned int bypass, int dc_target, int lower, int upper) {
  static const char* const fn = "SetupDBS";
  if (instance >= m_nof_instances) {
    ZYN56_ERROR(fn, "Call not allowed, device does not contain DBS no. %d.\n", int(instance));
    return 0;
  }
  unsigned int version = 0;
  const bool version_ok = Command(kReadCore, instance, kVersion, 0, &version) != 0;
  if (!version_ok)
    version = 0;
  ZYN56_INFO(fn, "Setting up DBS of version %u\n", version);
  bool ok = version_ok && WriteCore(instance, kEnable, 0) && WaitNotBusy(instance, instance);
  if (bypass != 0)
    return ok && WriteCore(instance, kBypass, 1);
  if (ok) {
    for (unsigned int r = 1; ok && r <= 12; ++r)
      ok = WriteCore(instance, r, 0) != 0;
    ok = ok && WaitNotBusy(instance, instance) && WriteCore(instance, 0, 1024) && WriteCore(instance, 1, 448) &&
         WriteCore(instance, 2, 0) && WriteCore(instance, kBypass, 0);
  }
  SetDBSSaturationLevels(instance, kFullLower, kFullUpper);
  if (ok && m_resolution == 10) {
    const int result = WriteCore(instance, 7, 0) &&
                       WriteCore(instance, kDcTarget, unsigned(int(std::roundf(float(dc_target) * 0.015625f)))) &&
                       WriteCore(instance, 10, 2) && WriteCore(instance, kEnable, 1);
    SetDBSSaturationLevels(instance, lower, upper);
    return result;
  }
  if (ok)
    WriteCore(instance, 7, 0);
  if (m_resolution != 10)
    ZYN56_ERROR(fn, "Unsupported DBS resoultion detected: %u.\n", m_resolution);
  SetDBSSaturationLevels(instance, lower, upper);
  return 0;
}
