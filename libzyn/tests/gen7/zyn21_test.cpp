// ZYN21 and ZYN19 found, brought up and driven through the exported
// functions on simulated boards over the fake PCIe driver and the USB 3
// bridge: the bring-up and its faults, the clock sources, the JESD link,
// the board DACs and the gain and offset of the cores.
#include "Gen7DeviceTest.h"
#include "ThreadFakeClock.h"
#include "ZYNConstants.h"
#include "Zyn21Board.h"
#include "gen7/ZYN21.h"

#include <vector>

using namespace zyntest;

namespace {

class Zyn21Test : public TransportTest {
protected:
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_board.reset();
    TransportTest::TearDown();
  }
  // Places the board and finds it; the number of devices found.
  int Find(const Zyn21Profile& profile) {
    if (profile.gen7.board.transport == BoardTransport::kUsb3)
      m_board.reset(new Zyn21Board(m_usb.get(), profile));
    else
      m_board.reset(new Zyn21Board(m_driver.get(), profile));
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return ZYNControlUnit_FindDevices(m_cu);
  }
  ZYN21& Device() {
    auto* device = dynamic_cast<ZYN21*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
    if (device == nullptr)
      throw std::runtime_error("no ZYN21 device 1");
    return *device;
  }
  bool Logged(const std::string& text) { return DeviceLog().find(text) != std::string::npos; }
  std::vector<std::vector<uint8_t>> DacFrames(unsigned chip, size_t from = 0) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = from; i < m_board->dac_frames.size(); ++i)
      if (m_board->dac_frames[i].chip == chip)
        out.push_back(m_board->dac_frames[i].bytes);
    return out;
  }

  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  ScopedThreadFakeClock m_thread_clock;
  std::unique_ptr<Zyn21Board> m_board;
  void* m_cu = nullptr;
};

// The named boards a test runs on.
struct Named {
  const char* name;
  Zyn21Profile (*make)(BoardTransport);
  BoardTransport transport;
  int type;
};
const Named kBoards[] = {
    {"Zyn21Pcie", profiles::Zyn21, BoardTransport::kPCIe, 521},
    {"Zyn19Pcie", profiles::Zyn19, BoardTransport::kPCIe, 519},
    {"Zyn21Usb3", profiles::Zyn21, BoardTransport::kUsb3, 521},
    {"Zyn19Usb3", profiles::Zyn19, BoardTransport::kUsb3, 519},
};

class Zyn21Boards : public Zyn21Test, public ::testing::WithParamInterface<Named> {
protected:
  Zyn21Profile Profile() { return GetParam().make(GetParam().transport); }
};

TEST_P(Zyn21Boards, OpensWithTheFullBringUp) {
  ASSERT_EQ(Find(Profile()), 1) << ErrorLines();
  EXPECT_TRUE(Logged("Device setup successful.\n")) << ErrorLines();
  EXPECT_EQ(ZYN_GetZYNType(m_cu, 1), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn21Boards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

} // namespace
