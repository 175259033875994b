// The GTX eye scan through the Gen7 DRP bridges of the simulated board: the
// lane preparation, the walk over the eye with its prescale, the dump file
// below the folder, and the refusals and bounds that keep a scan finite.
#include "Gen7DeviceTest.h"
#include "SimClock.h"
#include "ZYNConstants.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace zyntest;

namespace {

// DRP addresses count registers, the bridge counts bytes, so an address is multiplied by 4: 0x03B
// lies at offset 0xEC.
constexpr uint32_t kJesdBridge = 0x44A20000, kPcieBridge = 0x44A30000;

// One entry of the dump file: six 32-bit little-endian words in this order, 24 bytes in all.
struct Record {
  int32_t vertical, horizontal;
  uint32_t ut, prescale, samples, errors;
};

class Gen7EyeScan : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    m_device = &Opened();
  }
  // Parses the dump of one lane back into records. A file that cannot be opened also gives an
  // empty result, so emptiness does not prove that the file exists.
  std::vector<Record> Dump(unsigned lane) {
    std::ifstream in(PathOf("gtx" + std::to_string(lane) + ".dmp"), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size() % 24, 0u);
    std::vector<Record> out(bytes.size() / 24);
    for (size_t i = 0; i < out.size(); ++i) {
      uint32_t f[6];
      for (int k = 0; k < 6; ++k) {
        f[k] = 0;
        // The cast to uint8_t comes before the widening; a byte such as 0x85 in a signed char
        // would otherwise set all the higher bits of the word.
        for (int b = 0; b < 4; ++b)
          f[k] |= uint32_t(uint8_t(bytes[24 * i + 4 * k + b])) << (8 * b);
      }
      out[i] = {int32_t(f[0]), int32_t(f[1]), f[2], f[3], f[4], f[5]};
    }
    return out;
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  SimBoard& Board() { return m_board->board(); }
  // Sums commands 30 and 31 received by the board; an unchanged sum shows that a refused call sent
  // neither.
  size_t Accesses() { return m_board->CommandsOf(30).size() + m_board->CommandsOf(31).size(); }
  Gen7TestProduct* m_device = nullptr;
};

TEST_F(Gen7EyeScan, LanePreparationByDataWidth) {
  struct Case {
    int width;
    uint32_t mask0, mask1;
  };
  // For widths up to 40 the two masks together have 40 - width bits set: 16 gives 16 + 8 = 24, 20
  // gives 16 + 4 = 20, 32 gives 8 and 40 none. At 64 both masks are full.
  const Case cases[] = {{16, 0xFFFF, 0x00FF}, {20, 0xFFFF, 0x000F}, {32, 0x00FF, 0}, {40, 0, 0}, {64, 0xFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ZYNGen7_EyeScanGTX scan(&m_device->RegisterBus(), m_device->GetTraceLogger());
    ASSERT_EQ(scan.Init(kJesdBridge, 8, c.width, 0, 1), 1);
    const uint32_t lane2 = kJesdBridge + 4096;
    // Filled with ones so that the change shows: InitEyeScan must clear bits 11 to 15 and keep the
    // lower eleven, which leaves 0x07FF.
    Board().Poke(lane2 + 4 * 0x03B, 0xFFFF);
    ASSERT_EQ(scan.InitEyeScan(2), 1);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x036), c.mask0);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x037), c.mask1);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x038), 0xFF00u);
    for (uint32_t drp : {0x031u, 0x035u, 0x039u, 0x03Au})
      EXPECT_EQ(Board().Peek(lane2 + 4 * drp), 0xFFFFu) << drp;
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x03D) & 0x300, 0x300u);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x082) & 0x20, 0x20u);
    // DRP 0x03B of lane 2 sits at base + 0xEC + 4096; prescale cleared.
    EXPECT_EQ(Board().Peek(kJesdBridge + 0xEC + 4096), 0x07FFu);
    // Stopping has to undo both enables, the 0x300 bits of 0x03D and the 0x20 bit of 0x082.
    ASSERT_EQ(scan.StopEyeScan(2), 1);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x03D) & 0x300, 0u);
    EXPECT_EQ(Board().Peek(lane2 + 4 * 0x082) & 0x20, 0u);
  }
}

TEST_F(Gen7EyeScan, WalksTheEyeIntoTheDumpFileBelowTheFolder) {
  struct Case {
    const char* bridge;
    unsigned ut_signs;
  };
  std::vector<Gen7Board::EyePoint> seen;
  // A constant 100 errors settles each point at its first measurement, so the points seen and the
  // records written pair up one to one.
  m_board->SetEyeModel([&seen](const Gen7Board::EyePoint& p) {
    seen.push_back(p);
    return 100u;
  });
  for (const Case& c : {Case{"jesd", 2}, Case{"pcie", 1}}) {
    SCOPED_TRACE(c.bridge);
    seen.clear();
    ZYNGen7_EyeScanGTX& scan = std::string(c.bridge) == "jesd" ? m_device->EyeScanJesd() : m_device->EyeScanPcie();
    ASSERT_EQ(scan.SetScanParameters(4, 8, 10), 1);
    // The range is the largest multiple of the step within 127: 127 / 8 = 15, and 15 * 8 = 120.
    // That makes 31 vertical positions, and -32 to 32 in steps of 4 makes 17 horizontal ones.
    EXPECT_EQ(scan.VerticalRange(), 120);
    ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
    ASSERT_EQ(scan.InitEyeScan(1), 1);
    ASSERT_EQ(scan.RunEyeScan(1), 1) << ErrorLines();
    const std::vector<Record> records = Dump(1);
    ASSERT_EQ(records.size(), c.ut_signs * 31u * 17u);
    ASSERT_EQ(seen.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      // The horizontal offset runs fastest, then the vertical one, then the sign. Record 20 has 20
      // % 17 = 3 and 20 / 17 = 1, so it lies at horizontal -20, vertical -112.
      const Record& r = records[i];
      EXPECT_EQ(r.vertical, -120 + 8 * int(i / 17 % 31));
      EXPECT_EQ(r.horizontal, -32 + 4 * int(i % 17));
      EXPECT_EQ(r.ut, i / (31 * 17));
      EXPECT_EQ(r.samples, Gen7Board::kEyeSamples);
      EXPECT_EQ(r.errors, 100u);
      // The board saw the point the record names.
      EXPECT_EQ(seen[i].lane, 1u);
      EXPECT_EQ(seen[i].vertical, r.vertical);
      EXPECT_EQ(seen[i].horizontal, r.horizontal);
      EXPECT_EQ(seen[i].ut, r.ut);
    }
  }
  // Where a backslash is an ordinary character in file names, a wrong separator would create this
  // file beside the folder instead of one inside it.
  EXPECT_FALSE(Exists(Dir() + "\\gtx1.dmp"));
  EXPECT_TRUE(Logged("VOFFS -120: *\n"));
}

TEST_F(Gen7EyeScan, NegativeOffsetsAreSignMagnitude) {
  std::vector<uint32_t> raw;
  const uint32_t offsets = kPcieBridge + 4 * 0x03B;
  m_board->SetEyeModel([&](const Gen7Board::EyePoint&) {
    // Read while the measurement runs, when the register still holds the offset of this point.
    raw.push_back(Board().Peek(offsets) & 0xFF);
    return 100u;
  });
  ZYNGen7_EyeScanGTX& scan = m_device->EyeScanPcie();
  ASSERT_EQ(scan.SetScanParameters(64, 5, 0), 1); // vertical -125 .. 125 in 5s
  ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
  ASSERT_EQ(scan.RunEyeScan(0), 1);
  const std::vector<Record> records = Dump(0);
  ASSERT_EQ(records.size(), raw.size());
  bool found = false;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].vertical == -5) {
      // Bit 7 is the sign and the rest the magnitude: 0x80 | 5 = 0x85, where two's complement
      // would give 0xFB.
      EXPECT_EQ(raw[i], 0x85u);
      found = true;
    }
  }
  // Without this the test would also pass if the walk never came to -5.
  EXPECT_TRUE(found);
}

TEST_F(Gen7EyeScan, PrescaleFollowsTheErrorCount) {
  // Points in order: (-127, -32), (-127, 32), (0, -32), ...
  m_board->SetEyeModel([](const Gen7Board::EyePoint& p) -> uint32_t {
    // No errors here, so the prescale climbs from 0 to 5 in six runs. The next point starts at 5,
    // is saturated at 5, 4 and 3 and settles at 2, four runs. The remaining four points take one
    // run each, 14 in total.
    if (p.vertical == -127 && p.horizontal == -32)
      return 0;
    if (p.vertical == -127 && p.horizontal == 32)
      return p.prescale > 2 ? 0xFFFF : 50;
    return 50;
  });
  ZYNGen7_EyeScanGTX& scan = m_device->EyeScanPcie();
  ASSERT_EQ(scan.SetScanParameters(64, 127, 10), 1);
  ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
  ASSERT_EQ(scan.RunEyeScan(0), 1);
  const std::vector<Record> records = Dump(0);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].prescale, 5u); // six measurements climbing from 0
  EXPECT_EQ(records[0].errors, 0u);
  EXPECT_EQ(records[1].prescale, 2u); // from 5 down while saturated
  EXPECT_EQ(records[1].errors, 50u);
  EXPECT_EQ(records[2].prescale, 2u); // carried over
  EXPECT_EQ(m_board->EyeScanRuns(), 6u + 4u + 4u);
}

TEST_F(Gen7EyeScan, StepsBelowOneAndAMissingSetUpAreRefused) {
  ZYNGen7_EyeScanGTX& scan = m_device->EyeScanJesd();
  ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
  // Taken after the folder is set, so that the comparison covers RunEyeScan alone.
  const size_t before = Accesses();
  EXPECT_EQ(scan.RunEyeScan(0), 0);
  EXPECT_EQ(Accesses(), before);
  EXPECT_FALSE(Exists(PathOf("gtx0.dmp")));
  for (const auto& steps : std::vector<std::pair<int, int>>{{0, 8}, {4, 0}, {-1, 8}, {4, -8}})
    EXPECT_EQ(scan.SetScanParameters(steps.first, steps.second, 3), 0) << steps.first << "," << steps.second;
  EXPECT_EQ(scan.RunEyeScan(0), 0);
  EXPECT_TRUE(Logged("Invalid eye scan parameters: horizontal step 0, vertical step 8 (at least 1).\n"));
  // A refused set leaves the earlier one in force.
  ASSERT_EQ(scan.SetScanParameters(64, 127, 0), 1);
  EXPECT_EQ(scan.SetScanParameters(0, 0, 0), 0);
  EXPECT_EQ(scan.VerticalRange(), 127);
  ASSERT_EQ(scan.RunEyeScan(0), 1);
  // Two signs on this bridge, vertical -127, 0 and 127, horizontal -32 and 32: 12 records.
  EXPECT_EQ(Dump(0).size(), 2u * 3u * 2u);
}

TEST_F(Gen7EyeScan, FolderLimit) {
  ZYNGen7_EyeScanGTX& scan = m_device->EyeScanPcie();
  // 127 characters are the longest folder accepted, 128 bytes with the terminator. Null is
  // accepted as well.
  EXPECT_EQ(scan.SetDumpFolder(std::string(128, 'a').c_str()), 0);
  EXPECT_EQ(scan.SetDumpFolder(std::string(127, 'a').c_str()), 1);
  EXPECT_EQ(scan.SetDumpFolder(nullptr), 1);
}

TEST_F(Gen7EyeScan, StatusPollsAndFinalStatesEndTheScan) {
  ZYNGen7_EyeScanGTX& scan = m_device->EyeScanPcie();
  ASSERT_EQ(scan.SetScanParameters(64, 127, 0), 1);
  ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
  m_board->EyeScanNeverDone();
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(scan.RunEyeScan(3), 0);
  // The lower bound catches a poll that gives up early, the upper one a wait that overruns by more
  // than 10 ms.
  const uint64_t ms = (m_clock->NowNs() - start) / 1000000;
  EXPECT_GE(ms, 1000u);
  EXPECT_LE(ms, 1010u);
  EXPECT_TRUE(Logged("Eye scan status poll timed out on lane 3.\n"));
  // The endless poll has to end first, or the scan would time out before its final state matters.
  // State 5 then fails the scan without a record, and state 0 lets the same scanner succeed again.
  m_board->EyeScanNeverDone(false);
  m_board->EyeScanFinalState(5);
  EXPECT_EQ(scan.RunEyeScan(3), 0);
  EXPECT_TRUE(Dump(3).empty());
  m_board->EyeScanFinalState(0);
  EXPECT_EQ(scan.RunEyeScan(3), 1);
}

TEST_F(Gen7EyeScan, AbsentBridgeRecordsNotSupported) {
  ZYNGen7_EyeScanGTX scan(&m_device->RegisterBus(), m_device->GetTraceLogger());
  // Valid steps and a folder leave the bridge, for which Init was not called, as the reason for
  // the refusals.
  ASSERT_EQ(scan.SetScanParameters(4, 8, 1), 1);
  ASSERT_EQ(scan.SetDumpFolder(Dir().c_str()), 1);
  unsigned state = 0, done = 0;
  for (const std::function<int()>& op :
       std::vector<std::function<int()>>{[&] { return scan.InitEyeScan(0); }, [&] { return scan.StopEyeScan(0); },
                                         [&] { return scan.RunEyeScan(0); },
                                         [&] { return scan.read_es_status(0, &state, &done); }}) {
    // Cleared before each call, so that the code left by the previous one cannot satisfy the
    // check.
    m_device->GetTraceLogger()->UpdateErrorCode(0, __FILE__, "test", __LINE__);
    EXPECT_EQ(op(), 0);
    EXPECT_EQ(m_device->GetTraceLogger()->GetLastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  }
  EXPECT_FALSE(Exists(PathOf("gtx0.dmp")));
}

} // namespace
