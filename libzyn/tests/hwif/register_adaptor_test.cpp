// The virtual transport, the transport register adaptor and the module
// bases that stand on it.
#include "FakePCIeDriver.h"
#include "GenericModules/GenMod_AXIKRVModule.h"
#include "GenericModules/GenMod_AXIXilinxModule.h"
#include "StubDevice.h"
#include "TransportFixture.h"
#include "GenericModules/HWIF_Register.h"
#include "hwif/PCIe_linux.h"
#include "hwif/VirtualHWIF.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace zyntest;

namespace {

class VirtualTransportTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_hwif.SetTraceLogger(m_logger.get());
  }
  VirtualHWIF m_hwif;
};

// The keep-mask round trip of the register commands, and the adaptor's
// failure on a transport without registers, are the transport contract's
// (transport_contract_test.cpp).
TEST_F(VirtualTransportTest, RegisterCommandsWorkOnTheMap) {
  unsigned v = 1;
  EXPECT_EQ(m_hwif.SendCommand(31u, 0x1000u, 0u, &v), 1); // never written: 0
  EXPECT_EQ(v, 0u);
  unsigned data = 0x55;
  EXPECT_EQ(m_hwif.SendCommand(30u, 0x2000u, 0u, &data), 1);
  EXPECT_EQ(data, 0x55u);
  EXPECT_EQ(m_hwif.SendCommand(31u, 0x50050010u, 0u, &v), 1);
  EXPECT_EQ(v, 10402u);
  EXPECT_EQ(m_hwif.SendCommand(31u, 0x50040044u, 0u, &v), 1);
  EXPECT_EQ(v, 0x5A594E35u);
}

TEST_F(VirtualTransportTest, RefusedOperationsLogTheirError) {
  unsigned v = 0;
  unsigned char packet[4] = {4};
  struct Case {
    int result;
    const char* message;
  } cases[] = {
      {m_hwif.SendCommand(31u, 0u, 0u, 0u), "SendCommand with command: 31 is not supported on Virtual Device"},
      {m_hwif.SendCommand(7u, 0u, 0u, &v), "SendCommand with command: 7 is not supported on Virtual Device"},
      {m_hwif.SendCommand(packet), "SendCommand not supported on Virtual Device"},
      {m_hwif.GetTransferBufferStatus(&v), "GetTransferBufferStatus not supported on Virtual Device"},
      {m_hwif.ReceiveStatusFinish(&v), "GetTransferBufferStatus not supported on Virtual Device"},
      {m_hwif.ReceiveDataFinish(0, nullptr), "ReceiveDataFinish not supported on Virtual Device"},
      {m_hwif.ReceiveDataAbort(), "ReceiveDataAbort not supported on Virtual Device"},
  };
  auto lines = Logged();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, 0);
    EXPECT_EQ(lines[i], std::string("ERROR: ") + cases[i].message);
  }
}

TEST_F(VirtualTransportTest, BuffersAndIdentity) {
  EXPECT_EQ(m_hwif.GetNofBuffers(), 0);
  EXPECT_EQ(m_hwif.GetMaxTransferSize(), 0u);
  EXPECT_EQ(m_hwif.SetTransferBuffers(4, 4096), 1);
  EXPECT_EQ(m_hwif.GetNofBuffers(), 4);
  EXPECT_EQ(m_hwif.GetMaxTransferSize(), 4096u);
  unsigned t = 5;
  EXPECT_EQ(m_hwif.GetTransferTimeout(&t), 1);
  EXPECT_EQ(t, 0u);
  EXPECT_EQ(m_hwif.Address(), 42u);
  EXPECT_EQ(m_hwif.IsVirtualDevice(), 1);
  EXPECT_EQ(m_hwif.Open(), 1);
  EXPECT_EQ(m_hwif.ResetDevice(16), 0);
}

// --- register adaptor over a PCIe board ----------------------------------------

class RegisterAdaptorTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_node = &m_driver->AddBoard(profiles::Zyn5Pcie().At(1, 2));
    m_pcie.reset(new PCIe_linux(35, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR), (1 << 16) | 2));
    m_pcie->SetTraceLogger(m_logger.get());
    m_reg.reset(new HWIF_Register(nullptr, m_pcie.get()));
  }
  ScopedFakePCIeDriver m_driver;
  FakePCIeDriver::Node* m_node;
  std::unique_ptr<PCIe_linux> m_pcie;
  std::unique_ptr<HWIF_Register> m_reg;
};

TEST_F(RegisterAdaptorTest, MaskZeroAndAbsentModulesReadNothing) {
  unsigned reads = m_node->board.ReadCount(0x100);
  EXPECT_EQ(m_reg->Write(0x100, 0, 0x77), 1); // mask 0: no read
  EXPECT_EQ(m_node->board.ReadCount(0x100), reads);
  EXPECT_EQ(m_node->board.Peek(0x100), 0x77u);
  size_t calls = m_driver->Calls().size();
  unsigned v = 9;
  EXPECT_EQ(m_reg->Write(0xFFFFFFFF, 0, 1), 0);
  EXPECT_EQ(m_reg->Read(0xFFFFFFFF, &v), 0);
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(m_driver->Calls().size(), calls);
}

TEST_F(RegisterAdaptorTest, BlockAccessIsRefusedOnceInTheDevicesLog) {
  // The device's logger, not the transport's, which here is another one.
  StubDevice device;
  TraceCapture device_trace(PathOf("device.log"));
  ASSERT_EQ(device.GetTraceLogger()->OpenLog(device_trace.Path().c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false), 1);
  HWIF_Register reg(&device, m_pcie.get());
  unsigned data[4] = {};
  EXPECT_EQ(reg.BlockRead(0, data, 16, 0), 0);
  EXPECT_EQ(reg.BlockWrite(0, data, 16, 0), 0);
  auto lines = device_trace.NewLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ERROR: (BlockRead:"), std::string::npos);
  EXPECT_NE(lines[0].find("BlockRead not implemented for HWIF_Register."), std::string::npos);
  EXPECT_NE(lines[1].find("ERROR: (BlockWrite:"), std::string::npos);
  EXPECT_NE(lines[1].find("BlockWrite not implemented for HWIF_Register."), std::string::npos);
  EXPECT_TRUE(Logged().empty());
}

// --- module bases ------------------------------------------------------------------

class TestModule : public GenMod_AXIKRVModule {
public:
  using GenMod_AXIKRVModule::GenMod_AXIKRVModule;
  void GetModuleName(char* name) override { strcpy(name, "TestModule"); }
  int Init(unsigned int base) override { return InitAndCheckVersion(base, 1, 0, 1, 2); }
};

class TestCore : public GenMod_AXIXilinxModule {
public:
  using GenMod_AXIXilinxModule::GenMod_AXIXilinxModule;
  void GetModuleName(char* name) override { strcpy(name, "TestCore"); }
  int Init(unsigned int base) override { return InitAndCheckVersion(base, 1, 0, 1, 2); }
  int ReadModuleVersion(unsigned int* major, unsigned int* minor) override {
    *major = version >> 16;
    *minor = version & 0xFFFF;
    return 1;
  }
  unsigned version = 0;
};

TEST_F(RegisterAdaptorTest, ModuleVersionCheck) {
  struct Case {
    unsigned version;
    int result;
    const char* message;
  } cases[] = {
      {0x00010003, 1,
       "WARN : Module version is higher than this API is built for, but module is backwards-compatible. Module "
       "ID:22 Version:1.3. API is built for version 1.2 or less"},
      {0x00020000, 0,
       "ERROR: Module version is too high to be supported by this API. Module ID:22 Version:2.0. API supports "
       "version 1.2 or less"},
      {0x00000009, 0,
       "ERROR: Module version is too low to be supported by this API. Module ID:22 Version:0.9. API supports "
       "version 1.0 or above"},
      {0x00010001, 1, nullptr},
  };
  for (const Case& c : cases) {
    m_node->board.Poke(0x5000, 0xABCD0016);
    m_node->board.Poke(0x5004, c.version);
    TestModule m(m_reg.get(), m_logger.get(), 16);
    EXPECT_EQ(m.Init(0x5000), c.result);
    EXPECT_EQ(m.IsInitialized(), c.result == 1);
    EXPECT_EQ(m.GetModuleId(), 22u);
    auto lines = Logged();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "INFO : Initialized AXI module TestModule         v" + std::to_string(c.version >> 16) + "." +
                            std::to_string(c.version & 0xFFFF) + " at base address 0x00005000.");
    if (c.message) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.message);
    } else {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}

TEST_F(RegisterAdaptorTest, UnsetBaseRecordsNotSupportedAndReadsNothing) {
  TestModule m(m_reg.get(), m_logger.get(), 16);
  size_t calls = m_driver->Calls().size();
  EXPECT_EQ(m.Init(0xFFFFFFFF), 0);
  EXPECT_EQ(m_logger->GetLastError(), 0x1000u);
  EXPECT_EQ(m_driver->Calls().size(), calls);
  TestCore core(m_reg.get(), m_logger.get());
  EXPECT_EQ(core.Init(0xFFFFFFFF), 0);
}

TEST_F(RegisterAdaptorTest, VersionComparisonsAndRegisterLog) {
  m_node->board.Poke(0x5004, 0x00010002);
  TestModule m(m_reg.get(), m_logger.get(), 16);
  ASSERT_EQ(m.Init(0x5000), 1);
  struct Case {
    unsigned major, minor;
    bool expected;
  } cases[] = {{1, 2, true}, {1, 1, true}, {0, 9, true}, {1, 3, false}, {2, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(m.VersionGreaterOrEqual(c.major, c.minor), c.expected);
  Logged();
  m.LogRegisters(0, 0xFFFFFFFF);
  auto lines = Logged();
  ASSERT_EQ(lines.size(), 18u); // blank, heading, 16 registers
  EXPECT_EQ(lines[1], "TestModule registers:");
  EXPECT_EQ(lines[2], "INFO : Register 0x000 (000): 0x00000000");
  EXPECT_EQ(lines[17], "INFO : Register 0x03C (015): 0x00000000");
}

TEST_F(RegisterAdaptorTest, VendorCoreVersionCheck) {
  TestCore core(m_reg.get(), m_logger.get());
  core.version = 0x00010003;
  EXPECT_EQ(core.Init(0x6000), 1);
  EXPECT_TRUE(LoggedLine("Module version is higher than this API is built for, but module is "
                         "backwards-compatible. Version: 1.3. API is built for version 1.2 or less"));
  core.version = 0x00020000;
  TestCore newer(m_reg.get(), m_logger.get());
  newer.version = 0x00020000;
  EXPECT_EQ(newer.Init(0x6000), 0);
  EXPECT_FALSE(newer.IsInitialized());
}

} // namespace
