#include "GenericModules/GenMod_KQPstd3.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
const unsigned int kKqpMap[8][2] = {{0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
                                    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}};
enum { kCommand = 0, kIpWord, kArgument1, kArgument2, kHandshake, kResponse, kErrorCode, kStatusOutput };
constexpr unsigned int kRequest = 0, kAcknowledge = 1;
constexpr unsigned int kPosted = 1u << 28;
constexpr unsigned int kResetWord[2] = {0x40000000, 0x80000000};
constexpr unsigned int kBypassIp[2] = {0x40000007, 0x80000007};
constexpr unsigned int kBypassCommand = 3;
constexpr unsigned int kHoldInReset = 0x80;
constexpr unsigned int kCmdAutoTemperature = 56;

const unsigned int kGlitchMap[5][2] = {
    {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}};
} // namespace

GenMod_KQPstd3::GenMod_KQPstd3(HWIF* transport, GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_GenMod_KQPstd3, kKqpMap, 8), m_transport(transport) {}

int GenMod_KQPstd3::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  m_nof_instances = 0;
  ResetInstanceRaw(kHoldInReset | 0);
  ResetInstanceRaw(kHoldInReset | 1);
  return 1;
}

void GenMod_KQPstd3::UnknownInstance(const char* function, int line, unsigned int instance) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Unknown IP instance %d.\n", int(instance));
}

int GenMod_KQPstd3::SendIPCommand(unsigned int ip, unsigned int command, unsigned int argument1, unsigned int argument2,
                                  uint32_t* result) {
  GENMOD_BOUND_OR_FAIL("SendIPCommand");
  const bool posted = (ip & kPosted) != 0;
  unsigned int back = 0;
  // A posted command with a first argument refreshes only the arguments.
  const bool sent = WriteBit(kHandshake, kRequest, false) &&
                    ((posted && argument1 != 0) || (Write(kIpWord, 0, ip) && Write(kCommand, 0, command))) &&
                    Write(kArgument1, 0, argument1) && Write(kArgument2, 0, argument2) && Read(kArgument2, &back) &&
                    WriteBit(kHandshake, kRequest, true);
  if (posted)
    return sent ? 1 : 0;
  bool acknowledged = false;
  zyn::Clock& clock = zyn::clock();
  for (unsigned int poll = 0; sent && !acknowledged && poll < zyn::kGen7KqpAckPolls; ++poll) {
    unsigned int handshake = 0;
    if (Read(kHandshake, &handshake) && (handshake & 1u << kAcknowledge))
      acknowledged = true;
    else
      clock.SleepMs(zyn::kGen7KqpAckPollMs);
  }
  bool ok = false;
  if (!acknowledged) {
    unsigned int status = 0;
    Read(kStatusOutput, &status);
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SendIPCommand", __LINE__,
                               "KQP ip 0x%08X, command 0x%08X timed out while waiting for ACK (status output %08X).\n",
                               ip, command, status);
    if (result)
      *result = 0xFFFFFFFF;
  } else {
    unsigned int response = 0, error = 0;
    const bool read = Read(kResponse, &response) && Read(kErrorCode, &error);
    if (read && error != 0) {
      if (result)
        *result = error;
    } else {
      if (result)
        *result = response;
      ok = read;
    }
  }
  return WriteBit(kHandshake, kRequest, false) && ok ? 1 : 0;
}

int GenMod_KQPstd3::ResetInstanceRaw(unsigned int flags) {
  GENMOD_BOUND_OR_FAIL("ResetInstanceRaw");
  const unsigned int instance = flags & 0xF;
  if (instance >= kMaxInstances) {
    UnknownInstance("ResetInstanceRaw", __LINE__, instance);
    return 0;
  }
  if (!Write(kHandshake, 0, kResetWord[instance]))
    return 0;
  if (flags & kHoldInReset)
    return 1;
  return Write(kHandshake, 0, 0);
}

int GenMod_KQPstd3::ResetInstance(unsigned int flags) {
  if (!ResetInstanceRaw(flags))
    return 0;
  // The bypass survives the reset.
  if (!(flags & kHoldInReset))
    SetBypass(flags & 0xF, m_bypass[flags & 0xF]);
  return 1;
}

int GenMod_KQPstd3::SetBypass(unsigned int instance, unsigned int bypass) {
  GENMOD_BOUND_OR_FAIL("SetBypass");
  const unsigned int n = instance & 0xF;
  if (n >= kMaxInstances) {
    UnknownInstance("SetBypass", __LINE__, instance);
    return 0;
  }
  if (!SendIPCommand(kBypassIp[n], kBypassCommand, bypass != 0 ? 1 : 0, 0, nullptr))
    return 0;
  m_bypass[n] = bypass;
  return 1;
}

int GenMod_KQPstd3::GetBypass(unsigned int instance, uint32_t* bypass) {
  if (instance >= kMaxInstances) {
    UnknownInstance("GetBypass", __LINE__, instance);
    return 0;
  }
  if (bypass)
    *bypass = m_bypass[instance];
  return 1;
}

int GenMod_KQPstd3::SetNofInstances(unsigned int n) {
  m_nof_instances = n;
  return 1;
}

int GenMod_KQPstd3::GetNofInstances(uint32_t* n) {
  GENMOD_BOUND_OR_FAIL("GetNofInstances");
  if (n == nullptr)
    return 0;
  *n = m_nof_instances;
  return 1;
}

int GenMod_KQPstd3::EnableAutoTemperatureUpdate(bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableAutoTemperatureUpdate");
  if (m_transport == nullptr)
    return 0;
  return m_transport->SendCommand(kCmdAutoTemperature, 0u, 0u, enable ? 1u : 0u);
}

int GenMod_KQPstd3::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

GenMod_ADGLITCHstd1::GenMod_ADGLITCHstd1(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_GenMod_ADGLITCHstd1, kGlitchMap, 5) {}

int GenMod_ADGLITCHstd1::AdGlitchCommand(unsigned int command, unsigned int sub, unsigned int value) {
  GENMOD_BOUND_OR_FAIL("AdGlitchCommand");
  if (command == 7) {
    const unsigned int t = sub != 0 ? 16 : 2047;
    return Write(0, 0, 77) && Write(1, 0, 5) && Write(4, 0, 15) && Write(2, 0, t) && Write(3, 0, t);
  }
  if (command != 8)
    return 1;
  switch (sub) {
  case 0:
    return Write(0, 0, value);
  case 1:
    return Write(1, 0, value);
  case 2:
    return Write(2, 0, value) && Write(3, 0, value);
  case 3:
    return Write(2, 0, value);
  case 4:
    return Write(3, 0, value);
  default:
    return 1;
  }
}

int GenMod_ADGLITCHstd1::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}
