/*
 * Configures the DBS instances, whose internal registers are reached through a mailbox of command,
 * address, data, request and acknowledge registers on each instance's page. Command carries out
 * one such transaction, ReadDbsRegister and WriteDbsRegister wrap it, and the settings, saturation
 * and bypass calls build on those. The calls for a whole parameter set go through the instances in
 * order and return the size of the set on success, where the register calls return 0. Without a
 * successful Enumerate, transactions and whole-set calls end with -8.
 */
#include "gen4/ips/Gen4_Dbs.h"
#include "json/ParameterSetChecks.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Poll.h"

#include <cstring>

namespace {

constexpr unsigned kNofInstances = 0x28;
// The mailbox on an instance's page.
constexpr unsigned kInfo = 0x00, kCommand = 0x04, kUnused = 0x08, kAddress = 0x0C, kWriteData = 0x10, kRequest = 0x14,
                   kReadData = 0x18, kAck = 0x1C;
constexpr unsigned kCommandWrite = 1, kCommandRead = 2;

// Internal registers of an instance and the values an enabled one gets.
enum : unsigned {
  kDbsSetup0 = 0,
  kDbsSetup1 = 1,
  kDbsSetup2 = 2,
  kDbsBypass = 3,
  kDbsRun = 4,
  kDbsSaturation = 5,
  kDbsSetup7 = 7,
  kDbsLevel = 8,
  kDbsVersion = 9,
  kDbsSetup10 = 10,
  kDbsStatus = 11,
};
struct InternalWrite {
  unsigned address, value;
};
// Written in this order while the instance is stopped. Saturation is zeroed here and receives the
// caller's limits only after the run register is set.
constexpr InternalWrite kEnableSetup[] = {
    {kDbsSetup0, 1024}, {kDbsSetup1, 448}, {kDbsSetup2, 0}, {kDbsBypass, 0}, {kDbsSaturation, 0}, {kDbsSetup7, 0},
};
// A mask to be ANDed with the status word, not a bit position.
constexpr unsigned kBusyBit = 1;

constexpr int kMaxInstances = 8;
constexpr long kLevelMin = -32768, kLevelMax = 32767;

// Keeps the low 16 bits and reads them as signed: 0xFF9C becomes -100, and anything in the upper
// half is dropped.
long SignExtend16(unsigned v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

} // namespace

Gen4_Dbs::Gen4_Dbs(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

const std::string& Gen4_Dbs::GetModuleName() const {
  static const std::string name = "DBS";
  return name;
}

int Gen4_Dbs::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  // kReadData and kAck are not listed; the instance drives both, and WaitForAck depends on seeing
  // kAck change.
  return CacheRegisters({kNofInstances}, {kInfo, kCommand, kUnused, kAddress, kWriteData, kRequest});
}

int Gen4_Dbs::SoftReset() { return EnsureEnumerated() ? 0 : -8; }

int Gen4_Dbs::Reset() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

int Gen4_Dbs::GetNofInstances(int& n) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kNofInstances, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the number of DBS instances.\n");
    return rc;
  }
  // Clamped so that a huge register value cannot turn into a negative count.
  n = v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
  return 0;
}

// The stricter count for code that indexes the channel array of a parameter set. Single-instance
// calls use GetNofInstances and are not bound by kMaxInstances.
int Gen4_Dbs::GetNofSetInstances(int& n) {
  if (int rc = GetNofInstances(n))
    return rc;
  if (n > kMaxInstances) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware reports %d DBS instances but the API only supports %d.\n", n,
                        kMaxInstances);
    return -9;
  }
  return 0;
}

int Gen4_Dbs::ValidateInstance(int instance, unsigned& page) {
  int n = 0;
  if (int rc = GetNofInstances(n))
    return rc;
  if (int rc = ValidateIndex("DBS instance", instance, n))
    return rc;
  // Page 0 holds the instance count, so instance 0 lives on page 1.
  page = unsigned(instance) + 1;
  return 0;
}

int Gen4_Dbs::ValidateInstance(int instance) {
  unsigned page = 0;
  return ValidateInstance(instance, page);
}

// Polls until the acknowledge is nonzero (set) or zero (not set). A failed read and a time-out
// both come back as -9.
int Gen4_Dbs::WaitForAck(unsigned page, bool set) {
  zyn::Clock& clock = zyn::clock();
  for (unsigned reads = 1;; ++reads) {
    unsigned ack = 0;
    if (ReadRegister(int(page), kAck, ack) != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the ACK register.\n");
      return -9;
    }
    // Checked before the value just read is looked at, so the read that exceeds the limit ends the
    // wait whatever it returned.
    if (reads > zyn::kGen4DbsAckPolls + 1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout after reaching %d polls.\n", int(zyn::kGen4DbsAckPolls));
      return -9;
    }
    // Sleeping before the comparison means that even an immediate match costs one poll interval,
    // which adds up because every transaction waits twice.
    clock.SleepMs(zyn::kGen4DbsAckPollMs);
    if ((ack != 0) == set)
      return 0;
  }
}

// One full handshake: request low, wait for acknowledge low, fill the mailbox, request high, wait
// for acknowledge high, fetch data, request low. The second parameter is ignored, and read_data
// may be null for writes. Nothing here locks the mailbox, so transactions on one instance must not
// overlap.
int Gen4_Dbs::Command(int instance, unsigned, unsigned command, unsigned address, unsigned data, unsigned* read_data) {
  if (!EnsureEnumerated())
    return -8;
  unsigned page = 0;
  if (int rc = ValidateInstance(instance, page))
    return rc;
  const int p = int(page);
  // A transaction that failed halfway may have left the request high, so each one starts by
  // lowering it.
  if (int rc = WriteRegister(p, kRequest, 0u, 0u))
    return rc;
  // Without this wait, an acknowledge left over from the previous transaction could pass for the
  // answer to this one.
  if (int rc = WaitForAck(page, false))
    return rc;
  if (int rc = WriteRegister(p, kCommand, 0u, command))
    return rc;
  if (int rc = WriteRegister(p, kAddress, 0u, address))
    return rc;
  if (int rc = WriteRegister(p, kWriteData, 0u, data))
    return rc;
  // Raised last, when command, address and data are all in place.
  if (int rc = WriteRegister(p, kRequest, 0u, 1u))
    return rc;
  if (int rc = WaitForAck(page, true))
    return rc;
  // Must stay between the acknowledge and the final lowering of the request, while the answer
  // belongs to this transaction.
  if (read_data != nullptr)
    if (int rc = ReadRegister(p, kReadData, *read_data))
      return rc;
  // Does not wait for the acknowledge to drop; the next transaction does that at its start.
  return WriteRegister(p, kRequest, 0u, 0u);
}

int Gen4_Dbs::ReadDbsRegister(int instance, unsigned address, unsigned& value) {
  return Command(instance, 0, kCommandRead, address, 0, &value);
}

int Gen4_Dbs::WriteDbsRegister(int instance, unsigned address, unsigned value) {
  return Command(instance, 0, kCommandWrite, address, value, nullptr);
}

int Gen4_Dbs::SetDbsSaturationLevels(int instance, long lower, long upper) {
  // Upper limit in the high half, lower limit in the low half: -100 and 200 give 0x00C8FF9C.
  // Masking the lower limit keeps the sign bits of a negative value from overwriting the upper
  // one. The range is not checked here.
  const uint64_t word = (static_cast<uint64_t>(upper) << 16) | (static_cast<uint64_t>(lower) & 0xFFFF);
  return WriteDbsRegister(instance, kDbsSaturation, static_cast<unsigned>(word));
}

int Gen4_Dbs::Bypass(int instance, bool bypass) { return WriteDbsRegister(instance, kDbsBypass, bypass ? 1u : 0u); }

int Gen4_Dbs::LogVersion(int instance) {
  unsigned page = 0;
  if (int rc = ValidateInstance(instance, page))
    return rc;
  unsigned version = 0, info = 0;
  if (int rc = ReadDbsRegister(instance, kDbsVersion, version))
    return rc;
  if (int rc = ReadRegister(int(page), kInfo, info))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "DBS instance %d - version %u, %u bits, target std%u.\n", instance,
                      version & 0xFFFF, (info >> 8) & 0xFF, info & 0xFF);
  return 0;
}

int Gen4_Dbs::InitializeParameters(ZYNDbsParameters& parameters) {
  // Clears the whole set first, so entries beyond the reported instances read as zero. Id and
  // magic are already filled in if the count then fails.
  std::memset(&parameters, 0, sizeof parameters);
  parameters.id = ZYN_PARAMETER_ID_DBS;
  parameters.magic = zyn::kParameterMagic;
  int n = 0;
  if (int rc = GetNofSetInstances(n))
    return rc;
  for (int i = 0; i < n; ++i) {
    parameters.channel[i].level = 0;
    parameters.channel[i].lower_saturation_level = kLevelMin;
    parameters.channel[i].upper_saturation_level = kLevelMax;
    parameters.channel[i].enabled = 0;
  }
  // Success is the size, not 0, so callers have to compare with kParametersSize.
  return kParametersSize;
}

int Gen4_Dbs::ValidateParameters(ZYNDbsParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, parameters.id, ZYN_PARAMETER_ID_DBS,
                               "digital baseline stabilization (DBS) parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, parameters.magic, "digital baseline stabilization (DBS)"))
    return rc;
  int n = 0;
  if (int rc = GetNofSetInstances(n))
    return rc;
  // Holds the success value until a check fails. The loop goes on after an error, so one call logs
  // every bad field of every instance.
  int result = kParametersSize;
  for (int i = 0; i < n; ++i) {
    const ZYNDbsParametersChannel& c = parameters.channel[i];
    if (c.level < kLevelMin || c.level > kLevelMax) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid target level '%ld' for DBS channel %d, supported range is [-32768, 32767].\n",
                          static_cast<long>(c.level), i);
      result = -1;
    }
    // The lower limit may not be positive and the upper may not be negative, so zero always lies
    // within the pair and lower never exceeds upper.
    if (c.lower_saturation_level < kLevelMin || c.lower_saturation_level > 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid lower saturation level '%ld' for DBS channel %d, supported range is [-32768, "
                          "0].\n",
                          static_cast<long>(c.lower_saturation_level), i);
      result = -1;
    }
    if (c.upper_saturation_level < 0 || c.upper_saturation_level > kLevelMax) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid upper saturation level '%ld' for DBS channel %d, supported range is [0, "
                          "32767].\n",
                          static_cast<long>(c.upper_saturation_level), i);
      result = -1;
    }
  }
  return result;
}

// Stops the instance, waits for it to go idle, then writes either the full setup or just the
// limits and the bypass. The fields are not checked here; the overload for the whole set validates
// them first.
int Gen4_Dbs::SetParameters(int instance, ZYNDbsParametersChannel const& parameters) {
  if (int rc = WriteDbsRegister(instance, kDbsRun, 0))
    return rc;
  // Each check is a mailbox transaction with time-outs of its own; the wait
  // as a whole is bounded here.
  const int idle = gen4::PollUntil(uint64_t{zyn::kGen4DbsIdleLimitMs} * 1000u, [&] {
    unsigned status = 0;
    if (int rc = ReadDbsRegister(instance, kDbsStatus, status))
      return rc;
    return (status & kBusyBit) ? 1 : 0;
  });
  if (idle == 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout waiting for DBS instance %d to leave its busy state.\n",
                        instance);
    return -9;
  }
  if (idle != 0)
    return idle;
  if (parameters.enabled != 0) {
    for (const InternalWrite& w : kEnableSetup)
      if (int rc = WriteDbsRegister(instance, w.address, w.value))
        return rc;
    // A negative level is written sign-extended over the whole word; GetParameters uses only the
    // low 16 bits, so -5 reads back as -5.
    if (int rc = WriteDbsRegister(instance, kDbsLevel, static_cast<unsigned>(parameters.level)))
      return rc;
    if (int rc = WriteDbsRegister(instance, kDbsSetup10, 2))
      return rc;
    if (int rc = WriteDbsRegister(instance, kDbsRun, 1))
      return rc;
    if (int rc = SetDbsSaturationLevels(instance, parameters.lower_saturation_level, parameters.upper_saturation_level))
      return rc;
  } else {
    if (int rc = SetDbsSaturationLevels(instance, parameters.lower_saturation_level, parameters.upper_saturation_level))
      return rc;
    // GetParameters takes this bit as the sign of a disabled instance, while the setup table
    // clears it for an enabled one.
    if (int rc = Bypass(instance, true))
      return rc;
  }
  return kChannelSize;
}

// The whole set is validated before the first write, so a bad field changes nothing. A hardware
// failure at instance i leaves the earlier ones with their new settings.
int Gen4_Dbs::SetParameters(ZYNDbsParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const int valid = ValidateParameters(parameters);
  if (valid != kParametersSize)
    return valid;
  int n = 0;
  if (int rc = GetNofSetInstances(n))
    return rc;
  for (int i = 0; i < n; ++i) {
    const int rc = SetParameters(i, parameters.channel[i]);
    if (rc != kChannelSize)
      return rc;
  }
  return kParametersSize;
}

int Gen4_Dbs::GetParameters(int instance, ZYNDbsParametersChannel& parameters) {
  unsigned bypass = 0, level = 0, saturation = 0;
  if (int rc = ReadDbsRegister(instance, kDbsBypass, bypass))
    return rc;
  if (int rc = ReadDbsRegister(instance, kDbsLevel, level))
    return rc;
  if (int rc = ReadDbsRegister(instance, kDbsSaturation, saturation))
    return rc;
  // Derived from the bypass register, not from the run register.
  parameters.enabled = (bypass & 1) == 0 ? 1 : 0;
  parameters.level = SignExtend16(level);
  parameters.lower_saturation_level = SignExtend16(saturation);
  parameters.upper_saturation_level = SignExtend16(saturation >> 16);
  return kChannelSize;
}

int Gen4_Dbs::GetParameters(ZYNDbsParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  // Fills in id and magic too, so the set read here passes the id and magic checks when it is
  // handed back to SetParameters.
  const int init = InitializeParameters(parameters);
  if (init != kParametersSize)
    return init;
  int n = 0;
  if (int rc = GetNofSetInstances(n))
    return rc;
  for (int i = 0; i < n; ++i) {
    const int rc = GetParameters(i, parameters.channel[i]);
    if (rc != kChannelSize)
      return rc;
  }
  return kParametersSize;
}
