// DC baseline stabilisation of the Gen7 firmware: up to four cores, each
// driven through a command mailbox.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <cstdint>

class ZYNGen7_DBSStd3 : public GenMod_MappedFrame {
public:
  enum Direction : unsigned int { kSet = 1, kGet = 2 };
  static constexpr unsigned int kMaxInstances = 4;

  ZYNGen7_DBSStd3(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int GetNofDBSInstances(uint32_t* count) const;
  int Command(unsigned int direction, unsigned int instance, unsigned int code, unsigned int argument,
              uint32_t* result = nullptr);
  int Reset();
  int SetDBSSaturationLevels(uint8_t instance, int lower, int upper);
  int SetupDBS(uint8_t instance, unsigned int bypass, int dc_target, int lower, int upper);
  unsigned int GetResolution() const { return m_resolution; }

private:
  unsigned int BlockAddress(unsigned int instance, unsigned int offset) const;
  int WriteMailbox(unsigned int instance, unsigned int offset, unsigned int value);
  // Polls the done flag until it reads (non-zero == done); false on a failed
  // read or when the command's time is up.
  bool WaitDone(unsigned int instance, bool done, uint64_t deadline_ms);
  // Polls the status until the busy bit is clear, within its own bound.
  bool WaitIdle(unsigned int instance);

  unsigned int m_nof_instances = 0;
  unsigned int m_resolution = 0xFFFFFFFF;
  int m_default_lower = -256;
  int m_default_upper = 256;
};
