// The ZYN721's handling of board bytes: a fetched DRAM window unpacked by
// ParseSampleData under any routing, page geometry, start and count, and the
// level-trigger vector of a record header decoded in every mode.
//
// Input: ADC core selector, output width, USB flag, DRAM rows per page,
// start cycle, start position, out index, count (scaled), the trigger
// vector (4 bytes), then the window bytes.
#include "FuzzInput.h"
#include "gen6/ZYN721.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

constexpr unsigned kOut = 4096;
constexpr unsigned kWindowRows = 96;

class Probe : public ZYN721 {
public:
  Probe() : ZYN721(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  void Window(uint8_t* bytes, size_t size, uint8_t selector, unsigned width, bool usb, unsigned page_rows) {
    m_adc_core_selector = selector;
    m_interleaving_mode = selector == 3 ? 0 : selector;
    m_words_per_cycle = selector == 3 ? 1 : 2;
    m_usb_flag = usb;
    m_output_width = width;
    m_dram_words_per_page = page_rows;
    m_transfer_word_bits = 512;
    m_stream_buffer = m_data_pointer = bytes;
    m_cache_first = 0;
    m_cache_last = unsigned(size / 64) - 1;
    for (unsigned e = 0; e < 4; ++e) {
      m_channel32[e] = reinterpret_cast<uint32_t*>(out[e].data());
      m_channel16[e] = reinterpret_cast<uint16_t*>(out[e].data());
    }
  }
  int Vector(uint32_t v) {
    m_trigger_vector = v;
    return ParseLevelTriggerVector();
  }
  ~Probe() override {
    m_stream_buffer = m_data_pointer = nullptr;
  }
  std::vector<int32_t> out[4] = {std::vector<int32_t>(kOut), std::vector<int32_t>(kOut),
                                 std::vector<int32_t>(kOut), std::vector<int32_t>(kOut)};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto probe = std::make_unique<Probe>();
  const uint8_t selector = uint8_t(1 + in.Byte() % 3);
  const unsigned width = (in.Byte() % 3 + 1) * 2 % 6; // 2, 4 or 0
  const bool usb = in.Byte() & 1;
  const unsigned page_rows = in.Byte();
  const unsigned cycle = in.Byte();
  const unsigned position = in.Byte();
  // The caller's buffers bound out index + count; the window is the parser's own bound.
  const unsigned out_index = std::min<unsigned>(kOut / 2, in.Byte() * 8u);
  const unsigned count = std::min<unsigned>(kOut - out_index, in.Byte() * 16u);
  const uint32_t vector = uint32_t(in.Le(4));
  const uint8_t* bytes = nullptr;
  const size_t n = in.Take(size_t(kWindowRows) * 64, bytes);
  std::vector<uint8_t> window(std::max<size_t>(64, (n + 63) / 64 * 64), 0);
  std::memcpy(window.data(), bytes, n);
  probe->Window(window.data(), window.size(), selector, width, usb, page_rows);
  probe->ParseSampleData(cycle, position, out_index, count);
  probe->Vector(vector);
  return 0;
}
