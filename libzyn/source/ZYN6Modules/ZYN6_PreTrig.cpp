/*
 * Sets and reads the pretrigger length per channel, given in samples but held in the register as
 * groups of parallel samples. Setting goes through validation, which reads the upper limit from
 * the device. Reset uses that same path to zero the channels and then pulses the module reset, so
 * the number of parallel samples must be known beforehand.
 */
#include "ZYN6Modules/ZYN6_PreTrig.h"

#include "ZYNTraceLogger.h"

#include <algorithm>

// Channels count from 1; a refused channel leaves address unchanged.
int ZYN6_PreTrig::GetChannelAddress(unsigned int channel, unsigned int& address) const {
  if (channel < 1 || channel > m_family.max_channels)
    return 0;
  address = Address(ChannelRegister(channel));
  return 1;
}

int ZYN6_PreTrig::GetMaxPreTrigger(long& samples) {
  GENMOD_BOUND_OR_FAIL("GetMaxPreTrigger");
  unsigned int limit = 0;
  const int rc = ReadLimit(limit);
  samples = long(limit);
  return rc;
}

int ZYN6_PreTrig::ValidatePreTrigger(unsigned int channel, long samples) {
  GENMOD_BOUND_OR_FAIL("ValidatePreTrigger");
  // A zero number of parallel samples is refused here because the next test divides by it.
  if (!ValidChannel(channel) || m_parallel_samples == 0)
    return 0;
  if (samples % long(m_parallel_samples) != 0) {
    LogMultiple("ValidatePreTrigger", __LINE__);
    return 0;
  }
  long max = 0;
  if (!GetMaxPreTrigger(max)) {
    Error("ValidatePreTrigger", __LINE__, "Failed to read maximum pretrigger from device.\n");
    return 0;
  }
  if (samples < 0 || samples > max) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ValidatePreTrigger", __LINE__,
                               "Invalid number of pretrigger samples' %ld'. The valid range is [0,%ld].\n", samples,
                               max);
    return 0;
  }
  return 1;
}

int ZYN6_PreTrig::SetPreTrigger(unsigned int channel, long samples) {
  if (!ValidatePreTrigger(channel, samples))
    return 0;
  // The mask names the bits to keep, so the upper half of the register survives. With 8 parallel
  // samples, a pretrigger of 64 is stored as 8.
  return Write(ChannelRegister(channel), 0xFFFF0000, unsigned(samples / long(m_parallel_samples)) & 0xFFFF);
}

int ZYN6_PreTrig::GetPreTrigger(unsigned int channel, long& samples) {
  GENMOD_BOUND_OR_FAIL("GetPreTrigger");
  if (!ValidChannel(channel) || m_parallel_samples == 0)
    return 0;
  unsigned int v = 0;
  const int rc = Read(ChannelRegister(channel), &v);
  samples = long(v & 0xFFFF) * long(m_parallel_samples);
  return rc;
}

int ZYN6_PreTrig::SoftReset() {
  GENMOD_BOUND_OR_FAIL("SoftReset");
  return PulseReset();
}

int ZYN6_PreTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  long max = 0;
  int ok = GetMaxPreTrigger(max);
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "Reset", __LINE__,
                             "Pretrigger module supports %ld samples maximum.\n", ok ? max : 0L);
  // Stops at the first channel that fails, and the reset pulse is then not sent.
  for (unsigned int c = 1; ok && c <= std::min(m_nof_channels, m_family.max_channels); ++c)
    ok = SetPreTrigger(c, 0);
  return ok ? SoftReset() : 0;
}
