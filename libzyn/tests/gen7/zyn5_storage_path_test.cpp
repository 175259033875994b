// The storage-path and record-path drivers of the ZYN5 and ZYN6 firmware
// against the simulated module registers.
#include "ModuleTest.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_RDDMA.h"
#include "Zyn5DataPathStandIn.h"
#include "zyn56/modules/ZYN56_RecordPath.h"

#include <functional>

using namespace zyntest;

namespace {

// Every test here runs a driver against the simulated registers at kBase and compares the recorded
// writes in order. Writes() hands back what was written since the last Mark() or Writes(), so a
// bare Writes() call drops setup traffic before the step under test. In a RegWrite the second
// value is the mask of bits to keep: 0 replaces the whole register, ~1u changes bit 0 alone.
class Zyn5StoragePath : public Gen7ModuleTest {
protected:
  // Builds a driver without calling Init. Mark() comes last, so that anything done by the
  // constructor stays out of the test's record.
  template <class T>
  std::unique_ptr<T> Make() {
    std::unique_ptr<T> d(new T(&m_device->RegisterBus(), Logger()));
    Mark();
    return d;
  }
  template <class T>
  std::unique_ptr<T> Bind(uint32_t major, uint32_t minor, int expected = 1) {
    auto d = Make<T>();
    // The version register at offset 4 holds the major number in the upper half and the minor in
    // the lower, so 0.4 is stored as 4. It has to be in place before Init, which checks it.
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(d->Init(kBase), expected) << ErrorLines();
    Mark();
    return d;
  }
  // 6 regions, a granule of 4096 bytes (64 units of 64 bytes).
  std::unique_ptr<ZYN5_RDDMA_DRAM> Dram(uint32_t regions = 6) {
    // The preset comes before Bind because Init runs inside Bind and reads the geometry from the
    // registers.
    m_board->PresetReadDmaDram(kBase, regions, 4096);
    return Bind<ZYN5_RDDMA_DRAM>(0, 4);
  }
  // 2 endpoints, queue depth 4, BAR 256 MiB; commands 4 to 128 KiB; 12 buffers.
  std::unique_ptr<ZYN5_RDDMA_NVME> Nvme() {
    m_board->PresetReadDmaNvme(kBase, 2, 4, 256, 4, 128, 12);
    return Bind<ZYN5_RDDMA_NVME>(0, 1);
  }
};

TEST_F(Zyn5StoragePath, VersionsAndUnboundDrivers) {
  // error_code tells the two kinds of driver apart: those that set 0x3600 when they refuse a
  // version, and those that just log and leave the last error as it was.
  struct Case {
    const char* name;
    // A factory instead of a finished object, so that each driver is built, and the record marked,
    // at its own turn in the loop.
    std::function<std::unique_ptr<GenMod_AXIKRVModule>()> make;
    uint32_t bad_major, bad_minor;
    bool error_code;
  };
  const Case cases[] = {
      {"RDDMA_DRAM", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN5_RDDMA_DRAM>()); }, 1, 0, true},
      {"RDDMA_NVME", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN5_RDDMA_NVME>()); }, 1, 0, true},
      {"RecordSegmenter", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN5_RecordSegmenter>()); }, 1, 0,
       false},
      {"FrameGen", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN5_FrameGen>()); }, 1, 0, false},
      {"PDPadding", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN5_PDPadding>()); }, 1, 0, false},
      {"MultiPortReader", [&] { return std::unique_ptr<GenMod_AXIKRVModule>(Make<ZYN6_MultiPortReader>()); }, 1, 0,
       true},
  };
  for (const Case& c : cases) {
    auto d = c.make();
    char name[64] = {};
    d->GetModuleName(name);
    EXPECT_STREQ(name, c.name);
    Board().Poke(kBase + 4, c.bad_major << 16 | c.bad_minor);
    // Seeds the last error with a known value. A driver that sets no code still shows 0x1000
    // afterwards, which tells "left alone" from "set to 0x3600".
    Logger()->UpdateErrorCode(0x1000, __FILE__, "test", __LINE__);
    EXPECT_EQ(d->Init(kBase), 0) << c.name;
    EXPECT_TRUE(Logged("Module version check failed.")) << c.name;
    EXPECT_EQ(Logger()->GetLastError(), c.error_code ? 0x3600u : 0x1000u) << c.name;
    EXPECT_TRUE(Writes().empty()) << c.name << ": a refused version reaches no register";
  }
  // Without Init a flush is refused. The loop's last case read 0x3600, so the 0x1000 found here
  // was set after it.
  auto dram = Make<ZYN5_RDDMA_DRAM>();
  EXPECT_EQ(dram->Flush(0, 1), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  ZYN5_DataSwitch sw(nullptr, &m_device->RegisterBus(), Logger());
  EXPECT_EQ(sw.SetSource(1), 0) << "no Init: the first write is refused";
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Zyn5StoragePath, DramRegionsAndFlushes) {
  auto d = Dram();
  // The register pair holds the length minus one. The limit 68719476735 is 0xFFFFFFFFF, and one
  // less ends in the low word 0xFFFFFFFE.
  EXPECT_EQ(Reg(0x1C), 0xFFFFFFFEu) << "Init bounds the record length";
  EXPECT_EQ(Reg(0x48), 9u);
  // Six regions, host and disk: 0 and 3 [0, 1 GiB), 1 and 4 [1, 1.25 GiB), 2 and 5 [1.25, 2 GiB).
  const uint32_t lower[6] = {0, 0x1000000, 0x1400000, 0, 0x1000000, 0x1400000};
  const uint32_t upper[6] = {0x1000000, 0x1400000, 0x2000000, 0x1000000, 0x1400000, 0x2000000};
  for (int i = 0; i < 6; ++i) {
    // Each region owns three consecutive registers, 12 bytes in all: lower limit at 0x4C, upper
    // limit at 0x50 and flush at 0x54, each plus 12 times the region index.
    EXPECT_EQ(Reg(0x4C + 12 * i), lower[i]) << i;
    EXPECT_EQ(Reg(0x50 + 12 * i), upper[i]) << i;
  }
  // Upper limit of region 0, then both limits of region 2. Host alone leaves region 0 empty and
  // gives region 2 the full [0, 2 GiB). The other two layouts end region 0 at 0x1800000, which is
  // 1.5 GiB, and leave region 2 empty at the 2 GiB mark.
  struct Layout {
    bool host, disk;
    uint32_t even_upper, last_lower, last_upper;
  };
  for (const Layout& l : {Layout{true, false, 0, 0, 0x2000000}, Layout{false, true, 0x1800000, 0x2000000, 0x2000000},
                          Layout{false, false, 0x1800000, 0x2000000, 0x2000000}}) {
    EXPECT_EQ(d->SetDefaultRegionLimits(l.host, l.disk), 1);
    EXPECT_EQ(Reg(0x50), l.even_upper);
    EXPECT_EQ(Reg(0x4C + 24), l.last_lower);
    EXPECT_EQ(Reg(0x50 + 24), l.last_upper);
  }
  Writes();
  EXPECT_EQ(d->SetRegionLimits(0, 0x40000000, 0x50000000), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x4C, 0, 0x1000000}, {0x50, 0, 0x1400000}}));
  // 0x7FFFF is one byte short of 512 KiB. Dividing by 64 alone would store 0x1FFF, so the 0 shows
  // that the address is first rounded down to a 512 KiB boundary.
  EXPECT_EQ(d->SetRegionLimits(1, 0x7FFFF, 0), 1);
  EXPECT_EQ(Reg(0x4C + 12), 0u) << "below 512 KiB";
  // Six regions are numbered 0 to 5, so 6 is the first index out of range, for limits and flushes
  // alike.
  EXPECT_EQ(d->SetRegionLimits(6, 0, 0), 0);
  EXPECT_EQ(d->Flush(6, 1), 0);
  EXPECT_TRUE(Logged("Region index 6 out of bounds"));
  Writes();
  // The caller names no region here. A size of 1 goes out as 2 * 4096 = 8192, while a size of 0 is
  // passed on as 0 and not raised to the two granules.
  EXPECT_EQ(d->FlushPkt(1), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x54 + 24, 0, 8192}})) << "region 2, two granules";
  EXPECT_EQ(d->FlushPkt(0), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x54 + 24, 0, 0}}));
  uint32_t a = 0, b = 0;
  ZYN5_RDDMA_DRAM::GetChannelRegion(0, a, b);
  // Packs both results into one number: 1 means regions 0 and 1 for channel 0, and 34 below means
  // regions 3 and 4 for channel 1.
  EXPECT_EQ(a * 10 + b, 1u);
  ZYN5_RDDMA_DRAM::GetChannelRegion(1, a, b);
  EXPECT_EQ(a * 10 + b, 34u);

  // One less than the argument is 0xFFFFFFFFF, split into the low word 0xFFFFFFFF at 0x1C and the
  // high word 0xF at 0x20.
  EXPECT_EQ(d->SetMaxRecordLength(0x1000000000ull), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, 0xFFFFFFFF}, {0x20, 0, 0xF}}));
  EXPECT_EQ(d->SetMaxRecordLength(0x1000000001ull), 0) << "above the limit is refused";
  EXPECT_TRUE(Logged("Max record length 68719476737 is above limit 68719476735 [cycles]"));
  EXPECT_TRUE(Writes().empty());

  d->Setparameters(2);
  d->SetChannelMask(0x4); // channel 1 only
  Writes();
  // Two entries per channel: the first pair belongs to channel 0, which the mask leaves inactive,
  // so just 20 and 21 are written. They land in regions 3 and 4, the pair GetChannelRegion gives
  // for channel 1.
  const uint32_t bytes[4] = {10, 11, 20, 21};
  EXPECT_EQ(d->FlushAllBKU(bytes), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x54 + 36, 0, 20}, {0x54 + 48, 0, 21}}));
  EXPECT_EQ(d->FlushBKUChannel(0, 5), 0);
  EXPECT_TRUE(Logged("Channel 0 is not active"));
  uint32_t overflow = 0;
  Board().Poke(kBase + 0x3C, 0x4);
  // The return value says whether the status could be read. The overflow itself comes back through
  // the argument as a plain 1, while the raw status 4 appears in the log.
  EXPECT_EQ(d->GetOverflow(overflow), 1);
  EXPECT_EQ(overflow, 1u);
  EXPECT_TRUE(Logged("Over/under-flow, status value 4"));
}

TEST_F(Zyn5StoragePath, NvmeGeometryAndChecks) {
  auto n = Nvme();
  // The command count is endpoints times queue depth, 2 * 4 = 8. The "command 8" refusal below
  // relies on it, with 7 as the highest valid number.
  EXPECT_TRUE(Logged("  nof_commands: 8\n"));
  uint32_t lo = 0, hi = 0, qd = 0, bar = 0, buffers = 0, endpoints = 0;
  n->GetCMDLimits(lo, hi, qd);
  n->GetBARSize(bar, buffers);
  n->GetNofEndpoints(endpoints);
  EXPECT_EQ(lo, 4096u);
  EXPECT_EQ(hi, 131072u);
  EXPECT_EQ(qd, 4u);
  EXPECT_EQ(bar, 64u);
  EXPECT_EQ(buffers, 12u);
  EXPECT_EQ(endpoints, 2u);

  struct Refusal {
    const char* what;
    std::function<int()> call;
    const char* message;
  };
  // Each argument lies just past its limit. Two endpoints allow masks up to 3, and the buffer
  // limit is 7 with an active mask up to 0xff although the preset reports 12 buffers.
  const Refusal refusals[] = {
      {"STE 2", [&] { return n->SetEndpointDBAddr(0, 2, 1); }, "RDDMA_NVME: STE 2, valid values are 0,1 "},
      {"endpoint 2", [&] { return n->SetEndpointDBAddr(2, 0, 1); }, "RDDMA_NVME: endpoint_no 2 is above limit 1"},
      {"doorbell mask", [&] { return n->SetDBValMask(0x10000); }, "RDDMA_NVME: DB_val_mask 10000 is above limit ffff"},
      {"command 8", [&] { return n->SetCmdBitmask(8, 1); }, "RDDMA_NVME: Cmd_no 8 is above limit 7"},
      {"buffer 8 of 12", [&] { return n->SetBufferBytesPerDBIncr(8, 1); }, "RDDMA_NVME: buffer_no 8 is above limit 7"},
      {"endpoint mask", [&] { return n->SetBufferEndpointMask(0, 4); }, "RDDMA_NVME: endpoint_mask 4 is above limit 3"},
      {"active buffers", [&] { return n->SetActiveBuffersMask(0x100); },
       "RDDMA_NVME: active_buffers_mask 100 is above limit ff"},
      {"active endpoints", [&] { return n->SetActiveEndpointsMask(4); },
       "RDDMA_NVME: endpoints_mask 4 is above limit 3"},
  };
  for (const Refusal& r : refusals) {
    // Drops the writes of earlier steps, so that the emptiness check after the call speaks for
    // this refusal alone.
    Writes();
    EXPECT_EQ(r.call(), 0) << r.what;
    EXPECT_TRUE(Logged(r.message)) << r.what;
    EXPECT_TRUE(Writes().empty()) << r.what;
  }
  // The address is split across two registers, low word first: 0x56789ABC, then the remaining
  // 0x1234.
  EXPECT_EQ(n->SetEndpointDBAddr(1, 1, 0x123456789ABCull), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0CC, 0, 0x56789ABC}, {0x0D0, 0, 0x1234}}));
  // Zero is not stored as zero: 0x80000, 512 KiB, goes into the register instead, and the getter
  // returns that replacement.
  EXPECT_EQ(n->SetBufferBytesPerDBIncr(0, 0), 1);
  EXPECT_EQ(Reg(0x23C), 0x80000u);
  uint32_t per_db = 0;
  EXPECT_EQ(n->GetBufferBytesPerDBIncr(0, per_db), 1);
  EXPECT_EQ(per_db, 0x80000u);

  // A configuration read whose done bit never comes: 10 polls, 10 ms.
  const uint64_t t0 = m_clock->NowNs();
  uint32_t value = 0;
  EXPECT_EQ(n->ReadPCIeCfg(6, value), 0);
  EXPECT_EQ(m_clock->NowNs() - t0, 10000000u);
  // After the timeout the request, address 6 with bit 19, is still in the register, because the
  // driver clears it only once a read has completed.
  EXPECT_EQ(Reg(0x280), 6u | 1u << 19) << "left as it was";
  m_board->NvmeConfigReadsComplete(kBase);
  Board().Poke(kBase + 0x284, 0xFEED0000);
  uint64_t bku = 0;
  EXPECT_EQ(n->GetBKUBAR(bku), 1);
  EXPECT_EQ(bku, 0xFEED0000u);
  // Bit 20 is left out of the comparison. The rest must be zero, so a completed read removes its
  // address and bit 19, unlike the timed-out one above.
  EXPECT_EQ(Reg(0x280) & ~(1u << 20), 0u);

  // Bit 7 is decoded as the underflow flag of DB_fifo, and any such flag makes CheckError report
  // an error while the call itself succeeds.
  Board().Poke(kBase + 0x0C, 1u << 7);
  bool error = false;
  EXPECT_EQ(n->CheckError(error), 1);
  EXPECT_TRUE(error);
  EXPECT_TRUE(Logged("  DB_fifo,    ovf: 0 undf: 1 rst_err: 0"));
}

TEST_F(Zyn5StoragePath, RecordSegmenter) {
  m_board->PresetSegmenter(kBase, 12, 16, 10, 2);
  auto s = Bind<ZYN5_RecordSegmenter>(0, 1);
  // The first three maxima come from field widths as 2^n - 1: 12 bits give 4095, 16 give 65535 and
  // 10 give 1023. The channel count is taken as it is.
  EXPECT_EQ(s->MaxGapLength(), 4095u);
  EXPECT_EQ(s->MaxSegmentLength(), 65535u);
  EXPECT_EQ(s->TableSize(), 1023u);
  EXPECT_EQ(s->FirmwareChannels(), 2u);
  // Sets 8 samples per clock, which the table needs: lengths are stored divided by it, so segment
  // 1024 becomes 128 and gap 8 becomes 1.
  s->SetParameters(2, 8);
  EXPECT_EQ(s->WriteTableEntry(1, 0, 1024, 8), 1);
  EXPECT_EQ(Reg(0x1C), 128u);
  EXPECT_EQ(Reg(0x20), 1u);
  struct Entry {
    unsigned segment, gap;
    const char* message;
  };
  // The gap must lie between 1 and the maximum 4095, and the segment must be a multiple of 8; 1020
  // / 8 is 127.5.
  for (const Entry& e : {Entry{1024, 0, "Invalid gap length 0."}, Entry{1024, 4096, "Invalid gap length 4096."},
                         Entry{1020, 8, "Invalid segment length 1020."}}) {
    Writes();
    EXPECT_EQ(s->WriteTableEntry(1, 0, e.segment, e.gap), 0);
    EXPECT_TRUE(Logged(e.message)) << e.message;
    EXPECT_TRUE(Writes().empty());
  }
  EXPECT_EQ(s->Setup(1, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(Logged("Invalid address"));
  // Channels count from 1. The refusal leaves two lines, the second naming the table address, so
  // that the failing entry can be found.
  EXPECT_EQ(s->WriteTableLastEntry(3, 5), 0);
  EXPECT_TRUE(Logged("Invalid channel 3. Allowed range [1, 2]"));
  EXPECT_TRUE(Logged("Writing addr 5."));
  Writes();
  EXPECT_EQ(s->Enable(0, true), 0);
  EXPECT_TRUE(Logged("Invalid target channel 0."));
  EXPECT_TRUE(Writes().empty());
  // One register carries both counters, starts in the lower half and stops in the upper.
  Board().Poke(kBase + 0x2C, 5u << 16 | 7u);
  EXPECT_EQ(s->LogDebugCounters(1), 1);
  EXPECT_TRUE(Logged("Record start: 7"));
  EXPECT_TRUE(Logged("Record stop:  5"));

  // Widths of 32 have no maximum: the configuration is refused.
  m_board->PresetSegmenter(kBase, 12, 32, 10, 2);
  auto wide = Make<ZYN5_RecordSegmenter>();
  // The refused word holds the preset's arguments from the lowest byte up: 0x0C is 12, 0x20 is 32,
  // 0x0A is 10 and 0x02 is 2.
  EXPECT_EQ(wide->Init(kBase), 0);
  EXPECT_TRUE(Logged("Invalid module configuration 0x020A200C."));
}

TEST_F(Zyn5StoragePath, FrameGenAndPadding) {
  m_board->PresetFrameGen(kBase, 8);
  auto f = Bind<ZYN5_FrameGen>(0, 1);
  const unsigned parallel[2] = {8, 8};
  f->SetParameters(2, parallel);
  // Arming sets bits 8 and 9, one for each of the two channels, and the mask keeps the other bits.
  EXPECT_EQ(f->Arm(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x18, 0xFFFFFCFF, 0x300}}));
  EXPECT_EQ(f->Disarm(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x18, 0xFFFFFCFF, 0}}));
  // The window of 64 samples is stored as 64 / 8 = 8. The channel's bit is pulsed last, after the
  // settings, and the leading 0 makes a rising edge certain even if the bit was already set.
  EXPECT_EQ(f->Setup(4, 64, 0xFFFFFFFF, 0, 1), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x24, 0, 8}, {0x20, 0, 0xFFFFFFFF}, {0x1C, 0, 4}, {0x18, ~1u, 0},
                                            {0x18, ~1u, 1}, {0x18, ~1u, 0}}));
  EXPECT_EQ(f->Setup(3, 12, 1, 0, 1), 0);
  EXPECT_TRUE(Logged("Detection window length has to be a multiple of 8"));
  EXPECT_EQ(f->Setup(2, 0, 0, 5, 1), 0);
  EXPECT_TRUE(Logged("Collection mode 2 requires FrameGen v0.2 or later"));
  Writes();
  // Mode 0 writes no window or other settings, just the mode, and pulses bit 1 because this is
  // channel 2.
  EXPECT_EQ(f->Setup(0, 0, 0, 0, 2), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, 0}, {0x18, ~2u, 0}, {0x18, ~2u, 2}, {0x18, ~2u, 0}}));
  // Version 0.2. The driver above was bound as 0.1 and refused mode 2, so a fresh one has to run
  // Init against the new version.
  Board().Poke(kBase + 4, 2);
  auto f2 = Make<ZYN5_FrameGen>();
  ASSERT_EQ(f2->Init(kBase), 1);
  f2->SetParameters(2, parallel);
  EXPECT_EQ(f2->Setup(2, 0, 0, 5, 1), 1);
  EXPECT_EQ(Reg(0x28), 5u);
  Board().Poke(kBase + 0x3C, 3u << 16 | 4u);
  f2->LogDebugCounters();
  EXPECT_TRUE(Logged("| Record start in:             4 |"));
  EXPECT_TRUE(Logged("| Record stop in:              3 |"));

  auto p = Bind<ZYN5_PDPadding>(0, 1);
  p->SetParameters(2, parallel);
  struct Case {
    unsigned length, written;
    bool warns;
  };
  // The length is stored in whole words of 8, rounded down: 100 becomes 12, which is 96 samples,
  // and is reported. A length of 1 becomes 0 without a warning.
  for (const Case& c : {Case{100, 12, true}, Case{1, 0, false}, Case{0, 0, false}}) {
    // The log keeps growing, so the warnings of one case are counted as a difference.
    const size_t before = Count("will be used");
    EXPECT_EQ(p->SetMinimumFrameLength(1, c.length), 1);
    EXPECT_EQ(Reg(0x18), c.written) << c.length;
    EXPECT_EQ(Count("will be used") - before, c.warns ? 1u : 0u) << c.length;
  }
  EXPECT_EQ(p->SetMinimumFrameLength(3, 8), 0);
  EXPECT_TRUE(Logged("Invalid channel number 3, channel has to be in the range [1, 2]"));
}

TEST_F(Zyn5StoragePath, DataSwitchAndMultiPortReader) {
  ZYN6_DataSwitch sw(nullptr, &m_device->RegisterBus(), Logger());
  Mark();
  ASSERT_EQ(sw.Init(kBase), 1);
  EXPECT_TRUE(NewCommands().empty()) << "no register access, no version check";
  struct Case {
    unsigned source;
    std::vector<RegWrite> writes;
  };
  // The chosen source's register gets 0 and the other two get 0x80000000. The 2 at offset 0 comes
  // after the three of them, and source 3 is refused before the first write.
  for (const Case& c : {Case{0, {{0x40, 0, 0}, {0x48, 0, 0x80000000}, {0x44, 0, 0x80000000}, {0, 0, 2}}},
                        Case{1, {{0x40, 0, 0x80000000}, {0x44, 0, 0}, {0x48, 0, 0x80000000}, {0, 0, 2}}},
                        Case{2, {{0x48, 0, 0}, {0x44, 0, 0x80000000}, {0x40, 0, 0x80000000}, {0, 0, 2}}},
                        Case{3, {}}}) {
    EXPECT_EQ(sw.SetSource(c.source), c.source < 3 ? 1 : 0);
    EXPECT_EQ(Writes(), c.writes) << c.source;
  }
  EXPECT_TRUE(Logged("Unkown source 3"));

  auto r = Bind<ZYN6_MultiPortReader>(0, 0);
  EXPECT_EQ(r->SetMultiPortAddrs(0, 999), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, 0}, {0x18, 0, 999}}));
  // Fails the second of the two writes, so the call gives up after the first has gone out. The
  // driver must update its remembered pair only when both succeed.
  Board().FailWrites(kBase + 0x18);
  EXPECT_EQ(r->SetMultiPortAddrs(5, 6), 0);
  uint32_t first = 9, last = 9;
  r->GetMultiPortAddrs(&first, &last);
  // 0 * 1000 + 999 is the pair set earlier. The starting 9s would give 9009 if the getter wrote
  // nothing.
  EXPECT_EQ(first * 1000 + last, 999u) << "a failed write keeps the previous pair";
  Mark();
  // A null result pointer is refused before the register is read, as the empty command list shows.
  EXPECT_EQ(r->GetStatus(nullptr), 0);
  EXPECT_EQ(r->GetAvailWords(nullptr), 0);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(r->ForceStart(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x10, ~2u, 0}, {0x10, ~2u, 2}, {0x10, ~2u, 0}}));
}

} // namespace
