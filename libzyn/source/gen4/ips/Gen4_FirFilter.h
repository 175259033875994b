// The per-channel FIR filter: its reported order, coefficient count and
// fixed-point format, and the coefficients, given as doubles with a
// rounding method or as ready fixed-point integers, written and read back.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_FirFilter : public Gen4_IpChannels {
public:
  static constexpr int kCapacity = 10; // coefficients the public structures hold

  Gen4_FirFilter(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int IsFilterRemoved(int channel, bool& removed);
  int GetOrder(int channel, int& order);
  int GetNofCoefficients(int channel, int& n);
  // A format the coefficient rules cannot hold is refused with -9.
  int GetCoefficientFormat(int channel, int& bits, int& fractional_bits);
  int Reset(int channel);

  int RoundCoefficient(double value, int fractional_bits, ZYNRoundingMethod method, int& result);
  int ValidateCoefficientsDouble(const double (&coefficients)[kCapacity], int count, int bits, int fractional_bits,
                                 ZYNRoundingMethod method);
  int ValidateCoefficientsFixedPoint(const int (&coefficients)[kCapacity], int count, int bits, int fractional_bits);
  int SetCoefficientsDouble(int channel, const double (&coefficients)[kCapacity], int count, int fractional_bits,
                            ZYNRoundingMethod method);
  int SetCoefficientsFixedPoint(int channel, const int (&coefficients)[kCapacity], int count);

  // The channel's constant record (24), or -8 with the record zeroed where
  // the IP or the channel is absent.
  int InitializeParameters(int channel, ZYNConstantParametersFirFilter& record);
  int GetParameters(int channel, ZYNConstantParametersFirFilter& record);

  int InitializeParameters(ZYNFirFilterParameters& parameters);
  int GetParameters(ZYNFirFilterParameters& parameters);
  int ValidateParameters(const ZYNFirFilterParameters& parameters);
  int SetParameters(const ZYNFirFilterParameters& parameters);
  int GetParameters(int channel, ZYNFirFilterParametersChannel& parameters);
  int ValidateParameters(int channel, const ZYNFirFilterParametersChannel& parameters);
  int SetParameters(int channel, const ZYNFirFilterParametersChannel& parameters);

private:
  int ReadChannelRegister(int channel, unsigned offset, const char* failure, unsigned& value);
  // The channel count for the whole-set operations, which index 8 records.
  int GetNofChannelsForSet(int& n);
};
