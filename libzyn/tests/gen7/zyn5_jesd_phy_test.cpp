// The ZYN5 JESD204 PHY against simulated core registers with a DRP model of
// its transceivers: set-up, reset, DRP access and eye scans into files.
#include "HWModules/JESD_conf.h"
#include "LoggedTest.h"
#include "SimBoard.h"
#include "SimClock.h"
#include "SimRegisterAdaptor.h"
#include "ZYN5Modules/ZYN5_JESD204PHY.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Runs the JESD204 PHY driver against registers at this base, with a model that plays the
// transceivers' DRP ports and eye-scan engine. The driver selects a lane at 0x24 and writes a
// command at 0x204; the model's write hook then carries it out at once on its own word maps. Tests
// look at those maps, at the board's write log, at the message log and at the result files.
// Time-outs run on the library clock, which the fixture replaces with a simulated one.
constexpr uint32_t kBase = 0x00400000;

// The transceivers' DRP words behind the command registers, with an eye-scan
// engine: a run reports done (state END) with the model's error count for
// the point and prescale in its registers; the idle word returns it to WAIT.
class PhyModel {
public:
  struct Point {
    unsigned lane;
    int vertical, horizontal;
    unsigned ut, prescale;
  };
  std::function<uint16_t(const Point&)> errors = [](const Point&) { return uint16_t(1); };
  bool never_done = false;
  std::map<unsigned, unsigned> runs; // per lane
  std::map<unsigned, std::map<unsigned, uint16_t>> drp, common;

  // The hooks hold a pointer to this object, so it must stay where it was built for as long as the
  // board may receive writes.
  explicit PhyModel(SimBoard& b) : board(b) {
    board.OnWrite(kBase + 0x204, [this](uint32_t, uint32_t, uint32_t& v) { Transceiver(v); });
    board.OnWrite(kBase + 0x104, [this](uint32_t, uint32_t, uint32_t& v) {
      // The common port only answers reads in this model: the low 30 bits are the address, and the
      // word goes to the read-data register whatever the top bits say.
      board.Poke(kBase + 0x10C, common[board.Peek(kBase + 0x20) & 0xF][v & 0x3FFFFFFF]);
    });
  }

private:
  void Transceiver(uint32_t v) {
    const unsigned lane = board.Peek(kBase + 0x24) & 0xF, address = v & 0x3FFFFFFF;
    // Selecting the lane creates its map entry even for a read, so an empty map later proves that
    // no transceiver command was issued.
    auto& regs = drp[lane];
    // Bit 30 asks for a read and bit 31 for a write. The write data must already be in 0x208 when
    // the command arrives, because the model picks it up at that moment.
    if (v & 0x40000000)
      board.Poke(kBase + 0x20C, regs[address]);
    if (!(v & 0x80000000))
      return;
    const uint16_t data = uint16_t(board.Peek(kBase + 0x208));
    regs[address] = data;
    if (address != 0x3C)
      return;
    if (data & 0x400) {
      ++runs[lane];
      const uint16_t vw = regs[0x97];
      // The vertical offset is sign and magnitude, with bit 10 as the sign and seven bits above
      // bit 1 as the size, while the horizontal one is ten-bit two's complement. 0x0617 therefore
      // decodes to -5 and 0x3E00 to 0x3E0 - 0x400 = -32.
      const int magnitude = (vw >> 2) & 0x7F;
      int h = (regs[0x4F] >> 4) & 0x3FF;
      if (h & 0x200)
        h -= 0x400;
      const Point p{lane, vw & 0x400 ? -magnitude : magnitude, h, unsigned(vw >> 9 & 1), unsigned(data & 0x1F)};
      regs[0x151] = errors(p);
      regs[0x152] = 0x4000;
      // Bit 0 is the done flag and the state follows from bit 1, giving 5 for a finished run and 6
      // for one that keeps counting.
      regs[0x153] = never_done ? uint16_t(3 << 1) : uint16_t(1 | 2 << 1);
    } else {
      regs[0x153] = 0;
    }
  }
  SimBoard& board;
};

class Zyn5Phy : public LoggedTest {
protected:
  void SetUp() override {
    LoggedTest::SetUp();
    m_board.Poke(kBase, 4u << 24 | 0u << 16);
    ASSERT_EQ(m_phy.Init(kBase), 1);
  }
  void Setup(unsigned transceivers, unsigned commons = 1) {
    m_board.Poke(kBase + 0x0C, transceivers);
    m_board.Poke(kBase + 0x08, commons);
    JESD_conf conf;
    ASSERT_EQ(m_phy.Setup(&conf, 0xF), 1);
  }

  ScopedSimClock m_clock;
  SimBoard m_board;
  SimRegisterAdaptor m_reg{m_board};
  // Must be declared after the board, whose reference its constructor uses to install the hooks.
  PhyModel m_model{m_board};
  ZYN5_JESD204PHY m_phy{1, &m_reg, &m_logger};
};

TEST_F(Zyn5Phy, SetupReachesEveryLaneAndTheDrpOfEachInterface) {
  m_board.ClearWriteLog();
  Setup(4, 1);
  unsigned polarity_writes = 0;
  // Adding the written values counts the inverted lanes: mask 0xF gives four writes of 1, and
  // lanes outside it add 0.
  for (const auto& w : m_board.WriteLog())
    if (w.first == kBase + 0x604)
      polarity_writes += w.second; // lanes 0-3 inverted, 4-7 not
  EXPECT_EQ(polarity_writes, 4u);
  EXPECT_EQ(m_board.Peek(kBase + 0x504) & 3, 3u);
  EXPECT_TRUE(Logged("Successfully setup JESD PHY 1. Number of Transceiver Interfaces: 4\n"));

  ASSERT_EQ(m_phy.WriteDRP(3, 0x44, 0xBEEF), 1);
  EXPECT_EQ(m_model.drp[3][0x44], 0xBEEF);
  unsigned short v = 0;
  ASSERT_EQ(m_phy.ReadDRP(3, 0x44, &v), 1);
  EXPECT_EQ(v, 0xBEEF);
  m_model.common[0][0x11] = 0x1234;
  // Numbers from 100 address the common interfaces, so 100 is the first one and, with a single
  // common block, 101 does not exist.
  ASSERT_EQ(m_phy.ReadDRP(100, 0x11, &v), 1);
  EXPECT_EQ(v, 0x1234);
  struct Refused {
    std::function<int()> op;
    const char* message;
  } refused[] = {
      {[&] { return m_phy.ReadDRP(101, 0x11, &v); }, "Specified Common Interface does not exist for JESD024PHY 1\n"},
      {[&] { return m_phy.ReadDRP(4, 0x11, &v); }, "Specified GT does not exist for JESD024PHY 1\n"},
      {[&] { return m_phy.WriteDRP(4, 0x11, 1); }, "Specified GT does not exist for JESD024PHY 1\n"},
      {[&] { return m_phy.SetEyeScanScaleFactor(2000); }, "Unknown EyeScanScaleFactor 2000\n"},
      {[&] { return m_phy.SetEyeScanResultFolder(std::string(256, 'd').c_str()); }, "longer than 255 characters"},
  };
  m_board.ClearWriteLog();
  for (const Refused& r : refused) {
    EXPECT_EQ(r.op(), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
  }
  // A refusal has to come before any register is touched, including the lane selection.
  EXPECT_TRUE(m_board.WriteLog().empty());
  // A DRP port that stays busy fails after its poll bound.
  m_board.Poke(kBase + 0x214, 1);
  EXPECT_EQ(m_phy.WriteDRP(0, 0x44, 1), 0);
  EXPECT_TRUE(Logged("DRP access of JESD PHY 1 did not complete.\n"));
}

TEST_F(Zyn5Phy, OffsetsAndScanParameters) {
  Setup(1);
  ASSERT_EQ(m_phy.SetEyeScanScaleFactor(2800), 1);
  ASSERT_EQ(m_phy.WriteEyeScanOffsets(0, 1, -5, -32), 1);
  // 0x400 for the sign, 0x200 for UT 1 and 5 << 2 = 0x14 for the size, plus the low two bits that
  // the chosen scale factor sets, make 0x617.
  EXPECT_EQ(m_model.drp[0][0x97], 0x0617);
  EXPECT_EQ(m_model.drp[0][0x4F], 0x3E00);
  ASSERT_EQ(m_phy.WriteEyeScanOffsets(0, 0, 7, 5), 1);
  EXPECT_EQ(m_model.drp[0][0x97], 0x001F);
  EXPECT_EQ(m_model.drp[0][0x4F], 0x0050);

  struct Case {
    int h, v, p, factor;
    int result;
    // Vertical iterations are twice the whole steps that fit in 127: 2 * (127 / 8) = 30. A step of
    // 127 leaves 2 and one of 128 leaves 0. Horizontally 64 / 4 = 16 for factor 1, and factor 0
    // gives none.
    const char* log;
  } cases[] = {{4, 8, 3, 1, 1, "Vertical Iterations: 30, Horizontal Iterations: 16, Prescale: 3\n"},
               {1, 127, 0, 0, 1, "Vertical Iterations: 2, Horizontal Iterations: 0, Prescale: 0\n"},
               {1, 128, 0, 0, 1, "Vertical Iterations: 0, Horizontal Iterations: 0, Prescale: 0\n"},
               {4, 0, 3, 1, 0, "Invalid eye scan parameters"},
               {0, 8, 3, 1, 0, "Invalid eye scan parameters"},
               {4, -8, 3, 1, 0, "Invalid eye scan parameters"},
               {4, 8, 32, 1, 0, "Invalid eye scan parameters"},
               {4, 8, 3, 16, 0, "Invalid eye scan parameters"}};
  for (const Case& c : cases) {
    EXPECT_EQ(m_phy.SetScanParameters(c.h, c.v, c.p, c.factor, 40), c.result) << c.v;
    EXPECT_TRUE(Logged(c.log)) << c.log;
  }
}

TEST_F(Zyn5Phy, ScanOfAllLanesFilesEveryPointWithItsPrescaleWalk) {
  Setup(2);
  ASSERT_EQ(m_phy.SetEyeScanResultFolder(Dir().c_str()), 1);
  ASSERT_EQ(m_phy.SetScanParameters(4, 8, 3, 1, 40), 1);
  // Lane 0 never errs: each point climbs to the maximum prescale; lane 1
  // saturates at prescale 0: one measurement; at (0, 0) both see 7 errors.
  m_model.errors = [](const PhyModel::Point& p) -> uint16_t {
    if (p.vertical == 0 && p.horizontal == 0)
      return 7;
    return p.lane == 0 ? 0 : 0xFFFF;
  };
  ASSERT_EQ(m_phy.RunEyeScans(), 1);
  // Iterations plus one in each direction: 31 vertical by 17 horizontal positions, 527 points for
  // each UT value.
  constexpr unsigned kPoints = 31 * 17;
  // Lane 0 measures 526 points at prescales 0 to 3 and the centre once, since its 7 errors end the
  // walk: 526 * 4 + 1 = 2105, doubled for the two UT values.
  EXPECT_EQ(m_model.runs[0], 2 * ((kPoints - 1) * 4 + 1));
  EXPECT_EQ(m_model.runs[1], 2 * kPoints);
  for (unsigned lane = 0; lane < 2; ++lane) {
    const std::string data = ReadFile(PathOf("adc1_gth" + std::to_string(lane) + "_results.dmp"));
    // A record is six 32-bit integers, 24 bytes: vertical, horizontal, UT, prescale, samples and
    // errors.
    ASSERT_EQ(data.size(), 2 * kPoints * 24) << lane;
    const int32_t* r = reinterpret_cast<const int32_t*>(data.data());
    // First record: UT 0 at (-120, -32); the last: UT 1 at (120, 32).
    EXPECT_EQ(std::vector<int32_t>(r, r + 6),
              (std::vector<int32_t>{-120, -32, 0, lane == 0 ? 3 : 0, 0x4000, lane == 0 ? 0 : 0xFFFF}));
    const int32_t* last = r + 6 * (2 * kPoints - 1);
    EXPECT_EQ(std::vector<int32_t>(last, last + 3), (std::vector<int32_t>{120, 32, 1}));
    // UT is the outermost loop, then vertical, then horizontal. Row 15 is -120 + 15 * 8 = 0 and
    // column 8 is -32 + 8 * 4 = 0.
    const int32_t* centre = r + 6 * (15 * 17 + 8);
    EXPECT_EQ(std::vector<int32_t>(centre, centre + 6), (std::vector<int32_t>{0, 0, 0, 0, 0x4000, 7}));
  }
  EXPECT_EQ(m_model.drp[0][0x3C], 0); // disabled after success
  EXPECT_TRUE(Logged("Eye scan completed successfully after"));
}

TEST_F(Zyn5Phy, ScanFailuresEndOnTheirBounds) {
  Setup(1);
  ASSERT_EQ(m_phy.SetScanParameters(4, 8, 3, 1, 40), 1);
  // No folder: refused before a transceiver is touched.
  EXPECT_EQ(m_phy.StartEyeScans(), 0);
  EXPECT_TRUE(Logged("No Eye Scan result folder specified\n"));
  EXPECT_TRUE(m_model.drp.empty());
  ASSERT_EQ(m_phy.SetEyeScanResultFolder(Dir().c_str()), 1);
  m_model.never_done = true;
  EXPECT_EQ(m_phy.StartEyeScans(), 0);
  EXPECT_TRUE(Logged("Eye scan failed to complete. Done flag: 0 Return state: COUN\n"));
  // One unfinished measurement ends the whole scan; the remaining points are not attempted.
  EXPECT_EQ(m_model.runs[0], 1u);
  // The single-lane scan logs its points instead.
  m_model.never_done = false;
  // A step of 64 leaves the horizontal positions -32 and 32, and a step of 127 reaches vertical
  // 127, so the corner point appears in the log.
  ASSERT_EQ(m_phy.SetScanParameters(64, 127, 0, 1, 40), 1);
  ASSERT_EQ(m_phy.StartEyeScan(0), 1);
  EXPECT_TRUE(Logged("EyeScan UT: 1, V: 127, H: 32    - Samp 16384, Err 1\n"));
  EXPECT_EQ(m_phy.StartEyeScan(1), 0);

  // Set-up accepts nine transceivers although a scan of all lanes does not. With 17 even set-up
  // fails, and the count must then read 0 instead of keeping the old 9.
  Setup(9);
  EXPECT_EQ(m_phy.StartEyeScans(), 0);
  EXPECT_TRUE(Logged("9 transceivers, at most 8 are supported"));
  m_board.Poke(kBase + 0x0C, 17);
  JESD_conf conf;
  EXPECT_EQ(m_phy.Setup(&conf, 0), 0);
  EXPECT_EQ(m_phy.NofTransceivers(), 0u);
}

TEST_F(Zyn5Phy, ResetAndClockDetectWaitOnTheLibraryClock) {
  Setup(1);
  ASSERT_EQ(m_phy.Reset(), 1);
  EXPECT_EQ(m_board.Peek(kBase + 0x424) & 1, 0u);
  // A receive reset that never ends fails after its bound.
  m_board.Poke(kBase + 0x80, 8);
  const uint64_t start = zyn::clock().NowMs();
  EXPECT_EQ(m_phy.Reset(), 0);
  EXPECT_GE(zyn::clock().NowMs() - start, 2000u);
  EXPECT_TRUE(Logged("Unable to reset JESD PHY IP, reset already in progress\n"));
  EXPECT_TRUE(Logged("Failed to reset JESD PHY\n"));
  struct Case {
    uint32_t status;
    int result;
    // The three low bits mean "not locked", so 7 is a failure. When several are clear, one is
    // reported by precedence: 4 clears bits 0 and 1 and names QPLL0, 1 clears bits 1 and 2 and
    // names CPLL.
    const char* log;
  } cases[] = {{7, 0, "JESD204 PHY failed to lock onto reference clock (PLLStat=0x7)\n"},
               {6, 1, "JESD204 PHY signals QPLL1 lock.\n"},
               {4, 1, "JESD204 PHY signals QPLL0 lock.\n"},
               {1, 1, "JESD204 PHY signals CPLL lock.\n"}};
  for (const Case& c : cases) {
    m_board.Poke(kBase + 0x80, c.status);
    EXPECT_EQ(m_phy.VerifyClockDetect(), c.result) << c.status;
    EXPECT_TRUE(Logged(c.log)) << c.log;
  }
  ZYN5_JESD204PHY absent(2, &m_reg, &m_logger);
  EXPECT_EQ(absent.Reset(), 0);
  EXPECT_EQ(m_logger.GetLastError(), 0x1000u);
}

} // namespace
