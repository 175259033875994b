// The virtual device found through the control unit when its marker file is
// in the working directory, reached through the exported functions, with
// and without an EEPROM image file.
#include "EepromImage.h"
#include "TransportFixture.h"
#include "Zyn5Board.h"
#include "ZYNApi.h"
#include "ZYN.h"
#include "ZYNDeviceFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace zyntest;

namespace {

// Leaving out only TRIGDEL keeps the other four blocks in place, so a failed open can be put down
// to that one block.
std::vector<uint8_t> Image(bool with_trigdel) {
  EepromImage image;
  image.Add("ZYN5    ", 1, Zyn5Block(false));
  if (with_trigdel)
    image.Add("TRIGDEL ", 2, Zyn5TrigDel({1, 101}));
  image.Add("BASIC   ", 3, Zyn5Basic("106-000-131-A", "-PCIe"))
      .Add("ZYNPRCAL", 1, Zyn5PrCal())
      .Add("ADJBIAS ", 2, Zyn5AdjBias());
  return image.Last().Build(0x4000);
}

// Each test calls Find() at most once: a second call would overwrite m_cu and leak the first
// control unit.
class VirtualDevice : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    WriteFile("virtual_krv_device.txt", "");
  }
  // m_cu is still null when a test stops before Find(). The control unit is deleted before the
  // base fixture's own clean-up runs.
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TransportTest::TearDown();
  }
  // Call this before Find(), which opens the device. The temporary stream closes at the end of the
  // statement, so the bytes are written out by then; binary mode prevents newline translation.
  void WriteImage(const std::vector<uint8_t>& bytes) {
    std::ofstream(PathOf("testeeprom.hex"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                    std::streamsize(bytes.size()));
  }
  int Find() {
    m_cu = CreateZYNControlUnit();
    // Tracing starts before the search so that messages from opening the device reach the log that
    // Logged() searches.
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return ZYNControlUnit_FindDevices(m_cu);
  }
  bool Logged(const std::string& text) { return DeviceLog().find(text) != std::string::npos; }
  void* m_cu = nullptr;
};

TEST_F(VirtualDevice, OpensWithoutAnImage) {
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 0x9023);
  EXPECT_STREQ(ZYN_GetBoardProductName(m_cu, 1), "ZYN Virtual Device");
  EXPECT_EQ(ZYN_GetZYNType(m_cu, 1), 0);
  EXPECT_EQ(ZYN_GetNofChannels(m_cu, 1), 0);
  EXPECT_EQ(ZYN_IsVirtualDevice(m_cu, 1), 1);
  // Opened, yet never marked set up.
  EXPECT_EQ(ZYN_IsStartedOK(m_cu, 1), 0);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, 0x50050010), 10402);
  EXPECT_TRUE(Logged("Detected running firmware: ZYN5-10GS"));
  EXPECT_TRUE(Logged("No EEPROM file found, no EEPROM data will be loaded.\n"));
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 0), 0);
  void* device = ZYNControlUnit_GetZYN(m_cu, 1);
  // A repeated search still counts one device and must hand back the same handle, not a newly
  // created one.
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), device);
}

TEST_F(VirtualDevice, ImageBlocksAreParsedAndLogged) {
  WriteImage(Image(true));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SPD05001"));
  EXPECT_EQ(ErrorLines(), "");
}

TEST_F(VirtualDevice, AnImageWithoutTriggerCalibrationFailsTheOpen) {
  WriteImage(Image(false));
  EXPECT_EQ(Find(), 0);
  EXPECT_TRUE(Logged("Failed to parse EEPROM TRIGDEL block.\n"));
  // The block dumps are expected in the log even though the open failed.
  EXPECT_TRUE(Logged("EEPROM BASIC block contents:"));
  EXPECT_TRUE(Logged("EEPROM TRIGDEL block contents:"));
}

TEST(DeviceClasses, Zyn5AndTheVirtualDeviceHaveTheirClasses) {
  // PID 35 must give type 5 and PID 48 type 0, the type the opened virtual device reports above.
  for (unsigned pid : {35u, 48u}) {
    ZYN* device = zyn::CreateDeviceOfClass(pid, nullptr);
    ASSERT_NE(device, nullptr) << pid;
    EXPECT_EQ(device->GetZYNType(), pid == 35 ? 5 : 0);
    EXPECT_EQ(device->GetSetupStatus(), 0);
    delete device;
  }
}

} // namespace
