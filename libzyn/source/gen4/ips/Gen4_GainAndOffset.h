// Digital gain and offset per ADC core. Each core's gain and offset register
// holds the applied value in its low half and the user's own value in its
// high half, so the device can fold calibration into what is applied and
// still give the user back what was set. The driver does no arithmetic on
// the values: it checks ranges, maps (channel, core) to registers and keeps
// the two halves apart.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_GainAndOffset : public Gen4_IpChannels {
public:
  static constexpr const char* INVALID_CORE_MSG = "Invalid core number '%u'.\n";

  Gen4_GainAndOffset(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  // The IP's default gain and zero offset, applied and stored, on every core.
  int Reset();

  int GetNofAdcCores(int channel, int& cores);
  // All channels' cores together.
  int GetNofAdcCores(int& total);
  int ValidateChannelCoreNumbers(int channel, int core, int& page);
  int ValidateChannelCoreNumbers(int channel, int core);
  // The flat index numbers the cores of all channels, channel 0 first.
  int ChannelCoreToIndex(int channel, int core, int& index);
  int IndexToChannelCore(int index, int& channel, int& core);

  int ValidateGain(int channel, int core, long gain);
  int ValidateOffset(int channel, int core, long offset);

  int SetGain(int channel, int core, int gain);
  int SetOffset(int channel, int core, int offset);
  // Low 16 bits, unchecked: the user's value is only kept for read-back.
  int StoreUserGain(int channel, int core, int gain);
  int StoreUserOffset(int channel, int core, int offset);
  int GetGain(int channel, int core, int& gain);
  int GetOffset(int channel, int core, int& offset);
  int GetUserGain(int channel, int core, int& gain);
  int GetUserOffset(int channel, int core, int& offset);

private:
  // first plus the cores of channels 0 to channels - 1.
  int SumAdcCores(int channels, int first, int& sum);
  // Validates channel and core and gives the page and the core's register.
  int CoreRegister(int channel, int core, unsigned first, int& page, unsigned& offset);
  int WriteHalf(int channel, int core, unsigned first, bool high, int value);
  int ReadHalf(int channel, int core, unsigned first, bool high, int& value);
};
