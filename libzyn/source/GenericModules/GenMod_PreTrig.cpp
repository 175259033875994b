/*
 * Sets the number of samples kept from before the trigger, per channel. Values pass through the
 * channel's sample size on their way to the register, so SetParameters and SetDataFormat must come
 * before SetPreTrigger. The shared base class holds channel checks and limit decoding for both
 * families, while the Gen7 class adds the version check and the unit conversion. Reset runs the
 * whole sequence with default values.
 */
#include "GenericModules/GenMod_PreTrig.h"

#include "ZYNTraceLogger.h"

#include <algorithm>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Contiguous from 0x00 but for 0x08; the Gen7 module has the first 8.
const unsigned int kPreTrigMap[13][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                         {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent},
                                         {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent},
                                         {0x34, kAbsent}};
} // namespace

PreTrigModule::PreTrigModule(GenMod_Register* reg, ZYNTraceLogger* logger, pretrig::FamilyId family)
    : GenMod_MappedFrame(reg, logger, pretrig::kFamilies[family].frame, kPreTrigMap,
                         pretrig::kFamilies[family].nof_registers),
      m_family(pretrig::kFamilies[family]) {}

int PreTrigModule::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

// Until SetParameters has run the channel count is 0 and no channel is valid.
bool PreTrigModule::ValidChannel(unsigned int channel) const {
  return channel >= 1 && channel <= std::min(m_nof_channels, m_family.max_channels);
}

// The limit is an 8-bit count of 1024-sample units. On Gen7 it sits at bit 16, so 0x00080000 means
// 8 * 1024 = 8192 samples.
int PreTrigModule::ReadLimit(unsigned int& samples) {
  unsigned int v = 0;
  const int rc = Read(m_family.limit_register, &v);
  samples = ((v >> m_family.limit_shift) & 0xFF) * 1024;
  return rc;
}

void PreTrigModule::LogMultiple(const char* function, int line) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                             "The number of pretrigger samples must be a multiple of %u.\n", m_parallel_samples);
}

// Major version 0 is refused.
bool ZYNGen7_PreTrig::TooOld(const char* function, int line) {
  if (m_version_major != 0)
    return false;
  Error(function, line, "Firmware is too old to support pretrigger.\n");
  return true;
}

int ZYNGen7_PreTrig::GetLimit(unsigned int* samples) {
  GENMOD_BOUND_OR_FAIL("GetLimit");
  if (TooOld("GetLimit", __LINE__))
    return 0;
  unsigned int limit = 0;
  const int rc = ReadLimit(limit);
  if (samples)
    *samples = limit;
  return rc;
}

// Only remembers the size; the register keeps its old value until SetPreTrigger is called again.
int ZYNGen7_PreTrig::SetDataFormat(unsigned int channel, unsigned int bytes_per_sample) {
  if (bytes_per_sample != 2 && bytes_per_sample != 4) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetDataFormat", __LINE__, "Bytes per sample can only be 2 or 4.");
    return 0;
  }
  if (channel < 1 || channel > m_bytes_per_sample.size())
    return 0;
  m_bytes_per_sample[channel - 1] = bytes_per_sample;
  return 1;
}

int ZYNGen7_PreTrig::SetPreTrigger(unsigned int channel, unsigned int samples) {
  GENMOD_BOUND_OR_FAIL("SetPreTrigger");
  if (TooOld("SetPreTrigger", __LINE__))
    return 0;
  // The zero test also protects the remainder below from dividing by zero.
  if (!ValidChannel(channel) || m_parallel_samples == 0)
    return 0;
  if (samples % m_parallel_samples != 0) {
    LogMultiple("SetPreTrigger", __LINE__);
    return 0;
  }
  unsigned int value = 0;
  // The register counts in 2-byte units: 512 samples are written as 512 at 2 bytes each and as
  // 1024 at 4. The sizes start at 0, so a channel without SetDataFormat ends in the default case.
  switch (m_bytes_per_sample[channel - 1]) {
  case 4:
    value = samples * 2;
    break;
  case 2:
    value = samples;
    break;
  default:
    Error("SetPreTrigger", __LINE__, "Internal error, bytes per sample is not set to 2 or 4.\n");
    return 0;
  }
  if (!Write(ChannelRegister(channel), 0xFFFF0000, value & 0xFFFF))
    return 0;
  m_pretrigger[channel - 1] = samples;
  return 1;
}

// Answers with the last value written successfully, without a register access.
int ZYNGen7_PreTrig::GetPreTrigger(unsigned int channel, unsigned int* samples) const {
  if (!ValidChannel(channel))
    return 0;
  if (samples)
    *samples = m_pretrigger[channel - 1];
  return 1;
}

int ZYNGen7_PreTrig::ResetGlobal() {
  GENMOD_BOUND_OR_FAIL("ResetGlobal");
  return PulseReset();
}

int ZYNGen7_PreTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  unsigned int limit = 0;
  int ok = GetLimit(&limit);
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "Reset", __LINE__,
                             "Pretrigger module supports %d samples maximum.\n", int(limit));
  // The format has to precede the pretrigger for each channel, and a failure anywhere, including
  // the limit read above, skips the final reset pulse.
  for (unsigned int c = 1; ok && c <= std::min(m_nof_channels, m_family.max_channels); ++c)
    ok = SetDataFormat(c, 2) && SetPreTrigger(c, 0);
  return ok ? ResetGlobal() : 0;
}
