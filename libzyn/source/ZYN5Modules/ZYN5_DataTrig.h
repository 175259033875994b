// Driver of the ZYN5 trigger module: the shared trigger core with what only
// the ZYN5 firmware has: PPS output, the time stamp read-outs, its trigger
// blocking sources and delays, the external trigger's IDELAY lines, the
// clock reference generator, frame sync and the DTP unit.
#pragma once

#include "zyn56/modules/ZYN56_DataTrig.h"

class ZYN5_DataTrig : public ZYN56_DataTrig {
public:
  ZYN5_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger);

  int Reset();
  int TrigoutEnable(int trignum, bool enable);
  int EnablePPSOut(unsigned int trignum, bool on);

  int GetTimestampSyncCount(unsigned int* count);
  int GetTimestampValue(unsigned long long* value);
  int GetExtSyncTime(unsigned long long* time);

  int SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window_length,
                           unsigned int count_value);
  int DisarmTriggerBlocking();
  unsigned int GetTriggerBlockingGateCount();

  int SetExternalTriggerDelay(unsigned int cycles);
  int SetSyncTriggerDelay(unsigned int cycles);

  int ResetTriggerIO(int port);
  int ReadTriggerIdelayTap(int port, int line, unsigned int* tap);
  int WriteTriggerIdelayTap(int port, int line, unsigned int tap);
  int WriteTriggerIdelayValue(int port, int line, float picoseconds);
  int SetupTriggerIdelays(double sample_rate);
  bool Supports50psMode() const { return VersionGreaterOrEqual(5, 2); }
  int Enable50psMode(bool on);
  float GetTapsPerPicosecond() const { return m_taps_per_ps; }

  int DisableClockReferenceGenerator();
  int EnableClockReferenceGenerator();
  int IsClockReferenceSynchronized(bool& synced);
  int GetClockReferenceCounterWidths(int& fraction_bits, int& integer_bits, int& phase_bits);
  int SetupClockReferenceGenerator(int ref_div, int clock_div);

  int SetupFrameSync(unsigned int length, unsigned int setting, unsigned int edge);
  int EnableFrameSync(int enable);

  int SetDTPEnable(bool enable);
  int UpdateEntriesAndSetPending(unsigned int* entries);
  int SetDTPNumAvg(unsigned int count);
  int SetDTPInputSource(unsigned int source);
  int ReadDTPPendingReg(unsigned int* value);

private:
  float m_taps_per_ps = 0.0f;
};
