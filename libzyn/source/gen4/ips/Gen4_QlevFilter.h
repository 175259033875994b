// The filter stage of the pulse-detection range extension: equalizer FIR,
// reflection filter with its delay, the recursive AC-compensation filter
// (pole and zero realised as coefficients, gain and shift), the low-pass
// pulse limits and a DC offset. One register set on page 0; the stage is
// optional in a firmware (FEATURES bit 0).
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpPaged.h"

#include <vector>

class Gen4_QlevFilter : public Gen4_IpPaged {
public:
  static constexpr int kMaxEqualizerCoefficients = 49;
  static constexpr int kMaxReflectionFilterCoefficients = 9;
  static constexpr int kMinReflectionDelay = 12;
  static constexpr int kMaxReflectionDelay = 255;
  static constexpr int kMaxIirShift = 31;
  // The pole register holds pole x 2^30.
  static constexpr int kPoleFractionalBits = 30;

  Gen4_QlevFilter(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  bool IsPresent();
  bool EnsurePresent();

  int GetNofEqualizerBits(int& bits, int& fractional_bits);
  int GetNofReflectionFilterBits(int& bits, int& fractional_bits);
  int GetNofAcCompensationFilterBits(int& bits, int& fractional_bits);
  int GetNofSampleFpBits(int& bits, int& fractional_bits);
  int GetBitsPerSample(int& bits);
  int GetNofEqualizerCoefficients(int& n);
  int GetNofReflectionFilterCoefficients(int& n);
  int GetNofAcCompensationFilterCoefficients(int& n);

  int EnableEqualizer(bool enable);
  int GetEnableEqualizer(bool& enable);
  int EnableReflectionFilter(bool enable);
  int GetEnableReflectionFilter(bool& enable);
  int EnableAcCompensationFilter(bool enable);
  int GetEnableAcCompensationFilter(bool& enable);
  int EnableLowpassFilter(bool enable);
  int GetEnableLowpassFilter(bool& enable);
  int EnableAcCompensationResetOnTriggerEvent(bool enable);
  int GetEnableAcCompensationResetOnTriggerEvent(bool& enable);

  int Reset();
  int SetReflectionDelay(int delay);
  int GetReflectionDelay(int& delay);
  int ValidateReflectionDelay(int delay);
  int SetAcCompensationFilterIirShift(int shift);
  int GetAcCompensationFilterIirShift(int& shift);
  int ValidateAcCompensationFilterIirShift(int shift);
  int SetOffset(long offset);
  int GetOffset(long& offset);
  int ValidateOffset(long offset);

  // Values in the sample fixed-point format. The setters validate first.
  int SetPulseYLim(double value);
  int GetPulseYLim(double& value);
  int ValidatePulseYLim(double value);
  int SetPulseYLimD(double value);
  int GetPulseYLimD(double& value);
  int ValidatePulseYLimD(double value);
  int SetAcCompensationGain(double value);
  int GetAcCompensationGain(double& value);
  int ValidateAcCompensationGain(double value);

  int SetAcCompensationFilterZero(double zero);
  int GetAcCompensationFilterZero(double& zero);
  int ValidateAcCompensationFilterZero(double zero);
  int StoreAcCompensationFilterPole(double pole);
  int LoadAcCompensationFilterPole(double& pole);

  // Each set and get works on the count the IP reports; the setters
  // validate the whole set before writing any of it.
  int SetEqualizerCoefficients(const double (&coefficients)[49]);
  int GetEqualizerCoefficients(double (&coefficients)[49]);
  int ValidateEqualizerCoefficients(const double (&coefficients)[49]);
  int SetReflectionFilterCoefficients(const double (&coefficients)[9]);
  int GetReflectionFilterCoefficients(double (&coefficients)[9]);
  int ValidateReflectionFilterCoefficients(const double (&coefficients)[9]);
  int SetAcCompensationFilterCoefficients(const std::vector<double>& coefficients);
  int GetAcCompensationFilterCoefficients(std::vector<double>& coefficients);
  int ValidateAcCompensationFilterCoefficients(const std::vector<double>& coefficients);

  // The packed coefficient stream from register `base` on, n values of width
  // bits with fractional_bits. values holds at least n entries.
  int WriteCoefficients(const double* values, int n, unsigned base, int bits, int fractional_bits);
  int ReadCoefficients(double* values, int n, unsigned base, int bits, int fractional_bits);

  // The recursive filter from its pole (|pole| < 1) and zero (not -1).
  int CalculateAcCompensationFilterCoefficients(double pole, std::vector<double>& coefficients);
  int CalculateAcCompensationGain(double pole, double zero, double& gain);
  int CalculateAcCompensationFilterIirShift(double pole, int& shift);

  int InitializeParameters(ZYNConstantParametersQlev& parameters);
  int ValidateParameters(const ZYNQlevParametersChannel& parameters);
  int SetParameters(const ZYNQlevParametersChannel& parameters);
  int GetParameters(ZYNQlevParametersChannel& parameters);

private:
  struct Format;
  struct Bounds;

  int OffsetWidth(int& bits);
  int ReadParameterField(unsigned offset, const char* name, unsigned shift, int& field);
  int WriteControl(const char* name, unsigned pos, unsigned width, unsigned value);
  int ReadControl(unsigned pos, unsigned width, unsigned& value);
  int SampleFormat(Format& format);
  int AcFormat(Format& format);
  // which: a coefficient set (equalizer, reflection filter, AC compensation).
  int CoefficientLayout(int which, int& n, Format& format);
  int FormatBounds(const Format& format, bool lower_from_fraction, unsigned field_mask, Bounds& bounds);
  int CheckValue(const char* message, double value, const Format& format, unsigned field_mask,
                 bool lower_from_fraction);
  int CheckCoefficients(int which, const double* values, int n, const Format& format);
  int WriteValue(unsigned offset, const char* name, unsigned mask, const Format& format, double value);
  int ReadValue(unsigned offset, const char* name, unsigned mask, const Format& format, double& value);
  bool ValidPole(double pole);
  bool ValidZero(double zero);
  int CalculateAcCompensation(const ZYNQlevParametersChannel& parameters, std::vector<double>& coefficients,
                              double& gain, int& shift);
};
