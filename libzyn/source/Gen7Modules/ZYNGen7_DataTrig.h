// Driver of the Gen7 trigger module: channel, auxiliary, software and
// internal triggers, trigger outputs, frame sync, the timestamp and its
// synchronisation, trigger blocking and counting, and the trigger inputs'
// IDELAY taps.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>
#include <cstdint>

namespace gen7 {
// Register code of each bit-pattern trigger source.
constexpr std::array<unsigned int, 3> kBitPatternSourceCodes = {0, 2, 1};
// Source code of a public trigger mode (modes 0 to 19); kTrigNone where the
// module has none, kTrigMarker for mode 0.
constexpr unsigned int kTrigNone = 0xFFFFFFFF;
// Differs from kTrigNone, so code that must refuse mode 0 as well has to test for both values.
constexpr unsigned int kTrigMarker = 0xEEEEEEEE;
// The index is the public mode and the entry is the register code: mode 9 gives 4 and mode 14
// gives 9.
constexpr std::array<unsigned int, 20> kTriggerModeCodes = {
    kTrigMarker, 0,         1, kTrigNone, 3, kTrigNone, 2, kTrigNone, kTrigNone, 4,
    8,           kTrigNone, 5, 16,        9, kTrigNone, 7, kTrigNone, kTrigNone, 6};
// Register code of edge 0, 1, 2.
constexpr std::array<unsigned int, 3> kTriggerEdgeCodes = {3, 0, 2};
// Modes past the end of the table give kTrigNone instead of reading outside it, so mode 25 is
// handled like a mode without a code.
constexpr unsigned int TriggerModeCode(unsigned int mode) {
  return mode < kTriggerModeCodes.size() ? kTriggerModeCodes[mode] : kTrigNone;
}
} // namespace gen7

// The registers hold nearly all the state; the object itself adds the two parameters and the last
// trigger edges. The int functions defined with it return 0 on failure, so callers should test the
// result and not assume that a setting took effect.
class ZYNGen7_DataTrig : public GenMod_MappedFrame {
public:
  ZYNGen7_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger);
  // Sixteen edges of two bits fill one 32-bit register exactly.
  static constexpr unsigned int kNofTriggerEdges = 16;

  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int Reset();

  int SelectChannelTrigger(unsigned int channel, unsigned int code);
  // The reference receives the register code, not the public trigger mode that
  // SelectAuxTriggerFromTriggerMode takes.
  int GetChannelTrigger(unsigned int channel, unsigned int& code);
  int SelectAuxTrigger(unsigned int code);
  int SelectAuxTriggerFromTriggerMode(unsigned int mode);
  static unsigned int GetAuxTriggerSourceFromTrigSource(unsigned int mode) { return gen7::TriggerModeCode(mode); }
  // Static because the code does not depend on the module version, unlike the blocking source
  // below.
  static unsigned int GetTriggerCountSourceFromTrigSource(unsigned int mode) { return gen7::TriggerModeCode(mode); }
  unsigned int GetTriggerBlockingSourceFromTrigSource(unsigned int mode) const;
  // Prepares the level and does not fire; SoftwareTrigger does that.
  int SetSoftwareTriggerValue(float value);
  int SoftwareTrigger();
  int ExttrigToDataMux(bool on);
  int SetTriggerEdge(unsigned int trigger, unsigned int edge);
  int GetTriggerEdge(unsigned int trigger, unsigned int* edge) const;
  int SetTriggerMaskMLVDS(unsigned char mask);
  int SetTriggerMaskPXI(unsigned char mask);
  int SetDirectionPXI(unsigned char direction);
  int SetExternalTriggerDelay(unsigned char delay);

  int ResetInternalTrigger(bool reset);
  // Counts are in samples, and 0 with 0 stops the internal trigger.
  int SetInternalTriggerDutyCycle(unsigned int high, unsigned int low);
  int EnableInternalTriggerToTrigout(bool on);

  int TrigoutEnable(int port, bool on);
  int SetTrigoutSource(int port, int source);
  int InvertTrigout(int port, bool invert);
  int SetupTrigoutPulser(int port, bool on, unsigned int length);
  int SetTrigoutEdgeMask(int port, bool first, bool second);
  int WriteTrig(unsigned int level);
  int DisableOutputBuffer(unsigned int type, bool disable);
  // Writes 1 for a disabled buffer, whichever polarity its bit has. The pointer may be null.
  int GetOutputBufferState(unsigned int type, unsigned int* disabled);
  int EnableTriggerGPIOControl(unsigned int port, bool on);
  int EnableSYNCGPIOControl(unsigned int port, bool on);
  int EnableTestPatternOutput(unsigned int mode);

  int EnableFrameSync(int on);
  int SetupFrameSync(unsigned int first, unsigned int second, unsigned int edge);

  int ResetTimestamp();
  // Needs module version 3.10 and a non-null pointer. After a failed read the value can be
  // incomplete, so test the return first.
  int GetTimestampValue(unsigned long long* value);
  int SetupTimestampSync(unsigned int mode, unsigned int source);
  int ArmTimestampSync();
  int DisarmTimestampSync();
  int GetTimestampSyncState(unsigned int* state);

  // Does not arm: except for mode 4 from version 3.6, which disarms, ArmTriggerBlocking has to
  // follow.
  int SetupTriggerBlocking(unsigned int mode, unsigned int trig_source, unsigned int window_length,
                           unsigned int tcount_limit);
  int ArmTriggerBlocking();
  int DisarmTriggerBlocking();
  unsigned int GetTriggerBlockingGateCount();

  // The delays depend on the sample rate and the parallel sample count, so call it again when
  // either changes.
  int SetupTriggerIdelays(double sample_rate);

  // The bit-pattern trigger (module version 3.8 and later) and the DTP entries.
  enum BitPatternSource : unsigned int { kPatternSource0 = 0, kPatternSource1 = 1, kPatternSource2 = 2 };
  static constexpr unsigned int kNofDtpEntries = 8;
  int HasBitPattern();
  int GetBitPatternMaxLength(unsigned int& bits);
  int GetBitPatternWordWidth(unsigned int& width);
  int GetBitPatternMaxPeriod(unsigned int& max);
  int ValidateBitPatternSupport();
  int SetBitPatternLength(unsigned int bits);
  int SetBitPatternPeriod(unsigned int period);
  int SetBitPatternTriggerSource(BitPatternSource source);
  int EnableBitPatternTriggerBlocking(bool on);
  int ResetBitPattern();
  int ArmBitPattern();
  int DisarmBitPattern();
  int WriteBitPattern(const uint32_t* data, unsigned int length_bytes);
  int BitPatternWriteWord(unsigned int address, unsigned int word);
  int SetDTPEnable(bool on);
  // The bound in the brackets is not enforced: the parameter is a plain pointer, and the compiler
  // accepts an array of another length.
  int UpdateEntriesAndSetPending(const uint32_t entries[kNofDtpEntries]);
  int ReadDTPPendingReg(uint32_t* value);
  int SetDTPNumAvg(unsigned int count);
  int SetDTPInputSource(unsigned int source);

  unsigned int NofChannels() const { return m_nof_channels; }
  unsigned int ParallelSamples() const { return m_parallel_samples; }

private:
  // SelectChannelTrigger and GetChannelTrigger check against zyn::kGen7ModuleChannels, not against
  // this count.
  unsigned int m_nof_channels = 0;
  // Samples per clock cycle; used as a divisor, so code that divides by it must handle the initial
  // 0.
  unsigned int m_parallel_samples = 0;
  // Holds edge numbers 0 to 2 as passed in, not register codes. The initial zeros are not read
  // from the module.
  std::array<unsigned int, kNofTriggerEdges> m_trigger_edge{};
};
