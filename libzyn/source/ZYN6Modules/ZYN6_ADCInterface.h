// The ZYN6 ADC interface: per LVDS pair of the two ADCs an input delay, the
// snapshot of received bits through which the delays are calibrated, the
// receiver reset sequences, FIFO status and the 10 MHz reference generator.
// Pair = 11 × core + bit (cores A to D, bits 0 to 10).
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

class ZYN6_ADCInterface : public ZYN56_Module {
public:
  static constexpr unsigned int kPairs = 44, kCores = 4, kSamples = 6, kMaxDelay = 31;
  ZYN6_ADCInterface(GenMod_Register* reg, ZYNTraceLogger* logger);

  int InitCal();
  int Reset10MRef();
  int Get10MRefSyncCaptured(unsigned int* captured);
  int Set10MRefPeriod(unsigned int high, unsigned int low);
  int Get10MRefPeriod(unsigned int* high, unsigned int* low);
  int ResetIdelayCtrl();
  int SetIserdesResetSequence(unsigned int pattern);
  int SetBUFRClrSequence(unsigned int pattern);
  int SetFifoWREnSequence(unsigned int pattern);
  int CheckFIFOError(unsigned int* status, bool log);
  int CheckFIFOReadEnable(unsigned int* enabled, bool log);
  int SetDelay(unsigned int adc, unsigned int pair, unsigned int value);
  int SetAllDelays(unsigned int adc, unsigned int value);
  int SetCoreDelays(unsigned int adc, unsigned int core, unsigned int value);
  // 0 for an ADC or pair out of range.
  unsigned int ReadCalibratedLVDSDelay(unsigned int adc, unsigned int pair) const;
  int DoSnapshot(unsigned int adc);
  // values: 24 entries, core-major.
  int ReadSnapshot(unsigned int* values, bool log);
  int ReadSnapshotCompareFlash(bool log, unsigned int* mismatch);
  // patterns: 44 entries, sample s in bit s.
  int ReadSnapshotEstimateDelays(unsigned int* patterns, bool log);
  int ReadSnapshotDiff(bool log, unsigned int* differs);
  int CalibrateLVDSDelays();

private:
  static const unsigned int m_rf_addr[23][2];
  bool ValidDelay(const char* function, unsigned int adc, unsigned int value);
  // Loads value into the pairs of the two masks, then clears the masks.
  int LoadDelay(unsigned int adc, unsigned int low_mask, unsigned int high_mask, unsigned int value);
  int ReadSnapshotWords(unsigned int* words, unsigned int count);
  int ReadSnapshotPatterns(unsigned int patterns[kPairs]);

  unsigned int m_snapshot_adc = 0;
  unsigned int m_calibrated[2][kPairs] = {};
};
