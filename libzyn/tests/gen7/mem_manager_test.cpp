// The Gen7 memory-manager driver against the simulated board; its flushes
// go through the open device's packet generator.
#include "gen7/ZYNGen7_MemManager.h"
#include "GenericModules/GenMod_PacketGen.h"
#include "ModuleTest.h"
#include "SimClock.h"

using namespace zyntest;

namespace {

// Builds the driver by hand on the open device's register bus. The device pointer goes in
// separately, because a flush uses it to reach the packet generator and shorten its timeout.
class MemManager : public Gen7ModuleTest {
protected:
  static constexpr uint32_t kStatus = 0x14;
  static constexpr uint32_t kInterface = 0x1C;

  // A null device is allowed here. Mark() starts the command record afresh, so a test sees only
  // what it causes itself.
  std::unique_ptr<ZYNGen7_MemManager> Make(ZYNGen7* device) {
    std::unique_ptr<ZYNGen7_MemManager> m(new ZYNGen7_MemManager(device, &m_device->RegisterBus(), Logger()));
    Mark();
    return m;
  }
  // Init needs the type word, 12, at the base and the version at offset 4, so both are written
  // first.
  std::unique_ptr<ZYNGen7_MemManager> Gen(uint32_t major, uint32_t minor) {
    auto m = Make(m_device);
    Board().Poke(kBase, 12);
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(m->Init(kBase), 1);
    Mark();
    return m;
  }
  uint64_t NowMs() { return m_clock->NowNs() / 1000000; }
  uint32_t PacketGenTimeoutAddress() { return m_device->PacketGenerator()->GetBaseAddress() + 0x14; }
};

TEST_F(MemManager, VersionsAndUnboundDriver) {
  auto m = Make(m_device);
  char name[64] = {};
  m->GetModuleName(name);
  EXPECT_STREQ(name, "MemManager");
  m->GetModuleName(nullptr);
  EXPECT_EQ(m->GetCircularBufferMemoryArea(), 0x7FFFFFFFu);
  bool overflow = false;
  // Elements of a braced list are evaluated in order, so the calls run as written, and the error
  // checked below is the last one recorded.
  for (int rc : {m->Reset(), m->BypassDRAM(true), m->GetMemcommOverflow(&overflow), m->WritePortStart()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_EQ(m->SetTransferBuffer(32), 0) << "unguarded: the adaptor refuses";
  EXPECT_TRUE(NewCommands().empty());

  // The major decides: 2.0 is refused, while 1.4 further down is accepted.
  Board().Poke(kBase + 4, 2u << 16);
  EXPECT_EQ(m->Init(kBase), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
  Mark();
  EXPECT_EQ(m->Reset(), 0);
  EXPECT_EQ(m->SetTransferBuffer(32), 0);
  EXPECT_TRUE(Writes().empty()) << "a refused version reaches no register";
  Board().Poke(kBase + 4, 1u << 16 | 4);
  EXPECT_EQ(m->Init(kBase), 1);
}

TEST_F(MemManager, SizesInWordsAndResetOrder) {
  auto m = Gen(1, 0);
  EXPECT_EQ(m->SetTransferBuffer(0x10020), 1);
  // The size is stored in units of 32 bytes, 0x10020 / 32 = 0x801. The pulse on bit 2 of the
  // interface register comes after the size.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x94, 0, 0x801}, {kInterface, ~4u, 0}, {kInterface, ~4u, 4},
                                             {kInterface, ~4u, 0}}));
  EXPECT_EQ(m->SetTransferBuffer(100), 0);
  EXPECT_TRUE(Logged("The transfer buffer size has to be a multiple of 32\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(m->WritePortSetCircularBufferSize(4096), 1);
  // The circular buffer is counted in 16-byte words, 4096 / 16 = 256, and the getter multiplies
  // back.
  EXPECT_EQ(Reg(0x2C), 256u);
  unsigned v = 0;
  EXPECT_EQ(m->WritePortGetCircularBufferSize(&v), 1);
  EXPECT_EQ(v, 4096u);
  EXPECT_EQ(m->SetCircularBufferMemoryArea(0x10000), 1);
  // The area is stored as its last word, 0x10000 / 16 - 1 = 0xFFF; the getter adds the one again
  // before it multiplies.
  EXPECT_EQ(Reg(0x30), 0xFFFu);
  EXPECT_EQ(m->GetCircularBufferMemoryArea(), 0x10000u);
  Board().Poke(kBase + 0x90, 3);
  EXPECT_EQ(m->GetRemainingTransferBufferBytes(&v), 1);
  EXPECT_EQ(v, 96u);
  // Every bit except bit 0 is set, so an answer of 0 shows that only bit 0 is passed on.
  Board().Poke(kBase + 0x80, 0xFFFFFFFE);
  EXPECT_EQ(m->GetFIFOControllerStatus(&v), 1);
  EXPECT_EQ(v, 0u);

  // Drops the writes of the setters above, so that the first four entries really are the reset's
  // own.
  Writes();
  EXPECT_EQ(m->Reset(), 1);
  const auto w = Writes();
  ASSERT_GE(w.size(), 6u);
  EXPECT_EQ((std::vector<RegWrite>(w.begin(), w.begin() + 4)),
            (std::vector<RegWrite>{{0x20, 0, 0}, {0x60, 0, 0}, {0x40, 0, 0}, {0x10, 0, 0}}));
  EXPECT_EQ((std::vector<RegWrite>(w.end() - 2, w.end())),
            (std::vector<RegWrite>{{kInterface, ~16u, 16}, {kInterface, ~16u, 0}}))
      << "the Gen7 reset ends with the interface FIFO";
  EXPECT_EQ(Reg(0x10), 4u) << "circular mode off holds the counter reset";
}

TEST_F(MemManager, OverflowBitsOfTheStatus) {
  auto m = Gen(1, 0);
  struct Case {
    uint32_t status;
    bool overflow;
    int result;
  };
  // Bits 6 and 18 count as overflow, while bits 10 and 19 must not. A word of all ones reports an
  // overflow and yet answers 0.
  for (const Case& c : {Case{0, false, 1}, Case{1u << 10, false, 1}, Case{1u << 6, true, 1}, Case{1u << 18, true, 1},
                        Case{1u << 19, false, 1}, Case{0xFFFFFFFF, true, 0}}) {
    Board().Poke(kBase + kStatus, c.status);
    // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
    bool overflow = !c.overflow;
    EXPECT_EQ(m->GetMemcommOverflow(&overflow), c.result) << c.status;
    EXPECT_EQ(overflow, c.overflow) << c.status;
  }
  EXPECT_TRUE(Logged("MemManager overflow, register value: 0x40000\n"));
  EXPECT_EQ(m->GetMemcommOverflow(nullptr), 0);
}

TEST_F(MemManager, FlushEndsWhenTheBusyBitClearsAndRestoresThePacketTimeout) {
  ASSERT_TRUE(m_device->PacketGenerator()->IsInitialized()) << "the open bound the packet generator";
  // A timeout of 1000 is held in the register as 249999999, that is 1000 * 250000 - 1. The checks
  // below look for this word after the flush has changed it.
  ASSERT_EQ(m_device->PacketGenerator()->SetTimeout(1000), 1);
  auto m = Gen(1, 0);
  struct Case {
    unsigned busy_polls; // reads that still show bit 11; 1000 never clears
    int result;
    const char* message;
  };
  // The driver reads the status at most 100 times. With 99 busy reads the hundredth still ends the
  // flush well; one that stays busy fails.
  for (const Case& c : {Case{0, 1, nullptr}, Case{5, 1, nullptr}, Case{99, 1, nullptr},
                        Case{1000, 0, "DMA Flush was unable to finish. 64 bytes left.\n"}}) {
    // Two units of 32 bytes remain in the buffer, which gives the 64 bytes of the message.
    Board().Poke(kBase + 0x90, 2);
    m_board->FlushBusyFor(kBase, c.busy_polls == 1000 ? Gen7Board::kFlushNeverEnds : c.busy_polls);
    const size_t before = Board().Commands().size();
    const uint64_t t0 = NowMs();
    EXPECT_EQ(m->GenerateFlushData(), c.result) << c.busy_polls;
    EXPECT_GE(NowMs() - t0, 1u) << "a packet's time to leave, on the library clock";
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    unsigned reads = 0;
    const auto all = Board().Commands();
    // Counts only this flush's reads (command 31) of the status register, starting from the
    // position noted before the call. No busy read gives 1, five give 6, and the endless case
    // stops at 100.
    for (size_t i = before; i < all.size(); ++i)
      reads += all[i][0] == 31 && all[i][1] == kBase + kStatus;
    EXPECT_EQ(reads, std::min(c.busy_polls + 1, 100u)) << c.busy_polls;
    EXPECT_EQ(Reg(kInterface) & 1, 0u) << "flush enable cleared on every path";
    EXPECT_EQ(Board().Peek(PacketGenTimeoutAddress()), 249999999u) << "packet timeout restored";
  }
}

TEST_F(MemManager, SizedFlushWritesItsLengthAndRestoresTheTimeout) {
  ASSERT_EQ(m_device->PacketGenerator()->SetTimeout(1000), 1);
  auto m = Gen(1, 0);
  Board().Poke(kBase + kStatus, 0);
  EXPECT_EQ(m->GenerateFlushData(0u), 1);
  EXPECT_EQ(Reg(0x18), 0u);
  // The busy bit now never clears, so the flush times out. It must still drop the flush enable and
  // put the packet timeout back.
  Board().Poke(kBase + kStatus, 1u << 11);
  EXPECT_EQ(m->GenerateFlushData(512u), 0);
  EXPECT_EQ(Reg(0x18), 512u);
  EXPECT_TRUE(Logged("Timeout when flushing 1024 bytes. Flush length: 512.\n"));
  EXPECT_TRUE(Logged("Read status register: 0x800.\n"));
  EXPECT_EQ(Reg(kInterface) & 1, 0u);
  EXPECT_EQ(Board().Peek(PacketGenTimeoutAddress()), 249999999u);

  // Without a packet generator there is no timeout to shorten.
  auto lone = Make(nullptr);
  Board().Poke(kBase + 4, 1u << 16);
  ASSERT_EQ(lone->Init(kBase), 1);
  // Both forms of the flush need the packet generator and answer 0 without a device, even though
  // the driver itself is initialized.
  EXPECT_EQ(lone->GenerateFlushData(64u), 0);
  EXPECT_EQ(lone->GenerateFlushData(), 0);
}

} // namespace
