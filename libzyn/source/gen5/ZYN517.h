// The ZYN517: two 12-bit channels, channel A on lane 0 and B on lane 1,
// with an AC/DC front-end switch per channel.
#pragma once

#include "gen56/ZYNV5.h"

class ZYN517 : public ZYNV5 {
public:
  static constexpr unsigned int kProductId = 21;
  static constexpr unsigned int kChannelBufferBytes = 524288;

  explicit ZYN517(HWIF* hwif);
  ~ZYN517() override;

  int Open() override;
  int ConfigureDeviceDefault() override;
  int GetZYNType() override { return 517; }
  int GetNofChannels() override { return 2; }

  void* GetPtrData(unsigned int channel) override;
  void* GetPtrDataChA() override { return m_channel_a; }
  void* GetPtrDataChB() override { return m_channel_b; }
  int SetDataFormat(unsigned int format) override { return Gen5SetDataFormat(format); }
  int ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) override {
    return Gen5TwoChannelParse(cycle_offset, sub, done, limit, false);
  }

  int SetLvlTrigChannel(int channel) override { return Gen5SetLvlTrigChannel(channel, m_lvl_trig_channel); }
  int GetLvlTrigChannel() override { return m_lvl_trig_channel; }
  int SetSampleSkip(unsigned int skip) override { return Gen5SetSampleSkip(skip); }
  int GetSampleSkip() override { return Gen5GetSampleSkip(); }
  int SetSampleDecimation(unsigned int d) override { return Gen5SetSampleDecimation(d); }
  int GetSampleDecimation() override { return Gen5GetSampleDecimation(); }
  int SetAfeSwitch(unsigned int afe) override { return Gen5SetAfeSwitch(afe); }
  int GetAfeSwitch(unsigned char channel, unsigned char* state) override { return Gen5GetAfeSwitch(channel, state); }
  int SetGainAndOffset(unsigned char channel, int gain, int offset) override {
    return Gen5SetGainAndOffset(channel, gain, offset);
  }
  int GetGainAndOffset(unsigned char channel, int* gain, int* offset) override {
    return Gen5GetGainAndOffset(channel, gain, offset);
  }

protected:
  // Allocates the channel buffers once; false when they are missing.
  bool ChannelBuffers();
  uint8_t* m_channel_a = nullptr;
  uint8_t* m_channel_b = nullptr;
  int m_lvl_trig_channel = 0;
};
