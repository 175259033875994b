// The ZYN9000's handling of board bytes: a fetched DRAM window unpacked by
// ParseSampleData at any start and count, and the daughter-board EEPROM
// blocks it reads (BASIC option and part number, the delay table, the bias
// calibration and the safe bias levels) from any image.
//
// Input: output width, start cycle, start position, out index, count
// (scaled), delay target (2 bytes), interpolate flag, window length (2
// bytes), the window bytes, then the EEPROM image.
#include "FuzzInput.h"
#include "gen6/ZYN9000.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

constexpr unsigned kOut = 4096;

class Probe : public ZYN9000 {
public:
  Probe() : ZYN9000(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  void Window(uint8_t* bytes, size_t size, unsigned width) {
    m_output_width = width;
    m_transfer_word_bits = 512;
    m_samples_per_word = 2;
    m_words_per_cycle = 4;
    m_stream_buffer = m_data_pointer = bytes;
    m_cache_first = 0;
    m_cache_last = unsigned(size / 64) - 1;
    m_channel32[0] = reinterpret_cast<uint32_t*>(out.data());
    m_channel16[0] = reinterpret_cast<uint16_t*>(out.data());
  }
  void Image(const uint8_t* bytes, size_t n) {
    std::memset(m_image_b, 0xFF, sizeof m_image_b);
    std::memcpy(m_image_b, bytes, std::min(n, sizeof m_image_b));
    m_image_b_filled = 1;
  }
  ~Probe() override { m_stream_buffer = m_data_pointer = nullptr; }
  std::vector<int32_t> out = std::vector<int32_t>(kOut);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto probe = std::make_unique<Probe>();
  const unsigned width = (in.Byte() % 3 + 1) * 2 % 6; // 2, 4 or 0
  const unsigned cycle = in.Byte();
  const unsigned position = in.Byte();
  const unsigned out_index = std::min<unsigned>(kOut / 2, in.Byte() * 8u);
  const unsigned count = std::min<unsigned>(kOut - out_index, in.Byte() * 16u);
  const int target = int(int16_t(in.Le(2)));
  const unsigned interpolate = in.Byte() & 1;
  const uint8_t* bytes = nullptr;
  const size_t n = in.Take(size_t(in.Le(2) % 4096), bytes);
  std::vector<uint8_t> window(std::max<size_t>(64, (n + 63) / 64 * 64), 0);
  std::memcpy(window.data(), bytes, n);
  probe->Window(window.data(), window.size(), width);
  probe->ParseSampleData(cycle, position, out_index, count);
  const uint8_t* image = nullptr;
  const size_t m = in.Take(zyn::gen5::kImageSize, image);
  probe->Image(image, m);
  probe->ReadOptionFromDbEeprom();
  probe->HasAdjustableBias();
  probe->HasTrigHardware(2);
  probe->ReadAdjustableBiasCalibration();
  probe->ReadADS5474Calibration();
  probe->SetDelayLineValues(target, interpolate);
  return 0;
}
