// The BKU opened through the control unit on the fake PCIe driver over its
// simulated recorders: configuration, the command handshake and its
// faults, host data to and from disk, recording entries and the self-test.
#include "../gen5/Gen5DeviceTest.h"
#include "BufferContract.h"
#include "SpecialBoards.h"
#include "special/BKU.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace zyntest {
namespace {

// Drives a BKU device against simulated recorder firmware and checks what reaches the simulated
// registers, commands and disks. Opened places a board, attaches a BKUFirmware to its processor
// and lets the control unit find it. The tests then plant faults through m_fw or m_processor, call
// the device directly or through the ZYN_ functions, and compare results, error codes and command
// counts. Where a table of cases shares one opened device, faults have to be lifted between
// passes. A test that opens several boards in turn needs Close between them, which ends the life
// of the BKU it was using.
class BKUTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Another fixture, such as Zyn721Test, may have left its hook installed in the same process;
    // without this reset, Find could hand the board to that hook instead of the library's own
    // class.
    zyn::SetDeviceClassHook(nullptr);
  }
  BKU& Opened(const SpecialBoardOptions& options = SpecialBoardOptions()) {
    Gen5Processor& p = Place(SpecialBoardProfile(options));
    // The firmware has to be attached before Find, because opening the device already sends
    // recorder commands (13 and 6) that it must answer.
    m_fw = std::make_unique<BKUFirmware>(p, *m_node, options);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<BKU>();
  }
  void Close() {
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    // Marks the newest node, so Close must run before the next board is placed. The old node then
    // drops out and the next Find still counts one device.
    m_driver->node(m_driver->NodeCount() - 1).open_fails = true; // the next case is a new board
  }
  unsigned Error() { return unsigned(ZYN_GetLastError(m_cu, 1)); }
  std::unique_ptr<BKUFirmware> m_fw;
};

TEST_F(BKUTest, ConfiguresOneOrTwoRecordersAndTheirBytesPerAddress) {
  struct Case {
    const char* name;
    std::function<void(SpecialBoardOptions&)> set;
    unsigned recorders, bytes_per_addr;
    // The log line tells apart cases that end with the same number: 1024 is reached both as the
    // firmware's answer and as the fallback for an answer of 0 or a missing register.
    const char* line;
  } cases[] = {
      {"one recorder", [](SpecialBoardOptions&) {}, 1, 1024, "Setting m_bytes_per_addr = 1024 (read from firmware)."},
      {"two recorders", [](SpecialBoardOptions& o) { o.two_recorders = true; o.bytes_per_addr = 512; }, 2, 512,
       "BKU Firmware has 2 recorder ip."},
      {"answer 0", [](SpecialBoardOptions& o) { o.bytes_per_addr = 0; }, 1, 1024,
       "BKU Firmware without bytes per addr register will use 1024."},
      {"no register", [](SpecialBoardOptions& o) { o.no_bytes_per_addr = true; }, 1, 1024,
       "BKU Firmware without bytes per addr register will use 1024."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpecialBoardOptions o;
    c.set(o);
    BKU& d = Opened(o);
    EXPECT_GE(Count("Successfully initialized the BKU device."), 1u);
    EXPECT_GE(Count(c.line), 1u);
    unsigned n = 0;
    EXPECT_EQ(ZYN_GetNofRecorderIP(m_cu, 1, &n), 1);
    EXPECT_EQ(n, c.recorders);
    EXPECT_EQ(d.GetRecorderBytesPerAddress(), int(c.bytes_per_addr));
    EXPECT_EQ(m_processor->Register(0x2800), 31u);
    // Each recorder was reset (command 13) and put into recording mode (6).
    for (unsigned ip = 0; ip < 2; ++ip) {
      // Both indexes are checked in every case, so with one recorder the second pass demands zero
      // commands and catches any sent to a recorder that is not configured.
      EXPECT_EQ(m_fw->Commands(ip, 13), ip < c.recorders ? 1u : 0u) << ip;
      EXPECT_EQ(m_fw->Commands(ip, 6), ip < c.recorders ? 1u : 0u) << ip;
    }
    EXPECT_EQ(m_fw->rec[0].params[101], 0xFFFFFFFFu);
    Close();
  }
}

TEST_F(BKUTest, ChoosingARecorderSetsItsEndpoint) {
  SpecialBoardOptions o;
  o.two_recorders = true;
  BKU& d = Opened(o);
  // The board's 0x2801 read 0: choosing recorder 1 wrote 0x4000 there.
  EXPECT_EQ(m_processor->Register(0x2801), 0x4000u);
  ASSERT_EQ(d.SetCurrentRecoderIp(1), 1);
  EXPECT_EQ(d.DataEndpointAddress(), 0x10000u);
  // Emptied here so that the packets seen below can come only from the repeated choice.
  m_processor->ClearLog();
  EXPECT_EQ(d.SetCurrentRecoderIp(1), 1);
  EXPECT_TRUE(m_processor->Packets().empty()); // the current one again: nothing written
  // With two recorders the valid indexes are 0 and 1; a refused index must leave recorder 1
  // current.
  EXPECT_EQ(d.SetCurrentRecoderIp(2), 0);
  EXPECT_EQ(d.CurrentRecorder(), 1u);
  ASSERT_EQ(d.SetCurrentRecoderIp(0), 1);
  EXPECT_EQ(d.DataEndpointAddress(), 0u);
  EXPECT_EQ(m_processor->Register(0x3007 + 5) & 1, 0u); // the read path serves recorder 0
  // Host data through recorder 1's endpoint lands on its disks only.
  std::vector<uint8_t> data(0x200000), back(0x200000);
  // Mixing in k >> 11 stretches the pattern's period from 256 bytes to 512 KiB, so misplaced
  // smaller pieces show up in the comparison.
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = uint8_t(k ^ (k >> 11));
  // Recorder 0 is current at this point, so the data must follow the index in the call and not the
  // earlier choice.
  ASSERT_EQ(d.WriteDataToBKU(1, 8, 0x200000, data.data()), 1) << ErrorLines();
  // Address 8 at 1024 bytes per address is byte 8192, so this looks at byte 8269. data[77] is 77,
  // not 0, which gives the check of recorder 0 on the next line its meaning.
  EXPECT_EQ(m_fw->DiskByte(1, 8 * 1024 + 77), data[77]);
  EXPECT_EQ(m_fw->DiskByte(0, 8 * 1024 + 77), 0);
  ASSERT_EQ(d.ReadDataFromBKU(1, 8, 0x200000, back.data()), 1) << ErrorLines();
  EXPECT_TRUE(back == data);
}

TEST_F(BKUTest, CommandHandshakeFaults) {
  BKU& d = Opened();
  struct Case {
    const char* name;
    std::function<void()> set;
    int result;
    unsigned error;
    // A command that runs to its end delivers 0x0B03 even without the success bit; the other
    // failures leave a filler value, 0xFDFDFDFD when waiting runs out and 0xFEFEFEFE when the
    // command cannot be written.
    unsigned answer;
    unsigned min_reads, max_reads; // status reads of the command
  } cases[] = {
      {"finishes", [] {}, 1, 0, 0x0B00 + 3, 1, 4},
      {"without success bit", [this] { m_fw->failing_command = 11; }, 0, 0, 0x0B00 + 3, 1, 4},
      {"never finishes", [this] { m_fw->never_finishes = true; }, 0, 0x5104, 0xFDFDFDFD, 301, 302},
      {"long running", [this] { m_fw->never_finishes = m_fw->long_running = true; }, 0, 0x5104, 0xFDFDFDFD, 2001, 2002},
      {"busy never clears", [this] { m_fw->stuck_busy = true; }, 0, 0x5100, 0xFDFDFDFD, 26, 27},
      {"command write fails", [this] { m_processor->faults.failing_register = 0x3007; }, 0, 0, 0xFEFEFEFE, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old faults are lifted before the two cleaning commands, which could not get through
    // otherwise, and the case's own fault is planted only after them.
    m_fw->failing_command = -1;
    m_fw->never_finishes = m_fw->long_running = m_fw->stuck_busy = false;
    m_processor->faults.failing_register = -1;
    d.SendRecorderCommand(0, 13, 0, 0, nullptr); // a clean state
    d.SendRecorderCommand(0, 3, 1, 0, nullptr);
    c.set();
    // Taken after the cleaning commands so that their status reads do not count towards the
    // limits.
    const unsigned before = m_fw->rec[0].status_reads;
    unsigned answer = 0;
    EXPECT_EQ(ZYN_SendRecorderCommand(m_cu, 1, 0, 11, 0xB, 3, &answer), c.result);
    const unsigned reads = m_fw->rec[0].status_reads - before;
    EXPECT_GE(reads, c.min_reads);
    EXPECT_LE(reads, c.max_reads);
    EXPECT_EQ(answer, c.answer);
    // A 0 in the table means the error code is not checked, not that it must be 0.
    if (c.error != 0) {
      EXPECT_EQ(Error(), c.error);
    }
  }
}

TEST_F(BKUTest, HostDataToDiskAndBackAndTheRefusedLengths) {
  BKU& d = Opened();
  // The 0xEE fill keeps a read that delivers nothing from passing as a match.
  std::vector<uint8_t> data(0x200000), back(0x200000, 0xEE);
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = uint8_t(k * 7 + (k >> 12));
  ASSERT_EQ(ZYN_WriteDataToBKU(m_cu, 1, 0, 100, 0x200000, data.data()), 1) << ErrorLines();
  // Traced: 12345 * 7 + (12345 >> 12) is 86415 + 3 = 86418, whose low byte is 146, expected at
  // disk byte 102400 + 12345 = 114745.
  EXPECT_EQ(m_fw->DiskByte(0, 100 * 1024 + 12345), data[12345]);
  ASSERT_EQ(d.ReadDataFromBKU(0, 100, 0x200000, back.data()), 1) << ErrorLines();
  EXPECT_TRUE(back == data);

  struct Case {
    const char* name;
    std::function<int()> call;
    unsigned error;
  } cases[] = {
      {"read of 4096 bytes", [&] { return d.ReadDataFromBKU(0, 0, 4096, back.data()); }, 0x5102},
      {"read of 0 bytes", [&] { return d.ReadDataFromBKU(0, 0, 0, back.data()); }, 0x5102},
      {"write of 1 MiB", [&] { return d.WriteDataToBKU(0, 0, 0x100000, data.data()); }, 0x5101},
      {"range of one address", [&] { return d.SetupBKUAcquisition(0, 10, 10); }, 0x5101},
      {"range below two addresses", [&] { return d.SetupBKUAcquisition(0, 0, 2046); }, 0x5101},
      {"disks not ready", [&] { m_fw->disks_not_ready = true; m_fw->rec[0].disks_ready = false;
                                 return d.WriteDataToBKU(0, 0, 0x200000, data.data()); }, 0x5103},
      {"recorder busy writing", [&] { m_fw->rec[0].writing = true; return d.ReadDataFromBKU(0, 0, 0x200000, back.data()); },
       0x5100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(Error(), c.error);
    // These flags outlast the call that set them and would otherwise reach the following cases and
    // the checks after the loop.
    m_fw->rec[0].writing = false;
    m_fw->disks_not_ready = false;
  }
  // Null caller storage refuses the call before anything is sent.
  m_processor->ClearLog();
  unsigned out = 0;
  EXPECT_EQ(d.WriteDataToBKU(0, 0, 0x200000, nullptr), 0);
  EXPECT_EQ(d.ReadDataFromBKU(0, 0, 0x200000, nullptr), 0);
  EXPECT_EQ(d.GetRecorderStatus(0, nullptr), 0);
  EXPECT_EQ(d.GetRecorderDiskStatus(0, 1, nullptr), 0);
  EXPECT_EQ(d.RunRecorderSelfTest(0, nullptr), 0);
  EXPECT_TRUE(m_processor->Packets().empty());
  // An out-of-range disk number is refused like a null pointer, before any packet is sent.
  EXPECT_EQ(d.GetRecorderDiskStatus(0, 5, &out), 0);
  EXPECT_TRUE(m_processor->Packets().empty());
  ASSERT_EQ(d.GetRecorderDiskStatus(0, 2, &out), 1);
  EXPECT_EQ(out, 0x0022u);
  ASSERT_EQ(d.GetRecorderDiskStatus(0, 3, &out), 1);
  EXPECT_EQ(out, 0x0033u);
}

TEST_F(BKUTest, RecordingEntriesAreBounded) {
  BKU& d = Opened();
  struct Case {
    std::vector<uint32_t> entries;
    // Held in 64 bits so that a stated count of 0xFFFFFFFF stays distinct from -1, which leaves
    // the count to the entries listed.
    int64_t count;
    int result;
    // As a signed number 0x80000000 is -2147483648, so 9 wins in that list; an empty list yields
    // 0.
    unsigned largest;
  } cases[] = {
      {{}, -1, 1, 0},
      {{5, 0x7FFFFFF0, 9}, -1, 1, 0x7FFFFFF0},
      {{5, 0x80000000, 9}, -1, 1, 9}, // compared as signed
      {{1}, 4096, 1, 1173}, // entries 30 to 43 share the statistics' parameters
      {{1}, 4097, 0, 0},
      {{1}, 0xFFFFFFFF, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    m_fw->rec[0].entries = c.entries;
    m_fw->entry_count = c.count;
    // A nonzero start value proves that the call really writes the 0 expected for an empty list.
    unsigned out = 0xDEAD;
    const size_t before = m_fw->rec[0].commands.size();
    EXPECT_EQ(d.GetNextBKURecordingAddress(0, &out), c.result);
    if (c.result == 1) {
      EXPECT_EQ(out, c.largest);
    }
    // Leaves room for 4096 entries plus one query for their count, and holds for the refused
    // counts too.
    EXPECT_LE(m_fw->rec[0].commands.size() - before, 4097u);
  }
}

TEST_F(BKUTest, SelfTestCodesAndFigures) {
  BKU& d = Opened();
  unsigned report[16] = {};
  ASSERT_EQ(ZYN_RunRecorderSelfTest(m_cu, 1, 0, report), 1) << report[0];
  EXPECT_EQ(report[0], 0u);
  // Read as an inclusive range, 0xE00000 to 0xFFFFFF spans 0x200000 addresses; at 1024 bytes each
  // that is the 2 GiB which report[4] gives in units of 1024 bytes, 2097152.
  EXPECT_EQ(m_fw->rec[0].params[100], 0xE00000u);
  EXPECT_EQ(m_fw->rec[0].params[101], 0xFFFFFFu);
  EXPECT_EQ(report[1], 0x102u);
  EXPECT_EQ(report[2], 0x101u);
  EXPECT_EQ(report[3], 0xA01u + 0xB01u + 0xC01u + 0xD01u);
  // The four figures are added into one word: 2561 + 2817 + 3073 + 3329 = 11780, or 0x2E04.
  EXPECT_EQ(report[4], 0x80000000u / 1024); // 2 GiB tested
  EXPECT_EQ(report[5], 0x00220011u);
  EXPECT_EQ(report[7], 1160u);
  EXPECT_EQ(report[14], 1173u);
  EXPECT_EQ(report[15], 0u);

  struct Case {
    const char* name;
    std::function<void()> set;
    // Expected in report[0] along with a result of 0. The value 5u << 25 sets bits 25 and 27, and
    // the code is then 13, not the 11 that bit 25 gives alone.
    unsigned code;
  } cases[] = {
      {"flag 25", [this] { m_fw->test_flags = 1u << 25; }, 11},
      {"flags 25 and 27", [this] { m_fw->test_flags = 5u << 25; }, 13},
      {"flag 26", [this] { m_fw->test_flags = 1u << 26; }, 12},
      {"wrong identity", [this] { m_fw->identity = 7; }, 3},
      {"identity query fails", [this] { m_fw->failing_command = 11; }, 4},
      {"disks not ready", [this] { m_fw->disks_not_ready = true; m_fw->rec[0].disks_ready = false; }, 5},
      {"parameter fails", [this] { m_fw->failing_command = 3; }, 2},
      {"test never ends", [this] { m_fw->test_duration = 100000; }, 9}, // 209 polls allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every setting a case may change goes back to a passing value first, including the count of
    // test reads, so that each code comes from its own fault.
    m_fw->test_flags = 0;
    m_fw->identity = 0x1A1B1C1D;
    m_fw->failing_command = -1;
    m_fw->disks_not_ready = false;
    m_fw->test_duration = 3;
    m_fw->rec[0].test_reads = 0;
    c.set();
    unsigned r[16] = {};
    const unsigned reads = m_fw->rec[0].status_reads;
    EXPECT_EQ(d.RunRecorderSelfTest(0, r), 0);
    EXPECT_EQ(r[0], c.code);
    if (c.code == 9) {
      // The 209 polls plus the status reads of the surrounding commands must stay under 260, which
      // shows that the wait is bounded.
      EXPECT_LT(m_fw->rec[0].status_reads - reads, 260u);
    }
  }
}

// A read of the disk fills the caller's buffer to the bytes asked for; a
// length that is not whole 2 MiB blocks is refused with the buffer untouched.
TEST_F(BKUTest, DiskReadHoldsItsSize) {
  Opened();
  std::vector<uint8_t> data(0x200000);
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = uint8_t(k * 5 + (k >> 11));
  // The data must be on the disk before the table runs, since its row reads address 100 back and
  // compares it with this same vector.
  ASSERT_EQ(ZYN_WriteDataToBKU(m_cu, 1, 0, 100, unsigned(data.size()), data.data()), 1) << ErrorLines();
  const std::vector<BufferContractRow> rows = {
      {"ZYN_ReadDataFromBKU", "bytes: the bytes read, whole 2 MiB blocks",
       [](void* cu, void* b, size_t stated) -> long long {
         return ZYN_ReadDataFromBKU(cu, 1, 0, 100, unsigned(stated), static_cast<unsigned char*>(b));
       },
       data.size(), 1, 0, 1, true, true, BufferFill::Whole, {},
       [&data](const uint8_t* b) { EXPECT_TRUE(std::equal(data.begin(), data.end(), b)); }},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

} // namespace
} // namespace zyntest
