// A ZYN5/ZYN6 device as its data-path drivers see it: channel counts,
// per-channel timing, the barrel shifter's channels and the packet
// generator, each a field the test sets.
#pragma once

#include "zyn56/modules/ZYN56_DataPathDevice.h"

#include <array>

namespace zyntest {

struct BarrelStandIn : ZYN5_BarrelShifterQuery {
  unsigned int mask = 0; // bit c − 1 for channel c
  bool IsChannelEnabled(unsigned int channel) override { return channel >= 1 && ((mask >> (channel - 1)) & 1u); }
};

struct Zyn5StandIn : ZYN5_DataPathDevice, ZYN6_DataPathDevice {
  unsigned int channels = 2;
  unsigned int processing = 2;
  bool override_rate = false;
  int rate_result = 1;
  double rate = 5e9;
  std::array<unsigned int, 16> pretrigger{}, delay{}, skip{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  BarrelStandIn barrel;
  PacketGenModule* packet_gen = nullptr;

  unsigned int GetNofChannels() override { return channels; }
  unsigned int GetNofProcessingChannels() override { return processing; }
  bool OverridesSampleRate() override { return override_rate; }
  int GetSampleRate(int, double* r) override {
    *r = rate;
    return rate_result;
  }
  unsigned int GetPretrigger(unsigned int c) override { return c < 16 ? pretrigger[c] : 0; }
  unsigned int GetTriggerDelay(unsigned int c) override { return c < 16 ? delay[c] : 0; }
  unsigned int GetSampleSkip(unsigned int c) override { return c < 16 ? skip[c] : 1; }
  ZYN5_BarrelShifterQuery* BarrelShifter() override { return &barrel; }
  PacketGenModule* PacketGenerator() override { return packet_gen; }
};

} // namespace zyntest
