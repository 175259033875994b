// Level-trigger modules of the ZYN5 and ZYN6 firmware: one comparator per
// channel behind a target-channel selector, staged values taken over on an
// update strobe. The families differ in the rows of one table: how levels
// are written (ADC codes or units of 64 codes), how update bits are raised
// and whether the event matrix exists.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <array>

namespace leveltrig {
struct Family {
  const genmod::FrameInfo& frame;
  unsigned int map_size;
  bool levels_in_64_codes;
  // Update bits written 0, 1, 0 (else 1, 0).
  bool strobe_updates;
  // Target selection checks the channel itself.
  bool target_validates;
};
extern const Family kZYN5, kZYN6;
} // namespace leveltrig

class ZYN56_LevelTrig : public ZYN56_Module {
public:
  static constexpr unsigned int kMaxChannels = 8;
  int ValidateChannel(unsigned int channel);
  int TargetChannel(unsigned int channel);
  int Enable(bool enable);
  int GetEnabled(bool* enabled);
  int SetupLevelTrig(unsigned int channel, int level, int reset_hysteresis, int trigger_arm_hysteresis,
                     int reset_arm_hysteresis, unsigned int trigger_edge, unsigned int reset_edge);
  int SetTrailingEdgeWindow(unsigned int channel, unsigned int length, unsigned int enable);
  int ChannelSourceSelect(unsigned int channel, unsigned int source_channel);
  int GetChannelLevelTrigModeEnable(unsigned int channel, bool& enabled);
  int AuxTrigSourceSelect(unsigned int channel);
  int AuxTrigLevelTrigModeEnable(bool enable);
  int GetEventCounters(unsigned int channel, unsigned int* first, unsigned int* second);
  int ResetChannel(unsigned int channel);
  int ResetAll();
  int SetSequenceLength(unsigned int channel, unsigned int length);

protected:
  ZYN56_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger, const leveltrig::Family& family);
  int Update(unsigned int bit);
  // The channel's parallel samples; false when none are known.
  bool ParallelSamples(unsigned int channel, unsigned int& p) const;

  static const unsigned int m_rf_addr[14][2];
  const leveltrig::Family& m_family;
  std::array<bool, kMaxChannels> m_mode_enable{};
  bool m_enabled = false;
  unsigned int m_nof_channels = 0;
  const unsigned int* m_parallel_array = nullptr;
  unsigned int m_parallel_samples = 0;
};

class ZYN5_LevelTrig : public ZYN56_LevelTrig {
public:
  ZYN5_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_LevelTrig(reg, logger, leveltrig::kZYN5) {}
  int SetParameters(unsigned int channels, unsigned int* parallel_samples);
  int ChannelLevelTrigModeEnable(unsigned int channel, bool enable);
  int SetMatrix(unsigned int mask);
  int EnableMatrix(unsigned int channel, bool enable);
};

class ZYN6_LevelTrig : public ZYN56_LevelTrig {
public:
  ZYN6_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_LevelTrig(reg, logger, leveltrig::kZYN6) {}
  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int ChannelLevelTrigModeEnable(unsigned int channel, bool enable, bool logic_or);
};
