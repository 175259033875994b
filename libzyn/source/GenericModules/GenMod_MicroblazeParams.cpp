#include "GenericModules/GenMod_MicroblazeParams.h"

#include "ZYNTraceLogger.h"

#include <cstdint>
#include <cstring>

namespace zyn {
namespace {
// Indexed by MicroblazeFamilyId.
constexpr MicroblazeFamily kFamilies[] = {
    {1, 0, 1, 2, 0x60, true, false}, // ZYN5
    {1, 0, 1, 2, 0x60, true, false}, // ZYN6
    {1, 0, 1, 1, 0x5C, false, true}, // Gen7
};
} // namespace

const MicroblazeFamily& MicroblazeFamilyOf(MicroblazeFamilyId id) { return kFamilies[static_cast<int>(id)]; }

} // namespace zyn

namespace {
constexpr unsigned int kRevision = 0x0C;
constexpr unsigned int kMaxTemperature = 0x10;
constexpr unsigned int kTemperature = 0x30;
constexpr unsigned int kStatus = 0x50;
constexpr unsigned int kOverTemperature = 0x54;
constexpr unsigned int kFanControl = 0x64;
constexpr unsigned int kStatusReset = 2;
} // namespace

GenMod_MicroblazeParams::GenMod_MicroblazeParams(GenMod_Register* reg, ZYNTraceLogger* logger,
                                                 zyn::MicroblazeFamilyId family)
    : GenMod_AXIKRVModule(reg, logger, 0), m_family(zyn::MicroblazeFamilyOf(family)) {}

void GenMod_MicroblazeParams::GetModuleName(char* name) {
  if (name != nullptr)
    std::strcpy(name, "MCUParameters");
}

int GenMod_MicroblazeParams::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, m_family.min_major, m_family.min_minor, m_family.max_major,
                           m_family.max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  m_rf_layout = 0;
  m_initialized = true;
  return 1;
}

unsigned int GenMod_MicroblazeParams::Address(unsigned int offset) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
}

bool GenMod_MicroblazeParams::Absent(const char* operation, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  return true;
}

int GenMod_MicroblazeParams::Reset() { return Absent("Reset", __LINE__) ? 0 : 1; }

int GenMod_MicroblazeParams::GetSVNRevision(unsigned int* revision) {
  if (Absent("GetSVNRevision", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kRevision), &v);
  if (revision)
    *revision = v & 0xFFFFFF;
  return rc;
}

int GenMod_MicroblazeParams::GetSVNMixedModified(unsigned int* mixed, unsigned int* modified) {
  if (Absent("GetSVNMixedModified", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kRevision), &v);
  if (mixed)
    *mixed = (v >> 24) & 1;
  if (modified)
    *modified = (v >> 25) & 1;
  return rc;
}

int GenMod_MicroblazeParams::GetTemperature(unsigned int sensor, float* celsius) {
  if (Absent("GetTemperature", __LINE__))
    return 0;
  if (sensor >= kNofSensors) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetTemperature", __LINE__,
                               "Invalid temperature sensor %u.\n", sensor);
    return 0;
  }
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kTemperature + 4 * sensor), &v);
  if (celsius)
    *celsius = float(int32_t(v)) / 65536.0f;
  return rc;
}

int GenMod_MicroblazeParams::SetMaxTemperature(unsigned int sensor, float celsius) {
  if (Absent("SetMaxTemperature", __LINE__))
    return 0;
  if (sensor >= kNofSensors) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetMaxTemperature", __LINE__,
                               "Invalid temperature sensor %u.\n", sensor);
    return 0;
  }
  // 16.16 fixed point; a limit beyond its range is clamped rather than wrapped.
  const double fixed = double(celsius) * 65536.0;
  const int32_t word = fixed >= 2147483647.0 ? INT32_MAX : fixed <= -2147483648.0 ? INT32_MIN : int32_t(fixed);
  return m_reg->Write(Address(kMaxTemperature + 4 * sensor), 0, uint32_t(word));
}

int GenMod_MicroblazeParams::GetMCUStatus(unsigned int* status, unsigned int* detail) {
  if (Absent("GetMCUStatus", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kStatus), &v);
  if (status)
    *status = v & 0xFFFF;
  if (detail)
    *detail = v >> 16;
  return rc;
}

int GenMod_MicroblazeParams::ResetMCUStatus() {
  if (Absent("ResetMCUStatus", __LINE__))
    return 0;
  return m_reg->Write(Address(kStatus), 0, kStatusReset);
}

int GenMod_MicroblazeParams::CheckPendingCommand(unsigned int* value) {
  if (Absent("CheckPendingCommand", __LINE__))
    return 0;
  if (m_family.v10_without_completion && m_version_major == 1 && m_version_minor == 0) {
    if (value)
      *value = 1;
    return 1;
  }
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(m_family.completion_offset), &v);
  if (value)
    *value = v;
  return rc;
}

int GenMod_MicroblazeParams::CheckOverTemperature(unsigned int* occurred, unsigned int* count, unsigned int* sensor,
                                                  float* celsius) {
  if (Absent("CheckOverTemperature", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(kOverTemperature), &v))
    return 0;
  if (occurred)
    *occurred = v >> 31;
  if (count)
    *count = (v >> 24) & 0x7F;
  if (sensor)
    *sensor = (v >> 16) & 0xFF;
  if (celsius)
    *celsius = float(v & 0xFFFF) / 256.0f;
  return 1;
}

int GenMod_MicroblazeParams::EnableManualFanControl(bool enable) {
  if (Absent("EnableManualFanControl", __LINE__))
    return 0;
  return m_reg->Write(Address(kFanControl), 0x7FFFFFFF, enable ? 0x80000000u : 0u);
}

int GenMod_MicroblazeParams::SetFanSpeed(int step) {
  if (Absent("SetFanSpeed", __LINE__))
    return 0;
  return m_reg->Write(Address(kFanControl), 0xFFFFFFF0, unsigned(step) & 0xF);
}

int GenMod_MicroblazeParams::GetFanSpeed(int* step) {
  if (Absent("GetFanSpeed", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(kFanControl), &v))
    return 0;
  if (step)
    *step = int(v & 0xF);
  return 1;
}
