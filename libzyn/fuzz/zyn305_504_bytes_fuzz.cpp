// The ZYN305's and ZYN504's handling of board bytes: a fetched DRAM page
// copied into the record buffers by ParseSampleData under any geometry,
// start and end; the delay-line table of the daughter-board EEPROM; and the
// input-delay analysis of the capture interface's edge readings.
//
// Input: model, interleave factor, channel mask, DRAM words per page, start
// cycle (2), start offset (2), destination (4), count or end (4), delay
// target (4), interpolate, table length (2) and bytes, 2 x 29 edge readings
// (4 each), then the page bytes.
#include "FuzzInput.h"
#include "gen6/Gen6Twin.h"
#include "gen6/Gen6TwinDelayTable.h"
#include "gen6/Gen6TwinIdelay.h"

#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

template <class Model>
class Probe : public Model {
public:
  Probe() : Model(nullptr) { this->ResetAcquisitionState(); }
  int Copy(uint8_t* page, size_t size, unsigned g, unsigned mask, unsigned rows, unsigned cycle, unsigned offset,
           unsigned dest, unsigned n) {
    this->m_words_per_cycle = g;
    this->m_samples_per_word = 4;
    this->m_channel_mask = uint8_t(mask);
    this->m_dram_words_per_page = rows;
    this->m_stream_buffer = this->m_data_pointer = page;
    this->m_cache_first = 0;
    this->m_cache_last = unsigned(size / 64) - 1;
    this->m_channel8[0] = this->RecordBuffer(1);
    this->m_channel8[1] = this->RecordBuffer(2);
    return this->ParseSampleData(cycle, offset, dest, n);
  }
  ~Probe() override { this->m_stream_buffer = this->m_data_pointer = nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool zyn504 = in.Byte() & 1;
  static constexpr unsigned kFactors[3] = {0, 4, 8};
  const unsigned g = zyn504 ? kFactors[in.Byte() % 3] : 8;
  const unsigned mask = in.Byte() & 3;
  const unsigned rows = unsigned(in.Byte());
  const unsigned cycle = unsigned(in.Le(2)), offset = unsigned(in.Le(2));
  const unsigned dest = unsigned(in.Le(4) % 0x21000), n = unsigned(in.Le(4) % 0x21000);
  const int target = int(int32_t(in.Le(4)));
  const bool interpolate = in.Byte() & 1;

  std::vector<uint8_t> table(size_t(in.Le(2)) % 512 + 1);
  in.Copy(table.data(), table.size());
  unsigned a = 0, b = 0;
  zyn::gen6::DelayFromTable(table.data(), table.size(), target, interpolate, &a, &b);

  uint32_t readings[zyn::gen6::kIdelayBanks][zyn::gen6::kIdelaySteps];
  for (auto& bank : readings)
    for (auto& r : bank)
      r = uint32_t(in.Le(4));
  zyn::gen6::IdelayResult result;
  zyn::gen6::AnalyseIdelays(readings, zyn504, &result);

  // The window: whole 64-byte transfer words, at least one.
  std::vector<uint8_t> page((in.Remaining() / 64 + 1) * 64);
  in.Copy(page.data(), page.size());
  if (zyn504) {
    auto probe = std::make_unique<Probe<ZYN504>>();
    probe->Copy(page.data(), page.size(), g, mask, rows, cycle, offset, dest, n);
  } else {
    auto probe = std::make_unique<Probe<ZYN305>>();
    probe->Copy(page.data(), page.size(), g, mask, rows, cycle, offset, dest, n);
  }
  return 0;
}
