// Register access of the Gen4 IPs against a simulated PCIe board.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_IpPaged.h"
#include "hwif/PCIe_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

using namespace zyntest;

namespace {

// Drives the shared register layer through a minimal IP, from raw offsets and caching up to paged
// addresses, version checks and the register dump. Raw calls take an offset from the base and need
// only the base address, while paged calls need a successful Enumerate and turn page and offset
// into a raw offset. Codes tell failures apart: -1 for a bad argument, -6 for a failed transfer,
// -8 for an IP that is not ready or has an unsupported version, and -9 for unusable information
// from the IP.
constexpr unsigned kBase = 0x20000;

class TestIp : public Gen4_IpPaged {
public:
  using Gen4_IpPaged::Gen4_IpPaged;
  // Accepts versions from 1.0 up to 1.1; a higher minor version passes with a log line.
  int Enumerate(unsigned base) override { return InitAndCheckVersion(base, 1, 0, 1, 1); }
  const std::string& GetModuleName() const override {
    // Static because the method returns a reference, which must outlive the call.
    static const std::string name = "Acquisition";
    return name;
  }
  using Gen4_IpRaw::SetVolatile;
};

class Gen4IpAccess : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_ip.reset(new TestIp(*m_pcie, *m_logger));
    // Three pages of 2^(12 - 2) = 0x400 bytes: 0 and 1 are controlled with 12 registers each, 2 is
    // uncontrolled. Tests that enumerate rely on these values.
    Geometry(2, 1, 12, 12, 2);
    board().Poke(kBase + 4, (1 << 16) | 0);
  }
  void TearDown() override {
    // The dump is switched by static calls shared by all IPs, so it would stay on for later tests.
    Gen4_IpRaw::DisableRegisterFileDump();
    Gen4IpTest::TearDown();
  }
  void Geometry(unsigned controlled, unsigned uncontrolled, unsigned registers, unsigned axi, unsigned page) {
    board().Poke(kBase + 12, controlled | (uncontrolled << 8) | (registers << 16));
    board().Poke(kBase + 16, axi | (page << 8));
  }
  std::unique_ptr<TestIp> m_ip;
};

} // namespace

TEST_F(Gen4IpAccess, UnsetBaseAndUnenumeratedIpTouchNothing) {
  unsigned v = 0;
  // A raw access fails on the missing base address, a paged one on the missing enumeration. Both
  // return -8, so only the log tells them apart.
  EXPECT_EQ(m_ip->ReadRegister(8u, v), -8);
  EXPECT_TRUE(LoggedLine("Base address not set for IP Acquisition."));
  EXPECT_EQ(m_ip->WriteRegister(8u, 0u, 1u), -8);
  EXPECT_EQ(m_ip->ReadRegister(1, 8u, v), -8);
  EXPECT_TRUE(LoggedLine("IP 'Acquisition' is not enumerated."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4IpAccess, CacheServesNonVolatileRegisters) {
  ASSERT_EQ(m_ip->Enumerate(kBase), 0);
  // Registers are volatile unless marked otherwise, as 0x44 shows below. Both offsets lie past the
  // 12 registers of a page, a limit that raw access does not apply.
  m_ip->SetVolatile(0x40, false);
  EXPECT_EQ(m_ip->WriteRegister(0x40u, 5u), 0);
  EXPECT_EQ(m_ip->WriteRegister(0x40u, 5u), 0);
  EXPECT_EQ(Writes(kBase + 0x40), 1u) << "the second write is a cache hit";
  EXPECT_EQ(m_ip->WriteRegister(0x44u, 5u), 0);
  EXPECT_EQ(m_ip->WriteRegister(0x44u, 5u), 0);
  EXPECT_EQ(Writes(kBase + 0x44), 2u) << "volatile registers always go to the device";

  unsigned v = 0;
  const unsigned reads = board().ReadCount(kBase + 0x40);
  EXPECT_EQ(m_ip->ReadRegister(0x40u, v), 0);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(board().ReadCount(kBase + 0x40), reads);
  ASSERT_EQ(m_ip->ResetRegisters(), 0);
  EXPECT_EQ(board().Peek(kBase + 24), 1u);
  // Changed behind the driver's back: a value left in the cache would still read as 5.
  board().Poke(kBase + 0x40, 9);
  EXPECT_EQ(m_ip->ReadRegister(0x40u, v), 0);
  EXPECT_EQ(v, 9u) << "after a reset the next read goes to the device";

  board().Poke(kBase + 0x44, 0xFF00);
  // The second argument selects the bits to keep: 0xFF00 & 0xF000 is 0xF000, and with 0x0A5A added
  // that makes 0xFA5A.
  EXPECT_EQ(m_ip->WriteRegister(0x44u, 0xF000u, 0x0A5Au), 0);
  EXPECT_EQ(board().Peek(kBase + 0x44), 0xFA5Au) << "masked bits keep their value";

  const auto before = board().WriteLog().size();
  EXPECT_EQ(m_ip->ReadRegister(6u, v), -1);
  EXPECT_TRUE(LoggedLine("Read address 0x00000006 is not a multiple of 4 (Acquisition)."));
  EXPECT_EQ(board().WriteLog().size(), before);
}

TEST_F(Gen4IpAccess, TransportFailures) {
  ASSERT_EQ(m_ip->Enumerate(kBase), 0);
  board().FailReads(kBase + 0x48);
  unsigned v = 0;
  EXPECT_EQ(m_ip->ReadRegister(0x48u, v), -6);
  EXPECT_TRUE(LoggedLine("Failed to read register 0x00000048."));
  // A masked write has to read the register first to know the bits it keeps, so an unreadable
  // register cannot be written this way.
  EXPECT_EQ(m_ip->WriteRegister(0x48u, 1u, 1u), -6) << "the masked write passes the failed read on";
}

TEST_F(Gen4IpAccess, PagedAddresses) {
  ASSERT_EQ(m_ip->Enumerate(kBase), 0);
  unsigned address = 0;
  // The result is relative to the IP's base: 1 * 0x400 + 8 = 0x408.
  EXPECT_EQ(m_ip->GetAbsoluteAddress(1, 8, address), 0);
  EXPECT_EQ(address, 0x408u);
  // Page 2 is uncontrolled, so the 12-register limit does not apply and 0x200 is accepted: 0x800 +
  // 0x200 = 0xA00.
  EXPECT_EQ(m_ip->GetAbsoluteAddress(2, 0x200, address), 0);
  EXPECT_EQ(address, 0xA00u);
  // On a controlled page the last of 12 registers is at 11 * 4 = 0x2C, so 48 is the first offset
  // refused.
  EXPECT_EQ(m_ip->GetAbsoluteAddress(1, 48, address), -1);
  EXPECT_TRUE(LoggedLine(
      "Attempting to access invalid page address 0x00000030 for Acquisition. Valid range is [0, 0x0000002C]."));
  EXPECT_EQ(m_ip->GetAbsoluteAddress(3, 0, address), -1);
  EXPECT_TRUE(LoggedLine("Attempting to access invalid register page '3' for Acquisition. Valid range is [0, 2]."));
  board().Poke(kBase + 0x408, 0x77);
  unsigned v = 0;
  EXPECT_EQ(m_ip->ReadRegister(1, 8, v), 0);
  EXPECT_EQ(v, 0x77u);
  EXPECT_EQ(m_ip->WriteRegister(1, 8, 0, 0x66), 0);
  EXPECT_EQ(board().Peek(kBase + 0x408), 0x66u);
  int n = 0;
  EXPECT_EQ(m_ip->GetNofControlledPages(n), 0);
  EXPECT_EQ(n, 2);
}

TEST_F(Gen4IpAccess, WidthsThatCannotAddressAreRefused) {
  struct Case {
    // The page shift is the difference of the widths. These give 0, -10, 38 and 255, none of which
    // can place pages in a 32-bit address. Enumerate still succeeds, and the error comes with the
    // first address.
    unsigned axi, page;
  } cases[] = {{2, 2}, {2, 12}, {40, 2}, {255, 0}};
  for (const auto& c : cases) {
    TestIp ip(*m_pcie, *m_logger);
    Geometry(2, 1, 12, c.axi, c.page);
    ASSERT_EQ(ip.Enumerate(kBase), 0);
    unsigned address = 0;
    EXPECT_EQ(ip.GetAbsoluteAddress(1, 0, address), -9) << c.axi << "/" << c.page;
    EXPECT_TRUE(LoggedLine("Acquisition: Invalid page and AXI address widths (internal error)."));
  }
}

TEST_F(Gen4IpAccess, VersionRange) {
  struct Case {
    unsigned version;
    int result;
    const char* message;
  } cases[] = {
      {(1 << 16) | 3, 0,
       "Acquisition version is higher than this API is built for, but module is "
       "backwards-compatible. Version: 1.3. API is built for version 1.1 or less"},
      {(2 << 16) | 0, -8,
       "Acquisition version is too high to be supported by this API. Version: 2.0. API supports version 1.1 or less"},
      {(0 << 16) | 9, -8,
       "Acquisition version is too low to be supported by this API. Version: 0.9. API supports version 1.0 or above"},
  };
  for (const auto& c : cases) {
    TestIp ip(*m_pcie, *m_logger);
    board().Poke(kBase + 4, c.version);
    EXPECT_EQ(ip.Enumerate(kBase), c.result);
    EXPECT_EQ(ip.IsEnumerated(), c.result == 0);
    EXPECT_TRUE(LoggedLine(c.message)) << c.message;
  }
  TestIp ip(*m_pcie, *m_logger);
  board().FailReads(kBase + 4);
  // A version that cannot be read gives -9, unlike the -8 for one that is unsupported.
  EXPECT_EQ(ip.Enumerate(kBase), -9);
  EXPECT_TRUE(LoggedLine("Failed to read Acquisition version information."));
}

TEST_F(Gen4IpAccess, RegisterDump) {
  // Switched on before Enumerate so that the version read gets into the file too.
  Gen4_IpRaw::EnableRegisterFileDump(Dir().c_str());
  ASSERT_EQ(m_ip->Enumerate(kBase), 0);
  ASSERT_EQ(m_ip->WriteRegister(0, 40, 0, 1), 0);
  ::mkdir(PathOf("other").c_str(), 0755);
  Gen4_IpRaw::EnableRegisterFileDump(PathOf("other").c_str());
  Gen4_IpRaw::DisableRegisterFileDump();
  const auto lines = ReadLines(PathOf("register_dump.csv"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Name, Address, Value, Direction, Volatile, Cache hit");
  EXPECT_EQ(lines.back(), "Acquisition, 0x00000028, 0x00000001, write, 1, 0");
  // Searched for rather than expected at a fixed row, since Enumerate may log other accesses
  // around it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Acquisition, 0x00000004, 0x00010000, read, 0, 0"), lines.end());
  EXPECT_FALSE(Exists("other/register_dump.csv")) << "the first file is kept";
}

namespace {
// A transport without register access: every access answers "not supported".
class NoRegisterAccess : public HWIF {
public:
  int GetTransferBufferStatus(unsigned int*) override { return 0; }
  unsigned int GetMaxTransferSize() override { return 0; }
  int GetNofBuffers() override { return 0; }
  int SendCommand(unsigned char*) override { return 0; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  int ReceiveStatusFinish(unsigned int*) override { return 0; }
  int ReceiveDataFinish(int, unsigned char**) override { return 0; }
  int ReceiveDataAbort() override { return 0; }
  unsigned int Address() override { return 0; }
  int HwVersion() override { return 0; }
};
} // namespace

TEST_F(Gen4IpAccess, AnAccessTheTransportDoesNotSupportFails) {
  NoRegisterAccess transport;
  TestIp ip(transport, *m_logger);
  // The version read fails, but the base address stays set: the raw calls below reach the
  // transport and return -6, not the -8 of an unset base.
  EXPECT_EQ(ip.Enumerate(kBase), -9);
  EXPECT_TRUE(LoggedLine("Failed to read Acquisition version information."));
  unsigned v = 7;
  EXPECT_EQ(ip.ReadRegister(8u, v), -6);
  EXPECT_EQ(ip.WriteRegister(8u, 1u), -6);
  EXPECT_EQ(ip.WriteRegister(8u, 0xFFu, 1u), -6);
}
