// The two user-logic areas of the ZYN5 firmware: register windows reached
// word by word or in blocks, and area 1's configurable FIR filter.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

// Base for both areas: turns word indexes into addresses and does the single and block transfers.
// Its constructor is protected, so only a derived area, which supplies the frame description and
// size, can be created.
class ZYN5_UserLogicArea : public ZYN56_Module {
public:
  int SetParameters(unsigned int channels, unsigned int value);
  int WriteUserRegister(unsigned int index, unsigned int mask, unsigned int data, unsigned int* read_back);
  int ReadUserRegister(unsigned int index, unsigned int* value);
  int WriteBlockUserRegister(unsigned int start, unsigned int* data, unsigned int bytes, unsigned int options);
  int ReadBlockUserRegister(unsigned int start, unsigned int* data, unsigned int bytes, unsigned int options);

protected:
  ZYN5_UserLogicArea(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info,
                     unsigned int last_index);
  // Absent while the module is, or when the index leaves the address space.
  unsigned int UserAddress(unsigned long long index) const;
  // Shared by both areas, though only area 1's filter methods use rows of it.
  static const unsigned int m_rf_addr[5][2];
  // Highest index accepted by the single-register methods, inclusive.
  unsigned int m_last_index;
  // Zero until SetParameters is called; the filter methods then refuse every channel.
  unsigned int m_nof_channels = 0;
  unsigned int m_value = 0;
};

// Adds the FIR filter. SetUserLogicFilter is the usual way in; the two WriteCoefficient methods
// load a single coefficient and do not issue the closing strobe for the set.
class ZYN5_UserLogic1 : public ZYN5_UserLogicArea {
public:
  ZYN5_UserLogic1(GenMod_Register* reg, ZYNTraceLogger* logger);
  int HasUserLogicFilter();
  int SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int length, unsigned int format,
                         unsigned int rounding);
  int WriteCoefficientFloat(unsigned int channel, float value, unsigned int index, unsigned int width,
                            unsigned int fraction, unsigned int rounding);
  int WriteCoefficientFixedPoint(unsigned int channel, unsigned int value, unsigned int index, unsigned int width,
                                 unsigned int fraction);
  int EnableUserLogicFilter(unsigned int channel, unsigned int enable);
  int ResetUserLogicFilter(unsigned int channel);
  int StrobeCoefficientWriteEnable();
  int StrobeControl();

private:
  // Logs the reason under the caller's name before returning false.
  bool FilterUsable(const char* function, int line, unsigned int channel);
  // Expects a channel already checked by the caller, since it subtracts 1 without a test.
  int LoadCoefficient(unsigned int channel, unsigned int word, unsigned int index);
};

// Differs from area 1 in its larger window and in having no filter methods.
class ZYN5_UserLogic2 : public ZYN5_UserLogicArea {
public:
  ZYN5_UserLogic2(GenMod_Register* reg, ZYNTraceLogger* logger);
};
