// Driver of the ZYN5 trigger module: channel and auxiliary trigger sources,
// software and internal triggers, trigger outputs, timestamps, trigger
// blocking, trigger delays, the external trigger's IDELAY lines, the clock
// reference generator, frame sync, calibration measurements and the DTP unit.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <array>

class ZYN5_DataTrig : public ZYN56_Module {
public:
  ZYN5_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger);
  static constexpr unsigned int kNofEdgeSlots = 16;

  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int Reset();
  int ValidateInit();

  int SelectChannelTrigger(unsigned int channel, unsigned int source);
  int GetChannelTrigger(unsigned int channel, unsigned int& source);
  int SelectAuxTrigger(unsigned int source);
  int SetTriggerEdge(unsigned int slot, unsigned int edge);
  int GetTriggerEdge(unsigned int slot, unsigned int* edge) const;
  int ExttrigToDataMux(bool on);
  int SetTriggerMaskMLVDS(unsigned char mask);
  int SetTriggerMaskPXI(unsigned char mask);

  int SetSoftwareTriggerValue(float value);
  int SoftwareTrigger();
  int ResetInternalTrigger(bool reset);
  int SetInternalTriggerDutyCycle(unsigned int high, unsigned int low);
  int SetInternalTriggerResetMode(unsigned int mode);
  int EnableInternalTriggerToTrigout(bool on);

  int SetTrigoutSource(int trignum, int source);
  int InvertTrigout(int trignum, bool invert);
  int SetupTrigoutPulser(int trignum, bool enable, unsigned int length);
  int SetTrigoutEdgeMask(int trignum, bool first, bool second);
  int TrigoutEnable(int trignum, bool enable);
  int WriteTrig(unsigned int level);
  int DisableOutputBuffer(unsigned int buffer, bool disable);
  int GetOutputBufferState(unsigned int buffer, unsigned int* disabled);
  int EnableTriggerGPIOControl(unsigned int port, bool on);
  int EnableSYNCGPIOControl(unsigned int port, bool on);
  int EnablePPSOut(unsigned int trignum, bool on);

  int ResetTimestamp();
  int SetupTimestampSync(unsigned int mode, unsigned int source);
  int ArmTimestampSync();
  int DisarmTimestampSync();
  int GetTimestampSyncState(unsigned int* state);
  int GetTimestampSyncCount(unsigned int* count);
  int GetTimestampValue(unsigned long long* value);
  int GetExtSyncTime(unsigned long long* time);

  int SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window_length,
                           unsigned int count_value);
  int WriteTriggerBlockingWindowLength(unsigned long length);
  int ArmTriggerBlocking();
  int DisarmTriggerBlocking();
  unsigned int GetTriggerBlockingGateCount();

  int SetExternalTriggerDelay(unsigned int cycles);
  int SetSyncTriggerDelay(unsigned int cycles);
  int ArmInteralTriggerSync();
  int DisarmInteralTriggerSync();
  int SetInternalTriggerSyncMode(unsigned int mode);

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

  int StartCalMeasurement(unsigned int selection);
  int IsCalMeasurementDone(unsigned int* done);
  int ReadCalMeasurementResult(unsigned int index, unsigned int* result);

  int SetDTPEnable(bool enable);
  int UpdateEntriesAndSetPending(unsigned int* entries);
  int SetDTPNumAvg(unsigned int count);
  int SetDTPInputSource(unsigned int source);
  int ReadDTPPendingReg(unsigned int* value);

private:
  static const unsigned int m_rf_addr[49][2];
  // 0 outside both output groups, 1 for outputs 0/12/13, 2 for 1-11.
  int OutputGroup(const char* function, int line, int trignum);
  bool InternalTriggerSyncAllowed(const char* function, int line);

  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  float m_taps_per_ps = 0.0f;
  std::array<unsigned int, kNofEdgeSlots> m_edge{};
  unsigned int m_delay_compensation = 0;
};
