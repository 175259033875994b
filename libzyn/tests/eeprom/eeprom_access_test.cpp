// EEPROM access on every bus: what the SPI, I2C and system-manager EEPROMs
// do alike (one suite over the three), then what is particular to each.
#include "EepromImage.h"
#include "FakeEeproms.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace zyntest;
namespace ee = zyn::eeprom;

namespace {

// The image that most cases use: two blocks and LAST.
EepromImage Directory() {
  // Offsets used throughout: a 16-byte map header, BASIC at 16 with 18 + 20 = 38 bytes, CALDATE at
  // 54 with 18 + 10 = 28, LAST at 82 with 18. The directory therefore ends at 100, which is also
  // the cached size.
  EepromImage image;
  image.Add("BASIC   ", 3, BlockData().Str("ZYN43", 16).Zeros(4));
  image.Add("CALDATE ", 12, BlockData().Zeros(10));
  image.Last();
  return image;
}

// One EEPROM of a kind on its fake bus, with a 16 KiB cache.
class Rig {
public:
  // The rigs are deleted through a pointer to Rig, which needs a virtual destructor.
  virtual ~Rig() {}
  virtual HWMod_EEPROM& E() = 0;
  virtual void Load(const std::vector<uint8_t>& image) = 0;
  // Compared before and after a step to show whether that step went to the bus.
  virtual size_t BusCalls() const = 0;
  // Makes the accesses from now on fail and leaves those already made alone, so a test can fill
  // the cache first.
  virtual void FailBus() = 0;
  // The system manager finds LAST like any block; the others end there.
  virtual bool FindsLast() const { return false; }
};

class SpiRig : public Rig {
public:
  // The part is still blank at Init; images arrive later through Load, and InitCache picks them
  // up.
  explicit SpiRig(ZYNTraceLogger& logger) : m_eeprom(&m_bus, &logger) { m_eeprom.Init(0, 16384, 65536); }
  HWMod_EEPROM& E() override { return m_eeprom; }
  void Load(const std::vector<uint8_t>& image) override { m_bus.Load(image); }
  size_t BusCalls() const override { return m_bus.transfers.size(); }
  // The limit is the number of transfers made so far, so the next one is the first to fail.
  void FailBus() override { m_bus.fail_after = long(m_bus.transfers.size()); }
  // Must stay declared before the EEPROM, which gets its address: members are built in this order
  // and destroyed in reverse.
  FakeSpiEeprom m_bus{65536, 2};
  HWMod_SPIEEPROM m_eeprom;
};

class I2cRig : public Rig {
public:
  explicit I2cRig(ZYNTraceLogger& logger) : m_eeprom(&m_bus, &logger) { m_eeprom.Init(1, 0x50, 16384, 65536); }
  HWMod_EEPROM& E() override { return m_eeprom; }
  void Load(const std::vector<uint8_t>& image) override { m_bus.Load(image); }
  size_t BusCalls() const override { return m_bus.calls.size(); }
  // This fake is failed by taking the part off the bus rather than by a call limit.
  void FailBus() override { m_bus.present = false; }
  FakeI2cEeprom m_bus{65536};
  HWMod_I2CEEPROM m_eeprom;
};

class SectorRig : public Rig {
public:
  explicit SectorRig(ZYNTraceLogger& logger) : m_manager(logger), m_eeprom(m_manager, logger) {
    // The sector has to exist before Init, which looks it up by its label.
    m_manager.AddSector("Motherboard", 0x10000, 16384);
    m_eeprom.Init("Motherboard");
  }
  HWMod_EEPROM& E() override { return m_eeprom; }
  void Load(const std::vector<uint8_t>& image) override {
    auto& bytes = m_manager.contents[0].second;
    // The tests build 64 KiB images and the sector holds 16 KiB, so the copy is cut to the smaller
    // size. After a shorter image the rest of the sector keeps its old bytes.
    std::copy(image.begin(), image.begin() + std::min(image.size(), bytes.size()), bytes.begin());
  }
  size_t BusCalls() const override { return m_manager.calls.size(); }
  void FailBus() override { m_manager.fail_after = long(m_manager.calls.size()); }
  bool FindsLast() const override { return true; }
  FakeSectorManager m_manager;
  HWMod_SystemManagerEEPROM m_eeprom;
};

using RigFactory = std::function<std::unique_ptr<Rig>(ZYNTraceLogger&)>;

// One value of the test parameter. The rig is made by a function because it needs the logger,
// which exists only once the fixture does.
struct Kind {
  const char* name;
  RigFactory make;
};

// Each case below runs once per kind of EEPROM, so a case may rely only on what all three do, or
// ask the rig where they differ.
class EepromContract : public TempDirTest, public ::testing::WithParamInterface<Kind> {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The log is opened before the rig is made, so messages from the Init calls in its constructor
    // are in the file too.
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    m_rig = GetParam().make(m_logger);
  }
  HWMod_EEPROM& E() { return m_rig->E(); }

  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  // Searches the whole log since the start of the test, so a text that an earlier step has logged
  // also counts as found.
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  // Declared last and so destroyed first, while the logger that its EEPROM uses is still alive.
  std::unique_ptr<Rig> m_rig;
};

// InitCache walks the directory to LAST and caches everything up to its end. Lookups and reads
// inside that range must then need no bus access.
TEST_P(EepromContract, CachesTheDirectoryAndFindsBlocksWithoutTheBus) {
  m_rig->Load(Directory().Build(65536));
  ASSERT_EQ(E().InitCache(), 1);
  EXPECT_TRUE(Logged("Cached a total of 100 bytes from the EEPROM."));
  // Taken after the fill, so that the comparison at the end covers only the lookups and reads.
  const size_t calls = m_rig->BusCalls();

  unsigned offset = 0, length = 0, revision = 0;
  ASSERT_EQ(E().FindBlock("CALDATE ", &offset, &length, &revision), 1);
  EXPECT_EQ(offset, 54u);
  EXPECT_EQ(length, 28u);
  EXPECT_EQ(revision, 12u);
  EXPECT_EQ(E().FindBlock("ADJBIAS ", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(E().FindBlock("BASIC", nullptr, nullptr, nullptr), 0); // all 8 characters or nothing
  unsigned char* block = nullptr;
  ASSERT_EQ(E().GetBlockPointer("BASIC   ", &block, &length, &revision), 1);
  // The payload starts 18 bytes into the block, behind its header. The name is padded with zeros,
  // so the string ends after its five letters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 18), "ZYN43");
  EXPECT_EQ(revision, 3u);
  // A block begins with its own length, header included: 18 + 16 + 4 = 38.
  EXPECT_EQ(E().ReadInt(16), 38u);
  // Address 52 holds the last two of the four zero bytes that end the BASIC block.
  EXPECT_EQ(E().ReadShort(18 + 16 + 18), 0u);
  EXPECT_EQ(E().ReadByte(34), 'Z');
  // LAST: its offset and length are given; only the system manager counts it found.
  offset = length = 0;
  EXPECT_EQ(E().FindBlock("LAST    ", &offset, &length, nullptr), m_rig->FindsLast() ? 1 : 0);
  EXPECT_EQ(offset, 82u);
  EXPECT_EQ(length, 18u);
  EXPECT_EQ(m_rig->BusCalls(), calls); // all from the cache
}

// Every walk over a damaged directory has to stop with a failure, neither looping nor leaving a
// part of the directory in the cache.
TEST_P(EepromContract, DamagedDirectoriesFailTheWalk) {
  struct Case {
    const char* name;
    std::function<EepromImage()> image;
  };
  const Case cases[] = {
      {"zero length", [] { return EepromImage().Add("BASIC   ", 3, BlockData().Zeros(4), 0).Last(); }},
      {"shorter than its header", [] { return EepromImage().Add("BASIC   ", 3, BlockData().Zeros(4), 10).Last(); }},
      {"past the end", [] { return EepromImage().Add("BASIC   ", 3, BlockData(), 0x7FFFFFF0).Last(); }},
      // 16 + 32 + (2^32 - 32) comes back to 16 in 32-bit arithmetic.
      {"lengths that sum to 2^32",
       [] {
         return EepromImage().Add("A       ", 1, BlockData().Zeros(14)).Add("B       ", 1, BlockData(), 0xFFFFFFE0);
       }},
      {"no LAST", [] { return EepromImage().Add("BASIC   ", 3, BlockData().Zeros(4)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest of the part is filled with zeros. Without LAST, the walk goes on from the end of
    // BASIC at 38 and meets a block length of 0 there.
    m_rig->Load(c.image().Build(65536, 0));
    EXPECT_EQ(E().InitCache(), 0);
    EXPECT_EQ(E().FindBlock("BASIC   ", nullptr, nullptr, nullptr), 0); // nothing cached
  }
}

// Even the system manager, which otherwise counts LAST as found, has nothing to search after this
// failure.
TEST_P(EepromContract, UnknownMapVersionCachesNothing) {
  m_rig->Load(std::vector<uint8_t>(64, 0xFF));
  EXPECT_EQ(E().InitCache(), 0);
  EXPECT_TRUE(Logged("Unknown EEPROM map version"));
  EXPECT_EQ(E().FindBlock("LAST    ", nullptr, nullptr, nullptr), 0);
}

// A patched cache is what a re-parse reads; a reload reads the device again.
TEST_P(EepromContract, CachePatchesExtendOnlyAtTheEndAndAReloadUndoesThem) {
  // The filler 0x77 occurs right behind the directory, so a byte read from the device can be told
  // from a patched one.
  m_rig->Load(Directory().Build(65536, 0x77));
  ASSERT_EQ(E().InitCache(), 1);
  // The revision is four decimal digits from offset 14 of the block header. The last digit of 0012
  // is at 54 + 17 = 71.
  EXPECT_EQ(E().WriteByteCache(54 + 14 + 3, '5'), 1); // CALDATE revision 0015
  unsigned revision = 0;
  ASSERT_EQ(E().FindBlock("CALDATE ", nullptr, nullptr, &revision), 1);
  EXPECT_EQ(revision, 15u);
  // Beyond the cached size: refused, and the byte there is still the device's.
  EXPECT_EQ(E().WriteByteCache(101, 1), 0);
  EXPECT_EQ(E().ReadByte(101), 0x77);
  // The cache holds bytes 0 to 99, so address 100 extends it without a gap, while 101 would have
  // left byte 100 undefined.
  EXPECT_EQ(E().WriteByteCache(100, 1), 1); // right after the region
  EXPECT_EQ(E().ReadByte(100), 1);

  // The reload overwrites the patched digit, so the revision is 12 again.
  ASSERT_EQ(E().InitCache(), 1);
  ASSERT_EQ(E().FindBlock("CALDATE ", nullptr, nullptr, &revision), 1);
  EXPECT_EQ(revision, 12u);
}

// A cache patched into a damaged directory is walked without over-reading.
TEST_P(EepromContract, LookupsOverAPatchedDirectoryStayInTheCache) {
  // InitCache checks the directory only when it loads it. A later patch can break the lengths, so
  // FindBlock and GetBlockPointer have to check them again on their own.
  m_rig->Load(Directory().Build(65536));
  ASSERT_EQ(E().InitCache(), 1);
  const struct {
    const char* name;
    uint32_t length; // of the BASIC block at 16
  } cases[] = {{"zero", 0}, {"below the header", 5}, {"past the cache", 200}, {"wraps to 16", 0xFFFFFFF0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length is stored with its lowest byte first, so the patch goes in byte by byte. Each
    // case overwrites all four bytes and owes nothing to the one before.
    for (unsigned i = 0; i < 4; ++i)
      ASSERT_EQ(E().WriteByteCache(16 + i, uint8_t(c.length >> (8 * i))), 1);
    // CALDATE and LAST are intact but lie behind BASIC, and the only way to them is through its
    // damaged length. With 200, for instance, the next block would start at 216, past the 100
    // cached bytes.
    EXPECT_EQ(E().FindBlock("CALDATE ", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(E().GetBlockPointer("LAST    ", nullptr, nullptr, nullptr), 0);
  }
}

// The cache is filled once with success first. Otherwise the empty lookup at the end would prove
// nothing about old contents being dropped.
TEST_P(EepromContract, FailedReadDuringTheFillLeavesNothingCached) {
  m_rig->Load(Directory().Build(65536));
  ASSERT_EQ(E().InitCache(), 1);
  m_rig->FailBus();
  EXPECT_EQ(E().InitCache(), 0);
  EXPECT_EQ(E().FindBlock("BASIC   ", nullptr, nullptr, nullptr), 0);
}

// The last argument turns the kind's name into the test name suffix; GoogleTest needs these to be
// unique and free of spaces and punctuation. A new kind of EEPROM joins the suite with a rig and
// an entry here.
INSTANTIATE_TEST_SUITE_P(
    Buses, EepromContract,
    ::testing::Values(
        Kind{"Spi", [](ZYNTraceLogger& l) -> std::unique_ptr<Rig> { return std::make_unique<SpiRig>(l); }},
        Kind{"I2c", [](ZYNTraceLogger& l) -> std::unique_ptr<Rig> { return std::make_unique<I2cRig>(l); }},
        Kind{"SystemManager",
             [](ZYNTraceLogger& l) -> std::unique_ptr<Rig> { return std::make_unique<SectorRig>(l); }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Works on the SPI class itself, since these cases look at single transfers, address lengths and
// page writes that the common interface does not show.
class SpiEepromTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    ASSERT_EQ(m_eeprom.Init(0, 16384, 65536), 1);
  }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  FakeSpiEeprom m_bus{65536, 2};
  // Built from the bus and the logger above it, so it has to stay declared after both.
  HWMod_SPIEEPROM m_eeprom{&m_bus, &m_logger};
};

// No image is loaded, so the fake still holds 0xFF everywhere and the four version bytes read as
// FFFFFFFF.
TEST_F(SpiEepromTest, ErasedPartReportsItsMapVersion) {
  EXPECT_EQ(m_eeprom.InitCache(), 0);
  EXPECT_TRUE(Logged("Unknown EEPROM map version (HEX: FFFFFFFF)."));
}

TEST_F(SpiEepromTest, DirectoryMayEndAtTheLastByteOfTheWindow) {
  // The directory takes 16 + 18 + pad + 18 bytes. The first pad makes that 16383, which fits; the
  // second makes it 16384, which this class refuses although the cache has that size.
  for (size_t pad : {16383u - 16 - 18 - 18, 16384u - 16 - 18 - 18}) {
    SCOPED_TRACE(pad);
    m_bus.Load(EepromImage().Add("FILL    ", 1, BlockData().Zeros(pad)).Last().Build());
    EXPECT_EQ(m_eeprom.InitCache(), pad + 16 + 36 == 16383 ? 1 : 0);
  }
}

// Bytes 80 to 99 come from the cache and the other 80 from the device, in one read command that
// starts at address 100.
TEST_F(SpiEepromTest, RangeReadTakesTheCachedPartThenTheDevice) {
  auto image = Directory().Build(65536);
  for (size_t i = 100; i < 300; ++i)
    image[i] = uint8_t(i);
  m_bus.Load(image);
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  m_bus.transfers.clear();
  std::vector<uint8_t> out(100);
  ASSERT_EQ(m_eeprom.Read(80, out.data(), out.size()), 100);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
            std::vector<uint8_t>(image.begin() + 80, image.begin() + 180));
  ASSERT_EQ(m_bus.transfers.size(), 1u);
  EXPECT_EQ(m_bus.transfers[0].out, (std::vector<uint8_t>{0x03, 0, 100}));
  EXPECT_EQ(m_bus.transfers[0].rx_length, 80u);
  // 65500 + 37 is 65537, one byte too many. The whole range is refused before any transfer, not
  // cut short.
  EXPECT_EQ(m_eeprom.Read(65500, out.data(), 37), -1); // past the part
  EXPECT_EQ(m_bus.transfers.size(), 1u);
}

// A write must not cross a 128-byte page border. From 100 to 400 the borders are at 128, 256 and
// 384, which gives pieces of 28, 128, 128 and 16 bytes.
TEST_F(SpiEepromTest, RangeWriteGoesInAlignedPages) {
  m_bus.Load(Directory().Build());
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  m_bus.busy_reads = 3;
  m_bus.transfers.clear();
  std::vector<uint8_t> data(300);
  // The pattern repeats only after 256 bytes, so a page written to the place of its neighbour
  // changes the result.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 7);
  ASSERT_EQ(m_eeprom.Write(100, data.data(), data.size()), 300);
  std::vector<size_t> pages;
  // Picks the write commands out of the status reads. Their data length is the transfer less one
  // command byte and two address bytes.
  for (const auto& t : m_bus.transfers)
    if (t.out[0] == 0x02)
      pages.push_back(t.out.size() - 3);
  EXPECT_EQ(pages, (std::vector<size_t>{28, 128, 128, 16}));
  EXPECT_EQ(m_bus.CountCommand(0x05), 4u * 4); // three busy reads and one idle per page
  EXPECT_EQ(std::vector<uint8_t>(m_bus.memory.begin() + 100, m_bus.memory.begin() + 400), data);
  EXPECT_EQ(m_eeprom.ReadByte(101), data[1]); // the cache follows
}

TEST_F(SpiEepromTest, PageWriteThatNeverEndsTimesOut) {
  // More busy answers than the driver will poll for, so the part never appears ready.
  m_bus.busy_reads = 1000;
  uint8_t byte = 1;
  EXPECT_EQ(m_eeprom.Write(0, &byte, 1), -9);
  // The range write gives up after its own number of status reads, which differs from the 500 of
  // WriteByte in the next test.
  EXPECT_EQ(m_bus.CountCommand(0x05), 502u);
  EXPECT_TRUE(Logged("EEPROM operation timed out."));
}

// Ten busy answers and one idle make 11 polls, with a wait of 1 ms for each. The waits pass on the
// simulated clock, so the test does not take that long.
TEST_F(SpiEepromTest, ByteWritePollsOnTheLibraryClock) {
  m_bus.busy_reads = 10;
  EXPECT_EQ(m_eeprom.WriteByte(0x1234, 0x5A), 1);
  EXPECT_EQ(m_bus.memory[0x1234], 0x5A);
  EXPECT_EQ(m_bus.CountCommand(0x05), 11u);
  EXPECT_EQ(m_clock->WaitedNs(), 11u * 1000000u);
  m_bus.busy_reads = 1000;
  EXPECT_EQ(m_eeprom.WriteByte(0x1235, 1), 0);
  // The count runs on from the first write, hence the 11 in front.
  EXPECT_EQ(m_bus.CountCommand(0x05), 11u + 500u);
  EXPECT_TRUE(Logged("Timeout occurred during EEPROM write."));
}

// With 2-byte addressing only the low 16 bits go out: 0x10000 would be 0.
TEST_F(SpiEepromTest, ByteAccessBeyondThePartIsRefusedBeforeTheBus) {
  // The addresses are the first one past the part, one that would be cut to 0x0010, and the
  // largest possible.
  for (unsigned address : {0x10000u, 0x10010u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(address);
    unsigned char value = 0;
    EXPECT_EQ(m_eeprom.WriteByte(address, 1), 0);
    EXPECT_EQ(m_eeprom.ReadByte(address, &value), 0);
    EXPECT_EQ(m_eeprom.ReadShort(address), 0);
  }
  EXPECT_TRUE(m_bus.transfers.empty());
  EXPECT_EQ(m_bus.memory[0], 0xFF);
}

// The class can find out whether a part takes two or three address bytes, from its contents when
// it is programmed and by a test write when it is blank.
TEST_F(SpiEepromTest, AddressLengthIsDetectedOnProgrammedAndBlankParts) {
  FakeSpiEeprom three(65536, 3);
  HWMod_SPIEEPROM eeprom(&three, &m_logger);
  eeprom.Init(256, 32768, 65536);
  three.Load(Directory().Build());
  EXPECT_EQ(eeprom.AutoDetectAddressLength(), 1);
  EXPECT_EQ(eeprom.AddressLength(), 3u);
  ASSERT_EQ(eeprom.InitCache(), 1);
  EXPECT_EQ(three.transfers.back().out.size(), 5u);
  m_bus.Load(Directory().Build());
  EXPECT_EQ(m_eeprom.AutoDetectAddressLength(), 1);
  EXPECT_EQ(m_eeprom.AddressLength(), 2u);

  // Blank parts: the test bytes at the top, sent as 0xFFFF with 2 bytes.
  FakeSpiEeprom blank2(65536, 2), blank3(65536, 3);
  HWMod_SPIEEPROM e2(&blank2, &m_logger), e3(&blank3, &m_logger);
  e2.Init(256, 32768, 65536);
  e3.Init(256, 32768, 65536);
  // A blank part reads 0xFF at either address length, so reading cannot tell the two apart. This
  // detection writes a test byte and therefore changes the part.
  EXPECT_EQ(e2.AutoDetectAddressLengthUnprogrammed(), 1);
  EXPECT_EQ(e2.AddressLength(), 2u);
  EXPECT_EQ(blank2.transfers[1].out, (std::vector<uint8_t>{0x02, 0xFF, 0xFF, 1}));
  EXPECT_EQ(e3.AutoDetectAddressLengthUnprogrammed(), 1);
  EXPECT_EQ(e3.AddressLength(), 3u);
}

TEST_F(SpiEepromTest, RangesUseTheDetectedAddressLength) {
  // A 64 KiB part that turns out to take 3 address bytes.
  FakeSpiEeprom three(65536, 3);
  HWMod_SPIEEPROM eeprom(&three, &m_logger);
  ASSERT_EQ(eeprom.Init(0, 4096, 65536), 1);
  auto image = Directory().Build(65536);
  // The marker bytes lie far behind the 100 cached bytes, so they have to come from the device
  // with a correct address.
  for (size_t i = 0; i < 8; ++i)
    image[0x4321 + i] = uint8_t(0x10 + i);
  three.Load(image);
  ASSERT_EQ(eeprom.AutoDetectAddressLength(), 1);
  ASSERT_EQ(eeprom.AddressLength(), 3u);
  ASSERT_EQ(eeprom.InitCache(), 1);

  std::vector<uint8_t> out(8);
  ASSERT_EQ(eeprom.Read(0x4321, out.data(), out.size()), 8);
  EXPECT_EQ(out, std::vector<uint8_t>(image.begin() + 0x4321, image.begin() + 0x4329));
  EXPECT_EQ(three.transfers.back().out, (std::vector<uint8_t>{0x03, 0x00, 0x43, 0x21}));

  const std::vector<uint8_t> data{1, 2, 3, 4};
  // Keeps the whole memory, since a write with the wrong address length could land anywhere and
  // not just near the range.
  const auto before = three.memory;
  ASSERT_EQ(eeprom.Write(0x5000, data.data(), data.size()), 4);
  auto expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + 0x5000);
  EXPECT_EQ(three.memory, expected); // the range and nothing else

  // A larger part found to take 2 bytes: a range above 64 KiB would wrap.
  FakeSpiEeprom two(131072, 2);
  HWMod_SPIEEPROM wide(&two, &m_logger);
  ASSERT_EQ(wide.Init(0, 4096, 131072), 1);
  two.Load(Directory().Build());
  ASSERT_EQ(wide.AutoDetectAddressLength(), 1);
  ASSERT_EQ(wide.AddressLength(), 2u);
  // Detection has used the bus itself, so its transfers are dropped before checking that the
  // refused calls make none.
  two.transfers.clear();
  // The limit follows the detected address length and not the size given to Init: 0xFFFE + 4 ends
  // at 0x10002, inside the 128 KiB part but beyond what two bytes can address.
  EXPECT_EQ(wide.Read(0xFFFE, out.data(), 4), -1);
  EXPECT_EQ(wide.Write(0x10000, data.data(), data.size()), -1);
  EXPECT_TRUE(two.transfers.empty());
  EXPECT_TRUE(Logged("Invalid EEPROM access, writing 4 bytes at 0x00010000 accesses memory beyond 0x0000FFFF."));
}

TEST_F(SpiEepromTest, ImageFileFillsTheCache) {
  // The file is 200 bytes longer than its directory. Only the directory counts as cached, hence
  // the size of 100 below.
  auto image = Directory().Build(300, 0xEE);
  {
    std::FILE* f = std::fopen(PathOf("testeeprom.hex").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  // As the virtual device loads it, from the working directory.
  ASSERT_EQ(m_eeprom.InitCacheFromFile(zyn::kTestEepromFile), 1);
  EXPECT_EQ(m_eeprom.CachedSize(), 100u);
  EXPECT_EQ(m_eeprom.FindBlock("CALDATE ", nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(m_bus.transfers.empty());
  EXPECT_EQ(m_eeprom.InitCacheFromFile(PathOf("absent.hex").c_str()), 0);
  EXPECT_TRUE(Logged("No EEPROM file found, no EEPROM data will be loaded."));

  // A file that ends inside its directory, and one whose block has length 0.
  WriteFile("short.hex", std::string(image.begin(), image.begin() + 90));
  EXPECT_EQ(m_eeprom.InitCacheFromFile(PathOf("short.hex").c_str()), 0);
  auto zero = EepromImage().Add("BASIC   ", 3, BlockData(), 0).Last().Build();
  WriteFile("zero.hex", std::string(zero.begin(), zero.end()));
  EXPECT_EQ(m_eeprom.InitCacheFromFile(PathOf("zero.hex").c_str()), 0);
  EXPECT_TRUE(Logged("Invalid EEPROM block length 0 for block: BASIC   ."));
  // The blocks of the first file, which did load, are gone after the failed loads.
  EXPECT_EQ(m_eeprom.FindBlock("CALDATE ", nullptr, nullptr, nullptr), 0);
}

class I2cEepromTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    // The 4 KiB cache is smaller than that of the rig above, which keeps the images for the size
    // limit small.
    ASSERT_EQ(m_eeprom.Init(1, 0x50, 4096, 65536), 1);
  }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  FakeI2cEeprom m_bus{65536};
  HWMod_I2CEEPROM m_eeprom{&m_bus, &m_logger};
};

TEST_F(I2cEepromTest, CacheFillUsesTheSequentialRead) {
  m_bus.Load(Directory().Build());
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  // 100 bytes in 25 reads of 4 after one pointer write to 0.
  size_t pieces = 0;
  // Goes backwards from the last call to the nearest write, so only the final run of reads counts
  // and not those that walked the directory before it.
  for (auto it = m_bus.calls.rbegin(); it != m_bus.calls.rend() && !it->write; ++it, ++pieces)
    EXPECT_EQ(it->count, 4u);
  EXPECT_EQ(pieces, 25u);
  EXPECT_EQ(m_bus.calls.back().bus, 1u);
  EXPECT_EQ(m_bus.calls.back().address, 0x50u);
}

// The directory takes 16 + 18 + pad + 18 bytes: 4097 fails and 4096 fits exactly. Unlike the SPI
// class, this one accepts a directory as large as its cache.
TEST_F(I2cEepromTest, DirectoryLargerThanTheCacheFails) {
  m_bus.Load(EepromImage().Add("FILL    ", 1, BlockData().Zeros(4097 - 16 - 36)).Last().Build());
  EXPECT_EQ(m_eeprom.InitCache(), 0);
  m_bus.Load(EepromImage().Add("FILL    ", 1, BlockData().Zeros(4096 - 16 - 36)).Last().Build());
  EXPECT_EQ(m_eeprom.InitCache(), 1);
}

TEST_F(I2cEepromTest, BlocksPastSixteenKiBAreFoundAsTheyAreCached) {
  // As a ZYN5 daughter board: 32 KiB cache, 64 KiB window.
  ASSERT_EQ(m_eeprom.Init(0, 0x50, 32768, 65536), 1);
  m_bus.Load(EepromImage()
                 .Add("FILL    ", 1, BlockData().Zeros(20000))
                 .Add("LATE    ", 7, BlockData().Zeros(4))
                 .Last()
                 .Build());
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  unsigned int offset = 0, length = 0, revision = 0;
  EXPECT_EQ(m_eeprom.FindBlock("LATE    ", &offset, &length, &revision), 1);
  // The block starts at 20034, beyond 16384, so a lookup that stopped at 16 KiB would miss it.
  EXPECT_EQ(offset, 16u + 18 + 20000);
  EXPECT_EQ(length, 22u);
  EXPECT_EQ(revision, 7u);
  unsigned char* block = nullptr;
  EXPECT_EQ(m_eeprom.GetBlockPointer("LATE    ", &block, &length, &revision), 1);
}

// WriteByte reads the address first and writes only on a difference. A data write has three bytes,
// two for the address and one for the value, which tells it from the two-byte writes that set the
// read pointer.
TEST_F(I2cEepromTest, WritesOnlyBytesThatDiffer) {
  m_bus.memory[0x1234] = 0x42;
  EXPECT_EQ(m_eeprom.WriteByte(0x1234, 0x42), 1);
  EXPECT_EQ(m_bus.CountWrites(3), 0u);
  EXPECT_EQ(m_eeprom.WriteByte(0x1234, 0x43), 1);
  EXPECT_EQ(m_bus.CountWrites(3), 1u);
  // The bytes are packed lowest first in the order they are sent: 0x12, 0x34, then the value 0x43.
  EXPECT_EQ(m_bus.calls.back().data, 0x433412u);
  EXPECT_EQ(m_bus.memory[0x1234], 0x43);
  m_bus.calls.clear();
  EXPECT_EQ(m_eeprom.WriteByte(0x10000, 1), 0); // not sent as 0
  EXPECT_TRUE(m_bus.calls.empty());
}

TEST_F(I2cEepromTest, ReadsRetryAndRangesAreNotSupported) {
  m_bus.memory[7] = 9;
  // A read is tried up to 20 times: after 19 failures the last try still succeeds, while 20
  // failures use up all tries.
  m_bus.failing_reads = 19;
  EXPECT_EQ(m_eeprom.ReadByte(7), 9);
  m_bus.failing_reads = 20;
  unsigned char value = 0;
  EXPECT_EQ(m_eeprom.ReadByte(7, &value), 0);
  EXPECT_TRUE(Logged("I2C EEPROM read byte failed."));
  char buffer[4];
  // Range access returns its own code, -8, so callers can tell an unsupported call from a failed
  // one.
  EXPECT_EQ(m_eeprom.Read(0, buffer, 4), -8);
  EXPECT_EQ(m_eeprom.Write(0, buffer, 4), -8);
}

// The result of the first probe is remembered, also when it is negative, so the second call makes
// no bus access.
TEST_F(I2cEepromTest, AbsentPartIsProbedOnce) {
  m_bus.present = false;
  EXPECT_EQ(m_eeprom.IsPresent(), 0);
  EXPECT_EQ(m_eeprom.IsPresent(), 0);
  EXPECT_EQ(m_bus.calls.size(), 1u);
  FakeI2cEeprom there(65536);
  HWMod_I2CEEPROM eeprom(&there, &m_logger);
  eeprom.Init(0, 0x50, 4096, 65536);
  EXPECT_NE(eeprom.IsPresent(), 0);
}

class SectorEepromTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    // The order matters to the tests: the daughterboard is contents[0] and the motherboard
    // contents[1]. Neither sector starts at 0, so a forgotten sector base would show.
    m_manager.AddSector("Daughterboard", 0x8000, 0x1000);
    m_manager.AddSector("Motherboard", 0x100, 0x2000, Directory().Build());
  }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  FakeSectorManager m_manager{m_logger};
  HWMod_SystemManagerEEPROM m_eeprom{m_manager, m_logger};
};

// A failed Init leaves the object usable but without a cache, and InitCache then refuses with a
// message of its own.
TEST_F(SectorEepromTest, UnknownLabelLeavesNoCache) {
  EXPECT_EQ(m_eeprom.Init("Frontpanel"), 0);
  EXPECT_TRUE(Logged("Failed to find a EEPROM sector matching the label 'Frontpanel'."));
  EXPECT_EQ(m_eeprom.InitCache(), 0);
  EXPECT_TRUE(Logged("The EEPROM cache has not been allocated."));
}

TEST_F(SectorEepromTest, DirectoryWithoutLastInTheSectorIsReported) {
  ASSERT_EQ(m_eeprom.Init("Daughterboard"), 1);
  // The block ends exactly where the sector does, 16 + 18 + 4062 = 4096, so the walk reaches the
  // end with no room left for LAST.
  auto image = EepromImage().Add("BASIC   ", 3, BlockData().Zeros(0x1000 - 16 - 18)).Build();
  std::copy(image.begin(), image.end(), m_manager.contents[0].second.begin());
  EXPECT_EQ(m_eeprom.InitCache(), 0);
  EXPECT_TRUE(Logged("Failed to find the LAST block."));
}

TEST_F(SectorEepromTest, RangesGoInPiecesOfTheTransactionSize) {
  ASSERT_EQ(m_eeprom.Init("Motherboard"), 1);
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  m_manager.calls.clear();
  std::vector<uint8_t> buffer(2000, 0x3C);
  // The range starts behind the cached 100 bytes, so all of it comes from the manager, at most 256
  // bytes per call: 256 + 44 = 300.
  ASSERT_EQ(m_eeprom.Read(200, buffer.data(), 300), 300);
  ASSERT_EQ(m_manager.calls.size(), 2u);
  EXPECT_EQ(m_manager.calls[0].reply_size, 256u);
  EXPECT_EQ(m_manager.calls[1].reply_size, 44u);

  m_manager.calls.clear();
  // The read has put device bytes into the buffer, so it is filled again before it serves as the
  // data to write.
  buffer.assign(2000, 0x3C);
  ASSERT_EQ(m_eeprom.Write(50, buffer.data(), 2000), 2000);
  ASSERT_EQ(m_manager.calls.size(), 2u);
  // A write request carries 4 bytes ahead of at most 1020 data bytes, so 2000 bytes go as 1020 +
  // 980.
  EXPECT_EQ(m_manager.calls[0].request_size, 4u + 1020u);
  EXPECT_EQ(m_manager.calls[1].request_size, 4u + 980u);
  // The last byte written, at its device address: sector base 0x100, offset 50, then 1999 more.
  EXPECT_EQ(m_manager.At(0x100 + 50 + 1999), 0x3C);
  EXPECT_EQ(m_eeprom.ReadByte(60), 0x3C); // the cached part follows the write
}

// Read as hexadecimal, the digits 0123 would give 291.
TEST_F(SectorEepromTest, RevisionsAreDecimal) {
  // Replaces the motherboard's image before Init and InitCache, so nothing of the fixture's
  // directory is cached.
  m_manager.contents[1].second = EepromImage().Add("DCAFECAL", 123).Last().Build(0x2000);
  ASSERT_EQ(m_eeprom.Init("Motherboard"), 1);
  ASSERT_EQ(m_eeprom.InitCache(), 1);
  unsigned revision = 0;
  EXPECT_EQ(m_eeprom.FindBlock("DCAFECAL", nullptr, nullptr, &revision), 1);
  EXPECT_EQ(revision, 123u);
  EXPECT_EQ(m_eeprom.FindBlock("DCAFECA", nullptr, nullptr, &revision), 0); // the tag is all 8 characters
}

} // namespace
