// The ZYN6's signal-processing configuration: the user-logic areas and
// their filter, the test pattern and its pulse generators, baseline
// stabilisation.
#include "zyn56/ZYN56_Processing.h"
#include "zyn6/ZYN6.h"

// Both user-logic modules are passed along and the shared helper picks one from the area number.
// The logger goes with them so that the helper can report for this device.
int ZYN6::WriteUserRegister(int area, unsigned int address, unsigned int mask, unsigned int data,
                            unsigned int* readback) {
  return zyn56::WriteUserRegister(*m_logger, *m_user_logic1, *m_user_logic2, area, address, mask, data, readback);
}

int ZYN6::ReadUserRegister(int area, unsigned int address, unsigned int* data) {
  return zyn56::ReadUserRegister(*m_logger, *m_user_logic1, *m_user_logic2, area, address, data);
}

// Block writes and block reads share one helper; the literal true selects writing. It gets no
// logger, unlike the single-register calls.
int ZYN6::WriteBlockUserRegister(int area, unsigned int start, unsigned int* data, unsigned int bytes,
                                 unsigned int options) {
  return zyn56::BlockUserRegister(*m_user_logic1, *m_user_logic2, area, true, start, data, bytes, options);
}

// The same helper with false, so here the data array is the destination and must have room for the
// given number of bytes.
int ZYN6::ReadBlockUserRegister(int area, unsigned int start, unsigned int* data, unsigned int bytes,
                                unsigned int options) {
  return zyn56::BlockUserRegister(*m_user_logic1, *m_user_logic2, area, false, start, data, bytes, options);
}

int ZYN6::BypassUserLogic(unsigned int area, unsigned int bypass) {
  return zyn56::BypassUserLogic(*m_user_logic1, *m_user_logic2, area, bypass);
}

// The filter calls have no area argument and go to the first user-logic module.
int ZYN6::SetUserLogicFilter(unsigned int filter, void* coefficients, unsigned int count, unsigned int a,
                             unsigned int b) {
  return m_user_logic1->SetUserLogicFilter(filter, coefficients, count, a, b);
}

int ZYN6::EnableUserLogicFilter(unsigned int filter, unsigned int enable) {
  return m_user_logic1->EnableUserLogicFilter(filter, enable);
}

int ZYN6::ResetUserLogicFilter(unsigned int filter) { return m_user_logic1->ResetUserLogicFilter(filter); }

int ZYN6::SetTestPatternMode(int mode) { return zyn56::SetTestPatternMode(*m_test_pattern, mode); }

int ZYN6::SetupTestPatternPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                         unsigned int width, unsigned int a, unsigned int b, unsigned int c,
                                         unsigned int d) {
  // The result is kept in a variable so that the trace line can show it next to the arguments; the
  // trace is written for failures too.
  const int result = m_test_pattern->SetupPulseGenerator(channel, baseline, amplitude, period, width, a, b, c, d);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE,
                       "SetupTestPatternPulseGenerator(%u, %d, %d, %u, %u, %u, %u, %u, %u) -> %d\n", channel, baseline,
                       amplitude, period, width, a, b, c, d, result);
  return result;
}

int ZYN6::EnableTestPatternPulseGenerator(unsigned int channel, unsigned int enable) {
  // Any non-zero value enables the generator, while the trace shows the number as the caller
  // passed it.
  const int result = m_test_pattern->EnablePulseGenerator(channel, enable != 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "EnableTestPatternPulseGenerator(%u, %u) -> %d\n", channel, enable,
                       result);
  return result;
}

int ZYN6::SetupTestPatternPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed, int offset,
                                             unsigned int e) {
  return m_test_pattern->SetupPulseGeneratorPRBS(channel, prbs, seed, offset, e);
}

int ZYN6::SetupDBS(unsigned char instance, unsigned int bypass, int target, int lower, int upper) {
  return m_dbs->SetupDBS(instance, bypass, target, lower, upper);
}

// Without the DBS module this is still a successful query: it reports 0 instances and returns 1.
// Only on that path is a null count caught here, with 0 as the answer; otherwise the pointer goes
// on to the module.
int ZYN6::GetNofDBSInstances(unsigned int* count) {
  if (m_dbs->IsInitialized())
    return m_dbs->GetNofDBSInstances(count);
  if (count == nullptr)
    return 0;
  *count = 0;
  return 1;
}
