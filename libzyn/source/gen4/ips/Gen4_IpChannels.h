// A paged IP with one page per channel after the control page, counted by a
// page 0 register or, where the IP has none, by its controlled pages.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

class Gen4_IpChannels : public Gen4_IpPaged {
public:
  int GetNofChannels(int& count);
  // Gives the channel's page.
  int ValidateChannel(int channel, int& page);
  int ValidateChannel(int channel);

protected:
  // The count is the controlled pages less the control page.
  static constexpr unsigned kCountFromPages = ~0u;

  // count_failure is logged with the module name when the count cannot be read.
  Gen4_IpChannels(HWIF& hwif, ZYNTraceLogger& logger, unsigned count_offset, const char* count_failure)
      : Gen4_IpPaged(hwif, logger), m_count_offset(count_offset), m_count_failure(count_failure) {}
  ~Gen4_IpChannels() = default;

  // Sets and clears one bit of page 0.
  int PulseBit(unsigned offset, unsigned bit);

private:
  unsigned m_count_offset;
  const char* m_count_failure;
};
