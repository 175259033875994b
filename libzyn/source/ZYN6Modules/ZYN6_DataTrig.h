// Driver of the ZYN6 trigger module: the shared trigger core with what only
// the ZYN6 firmware has: the daisy chain, the timestamp seed, the 10 MHz
// reference on SYNC, its trigger blocking sources and the ZYN6 delay-line
// set-up.
#pragma once

#include "zyn56/modules/ZYN56_DataTrig.h"

class ZYN6_DataTrig : public ZYN56_DataTrig {
public:
  ZYN6_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger);

  int Reset();
  int GetAuxTrigger(unsigned int& source);
  int TrigoutEnable(int port, bool on);
  int Enable10MRefSYNCOut(bool on);
  int SetTimestampSyncSeed(unsigned long long seed);

  int SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned int counter_mode,
                           unsigned long long window_length, unsigned int tcount_limit);
  int DisarmTriggerBlocking();
  unsigned int GetTriggerBlockingGateCount();

  int SetExternalTriggerDelay(unsigned char cycles);
  int SetupTriggerIdelays(double sample_rate);

  int DaisyChainSetMode(unsigned int mode);
  int DaisyChainEnable(bool on);
  int DaisyChainReset();
  int DaisyChainSetupLevelTrigger(unsigned int channel, int level, int hysteresis, unsigned int edge);
  int DaisyChainSetupOutput(unsigned int first, unsigned int second, unsigned int third, unsigned int pulse_length);
  int DaisyChainSetOutputState(unsigned int state);
  int DaisyChainEnableOutput(bool on);
  int SetDaisyChainAlternativeTriggerSource(unsigned int source);
  int EnableDaisyChainAlternativeTriggerSource(bool on);
  int DaisyChainGetStatus(unsigned int* status);
  int DaisyChainGetInputState(unsigned int* state);

private:
  bool DaisyChainSupported(const char* function, int line);
};
