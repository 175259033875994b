// The PCIe transport against the fake kernel driver and a simulated board.
#include "CloseKinds.h"
#include "FakePCIeDriver.h"
#include "TransportFixture.h"
#include "hwif/PCIe_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zyntest;
using namespace zyn::pcie;

namespace {

// Make hands this base to the transport, and the tests poke and peek the engine's registers at
// offsets from the same constant, so both sides must keep using one value.
constexpr unsigned kXdmaBase = 0x100000;

// Each test builds its own board with Make and then checks both ends: what the transport answers
// through m_pcie, and what reached the driver or the board through m_node and board().
class PCIeTransportTest : public TransportTest {
protected:
  // A board on bus 3, slot 4; its transport opened unless told otherwise.
  PCIe_linux* Make(unsigned pid, unsigned engine, unsigned revision, unsigned tlp = 256, bool open = true) {
    // Only the four fields below are replaced, so everything else stays that of the Zyn5 profile
    // whatever pid a test passes.
    BoardProfile profile = profiles::Zyn5Pcie();
    profile.product_id = pid;
    profile.dma_engine = engine;
    profile.dma_revision = revision;
    profile.tlp_size = tlp;
    // Every call adds another board and points m_node at it, so after a second Make in one test,
    // board() and m_node mean the newest board only.
    m_node = &m_driver->AddBoard(profile);
    int fd = zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR);
    // The third argument is the location, with the bus in the upper 16 bits and the slot in the
    // lower: bus 3, slot 4 gives 0x30004. Address() must answer the same word.
    m_pcie.reset(new PCIe_linux(pid, fd, (3 << 16) | 4));
    m_pcie->SetTraceLogger(m_logger.get());
    m_pcie->SetXdmaBaseAddress(kXdmaBase);
    // The logger and the engine base are set before this, so Open can already log and reach the
    // engine. With open false, m_opened keeps its former value.
    if (open)
      m_opened = m_pcie->Open();
    return m_pcie.get();
  }
  SimBoard& board() { return m_node->board; }

  // Members are destroyed in reverse order, so the transport goes before the fake driver it was
  // opened through. Keep m_driver declared ahead of m_pcie.
  ScopedFakePCIeDriver m_driver;
  FakePCIeDriver::Node* m_node = nullptr;
  std::unique_ptr<PCIe_linux> m_pcie;
  int m_opened = 0;
};

// The kernel's lock holds between two opens of one node, in one process as
// between two, and goes with its descriptor's close.
TEST(KernelPCIeSystem, ALockedNodeRefusesAnotherOpensLockUntilItsClose) {
  // mkstemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer, and path holds the real name afterwards.
  std::string path = testing::TempDir() + "pcie_node_XXXXXX";
  const int made = mkstemp(&path[0]);
  ASSERT_GE(made, 0);
  close(made);
  zyn::PCIeSystem& sys = zyn::pcie_system();
  // Two separate opens are needed here: a duplicated descriptor would share the first one's open
  // file and could not stand for a rival.
  const int first = sys.Open(path.c_str(), O_RDWR), second = sys.Open(path.c_str(), O_RDWR);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(sys.Lock(first), 0);
  EXPECT_EQ(sys.Lock(first), 0) << "the holder locks again";
  // Cleared so that the EWOULDBLOCK check below can only be met by the refused lock, not by a
  // value left from an earlier call.
  errno = 0;
  EXPECT_EQ(sys.Lock(second), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  sys.Close(first);
  EXPECT_EQ(sys.Lock(second), 0);
  sys.Close(second);
  unlink(path.c_str());
}

// The driver's request numbers are fixed by the driver, not derived by us:
// the fake driver uses the same derivation, so only this table catches a
// wrong one.
TEST(PCIeDriverIoctls, NumbersAreTheDriversOwn) {
  // Each number is written out as a literal on purpose. Replacing one by a macro or a computed
  // value would make the row compare the derivation with itself.
  const struct {
    unsigned long request, number;
  } table[] = {
      {ZYN_IOCTL_GET_VERSION, 0x80086100},
      {ZYN_IOCTL_ALLOC_DMA_BUFFER, 0xC0086101},
      {ZYN_IOCTL_GET_DMA_BUFFER, 0xC0086102},
      {ZYN_IOCTL_WRITE_REG, 0x40086103},
      {ZYN_IOCTL_READ_REG, 0xC0086104},
      {ZYN_IOCTL_REQUEST_DMA, 0x40086105},
      {ZYN_IOCTL_REQUEST_DMA_P2P, 0x40086106},
      {ZYN_IOCTL_WAIT_DMA, 0xC0086107},
      {ZYN_IOCTL_RELEASE_DMA, 0xC0086108},
      {ZYN_IOCTL_GET_DEVICE_INFO, 0x80086109},
      {ZYN_IOCTL_GET_PHYSICAL_ADDRESS, 0xC008610A},
      {ZYN_IOCTL_GET_FILLED, 0x8008610B},
      {ZYN_IOCTL_GET_PENDING, 0x8008610C},
      {ZYN_IOCTL_READ_CONFIG, 0x8008610F},
      {ZYN_IOCTL_WRITE_CONFIG, 0x40086110},
      {ZYN_IOCTL_CLEAR_SCHED, 0x6111},
      {ZYN_IOCTL_DMA_RESET, 0x6112},
      {ZYN_IOCTL_DMA_ABORT, 0x6113},
      {ZYN_IOCTL_SET_MODE, 0x6114},
      {ZYN_IOCTL_FREE_DMA_BUFFERS, 0x6115},
      {ZYN_IOCTL_GET_MAX_DMA_BUFFERS, 0x80086116},
      {ZYN_IOCTL_ACK_USER_BUFFER, 0x6117},
  };
  // The name is looked up by the literal number, so a row also fails when the name table has no
  // entry for that request.
  for (const auto& row : table) {
    EXPECT_EQ(row.request, row.number) << IoctlName(row.request);
    EXPECT_NE(IoctlName(row.number), nullptr);
  }
  EXPECT_EQ(kDriverVersion, 0x10016u);
}

// Products 49 and 51 open only with engine 2, while 35 opens with engines 0 and 1 as well. The
// mode and mailbox checks run for every row, so they must hold after a refused Open too.
TEST_F(PCIeTransportTest, OpenChecksTheDmaEngineOfZyn4Boards) {
  struct Case {
    unsigned pid, engine;
    int result;
  } cases[] = {{49, 1, 0}, {51, 0, 0}, {49, 2, 1}, {51, 2, 1}, {35, 1, 1}, {35, 0, 1}};
  for (const Case& c : cases) {
    Make(c.pid, c.engine, 4);
    EXPECT_EQ(m_opened, c.result) << c.pid << " engine " << c.engine;
    // The line must be there exactly when Open failed. The last two rows reuse engines 1 and 0,
    // which the first two rows already logged, so the table relies on LoggedLine not finding a
    // line again that an earlier row matched.
    EXPECT_EQ(LoggedLine("Invalid DMA engine version for ZYN4: " + std::to_string(c.engine)), c.result == 0);
    EXPECT_EQ(m_node->mode, 2);
    EXPECT_TRUE(m_pcie->MailboxCheckEnabled());
  }
  // From here on the checks run on the board of the last row, product 35 with engine 0. The
  // time-out is in milliseconds, so the default is one second.
  unsigned timeout = 0;
  EXPECT_EQ(m_pcie->GetTransferTimeout(&timeout), 1);
  EXPECT_EQ(timeout, 1000u);
  EXPECT_EQ(m_pcie->IsPCIeDevice(), 1);
  EXPECT_EQ(m_pcie->Address(), (3u << 16) | 4);
  EXPECT_EQ(m_pcie->HwVersion(), 5);
}

// Register round trip, failed reads, command packets and closing the node
// are the transport contract's (transport_contract_test.cpp).

TEST_F(PCIeTransportTest, FailedReadZeroesTheValue) {
  Make(35, 2, 4);
  board().FailReads(0x1234);
  // Starts at a value other than zero, so the zero below has to come from the failed read.
  unsigned v = 7;
  EXPECT_EQ(m_pcie->ReadRegister(0x1234, &v), 0);
  EXPECT_EQ(v, 0u);
}

TEST_F(PCIeTransportTest, PacketsBeyondTheCommandWordsAreRefused) {
  Make(35, 2, 4);
  unsigned char packet[20] = {17};
  EXPECT_EQ(m_pcie->SendCommand(packet), 0);
  EXPECT_EQ(m_pcie->SendCommand(packet, 4u), 0);
}

TEST_F(PCIeTransportTest, CommandsWaitForTheBoardOnTheClock) {
  Make(35, 2, 4);
  // The board looks busy for three reads and then finishes, so the command must poll on and still
  // succeed, with its value 5 landing in register 0x100.
  board().SetCommandBusyReads(3);
  EXPECT_EQ(m_pcie->SendCommand(30u, 0x100u, 0u, 5u), 1);
  EXPECT_EQ(board().Peek(0x100), 5u);
  // A board that never finishes its command: the four-word form gives up
  // at the first 10 us look past 2 s of clock time, without sleeping for real.
  board().ValueAfterReads(0x90, 0, 1);
  uint64_t start = m_clock->NowNs();
  EXPECT_EQ(m_pcie->SendCommand(30u, 0x100u, 0u, 6u), 0);
  // 200000 looks of 10 us reach exactly 2 s, which is not yet past the limit. The look after that
  // gives up, at 2000010000 ns.
  EXPECT_EQ(m_clock->NowNs() - start, 2000000000ull + 10000ull);
}

// The transport serves only the location it was built with. A location that differs just in its
// slot is refused.
TEST_F(PCIeTransportTest, ConfigurationSpaceOnlyAtItsOwnLocation) {
  Make(35, 2, 4);
  board().ConfigSpace()[1] = 0x12345678;
  unsigned header[16] = {};
  // Taken before the refused call, so the equal count below proves that the driver was never
  // asked.
  unsigned before = m_driver->CallCount(ZYN_IOCTL_READ_CONFIG);
  EXPECT_EQ(m_pcie->ReadPCIConfigurationSpaceHeader((3 << 16) | 5, header), 0);
  EXPECT_TRUE(LoggedLine("Broken pcie_device_location."));
  EXPECT_EQ(m_driver->CallCount(ZYN_IOCTL_READ_CONFIG), before);
  EXPECT_EQ(m_pcie->ReadPCIConfigurationSpaceHeader(m_pcie->Address(), header), 1);
  EXPECT_EQ(header[1], 0x12345678u);
  // The header just read is changed in one word and written back, so the write goes through the
  // driver with the other words as the board had them.
  header[2] = 0xABCD;
  EXPECT_EQ(m_pcie->WritePCIConfigurationSpaceHeader(m_pcie->Address(), header), 1);
  EXPECT_EQ(board().ConfigSpace()[2], 0xABCDu);
}

TEST_F(PCIeTransportTest, MemoryBlocksMoveThroughTheNode) {
  Make(35, 2, 4);
  // The length counts bytes, not words: 16 covers the four words here.
  unsigned out[4] = {1, 2, 3, 4}, in[4] = {};
  EXPECT_EQ(m_pcie->WriteMemBlock32(out, 0x100u, 16u), 1);
  EXPECT_EQ(m_pcie->ReadMemBlock32(in, 0x100u, 16u), 1);
  EXPECT_EQ(std::memcmp(in, out, 16), 0);
  unsigned big = 0;
  // The read starts at 0xFFFFE and gets 2 of its 4 bytes. A short count is a failure, and the log
  // shows that count as the status.
  EXPECT_EQ(m_pcie->ReadMemBlock32(&big, 0xFFFFE, 4u), 0); // only 2 bytes left on the board
  EXPECT_TRUE(LoggedLine("Read failed with status 2."));
}

TEST_F(PCIeTransportTest, Tunnel8051ReadsAndWritesWords) {
  Make(35, 2, 4);
  board().Write8051(0x1234, 0xDEADBEEF);
  unsigned v = 0;
  EXPECT_EQ(m_pcie->Read8051(0x1234, &v), 1);
  EXPECT_EQ(v, 0xDEADBEEFu);
  // The count is in words while addresses count bytes, so the five words land at 0x4100, 0x4104
  // and so on up to 0x4110.
  unsigned words[5] = {1, 2, 3, 4, 0x55667788};
  EXPECT_EQ(m_pcie->Write8051Buffer(0x4100, words, 5), 1);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(board().Read8051(uint16_t(0x4100 + 4 * i)), words[i]);
  // A mailbox request through the tunnel.
  EXPECT_EQ(m_pcie->Send8051Command(20, 0, 0), 1);
  EXPECT_EQ(board().MailboxRequests().back(), 20u);
}

TEST_F(PCIeTransportTest, Tunnel8051RetriesABadChecksumUpToTheLimit) {
  Make(35, 2, 4);
  // Every fifth reply byte of a read (after the handshake byte) is off by one.
  size_t reply = 0;
  // The counter runs on over all attempts and is never reset. It hits the same byte of each
  // attempt only while an attempt takes exactly six reply bytes, the handshake and five more; a
  // change of the reply's length would move the error.
  board().uart_reply_filter = [&reply](size_t, uint8_t& b) {
    if (++reply % 6 == 0)
      ++b;
  };
  unsigned v = 0;
  EXPECT_EQ(m_pcie->Read8051(0x10, &v), 0);
  // Each attempt opens with a command whose first word is 97, so counting those counts the
  // attempts. The default limit is 30.
  unsigned handshakes = 0;
  for (auto& c : board().Commands())
    handshakes += c[0] == 97;
  EXPECT_EQ(handshakes, 30u);
  EXPECT_EQ(m_pcie->FX2SetRetryLimit(0), 0);
  EXPECT_EQ(m_pcie->FX2SetRetryLimit(2), 1);
  EXPECT_EQ(m_pcie->Read8051(0x10, &v), 0);
  // The board's command list still holds the first read's 30 attempts, so two more under the new
  // limit make 32. The limit of 0 was refused and changed nothing.
  handshakes = 0;
  for (auto& c : board().Commands())
    handshakes += c[0] == 97;
  EXPECT_EQ(handshakes, 32u);
}

TEST_F(PCIeTransportTest, ConfigurationManagerSpiLeavesNormalModeOnlyForTheTransaction) {
  Make(35, 2, 4);
  const unsigned base = 0x30000;
  unsigned char tx[6] = {1, 2, 3, 4, 5, 6}, rx[5] = {};
  EXPECT_EQ(m_pcie->ConManSPI(7, tx, 6, rx, 5), 0);
  EXPECT_TRUE(LoggedLine("ConMan PCIe: Interface hardware support missing."));
  // Until the register at base reads 38 the transaction is refused as unsupported, as the call
  // above shows. The same call goes through afterwards.
  board().Poke(base, 38);
  std::vector<unsigned> fifo_writes;
  board().OnWrite(base + 0x400, [&](uint32_t, uint32_t, uint32_t& v) { fifo_writes.push_back(v); });
  board().OnRead(base + 0x400, [](uint32_t, uint32_t& v) { v = 0x44332211; }); // what the FIFO answers
  // Counted only now because opening the device sets the mode as well. The transaction then adds
  // exactly two calls, one leaving mode 2 and one going back to it.
  unsigned set_mode_before = m_driver->CallCount(ZYN_IOCTL_SET_MODE);
  EXPECT_EQ(m_pcie->ConManSPI(7, tx, 6, rx, 5), 1);
  EXPECT_EQ(m_driver->CallCount(ZYN_IOCTL_SET_MODE), set_mode_before + 2);
  EXPECT_EQ(m_node->mode, 2);
  EXPECT_EQ(board().Peek(base + 0x20), 20u);
  // The send length sits in the upper half and the receive length in the lower, here 0x60005.
  EXPECT_EQ(board().Peek(base + 0x2C), (6u << 16) | 5);
  EXPECT_EQ(board().Peek(base + 0x10), 7u);
  // Bytes are packed lowest first, four to a word, and the last word is filled up with zeros: 5
  // and 6 become 0x0605.
  EXPECT_EQ(fifo_writes, (std::vector<unsigned>{0x04030201, 0x0605}));
  EXPECT_EQ(rx[0], 0x11);
  // Five bytes take two FIFO words. The fifth is the low byte of the second word, and every word
  // reads 0x44332211, so it is 0x11 again.
  EXPECT_EQ(rx[4], 0x11);
  // tx holds only 6 bytes, so the limit has to be checked before any byte is taken from it.
  EXPECT_EQ(m_pcie->ConManSPI(7, tx, 1025, rx, 5), 0);
  EXPECT_TRUE(LoggedLine("ConMan PCIe: Attempted to transfer of 1025 bytes, limit is 1024 bytes."));
}

// A configuration manager that never finishes: the transaction gives up on
// the clock and still leaves the driver in normal operation.
TEST_F(PCIeTransportTest, ConfigurationManagerSpiThatStaysBusyGivesUp) {
  Make(35, 2, 4);
  const unsigned base = 0x30000;
  board().Poke(base, 38);
  // This register never leaves 1, so the transaction stays busy for as long as it is polled.
  board().OnRead(base + 0x1C, [](uint32_t, uint32_t& v) { v = 1; });
  unsigned char rx[4] = {};
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(m_pcie->ConManSPI(7, nullptr, 0, rx, 4), 0);
  EXPECT_EQ(m_clock->NowNs() - start, 2000000000ull + 10000ull); // at the first 10 us look past 2 s
  EXPECT_TRUE(LoggedLine("ConMan PCIe: Transaction did not complete."));
  EXPECT_EQ(m_node->mode, 2);
}

TEST_F(PCIeTransportTest, ResetTypes) {
  Make(35, 2, 4);
  EXPECT_EQ(m_pcie->ResetDevice(3), 0);
  // Drops what opening the device wrote, so the log below holds the reset's own writes alone.
  board().ClearWriteLog();
  unsigned reg0 = board().Peek(0);
  EXPECT_EQ(m_pcie->ResetDevice(16), 1);
  auto log = board().WriteLog();
  ASSERT_EQ(log.size(), 2u);
  // The reset sets bit 0 of register 0 and then restores the former value. The order matters: the
  // last write must leave the register as it was found.
  EXPECT_EQ(log[0], std::make_pair(0u, reg0 | 1));
  EXPECT_EQ(log[1], std::make_pair(0u, reg0));
}

TEST_F(PCIeTransportTest, SetupDmaMapsEightBuffersAndStreams) {
  Make(35, 2, 4);
  // Each buffer gets its own byte, 0x10 plus its index, so the data shows which buffer it came
  // from.
  m_node->fill = [](uint32_t index, uint8_t* data, uint32_t bytes) {
    std::memset(data, int(0x10 + index), bytes);
    return size_t(bytes);
  };
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  EXPECT_EQ(m_pcie->GetNofBuffers(), 8);
  EXPECT_EQ(m_pcie->GetMaxTransferSize(), 0x20000u);
  EXPECT_EQ(m_pcie->GetTLPSize(), 256);
  EXPECT_EQ(board().Peek(kXdmaBase + 0x1004), 0x08000005u);
  void* pointers[8] = {};
  ASSERT_EQ(m_pcie->GetDMABufferPtr(pointers), 1);
  unsigned long bus = 0;
  EXPECT_EQ(m_pcie->GetDMABufferBusAddr(1, &bus), 1);
  EXPECT_EQ(bus, m_node->buffers[1].bus_address);

  EXPECT_EQ(m_pcie->ReceiveDataInit(0x20000, 4), 1);
  EXPECT_EQ(m_node->pending.size(), 4u);
  // Two of the four queued transfers complete and two stay pending, which leaves the abort further
  // down something to drop.
  EXPECT_EQ(m_driver->CompleteTransfers(0, 2), 2u);
  unsigned filled = 0;
  EXPECT_EQ(m_pcie->WaitForTransferBuffer(&filled, 100), 1);
  EXPECT_EQ(filled, 2u);
  for (unsigned i = 0; i < 2; ++i) {
    unsigned char* data = nullptr;
    unsigned received = 0;
    ASSERT_EQ(m_pcie->ReceiveDataFinish(0x20000, &data, &received), 1);
    // The pointer is the mapped DMA buffer itself, not a copy, and buffers come back in the order
    // they were queued, starting at 0.
    EXPECT_EQ(data, pointers[i]);
    EXPECT_EQ(data[0], 0x10 + i);
  }
  // Abort drops the queued transfers.
  EXPECT_EQ(m_pcie->ReceiveDataAbort(), 1);
  EXPECT_TRUE(m_node->pending.empty());
  EXPECT_EQ(m_node->aborts, 1u);
  unsigned char* data = nullptr;
  EXPECT_EQ(m_pcie->ReceiveDataFinish(0x20000, &data), 0);
  EXPECT_TRUE(LoggedLine("RDF: DMADev2HostFinish Failed."));

  EXPECT_EQ(m_pcie->CloseAndDeleteDMA(), 1);
  for (auto& b : m_node->buffers)
    EXPECT_FALSE(b.mapped);
  // Closing again with nothing left to free still succeeds, so callers need not track whether they
  // already closed.
  EXPECT_EQ(m_pcie->CloseAndDeleteDMA(), 1);
}

// A transfer the board never completes, at a transfer time-out of 60 s and
// with none set (0): a cancel from another thread ends the read's wait within
// one piece of the driver's wait, every wait after it answers its failure
// at once, and a resume takes transfers again.
TEST_F(PCIeTransportTest, ACancelEndsAHeldTransferWaitWhateverTheTimeOut) {
  Make(35, 2, 4);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  SimClock& clock = m_clock.get();
  // 0 means no time-out at all, so in that round only the cancel can end the wait.
  for (unsigned timeout : {60000u, 0u}) {
    SCOPED_TRACE(timeout);
    m_pcie->SetTransferTimeout(timeout);
    ASSERT_EQ(m_pcie->ReceiveDataInit(0x20000, 1), 1);
    const uint64_t start = clock.NowNs();
    // Atomic because the reading thread writes it and the test's thread reads it.
    std::atomic<uint64_t> took{0};
    CallInside read([&] {
      unsigned char* data = nullptr;
      const int r = m_pcie->ReceiveDataFinish(0x20000, &data);
      took = clock.NowNs() - start;
      return r;
    });
    // The cancel must find the read already waiting. Sent earlier, it would test only the refusal
    // of a new wait.
    EXPECT_TRUE(read.WaitsInside());
    m_pcie->CancelTransfers();
    EXPECT_EQ(read.Result(), 0);
    // 20 ms, the length of one piece, is the longest a cancel can go unnoticed, however long the
    // transfer's own time-out.
    EXPECT_EQ(took.load(), 20000000ull) << "the wait ended by the cancel at the end of its first piece";
    EXPECT_TRUE(LoggedLine("DMA transfer cancelled by the close of the device."));
    unsigned char* data = nullptr;
    const uint64_t again = clock.NowNs();
    EXPECT_EQ(m_pcie->ReceiveDataFinish(0x20000, &data), 0);
    unsigned filled = 7;
    EXPECT_EQ(m_pcie->WaitForTransferBuffer(&filled, 60000), 0) << "a cancelled wait answers its failure";
    EXPECT_EQ(filled, 0u);
    EXPECT_EQ(clock.NowNs(), again) << "no wait once cancelled";

    // The cancel ended the waits but left the transfer queued in the driver, so it can still
    // complete here and be taken. That also leaves the queue empty for the next round.
    m_pcie->ResumeTransfers();
    ASSERT_EQ(m_driver->CompleteTransfers(0, 1), 1u);
    EXPECT_EQ(m_pcie->ReceiveDataFinish(0x20000, &data), 1);
  }
}

// A board that always has data streams at its link's rate: each transfer
// the engine moves by itself lands its bytes' time after it began, so a
// wait for it takes exactly that on the library clock, however long its
// time-out, and time moves on though the board never runs dry.
TEST_F(PCIeTransportTest, AStreamThatNeverRunsDryTakesItsLinksTime) {
  Make(35, 0, 2);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  m_node->auto_complete = true;
  m_node->fill = [](uint32_t index, uint8_t* data, uint32_t bytes) {
    std::memset(data, int(0xA0 + index), bytes);
    return size_t(bytes);
  };
  m_pcie->SetTransferTimeout(60000);
  ASSERT_EQ(m_pcie->ReceiveDataInit(0x20000, 3), 1);
  // Bytes times nanoseconds per second over the rate: at 1000000000 bytes per second, 131072 bytes
  // would take 131072 ns. The product needs 64 bits.
  const uint64_t per_transfer = 0x20000ull * 1000000000ull / m_node->link_bytes_per_s;
  // All three transfers are queued at once and run one after another, so each wait, measured from
  // the end of the one before, costs one transfer's time.
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint64_t start = m_clock->NowNs();
    unsigned char* data = nullptr;
    unsigned received = 0;
    ASSERT_EQ(m_pcie->ReceiveDataFinish(0x20000, &data, &received), 1);
    EXPECT_EQ(m_clock->NowNs() - start, per_transfer);
    EXPECT_EQ(received, 0x20000u);
    // The last byte is checked, so a buffer filled only in part would fail.
    EXPECT_EQ(data[0x1FFFF], 0xA0 + i);
  }
}

// Ring transfers the board never completes, drained by the abort of an
// engine of revision 2 within a close: the driver's wait is clipped by the
// deadline the close handed down, none begins after it, and the abort
// answers its failure.
TEST_F(PCIeTransportTest, AnAbortOfTransfersThatNeverComeBackEndsByTheClosesDeadline) {
  Make(35, 0, 2);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  m_node->engine_holds = true;
  ASSERT_EQ(m_pcie->ReceiveDataInit(0x20000, 4), 1);
  // The first abort gives up after 500 ms with the transfers still pending. They are there for the
  // second, whose deadline has already passed and which must fail without moving the clock.
  for (unsigned deadline_ms : {500u, 0u}) {
    SCOPED_TRACE(deadline_ms);
    const uint64_t start = m_clock->NowNs();
    EXPECT_EQ(m_pcie->ReceiveDataAbort(zyn::Deadline::In(deadline_ms)), 0);
    EXPECT_EQ(m_clock->NowNs() - start, uint64_t(deadline_ms) * 1000000ull);
  }
  EXPECT_TRUE(LoggedLine("DMA abort: transfers still pending at the close's deadline."));
}

TEST_F(PCIeTransportTest, UserTransferBuffersGoToTheCallersBusAddresses) {
  Make(35, 2, 4);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  // The addresses lie above 4 GiB, so a request that dropped the upper half would be caught:
  // 0x123456000 is sent as 1 and 0x23456000.
  const unsigned long addresses[3] = {0x1'2345'6000ul, 0x1'2345'7000ul, 0x1'2345'8000ul};
  EXPECT_EQ(m_pcie->SetUserTransferBuffers(3, 0, addresses), 0);
  EXPECT_TRUE(LoggedLine("Buffer size can't be zero."));
  EXPECT_EQ(m_pcie->SetUserTransferBuffers(3, 4096, nullptr), 0);
  EXPECT_TRUE(LoggedLine("physical_address_list is NULL."));
  ASSERT_EQ(m_pcie->SetUserTransferBuffers(3, 4096, addresses), 1);
  // Three addresses are set but only two transfers are queued. Each takes the next address in
  // turn, starting with the first.
  EXPECT_EQ(m_pcie->ReceiveDataInit(4096, 2), 1);
  ASSERT_EQ(m_node->p2p_requests.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_node->p2p_requests[i].word[1], 1u);
    EXPECT_EQ(m_node->p2p_requests[i].word[2], uint32_t(addresses[i]));
    EXPECT_EQ(m_node->p2p_requests[i].word[3], 16u); // TLPs of 256 bytes
  }
  unsigned char* data = nullptr;
  EXPECT_EQ(m_pcie->ReceiveDataFinish(4096, &data), 1);
  EXPECT_EQ(m_node->user_acks, 1u);
  EXPECT_EQ(data, nullptr); // the data is in the caller's memory
}

TEST_F(PCIeTransportTest, TransferSizesAreWholeTlps) {
  Make(35, 2, 4, 256);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  unsigned bytes = 1000;
  unsigned volatile n = 1;
  // The size is rounded up to whole TLPs and written back to the caller: 1000 bytes need four of
  // 256, so 1024.
  EXPECT_EQ(m_pcie->DMADev2HostStart(bytes, n), 1);
  EXPECT_EQ(bytes, 1024u);
  // ReceiveDataInit does not accept a rounded size. It refuses when the size it asked for and the
  // size started differ.
  EXPECT_EQ(m_pcie->ReceiveDataInit(1000, 1), 0);
  EXPECT_TRUE(LoggedLine("RDI: tfsize_bytes != transfer_size_bytes"));
}

TEST_F(PCIeTransportTest, BufferAllocationFailures) {
  Make(35, 0, 1, 1);
  ASSERT_EQ(m_pcie->SetupDMA(), 0); // classic revision 1 with TLP size 1: 0x20000 TLPs
  EXPECT_TRUE(LoggedLine("(m_wCount > m_wCountMax), (131072 > 65536)."));

  Make(35, 2, 4);
  m_node->alloc_limit = 6;
  EXPECT_EQ(m_pcie->SetupDMA(), 0);
  EXPECT_TRUE(LoggedLine("6 of 8 buffers allocated."));
  // The allocation limit is raised out of the way, so only the driver's maximum of 4 can cause the
  // next refusal.
  m_node->alloc_limit = 100;
  m_node->max_buffers = 4;
  EXPECT_EQ(m_pcie->SetTransferBuffers(8, 4096), 0);
  EXPECT_TRUE(LoggedLine("Unsupported number of DMA buffers 8. Maximum supported 4"));
}

TEST_F(PCIeTransportTest, WaitForTransferBufferTimesOutOnTheClock) {
  Make(35, 2, 4);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  unsigned filled = 9;
  uint64_t start = m_clock->NowNs();
  // Running out of time is not a failure here: the answer is 1 with a count of 0. A cancelled wait
  // answers 0 instead, so callers can tell them apart.
  EXPECT_EQ(m_pcie->WaitForTransferBuffer(&filled, 0), 1);
  EXPECT_EQ(filled, 0u);
  EXPECT_EQ(m_clock->NowNs() - start, 1000000u) << "a wait of 0 waits one step of 1 ms";
}

TEST_F(PCIeTransportTest, WaitforGPUMarkerReportsTheLargerMarker) {
  Make(35, 2, 4);
  ASSERT_EQ(m_pcie->SetupDMA(), 1);
  // The second row is not a plain maximum. With 0 in the first buffer and all ones in the second,
  // the answer is 0, though all ones beside a 5 win.
  struct Case {
    uint32_t m0, m1, expected;
  } cases[] = {{5, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 0xFFFFFFFF, 0}, {3, 7, 7}};
  // The wait's own time-out lasts for the wait only.
  m_pcie->SetTransferTimeout(5000);
  for (const Case& c : cases) {
    // One 2048-byte transfer completes; the XDMA engine reports the buffer size.
    ASSERT_EQ(m_pcie->SetTransferBuffers(8, 2048), 1);
    ASSERT_EQ(m_pcie->SetupDMADev2GPUDDMA(0, nullptr, nullptr), 1);
    // The markers are placed straight into the first two DMA buffers, the ones the wait compares.
    std::memcpy(m_node->buffers[0].memory.data(), &c.m0, 4);
    std::memcpy(m_node->buffers[1].memory.data(), &c.m1, 4);
    unsigned bytes = 2048;
    unsigned volatile n = 1;
    ASSERT_EQ(m_pcie->DMADev2HostStart(bytes, n), 1);
    m_driver->CompleteTransfers(0, 1);
    unsigned marker = 1234;
    EXPECT_EQ(m_pcie->WaitforGPUMarker(&marker, 0, c.expected, 10), 1);
    EXPECT_EQ(marker, c.expected);
    // The wait ran with its own time-out of 10, so finding 5000 again shows that it put the
    // caller's value back.
    unsigned timeout = 0;
    m_pcie->GetTransferTimeout(&timeout);
    EXPECT_EQ(timeout, 5000u);
  }
}

// --- peer-to-peer markers -----------------------------------------------------

class P2pTest : public PCIeTransportTest {
protected:
  // Buffers of channel c get markers at offsets inside one DMA buffer.
  void SetUpChannels(std::vector<int> counts, bool packed) {
    // Product 49 opens only with engine 2, so this pair cannot be varied freely.
    Make(49, 2, 4);
    unsigned sizes[1] = {0x10000};
    ASSERT_EQ(m_pcie->AllocP2pBuffers(1, sizes), 1);
    void* base = nullptr;
    ASSERT_EQ(m_pcie->GetDMABufferPtr(&base), 1);
    std::memset(&m_params, 0, sizeof m_params);
    m_params.common.packed_buffers_enabled = packed;
    // Each channel takes 16 slots of 64 bytes, so channel 1, slot 2 lies at (16 + 2) * 64 = 1152.
    // Eight channels would use 8192 bytes of the 65536 allocated. Channels beyond counts keep zero
    // buffers from the memset.
    for (size_t c = 0; c < counts.size(); ++c) {
      m_params.channel[c].nof_buffers = counts[c];
      for (int i = 0; i < 16; ++i)
        m_params.channel[c].marker_buffer[i] = static_cast<uint8_t*>(base) + (c * 16 + i) * 64;
    }
    // The peer-to-peer calls answer 0 for success, unlike the 1 of the DMA calls above. -2 means
    // nothing new within the time-out.
    ASSERT_EQ(m_pcie->P2pSetupDataTransfer(m_params), 0);
  }
  void Mark(int c, int slot, uint32_t counter) {
    FakePCIeDriver::WriteMarker(m_params.channel[c].marker_buffer[slot], counter);
  }
  static std::vector<int> Indices(const ZYNP2pStatusChannel& s) {
    return std::vector<int>(s.completed_buffers, s.completed_buffers + s.nof_completed_buffers);
  }
  ZYNDataTransferParameters m_params;
};

TEST_F(P2pTest, ReportsCompletedBuffersInOrder) {
  SetUpChannels({4}, false);
  Mark(0, 0, 1);
  Mark(0, 1, 2);
  ZYNP2pStatusChannel s;
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0), 0);
  EXPECT_EQ(Indices(s), (std::vector<int>{0, 1}));
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0), -2);
  Mark(0, 1, 2); // rewritten with the same value: nothing new
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0), -2);
  // The counter jumps from 2 to 5, so 3 and 4 were never seen and two buffers count as lost. The
  // slot is still reported.
  Mark(0, 2, 5);
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0), 0);
  EXPECT_EQ(Indices(s), (std::vector<int>{2}));
  EXPECT_TRUE(LoggedLine("Lost 2 buffers on channel 0."));
  // The ring wraps: slot 3, then slot 0 again.
  Mark(0, 3, 6);
  // Slot 0 still held 1 from the first round. The next counter in sequence, 7, is what marks it as
  // completed anew.
  Mark(0, 0, 7);
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0), 0);
  EXPECT_EQ(Indices(s), (std::vector<int>{3, 0}));
}

TEST_F(P2pTest, PackedChannelsReportAPositionOnlyWhenAllCompleted) {
  SetUpChannels({2, 2}, true);
  ZYNP2pStatus s;
  Mark(0, 0, 1);
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0, 8), -2);
  // Position 0 was held back while only channel 0 had it. Now both channels have it, and it is
  // reported on both in the same call.
  Mark(1, 0, 1);
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0, 8), 0);
  EXPECT_EQ(Indices(s.channel[0]), (std::vector<int>{0}));
  EXPECT_EQ(Indices(s.channel[1]), (std::vector<int>{0}));
  for (int c = 2; c < 8; ++c)
    EXPECT_EQ(s.channel[c].nof_completed_buffers, 0);
}

TEST_F(P2pTest, MultiChannelWaitTimesOutOnTheClock) {
  SetUpChannels({4}, false);
  ZYNP2pStatus s;
  uint64_t start = m_clock->NowNs();
  // A time-out of 0 still costs one step of 1 ms, as in WaitForTransferBuffer.
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 0, 1), -2);
  EXPECT_EQ(m_clock->NowNs() - start, 1000000u);
  Mark(0, 0, 1);
  EXPECT_EQ(m_pcie->WaitForP2pBuffers(s, 100, 1), 0);
  EXPECT_EQ(Indices(s.channel[0]), (std::vector<int>{0}));
}

TEST_F(PCIeTransportTest, XdmaSecondChannelAndStatus) {
  Make(35, 2, 4);
  // Setup checks the identifier register before it touches the second channel, and logs a wrong
  // value in hex.
  board().Poke(kXdmaBase + 0x1100, 0x200);
  EXPECT_EQ(m_pcie->XdmaBkuSetup(), 0);
  EXPECT_TRUE(LoggedLine("XDMA: Unexpected identifier 200 for second C2H interface"));
  board().Poke(kXdmaBase + 0x1100, 0x1FC00100);
  EXPECT_EQ(m_pcie->XdmaBkuSetup(), 1);
  // The second channel's registers sit 0x100 above the first's: SetupDMA writes at 0x1004, this
  // setup at 0x1104.
  EXPECT_EQ(board().Peek(kXdmaBase + 0x1104), 0x08000001u);
  board().Poke(kXdmaBase + 0x1048, 7);
  unsigned out[4] = {};
  EXPECT_EQ(m_pcie->LogXdmaStatus(out), 1);
  EXPECT_EQ(out[1], 7u);
}

} // namespace
