// The base-address map, the module-id table and the firmware information
// against a simulated Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_BaseAddressMap.h"
#include "gen4/ips/Gen4_FirmwareInfo.h"
#include "gen4/ips/Gen4_ModuleTable.h"
#include "gen4/ips/Gen4_XdmaControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zyntest;
using Entry = Gen4_BaseAddressMap::BaseAddress;

namespace {

constexpr uint32_t kInfoBase = 0x30000;

class Gen4Enumeration : public Gen4IpTest {
protected:
  int List(const std::vector<Gen4IpRow>& rows, std::vector<Entry>& entries) {
    Gen4FirmwareBuilder::PlaceMap(board(), rows);
    Gen4_BaseAddressMap map(*m_pcie, *m_logger);
    if (int rc = map.Enumerate(Gen4_BaseAddressMap::kBase))
      return rc;
    return map.GetIpBaseAddresses(entries);
  }
};

class Gen4FirmwareInformation : public Gen4IpTest {
protected:
  void Place(uint32_t version) { Gen4FirmwareBuilder::PlaceIp(board(), {23, version, kInfoBase, 1, 0, 64}); }
  void Text(unsigned first, const char* text, unsigned registers) {
    // Characters are packed from the highest offset down, first in bits 31..24.
    char padded[64] = {};
    // strncpy fills the rest of the buffer with zeros, so unused registers get zero bytes. The
    // buffer holds 64 characters, so registers must not exceed 16.
    std::strncpy(padded, text, sizeof padded - 1);
    for (unsigned r = 0; r < registers; ++r) {
      const unsigned char* c = reinterpret_cast<const unsigned char*>(padded + 4 * r);
      // For Text(76, "FWKLA", 8) the first four letters go to offset 76 + 4 * 7 = 104 and the "A"
      // to the top byte of offset 100.
      board().Poke(kInfoBase + first + 4 * (registers - 1 - r),
                   (uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | c[3]);
    }
  }
  // The reference holds until the next call, which destroys the driver behind it.
  Gen4_FirmwareInfo& Info(uint32_t version) {
    Place(version);
    m_info.reset(new Gen4_FirmwareInfo(*m_pcie, *m_logger));
    EXPECT_EQ(m_info->Enumerate(kInfoBase), 0);
    return *m_info;
  }
  std::unique_ptr<Gen4_FirmwareInfo> m_info;
};

} // namespace

TEST_F(Gen4Enumeration, EmptyMapAndMapOrder) {
  std::vector<Entry> entries;
  EXPECT_EQ(List({}, entries), 0);
  EXPECT_TRUE(entries.empty());
  entries.push_back({1, 2});
  EXPECT_EQ(List({{23, 0, 0x30000}, {16, 0, 0x40000}}, entries), 0);
  ASSERT_EQ(entries.size(), 3u) << "appended, not cleared";
  EXPECT_EQ(entries[1].base_address, 0x30000u);
  EXPECT_EQ(entries[1].module_id, 23u);
  EXPECT_EQ(entries[2].module_id, 16u);
}

TEST_F(Gen4Enumeration, CountBeyondTheMapPageIsRefusedBeforeAnyEntryIsRead) {
  Gen4FirmwareBuilder::PlaceMap(board(), {});
  Gen4_BaseAddressMap map(*m_pcie, *m_logger);
  ASSERT_EQ(map.Enumerate(Gen4_BaseAddressMap::kBase), 0);
  // The count opens page 1. Entry i follows with its base address at offset 4 + 8 * i and its
  // module id at 8 + 8 * i.
  const uint32_t count = At(Gen4_BaseAddressMap::kBase, 1, 0);
  // 0x20000000 entries of 8 bytes make 2^32, which is 0 in 32 bits, so a check of the byte size
  // alone would let that count through.
  for (uint32_t n : {127u, 0xFFFFFFFFu, 0x20000000u}) {
    board().Poke(count, n);
    std::vector<Entry> entries;
    EXPECT_EQ(map.GetIpBaseAddresses(entries), -9) << n;
    EXPECT_TRUE(Logs("Failed to get address map length (internal error)."));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(Reads(At(Gen4_BaseAddressMap::kBase, 1, 4)), 0u);
  }
  board().Poke(count, 126); // the last count whose entries fit the 255 registers
  std::vector<Entry> entries;
  EXPECT_EQ(map.GetIpBaseAddresses(entries), 0);
  EXPECT_EQ(entries.size(), 126u);
}

TEST_F(Gen4Enumeration, CountBeyondWhatABoardCarriesIsRefusedOnAnUncontrolledPage) {
  // AXI width 32, page width 1: the uncontrolled map page spans 2^31 bytes,
  // so only the library's own bound stands between a count and its reads.
  Gen4FirmwareBuilder::PlaceIp(board(), {0, 1 << 16, Gen4_BaseAddressMap::kBase, 1, 1, 64});
  // Offset 16 holds the AXI width in its low byte and the page width in the next. Page 1 then
  // begins 2^(32 - 1) bytes above page 0, which is the 0x80000000 added for the count.
  board().Poke(Gen4_BaseAddressMap::kBase + 16, 32 | (1 << 8));
  const uint32_t count = Gen4_BaseAddressMap::kBase + 0x80000000u;
  Gen4_BaseAddressMap map(*m_pcie, *m_logger);
  ASSERT_EQ(map.Enumerate(Gen4_BaseAddressMap::kBase), 0);
  const unsigned most = unsigned(4 * Gen4_ModuleTable::Rows().size());
  for (uint32_t n : {most + 1, 0x0FFFFFFFu, 0xFFFFFFFFu}) {
    board().Poke(count, n);
    std::vector<Entry> entries;
    const uint64_t before = board().HostAccesses();
    EXPECT_EQ(map.GetIpBaseAddresses(entries), -9) << n;
    EXPECT_LE(board().HostAccesses() - before, 4u) << n << ": the count and the page geometry";
    EXPECT_EQ(Reads(count + 4), 0u) << n;
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(Logs("Address map length " + std::to_string(n) + " exceeds the " + std::to_string(most) +
                     " entries a board can carry."));
  }
  board().Poke(count, most);
  // The last entry has index most - 1, so its module id lies at 8 + 8 * (most - 1) = 8 * most.
  // Marking it with 42 proves that the listing reached the end.
  board().Poke(count + 8 * most, 42);
  std::vector<Entry> entries;
  EXPECT_EQ(map.GetIpBaseAddresses(entries), 0);
  ASSERT_EQ(entries.size(), size_t(most));
  EXPECT_EQ(entries.back().module_id, 42u);
}

TEST_F(Gen4Enumeration, FailedReadsStopTheListing) {
  std::vector<Entry> entries;
  Gen4FirmwareBuilder::PlaceMap(board(), {{23, 0, 0x30000}, {16, 0, 0x40000}});
  // Offset 16 is the module id of the second entry, so the first is already in the list when the
  // read fails, and it stays there.
  board().FailReads(At(Gen4_BaseAddressMap::kBase, 1, 16));
  Gen4_BaseAddressMap map(*m_pcie, *m_logger);
  ASSERT_EQ(map.Enumerate(Gen4_BaseAddressMap::kBase), 0);
  EXPECT_EQ(map.GetIpBaseAddresses(entries), -6);
  EXPECT_TRUE(Logs("Failed to get module ID from address map (internal error)."));
  EXPECT_EQ(entries.size(), 1u);
  // The register at offset 4 is the version, and a major version of 2 is refused while
  // enumerating, before any entry is listed.
  board().Poke(Gen4_BaseAddressMap::kBase + 4, 2 << 16);
  Gen4_BaseAddressMap newer(*m_pcie, *m_logger);
  EXPECT_EQ(newer.Enumerate(Gen4_BaseAddressMap::kBase), -9);
  EXPECT_TRUE(Logs("Module version check failed."));
}

TEST_F(Gen4Enumeration, TableRoles) {
  using namespace Gen4_ModuleTable;
  // Several ids share a driver name: 12, 13, 14 and 22 are all SPI, yet of these 12 alone is in
  // the product scope. The skipped and transport rows listed here have an empty driver name.
  struct Case {
    uint32_t id;
    Role role;
    Scope scope;
    const char* driver;
  } cases[] = {{2, Role::SKIP, Scope::COMMON, ""},
               {17, Role::SKIP, Scope::COMMON, ""},
               {4, Role::TRANSPORT, Scope::COMMON, ""},
               {13, Role::DRIVER, Scope::COMMON, "SPI"},
               {14, Role::DRIVER, Scope::COMMON, "SPI"},
               {22, Role::DRIVER, Scope::COMMON, "SPI"},
               {12, Role::DRIVER, Scope::PRODUCT, "SPI"},
               {15, Role::DRIVER, Scope::PRODUCT, "I2C"},
               {9, Role::DRIVER, Scope::PRODUCT, "TopLevelIo"},
               {37, Role::DRIVER, Scope::PRODUCT, "Jesd204Phy"},
               {5, Role::DRIVER, Scope::COMMON, "UserLogic"},
               {32, Role::DRIVER, Scope::COMMON, "UserLogic"},
               {42, Role::DRIVER, Scope::COMMON, "Mvr"}};
  for (const Case& c : cases) {
    const Row* row = Find(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->role, c.role) << c.id;
    EXPECT_EQ(row->scope, c.scope) << c.id;
    EXPECT_STREQ(row->driver, c.driver) << c.id;
  }
  for (uint32_t id : {0u, 1u, 21u, 43u})
    EXPECT_EQ(Find(id), nullptr) << id;
  unsigned product = 0;
  for (const Row& row : Rows())
    product += row.scope == Scope::PRODUCT;
  EXPECT_EQ(product, 9u) << "9 to 12, 15 and 34 to 37";
}

TEST_F(Gen4Enumeration, EveryTableIdEnumeratesAndUnknownIdsAreReported) {
  // A map of every id of the table, then two the table does not know.
  std::vector<Gen4IpRow> rows;
  // The base grows before it is stored, so the first IP lies at 0x110000 and each has 0x10000
  // bytes to itself.
  uint32_t base = 0x100000;
  for (const auto& row : Gen4_ModuleTable::Rows())
    rows.push_back({row.id, 0, base += 0x10000});
  rows.push_back({21, 0, 0x900000});
  rows.push_back({99, 0, 0x910000});
  std::vector<Entry> entries;
  ASSERT_EQ(List(rows, entries), 0);
  ASSERT_EQ(entries.size(), rows.size());

  Gen4_XdmaControl xdma(*m_pcie, *m_logger);
  Gen4_ModuleBinder binder(*m_logger);
  EXPECT_TRUE(binder.Bind(3, xdma));
  EXPECT_FALSE(binder.Bind(4, xdma)) << "transport row";
  EXPECT_FALSE(binder.Bind(99, xdma)) << "no row";
  std::vector<unsigned> transport;
  binder.OnTransport([&](unsigned b) { transport.push_back(b); });
  std::vector<Entry> unknown;
  // Unknown ids do not make the call fail; they are handed back in a list for the caller to judge.
  EXPECT_EQ(binder.EnumerateAll(entries, unknown), 0);
  EXPECT_TRUE(xdma.IsEnumerated());
  ASSERT_EQ(transport.size(), 1u);
  EXPECT_EQ(transport[0], entries[2].base_address); // id 4 is the table's third row
  // The product rows this device did not bind are unknown to it, as are 21 and 99.
  std::vector<uint32_t> ids;
  for (const Entry& e : unknown)
    ids.push_back(e.module_id);
  // The list keeps map order, which puts 21 and 99 last. Common rows with no driver bound, such as
  // 13, do not appear in it.
  EXPECT_EQ(ids, (std::vector<uint32_t>{9, 10, 11, 12, 15, 34, 35, 36, 37, 21, 99}));
  EXPECT_TRUE(Logs("Unknown module ID 99 at base address 0x00910000."));
}

TEST_F(Gen4FirmwareInformation, Texts) {
  Place((1 << 16) | 4);
  Text(76, "FWKLA", 8);
  board().Poke(kInfoBase + 104, 0x41420043); // "AB", a zero byte, "C"
  board().Poke(kInfoBase + 100, 0x44454647);
  Text(108, "1a2b3c4d", 4);
  Text(168, "FWPD", 4);
  Text(188, "40-0001", 4);
  // Eight registers hold exactly 32 characters and leave no room for a closing zero, so the result
  // is cut to 31.
  Text(204, "2024.1-rc3-0123456789abcdef01234", 8); // all 32 characters
  Gen4_FirmwareInfo info(*m_pcie, *m_logger);
  ASSERT_EQ(info.Enumerate(kInfoBase), 0);
  std::string s;
  EXPECT_EQ(info.GetFirmwareName(s), 0);
  EXPECT_EQ(s, "ABCDEFG") << "zero bytes are skipped, not terminators";
  EXPECT_EQ(info.GetFirmwareTag(s), 0);
  EXPECT_EQ(s, "2024.1-rc3-0123456789abcdef0123") << "cut to 31";
  EXPECT_EQ(info.GetFirmwareRevision(s), 0);
  EXPECT_EQ(s.size(), 31u);
  EXPECT_EQ(info.GetFirmwareType(s), 0);
  EXPECT_EQ(s, "FWPD");
  EXPECT_EQ(info.GetFirmwarePartNumber(s), 0);
  EXPECT_EQ(s, "40-0001");
  unsigned hash = 0;
  EXPECT_EQ(info.GetFirmwareShortHash(hash), 0);
  EXPECT_EQ(hash, 0x1a2b3c4du);
}

TEST_F(Gen4FirmwareInformation, EightCharacterNameInTheTopRegisters) {
  Place(1 << 16);
  board().Poke(kInfoBase + 104, 0x5A594E34); // "ZYN4"
  board().Poke(kInfoBase + 100, 0x332D4657); // "3-FW"
  std::string s = "old";
  Gen4_FirmwareInfo info(*m_pcie, *m_logger);
  ASSERT_EQ(info.Enumerate(kInfoBase), 0);
  EXPECT_EQ(info.GetFirmwareName(s), 0);
  EXPECT_EQ(s, "ZYN43-FW");
  board().FailReads(kInfoBase + 80);
  board().FailReads(kInfoBase + 84);
  // A second driver object is needed because the first one keeps registers it has read in its
  // cache and would not meet the failing reads.
  Gen4_FirmwareInfo fresh(*m_pcie, *m_logger);
  ASSERT_EQ(fresh.Enumerate(kInfoBase), 0);
  EXPECT_EQ(fresh.GetFirmwareName(s), -6);
  EXPECT_EQ(s, "ZYN43-FW") << "a failed read leaves the text";
}

TEST_F(Gen4FirmwareInformation, VersionOneZeroDefaults) {
  // At version 1.0 the texts and the core count fall back to defaults, while the link calls fail
  // with -8 and do not make up a value.
  Gen4_FirmwareInfo& info = Info(1 << 16);
  std::string s;
  EXPECT_EQ(info.GetFirmwareType(s), 0);
  EXPECT_EQ(s, "STANDARD");
  EXPECT_EQ(info.GetFirmwarePartNumber(s), 0);
  EXPECT_EQ(s, "N/A");
  EXPECT_EQ(info.GetFirmwareTag(s), 0);
  EXPECT_EQ(s, "N/A");
  int v = 0;
  EXPECT_EQ(info.GetNofAdcCoresPerChannel(v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(info.GetPcieLinkWidth(v), -8);
  EXPECT_EQ(info.GetPcieLinkGeneration(v), -8);
}

TEST_F(Gen4FirmwareInformation, ShortHashBases) {
  // Version 1.4 reads the text as hexadecimal and 1.3 as decimal. In decimal "deadbeef" has no
  // digits to read and gives 0, and 99999999999 is too large for 32 bits and gives 0xFFFFFFFF.
  struct Case {
    uint32_t version;
    const char* text;
    unsigned hash;
  } cases[] = {{(1 << 16) | 4, "deadbeef", 0xdeadbeefu},
               {(1 << 16) | 3, "12345678", 12345678u},
               {(1 << 16) | 3, "deadbeef", 0u},
               {(1 << 16) | 4, "ffffffff", 0xFFFFFFFFu},
               {(1 << 16) | 3, "99999999999", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    Text(108, c.text, 4);
    unsigned hash = 1;
    EXPECT_EQ(Info(c.version).GetFirmwareShortHash(hash), 0) << c.text;
    EXPECT_EQ(hash, c.hash) << c.text;
  }
}

TEST_F(Gen4FirmwareInformation, PcieLink) {
  // In 0x8104 the low byte is the core count 4, the next four bits are the generation code and the
  // top four the width, 8. Codes 1, 2 and 4 mean generations 1, 2 and 3; code 3 is refused.
  struct Case {
    uint32_t word;
    int rc, generation, width;
  } cases[] = {{0x8104, 0, 1, 8}, {0x4204, 0, 2, 4}, {0x1404, 0, 3, 1}, {0x0304, -9, 0, 0}};
  for (const Case& c : cases) {
    board().Poke(kInfoBase + 184, c.word);
    Gen4_FirmwareInfo& info = Info((1 << 16) | 2);
    int generation = 0, width = 0, cores = 0;
    EXPECT_EQ(info.GetPcieLinkGeneration(generation), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(generation, c.generation);
      EXPECT_EQ(info.GetPcieLinkWidth(width), 0);
      EXPECT_EQ(width, c.width);
    }
    // The core count shares the word with the link fields and stays readable when the generation
    // code is invalid.
    EXPECT_EQ(info.GetNofAdcCoresPerChannel(cores), 0);
    EXPECT_EQ(cores, 4);
  }
  EXPECT_TRUE(Logs("Invalid PCIe link generation value (3) read from device."));
}

TEST_F(Gen4FirmwareInformation, ChannelLayoutAndCache) {
  board().Poke(kInfoBase + 40, 0x0302); // bus 0: 2 channels, bus 1: 3
  board().Poke(kInfoBase + 44, 0x04030201);
  board().Poke(kInfoBase + 48, 0x08070605);
  board().Poke(kInfoBase + 52, 0x0C0C0C0C);
  board().Poke(kInfoBase + 56, 0x10100C0C);
  Gen4_FirmwareInfo& info = Info(1 << 16);
  int samples[8], bits[8];
  // Filling with -1 shows that entries past the channels of the bus are set to 0, not left alone.
  for (int& s : samples)
    s = -1;
  EXPECT_EQ(info.GetNofParallelSamples(Gen4_FirmwareInfo::DBT1, samples), 0);
  EXPECT_EQ(std::vector<int>(samples, samples + 8), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(info.GetNofBitsPerSample(Gen4_FirmwareInfo::DBT1, bits), 0);
  // Channel 0 is the lowest byte, so 0x10100C0C gives channels 4 to 7 the widths 12, 12, 16 and
  // 16. Unlike the sample counts, all eight values are returned although the bus has 2 channels.
  EXPECT_EQ(std::vector<int>(bits, bits + 8), (std::vector<int>{12, 12, 12, 12, 12, 12, 16, 16}));
  int count = 0;
  EXPECT_EQ(info.GetNofChannels(Gen4_FirmwareInfo::DBT2, count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(info.ValidateNofChannels(), 0);
  EXPECT_EQ(Reads(kInfoBase + 40), 1u) << "later reads are cache hits";
  EXPECT_EQ(info.GetNofChannels(static_cast<Gen4_FirmwareInfo::DataBus>(2), count), -1);
  EXPECT_TRUE(Logs("Unsupported data bus type '2'."));
}

TEST_F(Gen4FirmwareInformation, ChannelCountsAboveEight) {
  // Bus 0 has 2 channels and bus 1 has 9, so one bus over the limit is enough to fail the check.
  board().Poke(kInfoBase + 40, 0x0902);
  Gen4_FirmwareInfo& info = Info(1 << 16);
  EXPECT_EQ(info.ValidateNofChannels(), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 channels but the API only supports 8."));
  int samples[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(info.GetNofParallelSamples(Gen4_FirmwareInfo::DBT2, samples), -9);
  EXPECT_EQ(std::vector<int>(samples, samples + 8), std::vector<int>(8, 0));
}

TEST_F(Gen4FirmwareInformation, EnumerationMarksTheCountedOffsets) {
  Place(1 << 16);
  board().Poke(kInfoBase + 124, 3);
  Gen4_FirmwareInfo ok(*m_pcie, *m_logger);
  EXPECT_EQ(ok.Enumerate(kInfoBase), 0);
  // Marking walks the counted offsets until it meets the first one past the page: 64 registers of
  // 4 bytes end at 0x100, the address in the log.
  board().Poke(kInfoBase + 124, 0xFFFFFFFF); // a count far beyond the 64 registers
  Gen4_FirmwareInfo bad(*m_pcie, *m_logger);
  EXPECT_EQ(bad.Enumerate(kInfoBase), -1);
  EXPECT_TRUE(Logs("Attempting to access invalid page address 0x00000100 for FirmwareInfo."));
  int count = 0;
  Gen4_FirmwareInfo none(*m_pcie, *m_logger);
  // This driver was not enumerated, so a query is refused with -8 and count is not to be used.
  EXPECT_EQ(none.GetNofChannels(Gen4_FirmwareInfo::DBT1, count), -8);
}

TEST_F(Gen4FirmwareInformation, CountOnAnUncontrolledPageIsHeldToThePage) {
  // Page 0 uncontrolled: no register count ends the marks, so the count is
  // bounded by the page (AXI minus page width) and by the largest layout.
  struct Case {
    // The page spans 2^(axi - page) bytes: 2^7 = 128 for 14 and 7, where 3 is the last count
    // accepted, against 895 on the wide page. The largest count, 0xFFFFFFFF, must be refused too
    // and not wrap round to a small reach.
    unsigned axi, page;
    uint32_t count;
    int rc;
  } cases[] = {{32, 1, 896, -9}, {32, 1, 895, 0}, {32, 1, 0, 0},           {14, 7, 4, -9},
               {14, 7, 3, 0},    {32, 1, 4096, -9}, {32, 1, 0xFFFFFFFFu, -9}};
  for (const Case& c : cases) {
    Gen4FirmwareBuilder::PlaceIp(board(), {23, 1 << 16, kInfoBase, 0, 1, 0});
    board().Poke(kInfoBase + 16, c.axi | (c.page << 8));
    board().Poke(kInfoBase + 124, c.count);
    const uint64_t before = board().HostAccesses();
    Gen4_FirmwareInfo info(*m_pcie, *m_logger);
    EXPECT_EQ(info.Enumerate(kInfoBase), c.rc) << c.count;
    // The access limit is what shows that a huge count is refused without a walk through its
    // registers.
    EXPECT_LE(board().HostAccesses() - before, 8u) << c.count;
    if (c.rc != 0) {
      EXPECT_TRUE(Logs("FirmwareInfo: count " + std::to_string(c.count) +
                       " at offset 124 reaches beyond the register page."));
    }
  }
}
