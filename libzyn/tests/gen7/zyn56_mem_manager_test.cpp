// The ZYN5 and ZYN6 memory-manager drivers against the simulated module
// registers; their flushes reach a packet generator through a stand-in
// device.
#include "ModuleTest.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_MemManager.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN6Modules/ZYN6_MemManager.h"
#include "Zyn5DataPathStandIn.h"

using namespace zyntest;

namespace {

class Zyn56MemManager : public Gen7ModuleTest {
protected:
  static constexpr uint32_t kPacketGenBase = kBase + 0x10000;
  static constexpr uint32_t kStatus = 0x14;
  static constexpr uint32_t kInterface = 0x1C;

  void SetUp() override {
    Gen7ModuleTest::SetUp();
    packet_gen.reset(new ZYN5_PacketGen(&device, &m_device->RegisterBus(), Logger()));
    // Version 2.0 has to stand in the register before Init runs. If Init fails, the assertion ends
    // SetUp and the test body does not run.
    Board().Poke(kPacketGenBase + 4, 2u << 16);
    ASSERT_EQ(packet_gen->Init(kPacketGenBase), 1);
    device.packet_gen = packet_gen.get();
  }
  // Drivers made here share kBase, so a second call overwrites the version and status registers
  // under the first driver. Init is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value. The closing Mark keeps Init's own writes out of the next
  // Writes().
  template <class T>
  std::unique_ptr<T> Gen(uint32_t major, uint32_t minor, int expected = 1, uint32_t dram_status = 0x80000000) {
    std::unique_ptr<T> m(new T(&device, &m_device->RegisterBus(), Logger()));
    Board().Poke(kBase, 12);
    Board().Poke(kBase + 4, major << 16 | minor);
    Board().Poke(kBase + 0x50, dram_status);
    EXPECT_EQ(m->Init(kBase), expected) << major << "." << minor;
    Mark();
    return m;
  }
  // Filters one call of Writes(), which takes the writes to other offsets out of the log as well,
  // so a second call for the same step finds nothing.
  std::vector<RegWrite> WritesTo(uint32_t offset) {
    std::vector<RegWrite> out;
    for (const RegWrite& w : Writes())
      if (w[0] == offset)
        out.push_back(w);
    return out;
  }
  // Declared before packet_gen, which is built with its address, so it is destroyed after it.
  Zyn5StandIn device;
  std::unique_ptr<ZYN5_PacketGen> packet_gen;
};

TEST_F(Zyn56MemManager, VersionsAndDram) {
  struct Case {
    bool zyn6;
    uint32_t major, minor, dram;
    int result;
  };
  for (const Case& c : {Case{false, 2, 1, 0x80000000, 1}, Case{false, 2, 3, 0, 1}, Case{false, 3, 0, 0, 0},
                        Case{true, 2, 0, 0x80000003, 1}, Case{true, 2, 1, 0, 1}, Case{true, 3, 0, 0, 0}}) {
    std::unique_ptr<DramMemManagerModule> m;
    if (c.zyn6)
      m = Gen<ZYN6_MemManager>(c.major, c.minor, c.result, c.dram);
    else
      m = Gen<ZYN5_MemManager>(c.major, c.minor, c.result, c.dram);
    // Bit 31 of the status word tells whether DRAM is present: 0x80000003 gives 1 and 0 gives 0. A
    // refused driver reports 0 even when the bit is set.
    EXPECT_EQ(m->HasDram(), c.result ? c.dram >> 31 : 0u);
    if (c.result == 0) {
      EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
      EXPECT_EQ(m->Reset(), 0);
      EXPECT_EQ(m->SetTransferBuffer(32), 0);
      EXPECT_TRUE(Writes().empty()) << "a refused version reaches no register";
    }
  }
  // Init is not called on this one, so the query has to fail before it gets to a register.
  ZYN5_MemManager unbound(&device, &m_device->RegisterBus(), Logger());
  unsigned done = 9;
  EXPECT_EQ(unbound.CheckDramInitDone(0, false, &done), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);

  auto m = Gen<ZYN5_MemManager>(2, 0);
  EXPECT_EQ(m->ResetDram(true), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x54, ~1u, 1}}));
  // Bit 1 is set and bit 0 clear, so bank 7 and bank 0 must give different answers from the same
  // word.
  Board().Poke(kBase + 0x50, 0x80000002);
  EXPECT_EQ(m->CheckDramInitDone(7, false, &done), 1);
  EXPECT_EQ(done, 1u) << "any bank but 0 tests bit 1";
  EXPECT_EQ(m->CheckDramInitDone(0, false, &done), 1);
  EXPECT_EQ(done, 0u);
  // Waiting: calibration that never comes ends after 8 s of the clock; one
  // that comes ends at once.
  const uint64_t t0 = m_clock->NowNs();
  // A calibration that runs out of time is still a successful call; only done tells the caller
  // that the bit did not come.
  EXPECT_EQ(m->CheckDramInitDone(0, true, &done), 1);
  EXPECT_EQ(done, 0u);
  EXPECT_GE(m_clock->NowNs() - t0, 8000000000ull);
  EXPECT_LE(m_clock->NowNs() - t0, 8002000000ull);
  // Bit 0 appears after four polls, which at one a millisecond makes the 4000000 ns expected
  // below.
  m_board->DramCalibratesAfter(kBase, 0x1, 4);
  const uint64_t t1 = m_clock->NowNs();
  EXPECT_EQ(m->CheckDramInitDone(0, true, &done), 1);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(m_clock->NowNs() - t1, 4000000u) << "one read a millisecond until the bit comes";
}

TEST_F(Zyn56MemManager, SizesPerFamily) {
  auto z5 = Gen<ZYN5_MemManager>(2, 0);
  auto z6 = Gen<ZYN6_MemManager>(2, 0);
  struct Case {
    const char* what;
    bool zyn6;
    std::function<int()> call;
    int result;
    uint32_t offset;
    uint32_t value; // whole-register value written first to offset
    const char* message;
  };
  // Transfer buffers count 32-byte words: 0x10020 / 32 = 0x801. A ZYN5 chunk is stored as words
  // less one, 1024 / 32 - 1 = 31, but a ZYN6 chunk as plain words, 96 / 32 = 3. Circular sizes use
  // 16-byte units on ZYN5, 4096 / 16 = 256, and 9-byte units on ZYN6, 4104 / 9 = 456. Memory areas
  // use the same units less one: 0x10000 / 16 - 1 = 0xFFF and 9000 / 9 - 1 = 999.
  const Case cases[] = {
      {"transfer buffer", false, [&] { return z5->SetTransferBuffer(0x10020); }, 1, 0x94, 0x801, nullptr},
      {"odd transfer buffer", true, [&] { return z6->SetTransferBuffer(100); }, 0, 0, 0,
       "The transfer buffer size has to be a multiple of 32"},
      {"ZYN5 chunk", false, [&] { return z5->SetChunkSize(1024); }, 1, 0x98, 31, nullptr},
      {"ZYN5 chunk of 3 words", false, [&] { return z5->SetChunkSize(96); }, 0, 0, 0, "has to be a power of two"},
      {"ZYN6 chunk", true, [&] { return z6->SetChunkSize(96); }, 1, 0x98, 3, nullptr},
      {"ZYN5 circular size", false, [&] { return z5->WritePortSetCircularBufferSize(4096); }, 1, 0x2C, 256, nullptr},
      {"ZYN6 circular size", true, [&] { return z6->WritePortSetCircularBufferSize(4096); }, 0, 0, 0,
       "DRAM circular buffer size has to be a multiple of 9"},
      {"ZYN6 circular size of 9s", true, [&] { return z6->WritePortSetCircularBufferSize(4104); }, 1, 0x2C, 456,
       nullptr},
      {"ZYN5 area", false, [&] { return z5->SetCircularBufferMemoryArea(0x10000); }, 1, 0x30, 0xFFF, nullptr},
      {"ZYN6 area", true, [&] { return z6->SetCircularBufferMemoryArea(9000); }, 1, 0x30, 999, nullptr},
  };
  for (const Case& c : cases) {
    Mark();
    EXPECT_EQ(c.call(), c.result) << c.what;
    const auto w = Writes();
    if (c.result) {
      ASSERT_FALSE(w.empty()) << c.what;
      // Only the first write is compared, because a setter may go on to other registers, as
      // SetTransferBuffer does with the interface register below.
      EXPECT_EQ(w.front(), (RegWrite{c.offset, 0, c.value})) << c.what;
    } else {
      EXPECT_TRUE(w.empty()) << c.what;
      EXPECT_TRUE(Logged(c.message)) << c.what;
    }
  }
  Mark();
  z5->SetTransferBuffer(64);
  const auto w = WritesTo(kInterface);
  // Bit 2 goes low, high and low again, so the pulse has a rising edge whatever state the bit was
  // in before.
  EXPECT_EQ(w, (std::vector<RegWrite>{{kInterface, ~4u, 0}, {kInterface, ~4u, 4}, {kInterface, ~4u, 0}}));
  unsigned chunk = 0;
  z6->GetChunkSize(&chunk);
  EXPECT_EQ(chunk, 96u);
  unsigned size = 0;
  // 4104 is the last size accepted; the refused 4096 has left no trace in the driver.
  z6->WritePortGetCircularBufferSize(&size);
  EXPECT_EQ(size, 4104u);
  EXPECT_EQ(z6->GetCircularBufferMemoryArea(), 9000u);
  EXPECT_TRUE(Logged("WritePortSetCircularBufferSize(4096) -> 0"));
  EXPECT_EQ(ZYN6_MemManager::GetMemWidthBytes(), 9u);

  // The count runs at 250000 per millisecond and stops at 1000000000, so 5000 ms, which would need
  // 1250000000, is cut to the limit. The register is zeroed first, then the count goes in with bit
  // 31 clear, and bit 31 is set last without touching the count. A timeout of 0 ends after the
  // zeroing.
  struct Timeout {
    float ms;
    std::vector<RegWrite> writes;
  };
  for (const Timeout& t : {Timeout{1, {{0x9C, 0, 0}, {0x9C, 0, 250000}, {0x9C, 0x7FFFFFFF, 0x80000000}}},
                           Timeout{5000, {{0x9C, 0, 0}, {0x9C, 0, 1000000000}, {0x9C, 0x7FFFFFFF, 0x80000000}}},
                           Timeout{0, {{0x9C, 0, 0}}}}) {
    Mark();
    EXPECT_EQ(z5->SetTimeout(t.ms), 1) << t.ms;
    EXPECT_EQ(Writes(), t.writes) << t.ms;
  }
}

TEST_F(Zyn56MemManager, HostReadResetAndOverflow) {
  auto v21 = Gen<ZYN5_MemManager>(2, 1);
  const uint64_t t0 = m_clock->NowNs();
  EXPECT_EQ(v21->ResetHostReadPort(), 1);
  // Version 2.1 holds bit 4 high around the pulse of bit 0; version 2.0 below pulses bit 0 alone.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x60, ~16u, 16}, {0x60, ~1u, 1}, {0x60, ~1u, 0}, {0x60, ~16u, 0}}));
  EXPECT_EQ(m_clock->NowNs() - t0, 1000000u);
  auto v20 = Gen<ZYN5_MemManager>(2, 0);
  EXPECT_EQ(v20->ResetHostReadPort(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x60, ~1u, 1}, {0x60, ~1u, 0}}));

  auto z6 = Gen<ZYN6_MemManager>(2, 0);
  // The families read different bits: 0x40 in the status or bit 17 of the FIFO word is an overflow
  // for ZYN5, and 0x08 is one for ZYN6, while 0x02 is not. A status of all ones fails the ZYN6
  // call but still reports an overflow.
  struct Case {
    bool zyn6;
    uint32_t fifo, status;
    int result;
    bool overflow;
  };
  for (const Case& c : {Case{false, 0, 0xFFFFFFFF, 1, true}, Case{true, 0, 0xFFFFFFFF, 0, true},
                        Case{true, 0, 0x02, 1, false}, Case{true, 0, 0x08, 1, true},
                        Case{false, 1u << 17, 0, 1, true}, Case{false, 0, 0x40, 1, true}}) {
    Board().Poke(kBase + 0x80, c.fifo);
    Board().Poke(kBase + kStatus, c.status);
    // Starts as the opposite of the expected answer, so the driver has to write it, even in the
    // case where the call fails.
    bool overflow = !c.overflow;
    EXPECT_EQ(c.zyn6 ? z6->GetMemcommOverflow(&overflow) : v20->GetMemcommOverflow(&overflow), c.result)
        << c.zyn6 << " " << c.status;
    EXPECT_EQ(overflow, c.overflow) << c.zyn6 << " " << c.status;
  }
  EXPECT_TRUE(Logged("FIFOControllerControl overflow, register value: 0x20000"));
  EXPECT_EQ(v20->GetMemcommOverflow(nullptr), 0);
  EXPECT_TRUE(Logged("Invalid pointer"));

  bool pending = true;
  Board().Poke(kBase + 0x90, 0);
  EXPECT_EQ(v20->HasDataToFlush(&pending), 1);
  EXPECT_FALSE(pending);
  EXPECT_EQ(v20->HasDataToFlush(nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory."));
}

TEST_F(Zyn56MemManager, FlushesEndAndRestoreThePacketGeneratorTimeout) {
  ASSERT_EQ(packet_gen->SetTimeout(50), 1);
  // Taken after SetTimeout(50) and before any flush, this is the word that a ZYN5 flush must put
  // back.
  const uint32_t timeout_reg = Board().Peek(kPacketGenBase + 0x14);
  auto z5 = Gen<ZYN5_MemManager>(2, 0);
  auto z6 = Gen<ZYN6_MemManager>(2, 0);
  struct Case {
    bool zyn6;
    unsigned busy_reads; // status reads that show bits 11 and 13
    int result;
  };
  for (const Case& c : {Case{false, 3, 1}, Case{true, 3, 1}, Case{false, Gen7Board::kFlushNeverEnds, 0},
                        Case{true, Gen7Board::kFlushNeverEnds, 0}}) {
    unsigned reads = 0;
    std::vector<uint32_t> timeouts;
    // The 5 is a count of 32-byte words left to flush, which the log lines report as 160 bytes.
    m_board->Zyn56FlushBusyFor(kBase, c.busy_reads, 5);
    Board().OnRead(kBase + 0x90, [&](uint32_t, uint32_t&) { ++reads; });
    Board().OnWrite(kPacketGenBase + 0x14, [&](uint32_t, uint32_t, uint32_t& v) { timeouts.push_back(v); });
    const int rc = c.zyn6 ? z6->GenerateFlushData() : z5->GenerateFlushData();
    EXPECT_EQ(rc, c.result) << c.zyn6 << " " << c.busy_reads;
    EXPECT_EQ(Reg(kInterface) & 1, 0u) << "flush enable clear afterwards";
    if (c.result == 0) {
      EXPECT_TRUE(Logged("DMA Flush was unable to finish. 160 bytes left. Status: 1, 1, 0"));
      EXPECT_LE(reads, 104u) << "ends after 100 reads without progress";
    }
    if (!c.zyn6) {
      ASSERT_FALSE(timeouts.empty());
      // Values written during the flush are free; only the last write has to match, and it must do
      // so after a failed flush too.
      EXPECT_EQ(timeouts.back(), timeout_reg) << "the packet generator's timeout is restored";
    } else {
      EXPECT_TRUE(timeouts.empty()) << "the ZYN6 flush leaves the packet generator alone";
    }
    // The hooks on 0x90 and on the timeout register refer to locals of this iteration, so they
    // must be gone before it ends.
    Board().OnRead(kBase + kStatus, nullptr);
    Board().OnRead(kBase + 0x90, nullptr);
    Board().OnWrite(kPacketGenBase + 0x14, nullptr);
  }
  EXPECT_TRUE(Logged("DMA flush finished, 160B left"));

  // The sized flush: 0 bytes only touches the timeout.
  Mark();
  EXPECT_EQ(z5->GenerateFlushData(0u), 1);
  EXPECT_TRUE(WritesTo(0x18).empty());
  // Clears the busy bits, 11 and 13, so that the sized flush finds an idle module.
  Board().Poke(kBase + kStatus, 0);
  EXPECT_EQ(z6->GenerateFlushData(4096u), 1);
  // The size goes to the register in bytes, not scaled to words.
  EXPECT_EQ(Reg(0x18), 4096u);
}

} // namespace
