// Trigger modules of the ZYN5 and ZYN6 firmware: channel and auxiliary
// sources, edges, software and internal triggers, trigger outputs, time
// stamps, trigger blocking windows and calibration measurements in one
// register layout. The families differ in the rows of one table (where the
// masks and the window's high word sit, the software trigger's scale, which
// features came with firmware v5.0); what only one family has stays in its
// own driver.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <array>

namespace datatrig {
// Register index of a layout-0 offset: 0x00, 0x04, then every word from 0x0C.
constexpr unsigned int R(unsigned int offset) { return offset < 0x0C ? offset / 4 : 2 + (offset - 0x0C) / 4; }
constexpr unsigned int kIdelay = R(0x0C), kControl = R(0x10), kIntHigh = R(0x14), kIntLow = R(0x18), kSw = R(0x1C),
                       kSources = R(0x20), kTrigout = R(0x24), kPulseLen = R(0x28), kEdges = R(0x30),
                       kWindowLow = R(0x34), kCount = R(0x38), kCal = R(0x3C), kCalResult = R(0x40),
                       kExtDelay = R(0x44), kIntSync = R(0x48), kCounter = R(0x4C), kCountValue = R(0x50);

struct Family {
  const genmod::FrameInfo& frame;
  unsigned int map_size;
  unsigned int dump_registers;
  // Channel fields of the source register.
  unsigned int source_fields;
  // The auxiliary source's 4-bit field.
  unsigned int aux_register, aux_first_bit;
  unsigned int masks;
  unsigned int window_high;
  // The window's high word exists from this version.
  unsigned int wide_window_major, wide_window_minor;
  // Software trigger value to register units.
  double sw_trigger_scale;
  // Sources 14 and 15, edge slots 7 and 8 and output 13 need firmware v5.0;
  // unknown output numbers are logged and, above 13, passed over as done.
  bool v5_sources;
  // Bit 13 of the output register disables buffer 1 (else enables it).
  bool buffer1_bit_disables;
  // A failed sync-mode write still restores the trigger delay.
  bool sync_mode_failure_writes_delay;
};
extern const Family kZYN5, kZYN6;
} // namespace datatrig

class ZYN56_DataTrig : public ZYN56_Module {
public:
  static constexpr unsigned int kNofEdgeSlots = 16;

  int SetParameters(unsigned int channels, unsigned int parallel_samples);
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
  int WriteTrig(unsigned int level);
  int DisableOutputBuffer(unsigned int buffer, bool disable);
  int GetOutputBufferState(unsigned int buffer, unsigned int* disabled);
  int EnableTriggerGPIOControl(unsigned int port, bool on);
  int EnableSYNCGPIOControl(unsigned int port, bool on);

  int ResetTimestamp();
  int SetupTimestampSync(unsigned int mode, unsigned int source);
  int ArmTimestampSync();
  int DisarmTimestampSync();
  int GetTimestampSyncState(unsigned int* state);

  int WriteTriggerBlockingWindowLength(unsigned long long length);
  int ArmTriggerBlocking();

  int ArmInteralTriggerSync();
  int DisarmInteralTriggerSync();
  int SetInternalTriggerSyncMode(unsigned int mode);

  int StartCalMeasurement(unsigned int selection);
  int IsCalMeasurementDone(unsigned int* done);
  int ReadCalMeasurementResult(unsigned int index, unsigned int* result);

protected:
  ZYN56_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger, const datatrig::Family& family);
  // 1 for the outputs of the low group (0, 12 and on ZYN5 13), 2 for 1-11;
  // 0 for a number passed over as done, -1 for one refused.
  int OutputGroup(const char* function, int line, int trignum);
  bool InternalTriggerSyncAllowed(const char* function, int line);

  static const unsigned int m_rf_addr[49][2];
  const datatrig::Family& m_family;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  std::array<unsigned int, kNofEdgeSlots> m_edge{};
  unsigned int m_delay_compensation = 0;
};
