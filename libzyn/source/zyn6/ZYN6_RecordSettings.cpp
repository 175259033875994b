// The ZYN6's classic placement of the record around the trigger and the
// sample-skip factor: the trigger input's delay, the acquisition module's
// trigger delay, the pretrigger setting the multi-record set-up applies,
// and the skip factor of every channel or one.
#include "zyn6/ZYN6.h"

int ZYN6::SetExternalTriggerDelay(unsigned char delay) {
  const int result = m_data_trig->SetExternalTriggerDelay(delay) ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetExternalTriggerDelay(%d) -> %d\n", int(delay), result);
  return result;
}

int ZYN6::SetTriggerDelay(unsigned int delay) {
  bool ok = true;
  for (unsigned int c = 1; c <= m_nof_channels && ok; ++c)
    ok = m_acquisition->SetTriggerDelay(c, long(delay)) != 0;
  // The setting follows the request even where the module refused it.
  for (unsigned int& d : m_trigger_delay)
    d = delay;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetTriggerDelay(%d) -> %d\n", int(delay), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::SetTriggerHoldOffSamples(unsigned int samples) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                       "SetTriggerHoldOffSamples is deprecated and is superseded by SetTriggerDelay()\n");
  return SetTriggerDelay(samples);
}

int ZYN6::SetPreTrigSamples(unsigned int samples) {
  for (unsigned int& p : m_pretrigger)
    p = samples;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetPreTrigSamples(%d) -> %d\n", int(samples), 1);
  return 1;
}

int ZYN6::SetSampleSkip(unsigned int factor) {
  bool ok = factor != 0;
  if (!ok)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid sample skip factor for this device: %d.\n", int(factor));
  for (unsigned int c = 1; c <= m_nof_channels && ok; ++c)
    ok = m_sample_skip->SetSampleSkip(c, factor) != 0;
  for (unsigned int& f : m_skip_factor)
    f = factor;
  ok = ok && m_sample_skip->ResetSynchronized();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetSampleSkip(%d) -> %d\n", int(factor), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::SetChannelSampleSkip(unsigned int channel, unsigned int factor) {
  bool ok = false;
  if (channel < 1 || channel > m_nof_channels)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid target channel %u.\n", channel);
  else if (factor == 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid sample skip factor for this device: %d.\n", int(factor));
  else if (m_sample_skip->SetSampleSkip(channel, factor)) {
    m_skip_factor[channel - 1] = factor;
    ok = m_sample_skip->ResetSynchronized() != 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetChannelSampleSkip(%u, %u) -> %d\n", channel, factor, ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::GetSampleSkip() {
  unsigned int factor = 0;
  return m_sample_skip->GetSampleSkip(1, &factor) ? int(factor) : 0;
}
