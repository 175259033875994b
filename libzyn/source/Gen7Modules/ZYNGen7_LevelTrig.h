// Level triggers of the Gen7 firmware: the standard per-channel comparator
// module, and the pulse-detection level trigger with hysteresis, a
// trailing-edge window and event counters (the Pomwit variant is the same
// design under its own name).
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>

class ZYNGen7_LevelTrig : public GenMod_MappedFrame {
public:
  ZYNGen7_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Reset();
  int SetupTrigger(unsigned int channel, int level, int reset_level, unsigned int edge);
  int GetTriggerConfig(unsigned int channel, int* level, int* reset_level, unsigned int* edge) const;

private:
  std::array<int, 4> m_level{}, m_reset_level{};
  std::array<unsigned int, 4> m_edge{};
};

class ZYNGen7_LevelTrigPDBase : public GenMod_MappedFrame {
public:
  int Init(unsigned int base_address) override;
  int GetStatus(unsigned int* status);
  int GetEnabled(unsigned int* value) const;
  int Enable(unsigned int value);
  int StrobeVREGUpdateEnable();
  int StrobeHREGUpdateEnable();
  int ResetChannel(unsigned int channel);
  int ResetAll();
  int SetupLevelTrig(unsigned int channel, int level, int hysteresis, int arm_hysteresis, int reset_arm_hysteresis,
                     unsigned int first_edge, unsigned int second_edge);
  int SetTrailingEdgeWindow(unsigned int channel, unsigned int length, unsigned int flag);
  int GetEventCounters(unsigned int channel, unsigned int* count);
  unsigned int NofChannels() const { return m_nof_channels; }
  unsigned int ParallelSamples() const { return m_parallel_samples; }

protected:
  ZYNGen7_LevelTrigPDBase(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info);

private:
  // Channels that have registers: the module's count, at most 4.
  unsigned int UsableChannels() const;
  bool ChannelRefused(const char* function, int line, unsigned int channel);
  void ReadFailed(const char* function, int line, const char* which, unsigned int reg);

  unsigned int m_parallel_samples = 0;
  unsigned int m_nof_channels = 0;
  unsigned int m_bypass = 0;
};

class ZYNGen7_LevelTrigPD : public ZYNGen7_LevelTrigPDBase {
public:
  ZYNGen7_LevelTrigPD(GenMod_Register* reg, ZYNTraceLogger* logger)
      : ZYNGen7_LevelTrigPDBase(reg, logger, gen7::kFrame_ZYNGen7_LevelTrigPD) {}
};

namespace gen7 {
constexpr genmod::FrameInfo kFrame_ZYNGen7_LevelTrigPomwit{"LevelTrigPomwit", 0, 0, 0, 0};
}

class ZYNGen7_LevelTrigPomwit : public ZYNGen7_LevelTrigPDBase {
public:
  ZYNGen7_LevelTrigPomwit(GenMod_Register* reg, ZYNTraceLogger* logger)
      : ZYNGen7_LevelTrigPDBase(reg, logger, gen7::kFrame_ZYNGen7_LevelTrigPomwit) {}
};
