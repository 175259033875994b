// The ZYN721 bring-up as the control unit runs it, on the fake PCIe driver
// and both USB fakes, against a simulated board whose ADC chips, capture
// interface and clock generator answer as the bring-up expects.
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"

#include <fstream>
#include <string>

namespace zyntest {
namespace {

class Zyn721OpenTest : public Zyn721Test {
protected:
  void SetUp() override {
    Zyn721Test::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own device class
  }
  // Places the board, then the control unit finds and opens it.
  int FindBoard(BoardProfile profile) {
    Gen5Processor& p = PlaceBoard(profile);
    m_board.Attach(p, Skew());
    return Find();
  }
  PatternBoard m_board;
};

class Zyn721TransportOpenTest : public Zyn721OpenTest, public ::testing::WithParamInterface<BoardTransport> {};

TEST_P(Zyn721TransportOpenTest, OpensWithItsDefaultConfiguration) {
  // An override file in the working directory changes nothing.
  std::ofstream("zyn721conf.ini") << "ndiv=500";
  ASSERT_EQ(FindBoard(Board721(GetParam())), 1) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN721 device.\n"), 1u) << ErrorLines();
  auto& d = Device<ZYN721>();
  EXPECT_EQ(d.GetZYNType(), 721);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_EQ(d.GetLvlTrigChannel(), 15);
  EXPECT_EQ(d.GetLvlTrigLevel(), 1024);
  // The empty option: N = 400, no interleaving; saturation and data-path defaults.
  EXPECT_EQ(m_processor->pll_registers[0x014], 6) << "N = 400 >> 4, B = N >> 2";
  EXPECT_EQ(int32_t(Reg("MAX_CODE_CONTROL_D_ADDR")), 8188);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR") >> 20, 0x123u);
  EXPECT_EQ(Reg("KRVIP_CONTROL_O_ADDR") & 0xFFFF, 0x0404u);
  unsigned char order[8];
  ASSERT_EQ(d.GetChannelOrder(order), 1);
  EXPECT_EQ(order[0], GetParam() == BoardTransport::kPCIe ? 0 : 3) << "USB reverses the channel order";
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn721TransportOpenTest,
                         ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb2, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kPCIe   ? "pcie"
                                              : info.param == BoardTransport::kUsb3 ? "usb3"
                                                                                    : "usb2");
                         });

TEST_F(Zyn721OpenTest, InterleavedOptionOpensInModeThree) {
  ASSERT_EQ(FindBoard(Board721(BoardTransport::kPCIe, "-BW2")), 1) << ErrorLines();
  auto& d = Device<ZYN721>();
  EXPECT_STREQ(d.GetCardOption(), "-BW2");
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(1), 3u) << "interleaving mode 3";
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 5 & 1, 1u);
}

TEST_F(Zyn721OpenTest, UsbOnlyBoardOnPcieIsResetAndNotOpened) {
  BoardProfile p = Board721();
  p.processor.eeproms[0x50] = MotherBoard(3, 'C', -1, "-USB");
  EXPECT_EQ(FindBoard(p), 0);
  EXPECT_EQ(Count("Device is USB only. Not usable as PCIe/PXIe.\n"), 1u) << ErrorLines();
  EXPECT_EQ(Count("ZYN721 Device failed initialization\n"), 1u);
  EXPECT_EQ(Count("Successfully initialized the ZYN721 device.\n"), 0u);
  EXPECT_EQ(ZYNControlUnit_NofZYN721(m_cu), 0);
  EXPECT_EQ(ZYN721_GetZYNType(m_cu, 1), 0);
}

TEST_F(Zyn721OpenTest, VcoThatNeverCalibratesFailsTheBringUp) {
  BoardProfile p = Board721();
  p.processor.gen6.pll_lock_status = 0x01;
  EXPECT_EQ(FindBoard(p), 0);
  EXPECT_GE(Count("Failed PLL VCO calibration.\n"), 1u);
  EXPECT_EQ(Count("ZYN721 Device failed initialization\n"), 1u);
}

struct BringUpFault {
  const char* name;
  void (*apply)(Gen5Processor&);
  const char* line; // the fault's own line before the failure
};

class Zyn721BringUpFaultTest : public Zyn721OpenTest, public ::testing::WithParamInterface<BringUpFault> {};

TEST_P(Zyn721BringUpFaultTest, FailsTheOpenWithItsLines) {
  Gen5Processor& p = PlaceBoard(Board721());
  m_board.Attach(p, Skew());
  GetParam().apply(p);
  EXPECT_EQ(Find(), 0);
  EXPECT_GE(Count(GetParam().line), 1u) << ErrorLines();
  EXPECT_EQ(Count("ZYN721 Device failed initialization\n"), 1u) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN721 device.\n"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Zyn721BringUpFaultTest,
    ::testing::Values(BringUpFault{"bootloader_stays",
                                   [](Gen5Processor& p) {
                                     p.boot.enabled = true;
                                     p.boot.generation = 6;
                                     p.boot.in_bootloader = true;
                                     p.boot.wrong_image = true;
                                   },
                                   "Bootloader redetected, firmware boot must have failed.\n"},
                      BringUpFault{"microblaze_read_fails",
                                   [](Gen5Processor& p) {
                                     // The boot check reads it first; the second read is the processor check.
                                     p.faults.failing_read = At("MB_CSR_O_ADDR");
                                     p.faults.failing_read_after = 1;
                                   },
                                   "Failed to communicate with MicroBlaze. Firmware possibly corrupt.\n"},
                      BringUpFault{"default_write_fails",
                                   [](Gen5Processor& p) {
                                     p.faults.failing_register = At("MAX_CODE_CONTROL_D_ADDR");
                                   },
                                   "SendProcessorCommand failed."}),
    [](const ::testing::TestParamInfo<BringUpFault>& info) { return std::string(info.param.name); });

// A silent KQP core is dropped from the count and the board still opens;
// a repeated set-up on the same object reuses what the first one took.
TEST_F(Zyn721OpenTest, SilentKqpCoreLowersTheCountAndSetUpRepeats) {
  BoardProfile p = Board721();
  p.processor.gen6.cores[1] = Gen6Core::kNone;
  ASSERT_EQ(FindBoard(p), 1) << ErrorLines();
  EXPECT_EQ(Count("KQP instance 1 not found, disallowing KQP commands for this instance.\n"), 1u) << ErrorLines();
  EXPECT_EQ(Count("KQP instance 0 verified, core version 515.\n"), 1u) << ErrorLines();
  EXPECT_EQ(m_processor->kqp_commits[1], 0u) << "no table goes to the silent core";
  auto& d = Device<ZYN721>();
  for (int again = 0; again < 2; ++again)
    EXPECT_EQ(d.Open(), 1) << again << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN721 device.\n"), 3u);
}

} // namespace
} // namespace zyntest
