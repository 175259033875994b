// User-logic areas of the Gen7 and ZYN6 firmware: raw access to the
// customer's registers and, in user logic 1, the configurable FIR filter.
// One design for both families and both areas; their differences are the
// rows of one table.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>

namespace userlogic {
struct Family {
  genmod::FrameInfo frame;
  unsigned int last_index;                 // last user register of the single-register window
  unsigned int filter_major, filter_minor; // first version with the configurable filter
  const char* filter_too_old;              // why an older module has no filter
};
enum FamilyId { kGen7UL1 = 0, kGen7UL2 = 1, kZYN6UL1 = 2, kZYN6UL2 = 3 };
constexpr Family kFamilies[] = {
    {gen7::kFrame_ZYNGen7_UserLogic1, 0x3FFF, 1, 2,
     "Firmware does not support the configurable user logic filter. Requires v1.2 or later.\n"},
    {gen7::kFrame_ZYNGen7_UserLogic2, 0x1FFFFF, 0, 0, nullptr},
    {{"UserLogic1", 0, 0, 1, 2},
     0x3FFF,
     1,
     1,
     "Firmware does not support the configurable user logic filter. Module version < v1.1.\n"},
    {{"UserLogic2", 0, 0, 0, 0}, 0x1FFFFF, 0, 0, nullptr},
};

struct Rounding {
  const char* name;
};
// Indexed by the rounding method.
constexpr Rounding kRoundings[] = {
    {"symmetric rounding, tie away from zero"},
    {"symmetric rounding, tie towards zero"},
    {"symmetric rounding, tie to even"},
};
constexpr unsigned int kNofRoundings = sizeof(kRoundings) / sizeof(kRoundings[0]);
// The coefficient index field of the filter control holds 4 bits.
constexpr unsigned int kMaxFilterCoefficients = 16;
// Block transfers with options 1 reach user registers up to this index.
constexpr unsigned int kBlockLastIndex = 0x3FFFFF;
// x = coefficient × 2^fraction rounded by the method; false for an unknown method.
bool RoundCoefficient(double x, unsigned int method, double& rounded);
} // namespace userlogic

class UserLogicModule : public GenMod_MappedFrame {
public:
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int WriteUserRegister(unsigned int index, unsigned int keep_mask, unsigned int data, unsigned int* read_back);
  int ReadUserRegister(unsigned int index, unsigned int* value);
  int WriteBlockUserRegister(unsigned int start_index, unsigned int* data, unsigned int num_bytes,
                             unsigned int options);
  int ReadBlockUserRegister(unsigned int start_index, unsigned int* data, unsigned int num_bytes, unsigned int options);

protected:
  UserLogicModule(GenMod_Register* reg, ZYNTraceLogger* logger, userlogic::FamilyId family);
  bool BlockRangeOk(const char* function, int line, unsigned int start_index, unsigned int num_bytes,
                    unsigned int options);
  // bit ← 0, 1, 0; stops at the first failed access.
  int Strobe(unsigned int reg, unsigned int bit);

  enum Registers { kControl = 0, kFilterControl, kUpdate, kCoefficient, kFilterConfig, kUL2Control };
  const userlogic::Family& m_family;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
};

class UserLogic1Module : public UserLogicModule {
public:
  int SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int nof_coefficients, unsigned int format,
                         unsigned int rounding);
  int EnableUserLogicFilter(unsigned int channel, unsigned int enable);
  int ResetUserLogicFilter(unsigned int channel);
  int WriteCoefficientFloat(unsigned int channel, float value, unsigned int index, unsigned int width,
                            unsigned int fraction, unsigned int rounding);
  int WriteCoefficientFixedPoint(unsigned int channel, unsigned int value, unsigned int index, unsigned int width,
                                 unsigned int fraction);
  int ValidateChannel(unsigned int channel);
  int TargetFilter(unsigned int channel);

protected:
  using UserLogicModule::UserLogicModule;
  bool FilterSupported(const char* function, int line);
  int WriteCoefficientWord(unsigned int channel, unsigned int word, unsigned int index);
};

class ZYNGen7_UserLogic1 : public UserLogic1Module {
public:
  ZYNGen7_UserLogic1(GenMod_Register* reg, ZYNTraceLogger* logger)
      : UserLogic1Module(reg, logger, userlogic::kGen7UL1) {}
  int Reset();
  int EnableLevelTrig(unsigned int channel, bool enable);
  int GetEnableLevelTrig(unsigned int channel, bool& enabled);
  int SetChannelTrigSource(unsigned int channel, unsigned int mask);
  int GetChannelTrigSource(unsigned int channel, unsigned int* mask) const;

  static constexpr unsigned int kLevelTrigChannels = 4;

private:
  std::array<unsigned int, kLevelTrigChannels> m_trig_mask{};
};

class ZYNGen7_UserLogic2 : public UserLogicModule {
public:
  ZYNGen7_UserLogic2(GenMod_Register* reg, ZYNTraceLogger* logger)
      : UserLogicModule(reg, logger, userlogic::kGen7UL2) {}
  int Init(unsigned int base_address) override;
  bool GetForced16Bits() const { return m_forced_16_bits; }

private:
  bool m_forced_16_bits = false;
};
