// The averaging IP's data path as the averaging firmware runs it. While
// accumulation is enabled, the records the acquisition makes are summed per
// dbatch of the plan the host programmed: a dbatch of part p sums
// (pbatches - 1) x pacc + pacc_last records, an sbatch is the dbatches of
// part 0 followed by those of part 1, and each dbatch sum leaves the board as
// one record of 32-bit sums (saturated, with the overflow flag) carrying the
// sbatch start and stop flags, its part, and the new-configuration flag on the
// first record after the host strobed a new configuration. The engine reset
// drops a dbatch in progress and starts the record count again.
#pragma once

#include "SimBoard.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zyntest {

class Gen4MvrModel {
public:
  Gen4MvrModel(SimBoard& board, uint32_t base, int channels);

  // One record of the channel's acquisition enters the IP; true when it
  // completed a dbatch, whose sum is then the channel's next outgoing record.
  bool Accumulate(int channel);

  // Outgoing record k of the channel: its length in bytes, its data from
  // byte offset on, and the flag words of its raw header. An unknown record
  // has length 0 and no flags.
  uint64_t Bytes(int channel, uint64_t record);
  void Fill(int channel, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes);
  void Flags(int channel, uint64_t record, uint16_t& start, uint16_t& stop);

  // Sample i of the channel's acquisition record r (r counts every record
  // the IP summed since the engine reset) as the accumulator adds it. Set
  // before the acquisition starts.
  std::function<int32_t(int channel, uint64_t record, uint64_t sample)> sample;

private:
  struct Outgoing {
    uint64_t first; // the first acquisition record of the dbatch
    uint64_t count;
    uint64_t samples;
    uint16_t start, stop;
  };
  struct Channel {
    uint64_t summed = 0; // acquisition records since the engine reset
    uint64_t in_dbatch = 0;
    uint64_t dbatch = 0; // position in the sbatch
    bool new_configuration = false;
    std::vector<Outgoing> out;
  };

  uint32_t Page0(unsigned offset) const;
  int64_t Sum(int channel, const Outgoing& o, uint64_t i) const;
  void Reset();
  void NewConfiguration();

  SimBoard& m_board;
  uint32_t m_base;
  std::mutex m_lock;
  bool m_enabled = false;
  uint64_t m_records_of_part[2] = {};
  uint64_t m_dbatches_of_part[2] = {};
  std::vector<Channel> m_channels;
};

} // namespace zyntest
