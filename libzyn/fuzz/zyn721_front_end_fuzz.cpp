// The ZYN721's daughter-board calibration blocks as the front end reads
// them (INPRANGE, ADJBIAS, 721DCCAL), then input ranges and biases set on
// whatever the blocks held.
//
// Input: interleaving mode, USB flag, four input ranges (float bits), four
// biases, then the daughter-board EEPROM image.
#include "FuzzInput.h"
#include "gen6/ZYN721.h"

#include <cstring>
#include <memory>

using namespace zynfuzz;

namespace {

class Probe : public ZYN721 {
public:
  Probe() : ZYN721(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  void Board(const uint8_t* image, size_t n, uint8_t mode, bool usb) {
    std::memset(m_image_b, 0xFF, sizeof m_image_b);
    std::memcpy(m_image_b, image, n < sizeof m_image_b ? n : sizeof m_image_b);
    m_image_b_filled = 1;
    std::strcpy(m_board_product_name, "ZYN721DC");
    m_interleaving_mode = mode;
    m_usb_flag = usb;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = uint8_t(in.Byte() % 5);
  const bool usb = in.Byte() & 1;
  float ranges[4];
  int biases[4];
  for (auto& r : ranges) {
    const uint32_t bits = uint32_t(in.Le(4));
    std::memcpy(&r, &bits, 4);
  }
  for (auto& b : biases)
    b = int(uint32_t(in.Le(4)));
  const uint8_t* image = nullptr;
  const size_t n = in.Take(16384, image);
  auto probe = std::make_unique<Probe>();
  probe->Board(image, n, mode, usb);
  probe->ReadInputRangeCalibration();
  probe->ReadAdjustableBiasCalibration();
  probe->ReadZYN721DCCalibration();
  for (unsigned ch = 1; ch <= 4; ++ch) {
    float actual = 0, impedance = 0;
    probe->SetInputRange(ch, ranges[ch - 1], &actual);
    probe->GetCalibratedInputImpedance(ch, &impedance);
    probe->SetAdjustableBias(ch, biases[ch - 1]);
  }
  return 0;
}
