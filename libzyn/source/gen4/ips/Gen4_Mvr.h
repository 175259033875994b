// Driver of the MVR averaging IP: the IP sums a programmed number of
// records per channel in on-board DRAM and sends the sums; the host adds up
// the partial sums. The static record-header decoders touch nothing but the
// header they are given, so the transfer thread may call them at any time.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpChannels.h"
#include "transfer/Gen4_AveragingHeader.h"

#include <cstdint>
#include <vector>

namespace mvr {

// Register offsets by the IP's names; a field F of register R is R::F_MASK
// and R::F_POS.
namespace Page0 {
#define MVR_REGISTER(name, offset, cache, dump) constexpr unsigned name = offset;
#include "gen4/ips/Gen4_MvrRegisters.def"
#undef MVR_REGISTER
} // namespace Page0

namespace PageN {
constexpr unsigned NOF_PARALLEL_SAMPLES = 0x00;
constexpr unsigned NOF_BITS_PER_SAMPLE = 0x04;
constexpr unsigned THRESHOLD_CONTROL = 0x08;
constexpr unsigned THRESHOLD_VALUE = 0x0C;
constexpr unsigned THRESHOLD_BASELINE = 0x10;
constexpr unsigned THRESHOLD_COEFFICIENT0 = 0x20;
constexpr unsigned NOF_THRESHOLD_COEFFICIENTS = 9;
} // namespace PageN

namespace RESET {
constexpr unsigned ALL_POS = 0;
constexpr unsigned ALL_MASK = 0xFu << ALL_POS;
} // namespace RESET

namespace FRAMING_CTRL {
constexpr unsigned NEW_CONF_STB_POS = 0;
constexpr unsigned NEW_CONF_STB_MASK = 1u << NEW_CONF_STB_POS;
constexpr unsigned ACC_ENABLE_POS = 1;
constexpr unsigned ACC_ENABLE_MASK = 1u << ACC_ENABLE_POS;
constexpr unsigned ACC_GRID_RESET_ENABLE_POS = 2;
constexpr unsigned ACC_GRID_RESET_ENABLE_MASK = 1u << ACC_GRID_RESET_ENABLE_POS;
constexpr unsigned ACC_GRID_RESET_SOURCE_POS = 16;
constexpr unsigned ACC_GRID_RESET_SOURCE_MASK = 0xFu << ACC_GRID_RESET_SOURCE_POS;
} // namespace FRAMING_CTRL

namespace DACC_STATUS {
constexpr unsigned OVERFLOW_MASK = 0x04000F0F;
} // namespace DACC_STATUS

namespace THRESHOLD_CONTROL {
constexpr unsigned BYPASS_POS = 0;
constexpr unsigned BYPASS_MASK = 1u << BYPASS_POS;
constexpr unsigned POLARITY_POS = 1;
constexpr unsigned POLARITY_MASK = 1u << POLARITY_POS;
} // namespace THRESHOLD_CONTROL

} // namespace mvr

class Gen4_Mvr : public Gen4_IpChannels {
public:
  static constexpr int kParametersSize = sizeof(ZYNMvrParameters);
  static constexpr int kCommonSize = sizeof(ZYNMvrParametersCommon);
  static constexpr int kChannelSize = sizeof(ZYNMvrParametersChannel);
  static constexpr int kAcquisitionSize = sizeof(ZYNDataAcquisitionParameters);
  // NOF_TOTAL_ACC is a 32-bit register.
  static constexpr int64_t kMaxAccumulations = 0xFFFFFFFF;
  static constexpr int kMinSegmentLengthCycles = 16;

  Gen4_Mvr(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  // Capabilities.
  int GetNofCodeNormalizationBits(int& k);
  int GetMaxPaccLengthCycles(int& m);
  int GetMaxSegmentLengthCycles(int& m);
  int GetSegmentLengthGranularityCycles(int& g);
  int GetDramSize(unsigned long& bytes);
  int GetOverflowStatus(unsigned& status);
  int GetNofParallelSamples(int channel, int& n);
  int GetNofBitsPerSample(int channel, int& n);

  // Registers of the plan and the common parameters.
  int SetTotalAccumulations(long n);
  int GetTotalAccumulations(long& n);
  int SetSegmentLengthCycles(long n);
  int SetRecordLengthCycles(long n);
  int SetNumberOfSegments(long n);
  int SetAccumulationGridSyncSource(ZYNFunction source);
  int GetAccumulationGridSyncSource(ZYNFunction& source);

  int InitializeParameters(ZYNMvrParameters& parameters);
  int ValidateParameters(const ZYNMvrParameters& parameters);
  int SetParameters(const ZYNMvrParameters& parameters);
  int GetParameters(ZYNMvrParameters& parameters);
  int ValidateParameters(const ZYNMvrParametersCommon& parameters);
  int SetParameters(const ZYNMvrParametersCommon& parameters);
  int GetParameters(ZYNMvrParametersCommon& parameters);
  int ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& parameters);

  // One channel's threshold filter: its registers, its fixed-point
  // coefficients and its capability record.
  static constexpr int kThresholdCapacity = mvr::PageN::NOF_THRESHOLD_COEFFICIENTS;
  int GetNofThresholdFilterCoefficients(int& n);
  int GetThresholdFilterCoefficientsFormat(int& bits, int& fractional_bits);
  int SetThresholdFilterBaseline(int channel, long baseline);
  int GetThresholdFilterBaseline(int channel, long& baseline);
  int SetThresholdFilterLevel(int channel, long level);
  int GetThresholdFilterLevel(int channel, long& level);
  int SetThresholdFilterEnable(int channel, int enabled);
  int GetThresholdFilterEnable(int channel, int& enabled);
  int SetThresholdFilterPolarity(int channel, ZYNPolarity polarity);
  int GetThresholdFilterPolarity(int channel, ZYNPolarity& polarity);
  int RoundCoefficient(double value, int fractional_bits, ZYNRoundingMethod method, int& result);
  int ValidateCoefficientsDouble(const double (&coefficients)[kThresholdCapacity], int count, int bits,
                                 int fractional_bits, ZYNRoundingMethod method);
  int ValidateCoefficientsFixedPoint(const int (&coefficients)[kThresholdCapacity], int count, int bits,
                                     int fractional_bits);
  int SetCoefficientsDouble(int channel, const double (&coefficients)[kThresholdCapacity], int count,
                            int fractional_bits, ZYNRoundingMethod method);
  int SetCoefficientsFixedPoint(int channel, const int (&coefficients)[kThresholdCapacity], int count);
  int InitializeParameters(ZYNConstantParametersMvr& parameters);
  int InitializeParameters(ZYNMvrParametersChannel& parameters);
  int ValidateParameters(int channel, const ZYNMvrParametersChannel& parameters);
  int SetParameters(int channel, const ZYNMvrParametersChannel& parameters);
  int GetParameters(int channel, ZYNMvrParametersChannel& parameters);

  int StartDataAcquisition();
  int StopDataAcquisition();
  int CalculateSegmentLength(long record_length, int& samples_per_segment);
  int LogRegisters();

  // The split of the accumulations over the accumulator partitions, made
  // and programmed at every start of acquisition.
  int PartitionAccumulator(long record_length);
  template <int Parts>
  int Partition(long nof_accumulations, long record_length, int (&nof_pbatches)[Parts], int (&nof_dbatches)[Parts],
                int (&nof_pacc)[Parts], int (&nof_pacc_last)[Parts]);
  // Records per dbatch of part 0 and part 1, as the record pipeline wants them.
  int GetHardwareAccumulatorConfiguration(std::vector<int>& configuration);

  // The header marks as the record pipeline reads them.
  static bool IsSbatchStart(const ZYNGen4RecordHeader* h) { return zyn::averaging::IsSbatchStart(h); }
  static bool IsNewConfiguration(const ZYNGen4RecordHeader* h) { return zyn::averaging::IsNewConfiguration(h); }
  static bool IsSbatchStop(const ZYNGen4RecordHeader* h) { return zyn::averaging::IsSbatchStop(h); }
  static bool IsArithmeticOverflow(const ZYNGen4RecordHeader* h) { return zyn::averaging::IsArithmeticOverflow(h); }
  static int GetDbatchPart(const ZYNGen4RecordHeader* h, int& part) { return zyn::averaging::GetDbatchPart(h, part); }

protected:
  int ValidateThresholdFilterParameters(int channel, const ZYNMvrParametersChannelThresholdFilter& parameters);

  // The longest segment of the search (maximum m, granularity g, in cycles)
  // that divides a record of the given cycles; 0 when none does.
  static int64_t LongestSegment(uint32_t cycles, int64_t m, int64_t g);

  // A register as an int; values past INT_MAX read as INT_MAX.
  int ReadInt(int page, unsigned offset, int& value);
  // The channel count, refused (-9) above the public sets' channels.
  int GetNofSetChannels(int& n);
};
