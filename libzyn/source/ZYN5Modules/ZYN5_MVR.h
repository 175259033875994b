// Set-up of the ZYN5 waveform-averaging module (MVR): the partition of the
// requested accumulations into pre-accumulator (P) and DRAM-accumulator (D)
// batches, the record and segment geometry, bypass and grid sync, and the
// per-channel threshold filter with its NSA pre/post samples. The streaming
// run that sums the batches on the host is not part of this driver yet.
#pragma once

#include "ZYN5Modules/ZYN56_Module.h"

class ZYN5_MVR : public ZYN56_Module {
public:
  // A segment holds at most this many parallel-sample words.
  static constexpr unsigned int kMaxSegmentWords = 512;
  static constexpr unsigned int kMaxDBatchesSearched = 500;
  static constexpr unsigned int kCoefficients = 9;

  ZYN5_MVR(GenMod_Register* reg, ZYNTraceLogger* logger);
  // Version check, maximum record length and NSA maximum, threshold reset;
  // records no error code.
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int Reset();
  int EnablePACC(bool enable);
  int EnableBypass(unsigned int mode);
  int SetForcedPartitioning(unsigned int limit);
  // Per set s: P batches per D-batch, D batches, A and L pre-accumulations
  // per P-batch and in the last one; A may be null.
  int PartitionWFA(unsigned int accumulations, unsigned int record_length, uint32_t P[2], uint32_t D[2],
                   uint32_t A[2], uint32_t L[2]);
  int GetSegmentLength(unsigned int record_length, uint32_t* segment_length);
  int SetupRecordLength(unsigned int record_length);
  int SetupPACC(const uint32_t P[2], const uint32_t D[2], const uint32_t A[2], const uint32_t L[2]);
  int SetupDACC(unsigned int segment_length, unsigned int segments);
  int SetupWFAAdvanced(unsigned int record_length, unsigned int segment_length, unsigned int segments,
                       unsigned int repeats, const uint32_t P[2], const uint32_t D[2], const uint32_t A[2],
                       const uint32_t L[2]);
  int SetupWFA(unsigned int record_length, unsigned int pretrigger, unsigned int trigger_delay,
               unsigned int accumulations, unsigned int repeats);
  unsigned int GetDeviceNofAccumulations(unsigned int accumulations);
  int ThresholdReset() { return Strobe(kThreshold, 0); }
  int ThresholdUpdate() { return Strobe(kThreshold, 2); }
  int NSAPrePostSamplesUpdate() { return Strobe(kThreshold, 7); }
  int ThresholdWriteCoefficient(unsigned int channel, unsigned int value, unsigned int index);
  int ThresholdWriteCoefficients(unsigned int channel, const uint32_t values[kCoefficients]);
  int ThresholdSetup(unsigned int channel, int threshold, int baseline, unsigned int polarity, unsigned int bypass);
  int HasNSA();
  int NSAPrePostSamplesSetup(unsigned int channel, unsigned int pre, unsigned int post);
  int EnableAccumulationGridSync(bool enable);
  int ForceAccumulationGridSync();
  int ResetDebugCounters() { return Pulse(kControl, 1); }
  // Diagnostic dumps to the trace log; 0 at the first failed read.
  int LogRegisters();
  int LogDebugCounters();

  unsigned int MaxRecordLength() const { return m_max_record_length; }
  unsigned int RecordLength() const { return m_record_length; }
  unsigned int RepeatCount() const { return m_repeats; }
  unsigned int Pretrigger() const { return m_pretrigger; }
  unsigned int TriggerDelay() const { return m_trigger_delay; }

private:
  enum Reg : unsigned int {
    kControl = 2,
    kStatus,
    kTotal,
    kPreAcc0,
    kPreAcc1,
    kLast0,
    kLast1,
    kPBatches0,
    kPBatches1,
    kDBatches0,
    kDBatches1,
    kRecordLength,
    kSegmentLength,
    kSegments,
    kStatusWord,
    kThreshold,
    kThresholdValue,
    kBaseline,
    kCoefficientPort,
    kMaxRecord,
    kFilterConfig,
    kNsa,
    kRegisterCount
  };
  static const unsigned int m_rf_addr[kRegisterCount][2];
  bool GeometryKnown(const char* function);
  bool ValidChannel(const char* function, unsigned int channel);

  unsigned int m_channels = 0, m_parallel = 0;
  unsigned int m_repeats = 0;
  unsigned int m_max_record_length = 1048576;
  unsigned int m_record_length = 0;
  unsigned int m_nsa_max = 0;
  unsigned int m_pretrigger = 0, m_trigger_delay = 0;
  unsigned int m_forced_limit = 0;
};
