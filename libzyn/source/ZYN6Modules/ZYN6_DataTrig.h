// Driver of the ZYN6 trigger module: the shape of the ZYN5 one (sources,
// edges, software and internal triggers, outputs, timestamps, blocking) in
// the ZYN6 register layout, with the daisy chain, the timestamp seed, the
// 10 MHz reference on SYNC and the ZYN6 delay-line set-up.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <array>

class ZYN6_DataTrig : public ZYN56_Module {
public:
  ZYN6_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger);
  static constexpr unsigned int kNofEdgeSlots = 16;

  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int Reset();
  int ValidateInit();

  int SelectChannelTrigger(unsigned int channel, unsigned int source);
  int GetChannelTrigger(unsigned int channel, unsigned int& source);
  int SelectAuxTrigger(unsigned int source);
  int GetAuxTrigger(unsigned int& source);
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
  int TrigoutEnable(int port, bool on);
  int WriteTrig(unsigned int level);
  int DisableOutputBuffer(unsigned int buffer, bool disable);
  int GetOutputBufferState(unsigned int buffer, unsigned int* disabled);
  int EnableTriggerGPIOControl(unsigned int port, bool on);
  int EnableSYNCGPIOControl(unsigned int port, bool on);
  int Enable10MRefSYNCOut(bool on);

  int ResetTimestamp();
  int SetupTimestampSync(unsigned int mode, unsigned int source);
  int ArmTimestampSync();
  int DisarmTimestampSync();
  int GetTimestampSyncState(unsigned int* state);
  int SetTimestampSyncSeed(unsigned long long seed);

  int SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned int counter_mode,
                           unsigned long long window_length, unsigned int tcount_limit);
  int WriteTriggerBlockingWindowLength(unsigned long long length);
  int ArmTriggerBlocking();
  int DisarmTriggerBlocking();
  unsigned int GetTriggerBlockingGateCount();

  int SetExternalTriggerDelay(unsigned char cycles);
  int ArmInteralTriggerSync();
  int DisarmInteralTriggerSync();
  int SetInternalTriggerSyncMode(unsigned int mode);
  int SetupTriggerIdelays(double sample_rate);

  int StartCalMeasurement(unsigned int selection);
  int IsCalMeasurementDone(unsigned int* done);
  int ReadCalMeasurementResult(unsigned int index, unsigned int* result);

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
  static const unsigned int m_rf_addr[37][2];
  bool DaisyChainSupported(const char* function, int line);
  bool InternalTriggerSyncAllowed(const char* function, int line);
  // 1 for outputs 0 and 12, 2 for 1-11, 0 for any other number.
  static int OutputGroup(int trignum);

  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  std::array<unsigned int, kNofEdgeSlots> m_edge{};
  unsigned int m_delay_compensation = 0;
};
