// The caller-buffer contract of the per-model family tables, run on each
// family's simulated board through its exported functions: every table row
// that takes a caller's pointer has its rows (FamilyBufferRows.cpp), and a
// board runs every row its family has, or names why it cannot.
#include "../gen5/Gen5ModelTest.h"
#include "../gen6/TwinBoard.h"
#include "../gen6/Zyn721AnalogBoard.h"
#include "../gen6/Zyn9000Board.h"
#include "FamilyBufferRows.h"
#include "RXT23Board.h"
#include "SpecialBoards.h"
#include "VexloAABoard.h"

#include "ZYNApi.h"
#include "special/ZYNXPU.h"

#include <map>
#include <set>

namespace zyntest {
namespace {

// Checks the tables and the specs against each other by name alone, with no board opened. A
// pointer row passes if it has a spec or is listed in RecordReadRows(), and in return each spec's
// name must occur in at least one family's table, so a renamed export shows up from either side.
TEST(FamilyBufferContract, EveryPointerRowOfEveryTableHasItsContract) {
  std::set<std::string> specs;
  for (const FamilyRowSpec& s : FamilyRowSpecs())
    specs.insert(s.name);
  size_t pointer_rows = 0;
  for (const std::string& family : FamilyNames()) {
    SCOPED_TRACE(family);
    const FamilyExportTable exports = FamilyExports(family);
    ASSERT_FALSE(exports.empty());
    for (const std::string& name : PointerRows(family)) {
      ++pointer_rows;
      EXPECT_TRUE(specs.count(name) != 0 || RecordReadRows().count(name) != 0)
          << family << "_" << name << exports.at(name).params << " has no contract row";
    }
  }
  // The fixed total keeps the loop above from passing on too few rows, for example if
  // PointerRows() came back empty. A name that two families share counts twice. Adding or removing
  // a pointer row in a table means changing this number.
  EXPECT_EQ(pointer_rows, 236u);
  // Each spec names a row some table has.
  for (const std::string& s : specs) {
    bool found = false;
    for (const std::string& family : FamilyNames())
      found = found || FamilyExports(family).count(s) != 0;
    EXPECT_TRUE(found) << s << " is in no family table";
  }
}

// The rows of a board. A pointer row of its family that gives none (the
// simulated board cannot bring about what the call reads) must be one the
// caller names, with the reason.
std::vector<BufferContractRow> RowsOf(const FamilyBoard& board,
                                      const std::map<std::string, std::string>& not_here = {}) {
  // A name is silent when the board's family exports it but its spec gives no rows for this board.
  // Specs for exports the family lacks are skipped.
  std::set<std::string> silent, named;
  for (const FamilyRowSpec& spec : FamilyRowSpecs())
    if (board.exports.count(spec.name) != 0 && spec.rows(board).empty())
      silent.insert(spec.name);
  for (const auto& n : not_here)
    named.insert(n.first);
  // The sets must be equal, so this fails both ways: for a silent row with no stated reason, and
  // for a name in not_here whose spec does give rows. An excuse therefore has to go once the board
  // can run the row.
  EXPECT_EQ(silent, named) << board.family << ": pointer rows that ran no contract";
  return FamilyRows(board);
}

// The DRAM word of a board, from a dump of 256 words in transfers of 1024 bytes.
unsigned DumpWordBytes(const FamilyBoard& b) {
  using F = int(void*, int, unsigned int, unsigned int, unsigned char*, unsigned int*, unsigned int);
  F* f = FamilyFunction<F>(b, "MemoryDump");
  if (f == nullptr)
    return 0;
  std::vector<unsigned char> out(256 * 1024);
  unsigned bytes = 0;
  // The size follows from the byte count the dump reports: 4096 bytes for 256 words is 16 a word,
  // 16384 is 64. A missing export or a failed dump gives 0. The buffer has room for words of up to
  // 1024 bytes.
  return f(b.cu, 1, 0x100, 0x100 + 255, out.data(), &bytes, 1024) == 1 ? bytes / 256 : 0;
}

// Needs a board already found, since it asks device 1 for its channels and runs a real dump. The
// dump comes last because it is handed the partly filled board. Callers add kqp_entries and the
// callbacks afterwards, before RowsOf() passes the board to the specs.
FamilyBoard FamilyOf(const std::string& family, void* cu) {
  FamilyBoard b;
  b.family = family;
  b.cu = cu;
  b.exports = FamilyExports(family);
  b.channels = unsigned(ZYN_GetNofChannels(cu, 1));
  b.dram_word_bytes = DumpWordBytes(b);
  return b;
}

// ---- Gen5 models ----

class Gen5FamilyBuffersTest : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {};

TEST_P(Gen5FamilyBuffersTest, EveryBufferKeepsToItsSize) {
  const Gen5Board& m = GetParam();
  Board(Gen5ModelBoard(m));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  void* cu = m_cu;
  FamilyBoard b = FamilyOf(m.name, cu);
  ASSERT_EQ(b.dram_word_bytes, 16u) << ErrorLines();
  const std::string type = m.name;
  if (type == "ZYN318" || type == "ZYN326")
    b.kqp_entries = 546;
  // Answers true only if every call succeeds; the && chain stops at the first failure, so no
  // trigger is sent to a board that did not arm.
  b.average = [cu](unsigned samples) {
    return ZYN_WaveformAveragingSetup(cu, 1, 2, samples, 0, 0, 0x40) == 1 && ZYN_WaveformAveragingArm(cu, 1) == 1 &&
           ZYN_SWTrig(cu, 1) == 1 && ZYN_SWTrig(cu, 1) == 1 && ZYN_SWTrig(cu, 1) == 1;
  };
  if (type == "ZYN509")
    b.stream_waveform = [cu](unsigned samples) {
      return ZYN509_TriggeredStreamingSetupV5(cu, 1, samples, 0, 0, 0x40) == 1 &&
             ZYN509_TriggeredStreamingArmV5(cu, 1) == 1 && ZYN509_SWTrig(cu, 1) == 1;
    };
  ExpectBufferContract(cu, RowsOf(b), [this] { return ErrorLines(); });
}

// A dump that is no whole transport packet is read widened to whole packets,
// past its end or, at the top of the DRAM, before its start; the caller gets
// its own words.
TEST_P(Gen5FamilyBuffersTest, DumpsOfPartPacketsHoldTheirOwnWords) {
  Board(Gen5ModelBoard(GetParam()));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  using Dump = int(void*, int, unsigned int, unsigned int, unsigned char*, unsigned int*, unsigned int);
  Dump* dump = FamilyFunction<Dump>(FamilyOf(GetParam().name, m_cu), "MemoryDump");
  ASSERT_NE(dump, nullptr);
  unsigned end = 0;
  ASSERT_EQ(ZYN_GetDRAMPhysEndAddr(m_cu, 1, &end), 1);
  // Two three-word ranges: one with memory on both sides, and one whose last word, first + 2, is
  // the end address itself, so there is nothing above it to widen into.
  for (unsigned first : {0x200u, end - 2}) {
    SCOPED_TRACE(first);
    // Each word gets its own value, so a dump shifted by the widening would show up as the wrong
    // word. The 4ull makes the product 64 bits wide, so an address near the top cannot wrap.
    for (unsigned w = 0; w < 3; ++w)
      m_processor->SetDramWord32((first + w) * 4ull, 0xC0DE0000u + w);
    // Exactly the 48 bytes asked for, with no slack: the widened packets must not be copied here
    // whole.
    std::unique_ptr<unsigned char[]> out(new unsigned char[3 * 16]);
    unsigned bytes = 0;
    ASSERT_EQ(dump(m_cu, 1, first, first + 2, out.get(), &bytes, 0), 1) << ErrorLines();
    EXPECT_EQ(bytes, 48u);
    for (unsigned w = 0; w < 3; ++w) {
      uint32_t v = 0;
      std::memcpy(&v, out.get() + 16 * w, 4);
      EXPECT_EQ(v, 0xC0DE0000u + w) << "word " << w;
    }
  }
}

// The name also selects the family table through FamilyOf(), so it must be spelled as the family
// is.
INSTANTIATE_TEST_SUITE_P(Models, Gen5FamilyBuffersTest,
                         testing::Values(Gen5Board{"ZYN318", 5, BoardTransport::kPCIe},
                                         Gen5Board{"ZYN326", 3, BoardTransport::kPCIe},
                                         Gen5Board{"ZYN517", 21, BoardTransport::kPCIe},
                                         Gen5Board{"ZYN509", 1, BoardTransport::kPCIe}),
                         PrintBoard);

// ---- ZYN721 ----

class Zyn721FamilyBuffersTest : public Zyn721Test {};

TEST_F(Zyn721FamilyBuffersTest, EveryBufferKeepsToItsSize) {
  Zyn721Model& d = Open721(Board721DC());
  AnalogBoard analog;
  analog.Attach(*m_processor);
  m_processor->counter_stream = false;
  d.SetRevision(20000);
  d.ApplyWfaLimits();
  void* cu = m_cu;
  FamilyBoard b = FamilyOf("ZYN721", cu);
  EXPECT_EQ(b.dram_word_bytes, 64u);
  b.kqp_entries = 1572;
  // Unlike the Gen5 callback, this one sends no software trigger after arming.
  b.average = [cu](unsigned samples) {
    return ZYN721_WaveformAveragingSetup(cu, 1, 2, samples, 0, 0, 0x40) == 1 &&
           ZYN721_WaveformAveragingArm(cu, 1) == 1;
  };
  // Three records of 64 samples on channel A, one header each.
  b.shadow_setup = [cu](unsigned records) -> unsigned {
    if (ZYN721_TriggeredStreamingSetup(cu, 1, records, 64, 0, 0, 1) != 1)
      return 0;
    // The stream's size in bytes, with 16 for each header; 0 above means the set-up failed. If a
    // record took 128 bytes, three records would give 3 * (16 + 128) = 432. The record size is
    // asked for after the set-up that determines it.
    return records * (16 + unsigned(ZYN721_GetTriggeredStreamingRecordSizeBytes(cu, 1)));
  };
  ExpectBufferContract(cu, RowsOf(b), [this] { return ErrorLines(); });
}

// ---- ZYN9000 ----

TEST_F(Zyn9000Test, EveryFamilyBufferKeepsToItsSize) {
  Open9000();
  void* cu = m_cu;
  FamilyBoard b = FamilyOf("ZYN9000", cu);
  EXPECT_EQ(b.dram_word_bytes, 64u);
  const char* kKqp = "the simulated core answers the table length as an integer, which this firmware reads as a float";
  // These three names must be exactly the rows that stay silent on this board; if one starts to
  // give rows, RowsOf() fails until its entry is removed.
  ExpectBufferContract(cu,
                       RowsOf(b, {{"WaveformAveragingGetWaveform", "the simulated board has no averaging engine"},
                                  {"GetInterleavingIPCalibration", kKqp},
                                  {"SetInterleavingIPCalibration", kKqp}}),
                       [this] { return ErrorLines(); });
}

// ---- ZYN305 and ZYN504 ----

TEST_F(TwinTest, EveryFamilyBufferKeepsToItsSize) {
  for (const TwinProfile& t : {Zyn305(), Zyn504(true)}) {
    SCOPED_TRACE(t.product);
    ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
    void* cu = m_cu;
    FamilyBoard b = FamilyOf(t.product, cu);
    EXPECT_EQ(b.dram_word_bytes, 64u);
    ExpectBufferContract(cu, RowsOf(b), [this] { return ErrorLines(); });
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    // The driver still holds the finished board's node. Making it fail to open lets the next
    // FindTwin() count one device, with the new board as device 1.
    m_driver->node(m_driver->NodeCount() - 1).open_fails = true; // the next board is another
  }
}

// ---- RXT23 ----

// The special boards with the library's own device classes and their firmware.
class SpecialFamilyBuffersTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Done after the base set-up, so that a hook installed there does not stay in force.
    zyn::SetDeviceClassHook(nullptr);
  }
  // Each test fills only the firmware it needs. Held by the fixture, it outlives the test body and
  // the callbacks that point to it, and is destroyed before the base fixture's own members.
  std::unique_ptr<RXT23Firmware> m_rxt23;
  std::unique_ptr<VexloAAFirmware> m_vexlo;
  std::unique_ptr<BKUFirmware> m_bku;
  std::unique_ptr<ZYNXPUFirmware> m_xpu;
};

TEST_F(SpecialFamilyBuffersTest, RXT23) {
  const RXT23Options o;
  Gen5Processor& p = Place(RXT23Profile(o));
  // The firmware takes the same options as the profile and has to be in place before Find(), which
  // opens the board.
  m_rxt23 = std::make_unique<RXT23Firmware>(p, o);
  FeedDataPath(p);
  ASSERT_EQ(Find(), 1) << ErrorLines();
  void* cu = m_cu;
  FamilyBoard b = FamilyOf("RXT23", cu);
  EXPECT_EQ(b.dram_word_bytes, 64u);
  b.kqp_entries = 546;
  // The callback copies a plain pointer, as the unique_ptr cannot be copied; m_rxt23 keeps the
  // object alive. Here the triggers come from the firmware model, not from ZYN_SWTrig.
  RXT23Firmware* fw = m_rxt23.get();
  b.average = [cu, fw](unsigned samples) {
    if (ZYN_WaveformAveragingSetup(cu, 1, 2, samples, 0, 0, 0x40) != 1 || ZYN_WaveformAveragingArm(cu, 1) != 1)
      return false;
    fw->WfaTriggers(3);
    return true;
  };
  ExpectBufferContract(cu, RowsOf(b), [this] { return ErrorLines(); });
}

// ---- VexloAA ----

TEST_F(SpecialFamilyBuffersTest, VexloAA) {
  Gen5Processor& p = Place(VexloAAProfile());
  m_vexlo = std::make_unique<VexloAAFirmware>(p);
  m_vexlo->Attach(*m_node);
  ASSERT_EQ(Find(), 1) << ErrorLines();
  FamilyBoard b = FamilyOf("VexloAA", m_cu);
  // With no exceptions passed, every pointer row this family exports must give at least one
  // contract row.
  ExpectBufferContract(m_cu, RowsOf(b), [this] { return ErrorLines(); });
}

// ---- BKU and ZYNXPU ----

TEST_F(SpecialFamilyBuffersTest, BKUAndZYNXPU) {
  const SpecialBoardOptions bku;
  FakePCIeDriver::Node& b = m_driver->AddBoard(SpecialBoardProfile(bku));
  m_bku = std::make_unique<BKUFirmware>(*b.board.Processor(), b, bku);
  SpecialBoardOptions x;
  x.product_id = ZYNXPU::kProductId;
  x.slot = 7;
  FakePCIeDriver::Node& z = m_driver->AddBoard(SpecialBoardProfile(x));
  z.board.Processor()->UseBank(rb_zynxpu);
  m_xpu = std::make_unique<ZYNXPUFirmware>(z);
  // Both boards and their firmware stand before the control unit is made, so a single search finds
  // the two. Tracing is switched on before that search so that it is covered too.
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 2) << ErrorLines();
  // Both are device 1 of their family.
  for (const char* family : {"BKU", "ZYNXPU"}) {
    SCOPED_TRACE(family);
    ExpectBufferContract(m_cu, RowsOf(FamilyOf(family, m_cu)), [this] { return ErrorLines(); });
  }
}

} // namespace
} // namespace zyntest
