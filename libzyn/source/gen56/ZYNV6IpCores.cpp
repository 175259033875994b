// The Gen6 firmware's IP cores (KQP interleaving correction, DBS baseline
// stabilisation) commanded through the KRVIP mailbox registers.
#include "ZYNV6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <iterator>

namespace {
// Commands the firmware's correction cores through one mailbox and sets up baseline stabilisation
// with it. SendIPCommand is the common path: it writes a command and two arguments, raises a start
// bit, polls a done bit and fetches the answer. KQP cores come first in the mailbox numbering and
// DBS cores follow from m_first_dbs_ip. The two Verify methods lower the instance counts that
// later calls are checked against. Reset and frequency calibration skip the mailbox and use bits
// of the control register.
constexpr unsigned kDefaultPolls = 100;
constexpr unsigned kTimeoutAnswer = 0xFEFE;
constexpr unsigned kAllOnes = 0xFFFFFFFF;

// Start bit in KRVIP_USR_CMD_O_ADDR and done bit in KRVIP_STATUS_ADDR.
struct IpHandshake {
  unsigned start;
  unsigned done;
};
// Instances 0 and 2 share done bit 9, and 1 and 3 share done bit 25, so a done bit alone does not
// tell which core answered.
constexpr IpHandshake kHandshake[] = {{8, 9}, {9, 25}, {10, 9}, {11, 25}};

// KQP command codes; DBS commands and registers.
constexpr unsigned kKqpBypass = 6, kKqpEstimation = 7, kKqpVersion = 14;
constexpr unsigned kDbsWrite = 1, kDbsRead = 2;
constexpr unsigned kDbsCycles = 0, kDbsEnable = 4, kDbsBypass = 3, kDbsSaturation = 5, kDbsVersion = 9, kDbsBusy = 11,
                   kDbsLastCleared = 12;
constexpr int kFullLower = -32768, kFullUpper = 32767;

// Frequency-calibration and reset bits of KRVIP_CONTROL_O_ADDR, per KQP instance.
constexpr unsigned kFrequencyBit[2] = {2, 10};
// Two entries per table, which is why callers refuse instances above 1 before indexing.
constexpr unsigned kResetBit[2] = {3, 11};
constexpr unsigned kResetMs = 100;
} // namespace

int ZYNV6::SendIPCommand(unsigned int instance, unsigned int command, unsigned int argument1, unsigned int argument2,
                         unsigned int* answer) {
  // Valid numbers run from 0 to m_first_dbs_ip + m_dbs_instances - 1: with 2 and 2, instance 3
  // passes and 4 is refused. The 64-bit sums keep a huge instance from wrapping to 0.
  if (uint64_t(m_first_dbs_ip) + m_dbs_instances < uint64_t(instance) + 1) {
    G56_LOG(kLogError, "SendIPCommand not allowed, device does not contain KQP nr %d.\n", int(instance));
    return 0;
  }
  if (instance >= std::size(kHandshake))
    return 0;
  const IpHandshake h = kHandshake[instance];
  const unsigned polls = m_ip_poll_limit != 0 ? m_ip_poll_limit : kDefaultPolls;
  // The start bit goes low first so that setting it makes a new edge, and it is set last so that
  // the command and arguments are already in place.
  const bool sent = ClearBit("KRVIP_USR_CMD_O_ADDR", h.start) && WriteField("KRVIP_USR_CMD_O_ADDR", 0, 8, command) &&
                    WriteNamed("KRVIP_USR_ARG1_O_ADDR", 0, argument1) &&
                    WriteNamed("KRVIP_USR_ARG2_O_ADDR", 0, argument2) && SetBit("KRVIP_USR_CMD_O_ADDR", h.start);
  bool answered = (unsigned(ReadNamed("KRVIP_STATUS_ADDR")) >> h.done) & 1;
  // The status read above costs no pause. With the default limit of 100, a done bit counts up to
  // the 99th read in this loop; at the 100th it is a time-out.
  for (unsigned k = 1; !answered && k <= polls; ++k) {
    Pause(1);
    if ((unsigned(ReadNamed("KRVIP_STATUS_ADDR")) >> h.done) & 1) {
      answered = k < polls;
      break;
    }
  }
  // On a time-out the caller gets this value together with result 0.
  unsigned value = kTimeoutAnswer;
  int result = 0;
  if (answered) {
    value = unsigned(ReadNamed("KRVIP_USR_RTN_ADDR"));
    // The answer is read before the start bit drops. ClearBit stands ahead of sent so that the bit
    // is cleared even when an earlier write failed.
    result = ClearBit("KRVIP_USR_CMD_O_ADDR", h.start) && sent ? 1 : 0;
  } else {
    ClearBit("KRVIP_USR_CMD_O_ADDR", h.start);
  }
  if (answer != nullptr)
    *answer = value;
  return result;
}

int ZYNV6::GetIPInstanceFromDBSInstance(unsigned char dbs, unsigned char* ip) {
  if (ip == nullptr) {
    G56_LOG(kLogError, "NULL-pointer was given for answer\n");
    return 0;
  }
  *ip = uint8_t(dbs + m_first_dbs_ip);
  return 1;
}

// A missing instance lowers the count: the highest numbers become unreachable.
int ZYNV6::VerifyKQPInstances() {
  unsigned count = m_kqp_instances;
  for (int k = int(m_kqp_instances) - 1; k >= 0; --k) {
    unsigned version = 0;
    if (IpCommand(unsigned(k), kKqpVersion, 0, 0, &version)) {
      G56_LOG(kLogInfo, "KQP instance %d verified, core version %d.\n", k, int(version));
    } else {
      G56_LOG(kLogInfo, "KQP instance %d not found, disallowing KQP commands for this instance.\n", k);
      --count;
    }
  }
  // With two instances and one silent, the count becomes 1 and KqpAllowed accepts just instance 0.
  // m_first_dbs_ip is untouched, so DBS mailbox numbers stay the same.
  m_kqp_instances = count;
  return 1;
}

int ZYNV6::VerifyDBSInstances() {
  unsigned count = m_dbs_instances;
  for (int k = int(uint8_t(m_dbs_instances)) - 1; k >= 0; --k) {
    unsigned char ip = 0;
    unsigned version = 0;
    GetIPInstanceFromDBSInstance(uint8_t(k), &ip);
    if (IpCommand(ip, kDbsRead, kDbsVersion, 0, &version)) {
      G56_LOG(kLogInfo, "DBS instance %d verified, core version %d.\n", k, int(version));
    } else {
      G56_LOG(kLogInfo, "DBS instance %d not found, disallowing DBS commands for this instance.\n", k);
      --count;
    }
  }
  // SendIPCommand's range check uses this count too, so a lowered count also closes the top
  // mailbox numbers.
  m_dbs_instances = count;
  return 1;
}

// ---- KQP ----

bool ZYNV6::KqpAllowed(unsigned char instance, char const* message) {
  if (instance < m_kqp_instances)
    return true;
  G56_LOG(kLogError, message, int(instance));
  return false;
}

namespace {
char const kKqpRefused[] = "Call not allowed, device does not contain KQP nr %d.\n";
} // namespace

int ZYNV6::ResetInterleavingIP(unsigned char instance) {
  if (!KqpAllowed(instance, "ResetInterleavingIP not allowed, device does not contain KQP nr %d.\n") || instance > 1)
    return 0;
  const int set = SetBit("KRVIP_CONTROL_O_ADDR", kResetBit[instance]);
  if (!set)
    return 0;
  Pause(kResetMs);
  return ClearBit("KRVIP_CONTROL_O_ADDR", kResetBit[instance]) ? 1 : 0;
}

// Bypass and estimation: a set answers its command number, a query the mode.
int ZYNV6::SetKqpMode(unsigned char instance, unsigned int command, unsigned int on) {
  if (!KqpAllowed(instance, kKqpRefused))
    return 0;
  unsigned answer = 0;
  // A set succeeds when the core echoes the command: switching bypass on sends 6 with argument 1
  // and must get 6 back.
  return IpCommand(instance, command, on ? 1 : 0, 0, &answer) && answer == command ? 1 : 0;
}

// A null `on` fails before any access.
int ZYNV6::GetKqpMode(unsigned char instance, unsigned int command, unsigned int* on) {
  if (on == nullptr || !KqpAllowed(instance, kKqpRefused))
    return 0;
  unsigned answer = 0;
  // An all-ones argument asks for the mode instead of setting it. The mode written to `on` has
  // meaning only when the result is 1, since a time-out answer is nonzero too.
  const int result = IpCommand(instance, command, kAllOnes, 0, &answer);
  *on = answer != 0 ? 1 : 0;
  return result;
}

int ZYNV6::SetInterleavingIPEstimationMode(unsigned char instance, unsigned int on) {
  return SetKqpMode(instance, kKqpEstimation, on);
}
int ZYNV6::GetInterleavingIPEstimationMode(unsigned char instance, unsigned int* on) {
  return GetKqpMode(instance, kKqpEstimation, on);
}
int ZYNV6::SetInterleavingIPBypassMode(unsigned char instance, unsigned int on) {
  return SetKqpMode(instance, kKqpBypass, on);
}
int ZYNV6::GetInterleavingIPBypassMode(unsigned char instance, unsigned int* on) {
  return GetKqpMode(instance, kKqpBypass, on);
}

int ZYNV6::SetInterleavingIPFrequencyCalibrationMode(unsigned char instance, unsigned int on) {
  if (!KqpAllowed(instance, kKqpRefused) || instance > 1)
    return 0;
  return WriteField("KRVIP_CONTROL_O_ADDR", kFrequencyBit[instance], 1, on ? 1 : 0) ? 1 : 0;
}

int ZYNV6::GetInterleavingIPFrequencyCalibrationMode(unsigned char instance, unsigned int* on) {
  if (on == nullptr || !KqpAllowed(instance, kKqpRefused))
    return 0;
  const unsigned control = unsigned(ReadNamed("KRVIP_CONTROL_O_ADDR"));
  if (instance > 1) {
    *on = 0;
    return 0;
  }
  *on = (control >> kFrequencyBit[instance]) & 1;
  return 1;
}

// ---- DBS ----

int ZYNV6::DbsWrite(unsigned char ip, unsigned int reg, unsigned int value) {
  unsigned answer = 0;
  return IpCommand(ip, kDbsWrite, reg, value, &answer);
}

int ZYNV6::DbsRead(unsigned char ip, unsigned int reg, unsigned int* value) {
  return IpCommand(ip, kDbsRead, reg, 0, value);
}

// The core's busy flag gets the bound of the Gen4 DBS driver.
bool ZYNV6::DbsWaitIdle(unsigned char ip) {
  const uint64_t start = zyn::clock().NowMs();
  for (;;) {
    unsigned busy = 0;
    if (!DbsRead(ip, kDbsBusy, &busy))
      return false;
    if (!(busy & 1))
      return true;
    // The limit is measured by the clock rather than by counting rounds, because one register read
    // can itself wait many milliseconds in the mailbox. The test follows the read, so an idle core
    // passes at once.
    if (zyn::clock().NowMs() - start >= zyn::kGen4DbsIdleLimitMs) {
      G56_LOG(kLogError, "DBS stayed busy for %u ms.\n", unsigned(zyn::kGen4DbsIdleLimitMs));
      return false;
    }
    Pause(1);
  }
}

int ZYNV6::SetDBSSaturationLevels(unsigned char dbs, int lower, int upper) {
  bool ok = true;
  // Zero selects the default level. A bad lower level is remembered rather than returned at once,
  // so a bad upper level is logged in the same call.
  if (lower == 0) {
    lower = m_dbs_lower_default;
  } else if (lower < kFullLower || lower > -1) {
    G56_LOG(kLogError, "DBS Lower saturation level out of bounds\n");
    ok = false;
  }
  if (upper == 0) {
    upper = m_dbs_upper_default;
  } else if (upper < 1 || upper > kFullUpper) {
    G56_LOG(kLogError, "DBS Upper saturation level out of bounds\n");
    return 0;
  }
  unsigned char ip = 0;
  if (!ok || !GetIPInstanceFromDBSInstance(dbs, &ip))
    return 0;
  // Upper level in the high half, lower in the low half as 16-bit two's complement: -256 and 256
  // give 0x0100FF00.
  const unsigned value = (unsigned(upper) << 16) + (unsigned(lower) & 0xFFFF);
  return DbsWrite(ip, kDbsSaturation, value);
}

int ZYNV6::SetupDBS(unsigned char dbs, unsigned int bypass, int dc_target, int lower, int upper) {
  if (dbs >= m_dbs_instances) {
    G56_LOG(kLogError, "Call not allowed, device does not contain DBS nr %d.\n", int(dbs));
    return 0;
  }
  unsigned char ip = 0;
  GetIPInstanceFromDBSInstance(dbs, &ip);
  unsigned version = 0;
  const bool have_version = DbsRead(ip, kDbsVersion, &version) != 0;
  G56_LOG(kLogInfo, "Setting up DBS of version %u\n", have_version ? version : 0u);
  // The version read doubles as a presence test. The core is disabled and must be idle before its
  // other registers change.
  bool ok = have_version && DbsWrite(ip, kDbsEnable, 0) && DbsWaitIdle(ip);
  if (bypass)
    return ok && DbsWrite(ip, kDbsBypass, 1) ? 1 : 0;
  // Clearing registers 1 to 12 also undoes a bypass left in register 3. Register 0 is left out
  // because the cycle count is written to it below.
  for (unsigned r = 1; ok && r <= kDbsLastCleared; ++r)
    ok = DbsWrite(ip, r, 0) != 0;
  ok = ok && DbsWaitIdle(ip);
  unsigned cycles = 0;
  ok = ok && GetDBSCyclesPerAcc(&cycles);
  bool full_range_sent = false;
  if (ok) {
    ok = DbsWrite(ip, kDbsCycles, cycles) && DbsWrite(ip, 1, 448) && DbsWrite(ip, 2, 0) && DbsWrite(ip, 3, 0);
    if (ok) {
      full_range_sent = true;
      // The saturation range is fully open while the core is configured, and the enable register
      // is written last.
      ok = SetDBSSaturationLevels(dbs, kFullLower, kFullUpper) && DbsWrite(ip, 7, 0) &&
           DbsWrite(ip, 8, unsigned(dc_target)) && DbsWrite(ip, 10, 2) && DbsWrite(ip, kDbsEnable, 1);
    }
  }
  // If the set-up stopped before the full range was sent, it is sent here, so the requested levels
  // below come after it on either path.
  if (!full_range_sent)
    SetDBSSaturationLevels(dbs, kFullLower, kFullUpper);
  SetDBSSaturationLevels(dbs, lower, upper);
  return ok ? 1 : 0;
}
