// E and W: the dump file written from a board's EEPROM, its checks before
// the first byte goes back, the explicit yes, and board numbers that stay
// list positions when another board is busy.
#include "EepromDump.h"
#include "EepromFile.h"
#include "EepromImage.h"
#include "LegacyTest.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <fstream>
#include <iterator>

using namespace legacy_test;
using namespace zynupdater_test;
using zynlegacy::DumpCheck;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool FileThere(const std::string& path) { return std::ifstream(path).good(); }

const char* kDump = "EEPROM_dump_SPD-06001.bin";

class Dump : public LegacyTest {
protected:
  void SetUp() override {
    LegacyTest::SetUp();
    m_board = &Add(profiles::V6Pcie());
  }
  // The board's first window as a dump file.
  void MakeDump() { ASSERT_EQ(Run({"E", "1:1", "1", "0", "16383"}).status, 1); }
  FlashBoard* m_board = nullptr;
};

TEST_F(Dump, RoundTripRestoresTheWindow) {
  const std::vector<uint8_t> before(m_board->eeprom.begin(), m_board->eeprom.begin() + 16384);
  RunResult r = Run({"E", "1:1", "1", "0", "16383"});
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Setting up device for EEPROM dump to file.\nINFO: Reading serial number of device.\n"
                         "INFO: Starting to read out EEPROM of device.\nINFO: Read     0 bytes." +
                             std::string(12, '\b') + "  128 bytes."));
  EXPECT_TRUE(Has(r.out, std::string(12, '\b') + "16384 bytes.\n"));
  const std::vector<uint8_t> file = ReadBytes(kDump);
  ASSERT_EQ(file.size(), 52u + 16384u);
  // The payload is scrambled: the directory's "0001" is not in the clear.
  EXPECT_NE(std::string(file.begin() + 52, file.begin() + 56), "0001");
  EXPECT_EQ(file[13], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[20])), "SPD-06001");

  for (uint32_t a : {0u, 5000u, 16383u})
    m_board->eeprom[a] ^= 0x5A;
  r = Run({"W", "1:1", "1", kDump}, "y\n");
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "Are you sure you want to continue? (y/n)\n> \n INFO: Setting up device to write EEPROM.\n"));
  EXPECT_TRUE(Has(r.out, "INFO: All integrity checks for EEPROM file passed OK.\nINFO: Start writing EEPROM to "
                         "device (address range 00000000:00003FFF).\nINFO: Written     0 (of 16384) bytes."));
  EXPECT_TRUE(Has(r.out, std::string(23, '\b') + "16384 bytes.               \nINFO: Successfully wrote EEPROM data "
                                                 "to device.\n"));
  EXPECT_EQ(std::vector<uint8_t>(m_board->eeprom.begin(), m_board->eeprom.begin() + 16384), before);
  EXPECT_EQ(m_board->eeprom_writes.size(), 16384u);
}

TEST_F(Dump, Ranges) {
  const struct {
    std::vector<std::string> range; // selector, first, last
    int status;
    size_t bytes;
    const char* says; // before the closing line of a refusal
  } rows[] = {
      {{"1", "0", "16383"}, 1, 16384, ""},
      {{"1", "0", "16384"}, -1, 0, "ERROR: The address range 0 to 16384 holds 16385 bytes; a dump holds at most 16384."},
      {{"1", "0", "99999"}, -1, 0, "ERROR: The address range 0 to 99999 holds 100000 bytes; a dump holds at most 16384."},
      {{"1", "100", "99"}, -1, 0,
       "ERROR: The address range 100 to 99 runs backwards: give the first address, then the last."},
      {{"1", "-1", "10"}, -1, 0, "ERROR: The address range -1 to 10 starts below address 0."},
      {{"257", "0", "10"}, -1, 0, "ERROR: The EEPROM selector 257 does not fit the dump file"},
      {{"2", "16", "47"}, 1, 32, ""},
  };
  for (const auto& row : rows) {
    std::remove(kDump);
    std::vector<std::string> args = {"E", "1:1"};
    args.insert(args.end(), row.range.begin(), row.range.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, row.status) << row.range[2] << "\n" << r.out;
    if (row.status == -1) {
      EXPECT_TRUE(Has(r.out, row.says)) << r.out;
      EXPECT_TRUE(Has(r.out, "ERROR: Failed EEPROM dump.\n")) << r.out;
      EXPECT_FALSE(FileThere(kDump));
    } else {
      EXPECT_EQ(ReadBytes(kDump).size(), 52 + row.bytes);
    }
  }
  // The daughter board's window, read with its own call; it holds no
  // directory, so the dump is no way back and goes only where none is.
  m_board->eeprom_db[16] = 0x42;
  RunResult r = Run({"E", "1:1", "2", "16", "47"});
  EXPECT_EQ(r.status, -1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: The EEPROM directory of this device does not read as valid (blank or cut); "
                         "EEPROM_dump_SPD-06001.bin, which is there, is left as it was.\nERROR: Failed EEPROM dump.\n"))
      << r.out;
  std::remove(kDump);
  r = Run({"E", "1:1", "2", "16", "47"});
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN: The EEPROM directory of this device does not read as valid (blank or cut); the "
                         "dump holds it as it is.\n"))
      << r.out;
  const std::vector<uint8_t> file = ReadBytes(kDump);
  ASSERT_EQ(file.size(), 52u + 32u);
  std::vector<uint8_t> plain(file.begin() + 52, file.end());
  zynupdater::ScrambleEepromData(plain.data(), plain.data(), plain.size(), zyn::kEepromDumpScramblerSeed);
  EXPECT_EQ(plain[0], 0x42);
  EXPECT_EQ(file[13], 2);
}

// A failed read names its address, and the dump there stays as it was.
TEST_F(Dump, AFailedReadLeavesTheFileAsItWas) {
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there);
    std::remove(kDump);
    if (there)
      MakeDump();
    const std::vector<uint8_t> before = there ? ReadBytes(kDump) : std::vector<uint8_t>();
    m_board->eeprom_fail_read = m_board->EepromReads() + 300;
    const RunResult r = Run({"E", "1:1", "1", "0", "4095"});
    m_board->eeprom_fail_read = 0;
    EXPECT_EQ(r.status, -1);
    // The 300th read of the run: the serial number is read from the board's
    // identity, not its EEPROM.
    EXPECT_TRUE(Has(r.out, "\nERROR: Failed dumping EEPROM from device: reading address 0x0000012B failed.\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, there ? "INFO: EEPROM_dump_SPD-06001.bin, which is there, is left as it was.\n"
                                       "ERROR: Failed EEPROM dump.\n"
                                     : "INFO: No dump file was written.\nERROR: Failed EEPROM dump.\n"))
        << r.out;
    EXPECT_EQ(FileThere(kDump), there);
    if (there) {
      EXPECT_EQ(ReadBytes(kDump), before);
    }
  }
}

TEST_F(Dump, DamagedOrForeignFilesWriteNothing) {
  MakeDump();
  const std::vector<uint8_t> good = ReadBytes(kDump);
  const auto build = [](const std::vector<uint8_t>& plain) {
    return zynlegacy::BuildDumpFile("SPD-06001", 1, 0, plain);
  };
  std::vector<uint8_t> no_basic = Directory("SPD-06001");
  std::memcpy(&no_basic[16 + 6], "LAST    ", 8);
  // A payload of 100 bytes whose BASIC block claims 332.
  std::vector<uint8_t> cut = Directory("SPD-06001");
  cut.resize(100);
  const struct {
    const char* name;
    std::vector<uint8_t> (*change)(std::vector<uint8_t>);
    std::vector<uint8_t> file; // used when change is null
    const char* message;
  } rows[] = {
      {"payload byte",
       [](std::vector<uint8_t> f) {
         f[52 + 100] ^= 1;
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed [2].\n"},
      {"mark",
       [](std::vector<uint8_t> f) {
         f[14] = 10;
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed [1].\nERROR: EEPROM file integrity check failed.\n"},
      {"cut header",
       [](std::vector<uint8_t> f) {
         f.resize(40);
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed [1].\n"},
      {"length",
       [](std::vector<uint8_t> f) {
         f[16] = 0xFF;
         f[17] = 0x3F;
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed.\nERROR: Failed writing EEPROM.\n"},
      {"last",
       [](std::vector<uint8_t> f) {
         f[8] = 0xFE;
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed.\nERROR: Failed writing EEPROM.\n"},
      {"short payload",
       [](std::vector<uint8_t> f) {
         f.resize(f.size() - 10);
         return f;
       },
       {},
       "ERROR: EEPROM file integrity check failed.\nERROR: Failed writing EEPROM.\n"},
      {"serial",
       [](std::vector<uint8_t> f) {
         f[28] = '9';
         return f;
       },
       {},
       "ERROR: Generated EEPROM file does not match device.\nERROR: EEPROM file integrity check failed.\n"},
      {"selector",
       [](std::vector<uint8_t> f) {
         f[13] = 2;
         return f;
       },
       {},
       "ERROR: Generated EEPROM file does not match this device EEPROM.\nERROR: EEPROM file integrity check failed.\n"},
      {"no BASIC", nullptr, build(no_basic), "ERROR: EEPROM file integrity check failed [3].\n"},
      {"walk past the payload", nullptr, build(cut), "ERROR: EEPROM file integrity check failed [3].\n"},
      {"BASIC of another board", nullptr, build(Directory("SPD-99999")),
       "ERROR: EEPROM file integrity check failed [4].\n"},
  };
  for (const auto& row : rows) {
    WriteBytes("damaged.bin", row.change ? row.change(good) : row.file);
    const RunResult r = Run({"W", "1:1", "1", "damaged.bin"}, "y\n");
    EXPECT_EQ(r.status, -1) << row.name;
    EXPECT_TRUE(Has(r.out, row.message)) << row.name << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: Failed writing EEPROM.\n")) << row.name;
  }
  EXPECT_TRUE(m_board->eeprom_writes.empty());
  // Another board's serial at character 15 being '*' lets any BASIC serial by.
  EXPECT_EQ(zynlegacy::CheckDumpPayload(Directory("SPD-99999"), "SPD-06001      *", "SPD-06001"), DumpCheck::kOk);
  const RunResult r = Run({"W", "1:1", "1", "missing.bin"}, "y\n");
  EXPECT_TRUE(Has(r.out, "ERROR: Specified EEPROM file missing.bin could not be opened.\n"));
  EXPECT_EQ(r.status, -1);
}

TEST_F(Dump, OnlyAnExplicitYesWrites) {
  MakeDump();
  for (const char* answer : {"", "n\n", "Y\n", " \n\n"}) {
    const RunResult r = Run({"W", "1:1", "1", kDump}, answer);
    EXPECT_EQ(r.status, -1) << answer;
    EXPECT_TRUE(Has(r.out, "> \n INFO: User selected to NOT update the EEPROM.\n")) << r.out;
  }
  EXPECT_TRUE(m_board->eeprom_writes.empty());
  const RunResult r = Run({"W", "1:1", "1", std::string("\"") + kDump + "\""}, "  y\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(m_board->eeprom_writes.size(), 16384u);
}

TEST_F(Dump, AFailedWriteStopsAtOnce) {
  MakeDump();
  m_board->eeprom_fail_write = 3;
  const RunResult r = Run({"W", "1:1", "1", kDump}, "y\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "\nERROR: Failed writing EEPROM.\n"));
  EXPECT_EQ(m_board->eeprom_writes.size(), 3u);
}

TEST_F(Dump, TimingReport) {
  const RunResult r = Run({"Ec", "1:1", "1", "0", "127"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "INFO : Total elapsed time for process was 00:03. [mm:ss]\n"
                         "       whereof preparation time was       00:01. [mm:ss]\n"
                         "       whereof erase time was             00:00. [mm:ss]\n"
                         "       whereof upload time was            00:00. [mm:ss]\n"
                         "       whereof verification time was      00:00. [mm:ss]\n"))
      << r.out;
}

TEST_F(Dump, TheSerialNamesNoOtherFolder) {
  m_board->profile.serial = "../up one";
  ASSERT_EQ(Run({"E", "1:1", "1", "0", "4095"}).status, 1);
  EXPECT_TRUE(FileThere("EEPROM_dump__._up_one.bin"));
  EXPECT_FALSE(FileThere("../up one.bin"));
}

// Board 1 busy: board 2 keeps its number for every command and in the
// device list file.
class BusyFirst : public LegacyTest {
protected:
  void SetUp() override {
    LegacyTest::SetUp();
    m_busy = &Add(profiles::Zyn21Usb2(), true);
    m_free = &Add(profiles::V6Usb2());
  }
  FlashBoard* m_busy = nullptr;
  FlashBoard* m_free = nullptr;
};

TEST_F(BusyFirst, NumbersAreListPositions) {
  RunResult r = Run({"l"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "\nWARN : Failed to open interface to at least one device.\n"));
  EXPECT_TRUE(Has(r.out, " 1\tDevice is busy.\n\n 2\t2F1A\t001E\tUSB"));
  EXPECT_EQ(DeviceList(), "2 ZYN504 USB S/N SPD-06001\n");

  r = Run({"E", "2:1", "1", "0", "16383"});
  ASSERT_EQ(r.status, 2) << r.out;
  ASSERT_TRUE(FileThere(kDump));
  for (uint32_t a : {20u, 9000u})
    m_free->eeprom[a] ^= 1;
  r = Run({"W", "2:1", "1", kDump}, "y\n");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(m_free->eeprom_writes.size(), 16384u);
  EXPECT_EQ(m_free->eeprom[20], Directory("SPD-06001")[20]);

  r = Run({"E", "1:1", "1", "0", "15"});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Device interface could not be used.\nERROR: Device may be locked up by another "
                         "running application.\n"));
  EXPECT_TRUE(m_busy->eeprom_writes.empty());
  EXPECT_EQ(m_busy->setups, 0u);
  EXPECT_FALSE(FileThere("EEPROM_dump_SPD-07001.bin"));
}

TEST_F(BusyFirst, AnotherBoardsDumpIsRefused) {
  FlashBoard& third = Add(profiles::V6Usb2());
  third.profile.serial = "SPD-06002";
  ASSERT_EQ(Run({"E", "2:1", "1", "0", "16383"}).status, 3);
  const RunResult r = Run({"W", "3:1", "1", kDump}, "y\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Generated EEPROM file does not match device.\n"));
  EXPECT_TRUE(third.eeprom_writes.empty());
}

} // namespace
