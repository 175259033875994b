// The DRAM flow controller, P2P packer and dispatcher and XDMA control IPs
// against a simulated PCIe board.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_P2p.h"
#include "gen4/ips/Gen4_XdmaControl.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Pokes register values into the simulated board, calls a driver, then checks the returned code,
// the registers and the log. The paged IPs need Layout before Enumerate, because the drivers take
// the version and page counts from those registers. Page 0 holds the registers an IP shares, and
// instance or channel n has its own on page n + 1. Steps within a test build on registers left by
// earlier ones, so their order matters.
constexpr unsigned kBase = 0x40000;
// 14 - 4 = 10 puts the pages 0x400 bytes apart, so page 2 starts at 0x40800. Layout has to write
// the same two widths or At() misses the driver's registers.
constexpr unsigned kPageShift = 10; // AXI width 14, page width 4

class Gen4FlowIps : public Gen4IpTest {
protected:
  // A paged IP at kBase with a version, controlled and uncontrolled pages.
  void Layout(unsigned version, unsigned controlled, unsigned uncontrolled = 0, unsigned registers = 104) {
    board().Poke(kBase + 4, version);
    // Three controlled pages, two uncontrolled ones and 104 registers pack to 0x00680203.
    board().Poke(kBase + 12, controlled | (uncontrolled << 8) | (registers << 16));
    board().Poke(kBase + 16, 14 | (4 << 8));
  }
  unsigned At(int page, unsigned offset) const { return kBase + (unsigned(page) << kPageShift) + offset; }
};

} // namespace

TEST_F(Gen4FlowIps, DramFlowController) {
  Gen4_DramFlowController dram(*m_pcie, *m_logger);
  uint64_t size = 0;
  EXPECT_EQ(dram.GetDramSize(size), -8);
  EXPECT_TRUE(LoggedLine("IP 'DramFlowController' is not enumerated."));
  Layout(1 << 16, 3);
  ASSERT_EQ(dram.Enumerate(kBase), 0);
  int instances = 0;
  EXPECT_EQ(dram.GetNofDramInstances(instances), 0);
  EXPECT_EQ(instances, 2);
  board().Poke(At(0, 0x40), 0x10000000);
  board().Poke(At(0, 0x38), 64);
  EXPECT_EQ(dram.GetDramSize(size), 0);
  // 2^28 from 0x40 times 64 from 0x38 is 2^34; the expected 2^35 is twice that, with two instances
  // present.
  EXPECT_EQ(size, 34359738368ull);
  EXPECT_EQ(dram.ValidateInstance(2), -9);
  EXPECT_TRUE(LoggedLine("Invalid DRAM instance '2', supported range is [0, 1]."));

  // An empty range is a bad argument (-1), an end past the DRAM is out of range (-9). The end is
  // inclusive: with 0x10000000 in register 0x40 the last valid address is 0x0FFFFFFF.
  EXPECT_EQ(dram.SetDramFifoRange(100, 100), -1);
  EXPECT_EQ(dram.SetDramFifoRange(0, 0x10000000), -9);
  EXPECT_TRUE(LoggedLine("DRAM FIFO addresses out of range. Supported range: [0, 268435455]"));
  board().Poke(At(0, 0x28), 0x4);
  EXPECT_EQ(dram.SetDramFifoRange(16, 4096), 0);
  EXPECT_EQ(board().Peek(At(0, 0x2C)), 16u);
  EXPECT_EQ(board().Peek(At(0, 0x30)), 4096u);
  EXPECT_EQ(board().Peek(At(0, 0x28)), 0x4u) << "reset bit cleared, others kept";

  board().Poke(At(0, 0x44), 25);
  board().Poke(At(0, 0x54), 100);
  EXPECT_EQ(dram.LogStallCounters(), 0);
  EXPECT_TRUE(LoggedLine("Input stall ratio 25%"));

  board().Poke(At(1, 0x0C), 3);
  board().Poke(At(2, 0x0C), 5);
  uint64_t fill = 0;
  EXPECT_EQ(dram.GetDramFifoFill(fill), 0);
  EXPECT_EQ(fill, 8u * 64);

  Gen4_DramFlowController one_page(*m_pcie, *m_logger);
  // The only controlled page is the shared one, so no instance is left, and that is an error
  // rather than a count of 0.
  Layout(1 << 16, 1);
  ASSERT_EQ(one_page.Enumerate(kBase), 0);
  EXPECT_EQ(one_page.GetNofDramInstances(instances), -9);
}

TEST_F(Gen4FlowIps, PackerChannelsModesAndErrors) {
  Gen4_P2pPacker packer(*m_pcie, *m_logger);
  Layout(1 << 16, 5);
  ASSERT_EQ(packer.Enumerate(kBase), 0);
  int channels = 0;
  EXPECT_EQ(packer.GetNofChannels(channels), 0);
  EXPECT_EQ(channels, 4);
  EXPECT_EQ(packer.ValidateChannel(4), -1);
  EXPECT_TRUE(LoggedLine("Invalid channel '4', supported range is [0, 3]."));
  EXPECT_EQ(packer.SetChannelMuxMode(0x14), 0);
  EXPECT_EQ(board().Peek(At(0, 0x28)) & 0x14, 0x14u);
  // Bit 0 of the mode is not passed on: 0x1 leaves bits 0, 2 and 4 clear, which also removes the
  // 0x14 set before.
  EXPECT_EQ(packer.SetChannelMuxMode(0x1), 0);
  EXPECT_EQ(board().Peek(At(0, 0x28)) & 0x15, 0u);
  // Page 2 belongs to channel 1. 0x21 sets bits 0 and 5, matching the first and last of the six
  // flags in the log line.
  board().Poke(At(2, 0x00), 0x21);
  uint32_t flags = 0;
  EXPECT_EQ(packer.CheckError(flags), 0);
  EXPECT_EQ(flags, 0x21u);
  EXPECT_TRUE(LoggedLine("Error(s) detected ch 1, header fifo overflow 1, header fifo underflow 0,metadata fifo "
                         "overflow 0, metadata fifo underflow 0,data fifo overflow 0, data fifo underflow 1"));
  board().Poke(At(3, 0x08), 4096);
  uint32_t chunk = 0;
  EXPECT_EQ(packer.GetMaxChunkSize(2, chunk), 0);
  EXPECT_EQ(chunk, 4096u);
  Layout(2 << 16, 5);
  Gen4_P2pPacker newer(*m_pcie, *m_logger);
  EXPECT_EQ(newer.Enumerate(kBase), -9);
  EXPECT_TRUE(LoggedLine("Module version check failed."));
}

TEST_F(Gen4FlowIps, DispatcherBuffers) {
  Gen4_P2pDispatcher d(*m_pcie, *m_logger);
  Layout((1 << 16) | 1, 3, 2);
  ASSERT_EQ(d.Enumerate(kBase), 0);
  const uint64_t records[16] = {0x100000000ull, 0x2000}, metadata[16] = {0x10000, 0x20000},
                 markers[16] = {0x3000, 0x3014};
  board().ClearWriteLog();
  // The count is checked against the 16 entries before the first write, so a refused call leaves
  // no partly written set.
  EXPECT_EQ(d.SetBuffers(0, 17, records, 4096, 64, metadata, 256, markers), -1);
  EXPECT_TRUE(board().WriteLog().empty());
  EXPECT_EQ(d.SetBuffers(1, 2, records, 4096, 64, metadata, 256, markers), 0);
  EXPECT_EQ(board().WriteLog().size(), 4u + 2 * 6);
  // The metadata address is held 2 higher than given, 0x10000 as 0x10002, and GetBuffers takes the
  // 2 off again.
  EXPECT_EQ(board().Peek(At(2, 0x94)), 0x10002u);
  EXPECT_EQ(board().Peek(At(2, 0x54)), 1u);

  int64_t n = 0, rsize = 0, msize = 0;
  uint64_t r[16], m[16], k[16];
  EXPECT_EQ(d.GetBuffers(1, n, r, rsize, m, msize, k), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(rsize, 4096);
  EXPECT_EQ(msize, 256);
  EXPECT_EQ(r[0], 0x100000000ull);
  EXPECT_EQ(m[0], 0x10000u);
  EXPECT_EQ(k[1], 0x3014u);
  // Channel 0 has no buffers set, yet all entries are filled in, so a caller's arrays need 16
  // elements even when n comes back as 0.
  board().Poke(At(1, 0x94 + 4 * 15), 1);
  EXPECT_EQ(d.GetBuffers(0, n, r, rsize, m, msize, k), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m[15], 0u) << "all 16 entries read; a pair below 2 reads as 0";

  EXPECT_EQ(d.UnlockBuffers(1, 0x10000), -1);
  board().ClearWriteLog();
  EXPECT_EQ(d.UnlockBuffers(1, 0x8001), 0);
  ASSERT_EQ(board().WriteLog().size(), 1u);
  EXPECT_EQ(board().WriteLog()[0], std::make_pair(At(3 + 1, 0), 0x8001u)) << "page P + channel";

  EXPECT_EQ(d.SetWriteLock(true), 0);
  bool on = false;
  EXPECT_EQ(d.GetWriteLock(on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(d.Enable(true), 0);
  EXPECT_EQ(d.IsEnabled(on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(d.Reset(), 0);
  EXPECT_EQ(board().Peek(At(0, 0x28)) & 1, 0u);
}

TEST_F(Gen4FlowIps, XdmaControl) {
  Gen4_XdmaControl x(*m_pcie, *m_logger);
  EXPECT_EQ(x.EnableIrqGenerator(false), -8);
  EXPECT_TRUE(LoggedLine("IP 'XdmaControl' is not enumerated."));
  // No Layout here: this IP enumerates without version or page registers.
  ASSERT_EQ(x.Enumerate(kBase), 0);
  board().Poke(kBase + 0xB0, 0x3);
  EXPECT_EQ(x.EnableIrqGenerator(false), 0);
  // Bit 4 disables the generator, so switching it off sets the bit (0x3 to 0x13) and switching it
  // on clears it.
  EXPECT_EQ(board().Peek(kBase + 0xB0), 0x13u);
  EXPECT_EQ(x.EnableIrqGenerator(true), 0);
  EXPECT_EQ(board().Peek(kBase + 0xB0), 0x3u);
  EXPECT_EQ(x.ResetTestPattern(), 0);
  EXPECT_EQ(board().Peek(kBase + 0xB0) & 1, 0u);
  EXPECT_EQ(x.EnableTestPattern(false), 0);
  EXPECT_EQ(board().Peek(kBase + 0xB0), 0x0u);
}
