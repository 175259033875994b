// What the ZYN5 device tests share: the control unit with a device class of
// the test's choice for product 35, the simulated board of a variant with
// its chips, and test names from the cases' descriptions.
#pragma once

#include "../gen7/Gen7DeviceTest.h"
#include "ZYNApi.h"
#include "Zyn5Board.h"
#include "zyn5/ZYN5.h"

#include <cctype>
#include <string>
#include <vector>

namespace zyntest {

template <class DeviceClass = ZYN5> class Zyn5Test : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN5::kProductId && transport ? new DeviceClass(transport) : nullptr;
    });
  }
  // Waits for the averaged waveform of channel c (1 or 2) of device 1 in
  // `waveform`, the buffer registered for it: `accumulations` records, and
  // in `data` D-batches 2w and 2w + 1 of the batch stream summed.
  void ExpectAveragedWaveform(unsigned c, const MVRWFABuffer& waveform, const std::vector<int32_t>& data,
                              unsigned accumulations, unsigned w = 0) {
    void* got = nullptr;
    ASSERT_EQ(ZYN_MVRWaitForWFABuffer(m_cu, 1, c, &got, 5000), 1) << ErrorLines();
    ASSERT_EQ(got, &waveform);
    EXPECT_EQ(waveform.RecordsAccumulated, accumulations);
    for (unsigned i = 0; i < data.size(); ++i)
      ASSERT_EQ(data[i], MvrBatchStream::Sum(c, 2 * w, i) + MvrBatchStream::Sum(c, 2 * w + 1, i)) << c << " " << i;
  }
  // A fresh board of the variant (the last one removed first) and its chips.
  void PlaceZyn5(const Gen7BoardProfile& profile, const Zyn5Variant& v) {
    if (m_cu) {
      DeleteZYNControlUnit(m_cu);
      m_cu = nullptr;
    }
    m_board.reset();
    Place(profile);
    PresetZyn5Identity(m_board->board(), v);
    PresetZyn5Firmware(*m_board, v);
    m_chips = AttachZyn5Chips(*m_board, v);
  }
  // A board of averaging firmware on the 16-sample bus, not yet found.
  void PlaceAveragingZyn5() {
    Zyn5Variant v;
    v.mvr = true;
    v.parallel = 16;
    PlaceZyn5(profiles::Zyn5Board(v), v);
  }
  int Find(const Zyn5Variant& v) {
    PlaceZyn5(profiles::Zyn5Board(v), v);
    return ZYNControlUnit_FindDevices(m_cu);
  }
  // The device the control unit set up; null after a failed open.
  DeviceClass* Zyn5() { return dynamic_cast<DeviceClass*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))); }
  DeviceClass* FindAndGet(const Gen7BoardProfile& profile, const Zyn5Variant& v) {
    PlaceZyn5(profile, v);
    return ZYNControlUnit_FindDevices(m_cu) == 1 ? Zyn5() : nullptr;
  }
  std::shared_ptr<Zyn5Chips> m_chips;
};

// A test name from a case's `what`.
struct CaseName {
  template <class P> std::string operator()(const ::testing::TestParamInfo<P>& i) const {
    std::string name = i.param.what;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch)))
        ch = '_';
    return name;
  }
};

} // namespace zyntest
