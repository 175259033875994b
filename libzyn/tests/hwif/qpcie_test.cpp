// QuickPCIe boards on the fake driver: the access library's scan, access
// checks, buffers, engines and counted interrupts; the transport's
// registers, command block and DMA ring with its interrupt thread; and the
// boards in the control unit's listing.
#include "FakeQPCIeDriver.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "TransportDevice.h"
#include "Waits.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/QPCIe.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// Another thread of this process holds a lock name until destruction.
class LockHolder {
public:
  explicit LockHolder(const char* name) {
    m_thread = std::thread([this, name] {
      zyn::plda_locks locks(1);
      EXPECT_TRUE(locks.lock(name));
      m_locked.set_value();
      m_let_go.get_future().wait();
      locks.unlock(name);
    });
    m_locked.get_future().wait();
  }
  ~LockHolder() {
    m_let_go.set_value();
    m_thread.join();
  }

private:
  std::promise<void> m_locked, m_let_go;
  std::thread m_thread;
};

// The fake driver, lock objects of the test's own and the threaded fake
// clock; the library's process-wide state is torn down after each test.
class QPCIeTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    static std::atomic<int> counter{0};
    const std::string base = "/zyn_qpcie_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    m_sem = base + "_sem";
    m_shm = base + "_shm";
    zyn::SetQPCIeLockNames(m_sem, m_shm);
    m_logger = std::make_unique<ZYNTraceLogger>(0, 0, 0, "0", "TEST");
    m_logger->OpenLog(PathOf("trace.log").c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
  }
  void TearDown() override {
    CloseTransports();
    zyn::QPCIe_Uninit();
    sem_unlink(m_sem.c_str());
    shm_unlink(m_shm.c_str());
    zyn::SetQPCIeLockNames("", "");
    TempDirTest::TearDown();
  }
  std::string Log() { return ReadFile(PathOf("trace.log")); }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  unsigned Init() {
    unsigned n = 0;
    EXPECT_EQ(zyn::qpcie_controlunit_find(&n), 1);
    return n;
  }
  // The board's transport as the control unit opens it, owned by a
  // TransportDevice; it logs to the test's own trace.
  qpcie& Transport(unsigned board = 0) {
    if (!m_cu) {
      m_device_class = std::make_unique<ScopedTransportDeviceClass>();
      m_cu = CreateZYNControlUnit();
      ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
    }
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    for (unsigned i = 0; i < count; ++i) {
      if (list[i].interface_type != 7 || list[i].address_word1 != board)
        continue;
      EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, int(i)), 1);
      auto* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, ZYNControlUnit_NofZYN(m_cu)));
      if (auto* t = device ? dynamic_cast<qpcie*>(device->GetHWIF()) : nullptr) {
        t->SetTraceLogger(m_logger.get());
        return *t;
      }
    }
    ADD_FAILURE() << "board " << board << " was not listed and opened";
    m_stray.reset(new qpcie(board)); // the test's steps then fail on it
    return *m_stray;
  }
  // Deletes the devices, which close their transports.
  void CloseTransports() {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_device_class.reset();
    m_stray.reset();
  }
  // The next buffer of a stream; its first word, or ~0 on failure.
  uint32_t Next(qpcie& t) {
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    if (t.ReceiveDataFinish(int(t.GetMaxTransferSize()), &data, &bytes) != 1 || !data)
      return ~0u;
    uint32_t w;
    std::memcpy(&w, data, 4);
    return w;
  }

  ScopedSimClock m_clock;
  ScopedFakeQPCIeDriver m_driver;
  std::unique_ptr<ZYNTraceLogger> m_logger;
  std::unique_ptr<ScopedTransportDeviceClass> m_device_class;
  void* m_cu = nullptr;
  std::unique_ptr<qpcie> m_stray;
  std::string m_sem, m_shm;
};

// --- access library ----------------------------------------------------------------

TEST_F(QPCIeTest, TheScanTakesDriversFrom270ByNumberAndOnlyTheMakersBoards) {
  struct Case {
    uint32_t major, minor, patch;
    int scan; // plda_pcie_lib_scan_pci
  } cases[] = {{2, 6, 9, zyn::kPldaIncompatible}, {2, 7, 0, 0}, {2, 10, 0, 0}, {3, 0, 0, zyn::kPldaIncompatible}};
  m_driver->AddBoard(0x4023);
  m_driver->AddBoard(0x4011).record[4] = 0x10EE; // another vendor's
  for (const Case& c : cases) {
    m_driver->SetVersion(c.major, c.minor, c.patch);
    uint32_t matching = 9, qualifying = 9;
    EXPECT_EQ(zyn::plda_pcie_lib_scan_pci(zyn::kQPCIeVendorId, 0, 1, &matching, &qualifying), c.scan) << c.minor;
    if (c.scan == 0) {
      EXPECT_EQ(qualifying, 1u);
    }
    zyn::QPCIe_Uninit();
    unsigned n = 9;
    EXPECT_EQ(zyn::qpcie_controlunit_find(&n), c.scan == 0 ? 1 : 0);
    EXPECT_EQ(n, c.scan == 0 ? 1u : 0u);
    zyn::QPCIe_Uninit();
  }
  m_driver->no_node = true;
  unsigned n = 9;
  EXPECT_EQ(zyn::qpcie_controlunit_find(&n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m_driver->OpenDescriptors(), 0u);
}

TEST_F(QPCIeTest, ADriverWithoutBoardsOrMappingsListsNothingAndKeepsNothingOpen) {
  uint32_t matching = 9, qualifying = 9;
  EXPECT_EQ(zyn::plda_pcie_lib_scan_pci(0, 0, 1, &matching, &qualifying), zyn::kPldaNoDevice);
  m_driver->AddBoard(0x4023);
  m_driver->fail_bar_map = true;
  unsigned n = 9;
  EXPECT_EQ(zyn::qpcie_controlunit_find(&n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m_driver->OpenDescriptors(), 0u);
  m_driver->fail_bar_map = false;
  EXPECT_EQ(Init(), 1u); // the failed scan left no table behind
}

TEST_F(QPCIeTest, AccessArgumentsAreCheckedBeforeTheDriverIsCalled) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  uint32_t words[2] = {};
  EXPECT_EQ(zyn::QPCIe_ReadDeviceRegister(0, 766, words, 1), 0);
  EXPECT_EQ(zyn::QPCIe_ReadDeviceRegister(0, 767, words, 1), 2);
  EXPECT_EQ(zyn::QPCIe_ReadDeviceRegister(1, 0, words, 1), 2);
  EXPECT_EQ(zyn::QPCIe_ReadMemory(0, 0, 0, 4, words, 3), 2);
  EXPECT_EQ(zyn::QPCIe_ReadMemory(0, 0, FakeQPCIeDriver::kBar0Bytes - 4, 8, words, 4), 2); // past BAR 0
  EXPECT_EQ(zyn::QPCIe_ReadMemory(0, 1, 0, 4, words, 4), 1);                                // BAR 1 not mapped
  uint32_t v = 0;
  EXPECT_EQ(zyn::QPCIe_ReadConfigRegister(0, 0, &v), 0);
  EXPECT_EQ(v, zyn::kQPCIeVendorId | (0x4023u << 16));
  EXPECT_EQ(zyn::QPCIe_ReadConfigRegister(0, 4096, &v), 2);
  // a = 16 leaves the engine alone.
  const uint32_t length = m_driver->EngineWord(0, 1, zyn::qpcie::kEngineLength);
  EXPECT_EQ(zyn::QPCIe_StartDmaTransfer(0, 1, 1234, 16, 0, 0), 2);
  EXPECT_EQ(m_driver->EngineWord(0, 1, zyn::qpcie::kEngineLength), length);
  for (int prot : m_driver->AllMapProtections())
    EXPECT_EQ(prot & PROT_EXEC, 0);
  EXPECT_FALSE(m_driver->AllMapProtections().empty());
}

TEST_F(QPCIeTest, InterruptsAreCountedPerBoardAndAFailedWaitAnswersAtOnce) {
  m_driver->AddBoard(0x4023);
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 2u);
  for (uint32_t b = 0; b < 2; ++b)
    ASSERT_EQ(zyn::QPCIe_SetupInterrupts(b, 0, 1, 0x18C), 0);
  EXPECT_EQ(zyn::plda_lib_setupinterrupt(0, 0, 1, 0x18C, 2), -1); // the board's mask has the bit
  EXPECT_EQ(zyn::QPCIe_SetupInterrupts(0, 0, 1, 0x18C), 1);
  m_driver->RaiseInterrupt(0, 2);
  m_driver->RaiseInterrupt(0, 2);
  m_driver->RaiseInterrupt(1, 2);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(0, 2, 1000), 0);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(0, 2, 1000), 0);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(0, 2, 10), 7);
  // Clearing board 0 forgets its counts, not board 1's.
  m_driver->RaiseInterrupt(0, 2);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(1, 2, 1000), 0); // the threads have seen what was raised before
  EXPECT_EQ(zyn::QPCIe_ClearInterrupts(0), 0);
  m_driver->RaiseInterrupt(1, 2);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(1, 2, 1000), 0);
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(0, 2, 10), 1); // no thread any more
  m_driver->Change(1, [](FakeQPCIeDriver::Board& b) { b.fail_interrupt_wait = true; });
  EXPECT_EQ(zyn::QPCIe_WaitForInterrupt(1, 2, 0), 1);
}

TEST_F(QPCIeTest, AFullRegistryGivesTheBufferBack) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  std::vector<void*> held;
  for (int i = 0; i < 1024; ++i) {
    void* user = nullptr;
    zyn::S_SGDmaBufInfo info{};
    ASSERT_EQ(zyn::QPCIe_AllocateBuffer(0, 64, &user, 0, &info), 0) << i;
    held.push_back(user);
  }
  void* user = nullptr;
  zyn::S_SGDmaBufInfo info{};
  EXPECT_EQ(zyn::QPCIe_AllocateBuffer(0, 64, &user, 0, &info), 8);
  EXPECT_EQ(m_driver->LiveSgBuffers(), 1024u);
  zyn::S_DmaBufInfo contiguous{};
  EXPECT_EQ(zyn::QPCIe_AllocateBuffer(0, 64, &user, &contiguous), 8);
  EXPECT_EQ(m_driver->LiveContiguousBuffers(), 0u);
  EXPECT_EQ(zyn::QPCIe_ReleaseBuffer(0, held[0]), 0);
  EXPECT_EQ(zyn::QPCIe_AllocateBuffer(0, 64, &user, 1, &info), 0);
  EXPECT_EQ(static_cast<uint32_t*>(info.descriptors)[1] & 1, 1u); // the descriptor flag
  EXPECT_EQ(zyn::QPCIe_UninitExt(0), 0);
  EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
}

TEST_F(QPCIeTest, ContiguousBuffersAreMappedProgrammedAndGivenBack) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  ASSERT_EQ(zyn::QPCIe_ReadDeviceInfo(0, nullptr, nullptr), 0);
  void* user = nullptr;
  zyn::S_DmaBufInfo info{};
  EXPECT_EQ(zyn::QPCIe_AllocateBuffer(0, 0, &user, &info), 2);
  EXPECT_EQ(zyn::QPCIe_AllocateBuffer(0, 128u << 20, &user, &info), 8); // the driver has no such block
  ASSERT_EQ(zyn::QPCIe_AllocateBuffer(0, 8192, &user, &info), 0);
  EXPECT_EQ(info.size, 8192u);
  EXPECT_EQ(info.user_address, user);
  EXPECT_NE(info.bus_address, 0u);
  std::memset(user, 0x5A, 8192); // mapped, writable
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) { b.regs[zyn::qpcie::EngineBase(1) + 7] = 0xFFFFFFFF; });
  ASSERT_EQ(zyn::QPCIe_ProgramDmaEngine(0, 1, 1, user, 4, 0x1234, nullptr), 0);
  EXPECT_EQ(m_driver->EngineWord(0, 1, zyn::qpcie::kEngineDestinationLow), uint32_t(info.bus_address));
  EXPECT_EQ(m_driver->EngineWord(0, 1, zyn::qpcie::kEngineSourceLow), 0x1234u);
  // Bits 0-13 cleared; no scatter-gather mode for a contiguous buffer.
  EXPECT_EQ(m_driver->EngineWord(0, 1, zyn::qpcie::kEngineControl), 0xFFFFC000u);
  EXPECT_EQ(zyn::QPCIe_AbortDmaTransfer(0, 1), 2); // no interrupts set up; the lock goes all the same
  EXPECT_EQ(m_driver->LiveContiguousBuffers(), 1u);
  EXPECT_EQ(zyn::QPCIe_ReleaseBuffer(0, user), 0);
  EXPECT_EQ(m_driver->LiveContiguousBuffers(), 0u);
  ASSERT_EQ(zyn::QPCIe_AllocateBuffer(0, 4096, &user, &info), 0);
  EXPECT_EQ(zyn::QPCIe_UninitExt(0), 0);
  EXPECT_EQ(m_driver->LiveContiguousBuffers(), 0u);
  for (int prot : m_driver->AllMapProtections())
    EXPECT_EQ(prot & PROT_EXEC, 0);
}

TEST_F(QPCIeTest, ConfigurationSpaceThroughTheDriverAndBarsMappedAgain) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  uint32_t v = 0, words[2] = {};
  EXPECT_EQ(zyn::QPCIe_ReadConfigRegisterIOCTL(0, 0, &v), 0);
  EXPECT_EQ(v, zyn::kQPCIeVendorId | (0x4023u << 16));
  EXPECT_EQ(zyn::QPCIe_ReadConfigRegisterExt(0, 0x40, words, 2), 0);
  EXPECT_EQ(words[0] & 0xFF, 0x10u); // the PCI Express capability
  uint32_t cap[2] = {};
  EXPECT_EQ(zyn::plda_pcie_lib_getcapability(0, 16, 2, cap), 0);
  EXPECT_EQ(cap[0], words[0]);
  EXPECT_EQ(zyn::plda_pcie_lib_getcapability(0, 0x33, 2, cap), -1);
  EXPECT_EQ(zyn::plda_pcie_lib_getcapability(1, 16, 2, cap), -1);
  EXPECT_EQ(zyn::QPCIe_WriteConfigRegisterIOCTL(0, 0x80, 0xA5A5), 0);
  EXPECT_EQ(zyn::QPCIe_ReadConfigRegisterIOCTL(0, 0x80, &v), 0);
  EXPECT_EQ(v, 0xA5A5u);
  struct Case {
    uint32_t board, offset, count;
    int rc;
  } cases[] = {{1, 0, 1, 2}, {0, 2, 1, 2}, {0, 4092, 2, 2}, {0, 0, 0, 2}, {0, 0xFFFFFFFC, 2, 2}, {0, 0x100, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(zyn::QPCIe_ReadConfigRegisterExt(c.board, c.offset, words, c.count), c.rc) << c.offset;
  uint32_t min[3];
  zyn::plda_qpcie_lib_get_min_compatible_version(true, min);
  EXPECT_EQ(std::vector<uint32_t>(min, min + 3), (std::vector<uint32_t>{2, 7, 0}));
  zyn::plda_qpcie_lib_get_min_compatible_version(false, min);
  EXPECT_EQ(std::vector<uint32_t>(min, min + 3), (std::vector<uint32_t>{2, 1, 1}));
  EXPECT_EQ(zyn::QPCIe_unmapBar(0), 0);
  EXPECT_EQ(zyn::QPCIe_ReadDeviceRegister(0, 0, words, 1), 6);
  EXPECT_EQ(m_driver->OpenDescriptors(), 0u);
  EXPECT_EQ(zyn::QPCIe_mapBar(0), 0);
  EXPECT_EQ(zyn::QPCIe_ReadDeviceRegister(0, 0, words, 1), 0);
  EXPECT_EQ(zyn::QPCIe_mapBar(1), 1);
  m_driver->fail_bar_map = true;
  EXPECT_EQ(zyn::QPCIe_unmapBar(0), 0);
  EXPECT_EQ(zyn::QPCIe_mapBar(0), 1);
  EXPECT_EQ(m_driver->OpenDescriptors(), 0u);
  m_driver->fail_bar_map = false;
}

TEST_F(QPCIeTest, PeerToPeerDescriptorsCarryTheListsAsARing) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  const uint32_t sizes[4] = {4096, 32, 4096, 32};
  const uint64_t addresses[4] = {0x1111000000ull, 0x22220000ull, 0x3333000000ull, 0x44440000ull};
  for (uint32_t mode : {0u, 1u}) {
    void* user = nullptr;
    zyn::S_SGDmaBufInfo info{};
    ASSERT_EQ(zyn::QPCIe_RegisterP2P(0, 4, sizes, addresses, 1, &user, &info, mode), 0);
    const auto* d = static_cast<const uint32_t*>(info.descriptors);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t* w = d + 8 * i;
      EXPECT_EQ(w[1] >> 8, sizes[i]);
      EXPECT_EQ(w[1] & 0x11, mode == 0 ? 0x11u : 0x01u);
      const uint64_t device = uint64_t(w[6]) | (uint64_t(w[7]) << 32);
      EXPECT_EQ(device, mode == 1 || i % 2 == 0 ? addresses[i] : 0u) << mode << " " << i;
      const uint64_t next = uint64_t(w[2] & ~0x1Fu) | (uint64_t(w[3]) << 32);
      EXPECT_EQ(next, info.list_bus_address + 32 * ((i + 1) % 4));
    }
    EXPECT_EQ(zyn::QPCIe_ReleaseBuffer(0, user), 0);
  }
}

TEST_F(QPCIeTest, AnEngineLockedByAnotherThreadIsNotProgrammed) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  void* user = nullptr;
  zyn::S_SGDmaBufInfo info{};
  ASSERT_EQ(zyn::QPCIe_AllocateBuffer(0, 4096, &user, 0, &info), 0);
  ASSERT_EQ(zyn::QPCIe_ReadDeviceInfo(0, nullptr, nullptr), 0); // learns the engine count
  {
    LockHolder other("dma_lock.0.1");
    EXPECT_EQ(zyn::QPCIe_ProgramDmaEngine(0, 1, 1, user, 4, 0, nullptr), 1);
  }
  EXPECT_EQ(zyn::QPCIe_ProgramDmaEngine(0, 1, 1, user, 4, 0, nullptr), 0);
  EXPECT_EQ(m_driver->EngineWord(0, 1, zyn::qpcie::kEngineDestinationLow), uint32_t(info.list_bus_address));
  EXPECT_EQ(zyn::IsDmaEngineError(0, 1), 0);
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) { b.regs[zyn::qpcie::EngineBase(1) + 8] = 0x100; });
  EXPECT_EQ(zyn::IsDmaEngineError(0, 1), 10);
}

TEST_F(QPCIeTest, ALockTableThatCannotBeMadeFailsTheScan) {
  m_driver->AddBoard(0x4023);
  zyn::SetQPCIeLockNames("/no/such/semaphore", "/no/such/memory");
  unsigned n = 9;
  EXPECT_EQ(zyn::qpcie_controlunit_find(&n), 0);
  EXPECT_EQ(n, 0u);
}

// --- transport -----------------------------------------------------------------------

TEST_F(QPCIeTest, RegistersCommandsAndFifosReachTheBoard) {
  auto& board = m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  EXPECT_EQ(t.GetProductID(), 0x23u);
  t.LogDeviceInterface(m_logger.get());
  EXPECT_TRUE(Logged("Communication interface: PCIe (Link negotiated as x08g02)"));
  unsigned v = 0;
  EXPECT_EQ(t.WriteRegister(0x10, 0xCAFE), 1);
  EXPECT_EQ(t.ReadRegister(0x10, &v), 1);
  EXPECT_EQ(v, 0xCAFEu);
  EXPECT_EQ(board.sim.Peek(0x10), 0xCAFEu);
  EXPECT_EQ(t.ReadRegister(FakeQPCIeDriver::kBar0Bytes - 0x2000, &v), 0); // beyond BAR 0

  board.sim.OnCommand(77, [](uint32_t a, uint32_t, uint32_t, uint32_t& ret) {
    ret = a + 1;
    return true;
  });
  unsigned inout = 5;
  EXPECT_EQ(t.SendCommand(77, 41, 0, &inout), 1);
  EXPECT_EQ(inout, 42u);
  EXPECT_EQ(t.SendCommand(77, 0, 0, nullptr), 0);

  board.sim.PushFifoOut({1, 2, 3});
  unsigned words[4] = {};
  EXPECT_EQ(t.ReadFifoOut(words, 3), 1);
  EXPECT_EQ(words[2], 3u);
  EXPECT_EQ(t.ReadFifoOut(words, 0), 1);
  unsigned in[2] = {7, 8};
  EXPECT_EQ(t.WriteFifoIn(in, 2), 1);
  EXPECT_EQ(board.sim.TakeFifoIn(), (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(t.ConManSPI(0, nullptr, 0, nullptr, 0), 0);
  EXPECT_TRUE(Logged("ConMan SPI interface is not supported by this device."));
}

// A board that never answers fails the operation once its limit has passed
// on the library clock, and the next operation still reaches the board.
TEST_F(QPCIeTest, ABoardThatNeverAnswersFailsAfterTheLimit) {
  struct Case {
    const char* name;
    void (*fault)(SimBoard&);
    int (*operation)(qpcie&);
    uint64_t limit_ms;
  } cases[] = {
      {"stuck busy", [](SimBoard& b) { b.SetCommandBusyReads(1u << 30); },
       [](qpcie& t) { return t.SendCommand(77, 0, 0, 0u); }, 2000},
      {"FIFO out never ready", [](SimBoard&) {},
       [](qpcie& t) {
         unsigned w = 0;
         return t.ReadFifoOut(&w, 1);
       },
       1000},
      {"FIFO in never ready", [](SimBoard& b) { b.SetFifoInCapacity(0); },
       [](qpcie& t) {
         unsigned w = 5;
         return t.WriteFifoIn(&w, 1);
       },
       1000},
  };
  auto& board = m_driver->AddBoard(0x4023);
  board.sim.OnCommand(77, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  for (const Case& c : cases) {
    c.fault(board.sim);
    const uint64_t before = m_clock->NowNs();
    EXPECT_EQ(c.operation(t), 0) << c.name;
    // It gives up at its first look past the limit, a poll after it.
    const uint64_t limit = uint64_t(c.limit_ms) * 1000000ull;
    EXPECT_EQ(m_clock->NowNs() - before, limit + zyn::kCommandBlockPollSleepUs * 1000ull) << c.name;
    board.sim.SetCommandBusyReads(0);
    board.sim.SetFifoInCapacity(64);
    unsigned v = 0;
    EXPECT_EQ(t.WriteRegister(0x10, 3), 1) << c.name;
    EXPECT_EQ(t.ReadRegister(0x10, &v), 1) << c.name;
    EXPECT_EQ(v, 3u) << c.name;
  }
  EXPECT_EQ(t.SendCommand(77, 0, 0, 0u), 1);
}

TEST_F(QPCIeTest, NewBuffersReadC3AndTheStartChecksTheSize) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  unsigned size = 0;
  volatile unsigned marker = 0;
  EXPECT_EQ(t.DMADev2HostStart(size, marker), 0);
  EXPECT_TRUE(Logged("DMA thread is not running."));
  ASSERT_EQ(t.SetupDMA(), 1);
  EXPECT_EQ(m_driver->LiveSgBuffers(), 8u);
  ASSERT_EQ(t.SetTransferBuffers(4, 65536), 1);
  EXPECT_EQ(t.GetNofBuffers(), 4);
  const auto buffers = m_driver->LiveBuffers();
  ASSERT_EQ(buffers.size(), 4u);
  for (const auto& b : buffers) {
    ASSERT_EQ(b.second, 65536u);
    EXPECT_TRUE(std::all_of(b.first, b.first + b.second, [](uint8_t x) { return x == 0xC3; }));
  }
  unsigned n = 99;
  EXPECT_EQ(t.GetTransferBufferStatus(&n), 1);
  EXPECT_EQ(n, 0u);
  size = 65537;
  EXPECT_EQ(t.DMADev2HostStart(size, marker), 0);
  EXPECT_TRUE(Logged("Tried to start transfer larger than buffer size!"));
  size = 65536;
  EXPECT_EQ(t.DMADev2HostStart(size, marker), 1);
  EXPECT_NE(Next(t), ~0u);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
  EXPECT_EQ(t.DMADev2HostStart(size, marker), 0);
}

TEST_F(QPCIeTest, TheRingStreamsBuffersInOrderAcrossAbortAndRestart) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  const unsigned size = t.GetMaxTransferSize();
  ASSERT_EQ(size, 0x20000u);
  ASSERT_EQ(t.ReceiveDataInit(int(size), 0), 1);
  EXPECT_EQ(t.ReceiveDataInit(int(size), 0), 1); // while streaming: at once
  // The board's data is a running word counter: each buffer starts where
  // the one before ended. The engine moves one after the other at the
  // link's rate, and never runs dry, yet time moves.
  const uint64_t start = m_clock->NowNs();
  for (uint32_t i = 0; i < 20; ++i)
    ASSERT_EQ(Next(t), i * (size / 4)) << i;
  EXPECT_EQ(m_clock->NowNs() - start, 20 * (uint64_t(size) * 1000000000ull / m_driver->board(0).link_bytes_per_s));
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  EXPECT_EQ(t.ReceiveDataAbort(), 1); // idle: only rewinds
  const unsigned before = m_driver->Transfers(0);
  ASSERT_EQ(t.ReceiveDataInit(int(size), 0), 1);
  const uint32_t first = Next(t);
  EXPECT_EQ(first % (size / 4), 0u);
  EXPECT_GE(first / (size / 4), before); // no buffer of the aborted stream
  EXPECT_EQ(Next(t), first + size / 4);
  unsigned char* data = nullptr;
  EXPECT_EQ(t.ReceiveDataFinish(int(size), &data), 1); // the form without a count keeps its own
  uint32_t w = 0;
  std::memcpy(&w, data, 4);
  EXPECT_EQ(w, first + 2 * (size / 4));
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
  EXPECT_TRUE(Logged("DMA Status  0x00000040"));
  EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
  EXPECT_EQ(t.LastEngineStatus(0), 0x40u);
}

TEST_F(QPCIeTest, EngineErrorBitsReachTheCloseAndTheAbort) {
  FakeQPCIeDriver::Board& board = m_driver->AddBoard(0x4023);
  board.engine_error_bits = 0x100;
  // Each transfer lands at its start: whenever the close comes, the engine
  // has stopped with the bits.
  board.link_bytes_per_s = 0;
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  EXPECT_NE(Next(t), ~0u);
  EXPECT_EQ(zyn::IsDmaEngineError(0, 1), 10);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
  EXPECT_EQ(t.LastEngineStatus(0), 0x140u);
  EXPECT_TRUE(Logged("DMA Status  0x00000140"));
}

// Its close ends the transport's threads by the close's deadline, as the
// library's device classes do.
class ThreadedTransportDevice : public TransportDevice, public zyn::OwnRuns {
public:
  using TransportDevice::TransportDevice;
  bool EndOwnRuns(const zyn::Deadline& by) override { return m_hwif->EndTransfers(by); }
  bool OwnThreadLeftRunning() const override { return m_hwif->ThreadLeftRunning(); }
};

// A DMA thread that takes no stop holds no close past its deadline: the
// delete returns and keeps the device, whose transport the thread still
// uses, and its board is refused; once the thread ended, the next open
// frees the device and opens the board anew.
TEST_F(QPCIeTest, ADmaThreadThatTakesNoStopKeepsItsDeviceAndEndsNoCloseLate) {
  SimClock& clock = m_clock.get();
  // Whatever the test's end, the thread goes on and the devices are gone
  // before the clock is.
  struct OnExit {
    std::function<void()> run;
    ~OnExit() { run(); }
  } ending{[&] {
    clock.Release();
    CloseTransports();
  }};
  m_device_class = std::make_unique<ScopedTransportDeviceClass>();
  zyn::SetDeviceClassHook(
      [](unsigned int, HWIF* transport) -> ZYN* { return transport ? new ThreadedTransportDevice(transport) : nullptr; });
  m_cu = CreateZYNControlUnit();
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  clock.HoldThreads();
  ASSERT_TRUE(WaitUntil([&] { return !clock.Held().empty(); })) << "the DMA thread waits where it takes no stop";
  const uint64_t start = clock.NowNs();
  ZYNControlUnit_DeleteZYN(m_cu, 1);
  // The DMA thread is given its 5 s to answer, short of the close's bound.
  EXPECT_EQ(clock.NowNs() - start, 5000000000ull);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  EXPECT_TRUE(Logged("CloseAndDeleteDMA: the DMA thread did not end."));
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0) << "the board of a kept device";
  clock.Release();
  // The look of the open waits on no kept device: it frees one whose thread ended.
  ASSERT_TRUE(WaitUntil([&] { return !t.ThreadLeftRunning(); })) << "the DMA thread ends once let go";
  qpcie& again = Transport();
  EXPECT_EQ(again.SetupDMA(), 1) << "opened anew once the thread ended";
}

// Both boards' interrupt and DMA threads run while a second thread asks
// what a program and a listing ask.
TEST_F(QPCIeTest, TwoBoardsStreamWhileAnotherThreadAsks) {
  m_driver->AddBoard(0x4023);
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 2u);
  qpcie* t[2] = {&Transport(0), &Transport(1)};
  for (qpcie* x : t) {
    ASSERT_EQ(x->SetupDMA(), 1);
    ASSERT_EQ(x->ReceiveDataInit(int(x->GetMaxTransferSize()), 0), 1);
  }
  std::atomic<bool> done{false};
  std::thread asker([&] {
    while (!done.load()) {
      for (uint32_t b = 0; b < 2; ++b) {
        unsigned v = 0;
        t[b]->ReadRegister(0x10, &v);
        t[b]->GetTransferBufferStatus(&v);
        zyn::T_QPCIeDeviceInfo info;
        zyn::QPCIe_ReadDeviceInfo(b, &info, nullptr);
      }
    }
  });
  const uint32_t words = t[0]->GetMaxTransferSize() / 4;
  for (uint32_t i = 0; i < 30; ++i)
    for (qpcie* x : t)
      ASSERT_EQ(Next(*x), i * words) << i;
  done = true;
  asker.join();
  for (qpcie* x : t)
    EXPECT_EQ(x->CloseAndDeleteDMA(), 1);
}

TEST_F(QPCIeTest, TheBufferCountFollowsTheRing) {
  m_driver->AddBoard(0x4023).completions = 8;
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  // The count once the thread has armed what it can (engine 1 running).
  auto settled = [&] {
    EXPECT_TRUE(WaitUntil([&] { return (m_driver->EngineWord(0, 1, zyn::qpcie::kEngineControl) & 1) != 0; }));
    unsigned n = 99;
    EXPECT_EQ(t.GetTransferBufferStatus(&n), 1);
    return n;
  };
  unsigned char* data = nullptr;
  unsigned bytes = 0;
  unsigned n = 0;
  for (int i = 0; i < 1000 && n != 8; ++i)
    t.WaitForTransferBuffer(&n, 50);
  EXPECT_EQ(n, 8u); // read index = fill index, that buffer filled
  ASSERT_EQ(t.DMADev2HostFinish(&data, bytes), 1);
  EXPECT_EQ(bytes, t.GetMaxTransferSize());
  ASSERT_EQ(t.GetTransferBufferStatus(&n), 1);
  EXPECT_EQ(n, 7u); // the same, that buffer lent
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(t.DMADev2HostFinish(&data, bytes), 1);
  // Read 6 (lent), fill 0 (armed, held): only 7 waits.
  EXPECT_EQ(settled(), 1u);
  m_driver->AllowCompletions(0, 2);
  EXPECT_TRUE(WaitUntil([&] { return m_driver->Transfers(0) >= 10; }));
  // Read 6 (lent), fill 2 (armed, held): 7, 0 and 1 wait.
  EXPECT_EQ(settled(), 3u);
}

// Buffers the board filled and nobody took go with the abort's rewind: the
// transport says what they held (the buffer a reader had, it took).
TEST_F(QPCIeTest, AnAbortSaysWhatTheFilledBuffersHeld) {
  m_driver->AddBoard(0x4023).completions = 3;
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  const unsigned size = t.GetMaxTransferSize();
  ASSERT_EQ(t.ReceiveDataInit(int(size), 0), 1);
  unsigned n = 0;
  for (int i = 0; i < 1000 && n != 3; ++i)
    t.WaitForTransferBuffer(&n, 50);
  ASSERT_EQ(n, 3u);
  ASSERT_NE(Next(t), ~0u);
  EXPECT_EQ(t.TakeDroppedBytes(), 0u);
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  EXPECT_EQ(t.TakeDroppedBytes(), 2ull * size);
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  EXPECT_EQ(t.TakeDroppedBytes(), 0u) << "a rewound ring drops nothing more";
}

// A finish that gave up leaves the read index on a buffer the board has yet
// to fill; once filled it counts as waiting, the buffers after it too.
TEST_F(QPCIeTest, ABufferFilledAfterAFinishGaveUpCountsWithTheRest) {
  m_driver->AddBoard(0x4023).completions = 6;
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  t.SetTransferTimeout(100);
  ASSERT_EQ(t.SetupDMA(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  unsigned char* data = nullptr;
  unsigned bytes = 0;
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(t.DMADev2HostFinish(&data, bytes), 1) << i;
  // Buffer 5 goes back, buffer 6 is armed but held: the finish gives up.
  EXPECT_EQ(t.DMADev2HostFinish(&data, bytes), 0);
  EXPECT_EQ(bytes, 0u);
  m_driver->AllowCompletions(0, 4); // buffers 6, 7, 0 and 1
  unsigned n = 0;
  for (int i = 0; i < 1000 && n != 4; ++i)
    t.WaitForTransferBuffer(&n, 50);
  EXPECT_EQ(n, 4u); // read 6 (filled), fill 2
  ASSERT_EQ(t.DMADev2HostFinish(&data, bytes), 1);
  ASSERT_EQ(t.GetTransferBufferStatus(&n), 1);
  EXPECT_EQ(n, 3u); // read 6 (lent), fill 2
}

// The thread signals after it files a buffer, and a finish that finds the
// buffer filled takes it without the signal: a wait that then wakes with
// nothing filled still runs its time-out, and the next buffer still wakes it.
TEST_F(QPCIeTest, AStaleFillSignalDoesNotEndTheWaitEarly) {
  m_driver->AddBoard(0x4023).completions = 1;
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  unsigned n = 0;
  // Polled: the signal stays.
  EXPECT_TRUE(WaitUntil([&] { return t.GetTransferBufferStatus(&n) == 1 && n != 0; }));
  ASSERT_EQ(n, 1u);
  unsigned char* data = nullptr;
  unsigned bytes = 0;
  ASSERT_EQ(t.DMADev2HostFinish(&data, bytes), 1);
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(t.WaitForTransferBuffer(&n, 100), 1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m_clock->NowNs() - before, 100000000ull) << "the wait ended on the stale signal";
  m_driver->AllowCompletions(0, 1);
  for (int i = 0; i < 50 && n == 0; ++i)
    t.WaitForTransferBuffer(&n, 100);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
}

TEST_F(QPCIeTest, FaultsEndTheStreamWithAnError) {
  struct Case {
    const char* name;
    void (*fault)(FakeQPCIeDriver::Board&);
    const char* message;
  } cases[] = {
      {"never completes", [](FakeQPCIeDriver::Board& b) { b.never_complete = true; },
       "DMA transfer from board did not finish properly."},
      {"interrupt wait fails", [](FakeQPCIeDriver::Board& b) { b.fail_interrupt_wait = true; },
       "waiting for the interrupt of engine 1 failed"},
  };
  for (const Case& c : cases) {
    m_driver->AddBoard(0x4023);
    ASSERT_EQ(Init(), 1u);
    qpcie& t = Transport();
    t.SetTransferTimeout(100);
    ASSERT_EQ(t.SetupDMA(), 1);
    m_driver->Change(0, c.fault);
    ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
    unsigned char* data = nullptr;
    unsigned bytes = 7;
    EXPECT_EQ(t.ReceiveDataFinish(int(t.GetMaxTransferSize()), &data, &bytes), 0) << c.name;
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(Logged(c.message)) << c.name;
    EXPECT_TRUE(Logged("RDF: returnedBytes (0) != transfer_size_bytes (131072).")) << c.name;
    EXPECT_EQ(t.CloseAndDeleteDMA(), 1) << c.name;
    CloseTransports();
    zyn::QPCIe_Uninit();
    m_driver.get().Reset();
  }
}

TEST_F(QPCIeTest, AnEngineLockedElsewhereFailsTheStreamAndAResetKeepsOneThread) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  ASSERT_EQ(t.SetupDMA(), 1); // as a device reset reruns it: the thread stays
  EXPECT_FALSE(Logged("Failed to create interrupt thread."));
  auto holder = std::make_unique<LockHolder>("dma_lock.0.1");
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  EXPECT_EQ(Next(t), ~0u);
  EXPECT_EQ(t.ErrorWord() & 1, 1u);
  unsigned n = 9;
  EXPECT_EQ(t.GetTransferBufferStatus(&n), 0);
  EXPECT_TRUE(Logged("DMA thread: programming engine 1 failed."));
  holder.reset();
  // An abort ends the failed stream; the next one runs.
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  EXPECT_NE(Next(t), ~0u);
  EXPECT_EQ(t.GetTransferBufferStatus(&n), 1);
}

TEST_F(QPCIeTest, ACompletionRacingTheAbortFillsNothingOfTheNextStream) {
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) {
    b.never_complete = true;
    b.race_abort = true;
  });
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  EXPECT_EQ(t.ReceiveDataAbort(), 1); // the engine's late completion comes now
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  unsigned n = 9;
  t.WaitForTransferBuffer(&n, 200);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
}

// The old completion is counted only after the next stream armed a buffer,
// so resetting the count at the start cannot drop it; the engine's own
// completion still fills that buffer.
TEST_F(QPCIeTest, ACompletionCountedAfterTheRestartIsToldFromTheEnginesOwn) {
  m_driver->AddBoard(0x4023);
  m_driver->LoadStream(0, std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44});
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) {
    b.completions = 0;
    b.race_past_restart = true;
  });
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1);
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  ASSERT_EQ(t.ReceiveDataInit(int(t.GetMaxTransferSize()), 0), 1); // the old completion comes now
  unsigned n = 9;
  t.WaitForTransferBuffer(&n, 200);
  EXPECT_EQ(n, 0u);
  m_driver->AllowCompletions(0, 1);
  t.WaitForTransferBuffer(&n, 1000);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(Next(t), 0x44332211u);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
}

TEST_F(QPCIeTest, GpuListsAreRegisteredAndTheirMarkersAwaited) {
  auto& board = m_driver->AddBoard(0x4023);
  ASSERT_EQ(Init(), 1u);
  qpcie& t = Transport();
  ASSERT_EQ(t.SetupDMA(), 1);
  unsigned long long addresses[4] = {0x100000000ull, 0x200000000ull, 0x300000000ull, 0x400000000ull};
  unsigned sizes[4] = {65536, 32, 65536, 32};
  EXPECT_EQ(t.SetupDMADev2GPUDGMA(4, nullptr, sizes), 0);
  EXPECT_TRUE(Logged("Physical address list is NULL."));
  EXPECT_EQ(t.SetupDMADev2GPUDDMA(2, addresses, sizes), 0); // entries 1 and 3 are written
  EXPECT_EQ(t.SetupDMADev2GPUDGMA(0, addresses, sizes), 0);
  unsigned markers[3] = {};
  EXPECT_EQ(t.WaitforGPUMarker(markers, 1, 0, 10), 0); // nothing registered

  // DGMA: every descriptor takes the caller's address.
  ASSERT_EQ(t.SetupDMADev2GPUDGMA(4, addresses, sizes), 1);
  auto live = m_driver->LiveBuffers();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].second, 4u * 4096);
  EXPECT_EQ(t.WaitforGPUMarker(markers, 3, 0, 10), 0); // two registered
  m_driver->RaiseInterrupt(0, 2);
  EXPECT_EQ(t.WaitforGPUMarker(markers, 2, 0, 1000), 1);
  EXPECT_EQ(t.WaitforGPUMarker(markers, 2, 0, 10), 2);
  uint32_t* page3 = reinterpret_cast<uint32_t*>(live[0].first + 3 * 4096);
  *page3 = 9;
  EXPECT_EQ(t.WaitforGPUMarker(markers, 2, 9, 100), 1);
  EXPECT_EQ(markers[1], 9u);
  EXPECT_EQ(t.WaitforGPUMarker(markers, 2, 10, 100), 2);
  // An abort in peer-to-peer mode programs the marker engine.
  board.p2p_control_writes.clear();
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  EXPECT_EQ(board.p2p_control_writes, (std::vector<uint32_t>{0, 1, 0, 8, 0x108, 8, 0x208}));
  EXPECT_EQ(board.p2p[2], 65536u / 32);

  // DDMA: the markers stay in host pages 1 and 3, returned in the list.
  ASSERT_EQ(t.SetupDMADev2GPUDDMA(4, addresses, sizes), 1);
  live = m_driver->LiveBuffers();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(addresses[1], reinterpret_cast<uintptr_t>(live[0].first + 4096));
  EXPECT_EQ(addresses[3], reinterpret_cast<uintptr_t>(live[0].first + 3 * 4096));
  *reinterpret_cast<uint32_t*>(uintptr_t(addresses[1])) = 4;
  EXPECT_EQ(t.WaitforGPUMarker(markers, 2, 3, 100), 1);
  EXPECT_EQ(markers[0], 4u);
  EXPECT_EQ(t.CloseAndDeleteDMA(), 1);
  EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
}

// --- listing -------------------------------------------------------------------------

// --- descriptor-ring channels ------------------------------------------------------

namespace {

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i)
    v[i] = uint8_t(i * 7 + i / 4096);
  return v;
}

// Engine 2 of board 0 carries host-to-device channels.
void HostToDevicePorts(FakeQPCIeDriver& d) {
  d.Change(0, [](FakeQPCIeDriver::Board& b) {
    b.regs[zyn::qpcie::EngineBase(2) + zyn::qpcie::kEngineSourcePort] = 0;
    b.regs[zyn::qpcie::EngineBase(2) + zyn::qpcie::kEngineDestinationPort] = 5;
  });
}

} // namespace

class QPCIeChannels : public QPCIeTest {
protected:
  void SetUp() override {
    QPCIeTest::SetUp();
    m_driver->AddBoard(0x4023);
    ASSERT_EQ(Init(), 1u);
    ASSERT_EQ(zyn::QPCIe_ReadDeviceInfo(0, nullptr, nullptr), 0);
    HostToDevicePorts(m_driver.get());
  }
  zyn::QPCIeChannel* Open(uint32_t engine, uint32_t direction, uint32_t size = 3 * 4096) {
    zyn::QPCIeChannel* h = nullptr;
    EXPECT_EQ(zyn::QPCIe_OpenChannel(0, engine, direction, 4, size, 100, 4, &h), 0);
    return h;
  }
};

TEST_F(QPCIeChannels, OpeningChecksItsArgumentsAndThePortsAndHoldsNothingOnFailure) {
  struct Case {
    uint32_t board, engine, direction, code, size, timeout, width;
    int rc;
  } cases[] = {
      {0, 1, 1, 4, 4096, 100, 4, 0},            // taken up to three pages
      {0, 2, 0, 8, 5 * 4096 + 1, 100, 8, 0},    // six pages
      {1, 1, 1, 4, 4096, 100, 4, 2},            // no such board
      {0, 4, 1, 4, 4096, 100, 4, 2},            // beyond the engine count
      {0, 1, 2, 4, 4096, 100, 4, 2},            // no such direction
      {0, 1, 1, 3, 4096, 100, 4, 2},            // interface code below 4
      {0, 1, 1, 9, 4096, 100, 4, 2},            // and above 8
      {0, 1, 1, 4, 0, 100, 4, 2},               // no size
      {0, 1, 1, 4, 0xFFFFFFFFu, 100, 4, 2},     // whole pages past 4 GiB
      {0, 1, 1, 4, 4096, 0, 4, 2},              // no time-out: waits stay bounded
      {0, 1, 1, 4, 4096, 100, 3, 2},            // width 3
      {0, 1, 0, 4, 4096, 100, 4, 2},            // engine 1's host side is the destination
      {0, 2, 1, 4, 4096, 100, 4, 2},            // engine 2's is the source
  };
  for (const Case& c : cases) {
    zyn::QPCIeChannel* h = reinterpret_cast<zyn::QPCIeChannel*>(1);
    EXPECT_EQ(zyn::QPCIe_OpenChannel(c.board, c.engine, c.direction, c.code, c.size, c.timeout, c.width, &h), c.rc)
        << c.engine << " " << c.size << " " << c.width;
    if (c.rc != 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
      continue;
    }
    const uint32_t base = zyn::qpcie::EngineBase(c.engine);
    const uint32_t control = m_driver->EngineWord(0, c.engine, zyn::qpcie::kEngineControl);
    // The run bit aside: the fake engine stops once it has no data.
    EXPECT_EQ(control & 0xFE, (c.width | (c.direction == 1 ? 0x09u : 0x48u)) & 0xFE) << std::hex << control;
    ASSERT_EQ(m_driver->LiveBuffers().size(), 1u);
    EXPECT_EQ(m_driver->LiveBuffers()[0].second, (c.size > 3 * 4096 ? 6u : 3u) * 4096);
    EXPECT_NE(m_driver->EngineWord(0, c.engine, c.direction == 1 ? 4 : 2), 0u) << base; // the ring's list
    // A second open of the same engine is refused; a closed one reopens.
    zyn::QPCIeChannel* again = nullptr;
    EXPECT_EQ(zyn::QPCIe_OpenChannel(0, c.engine, c.direction, 4, 4096, 100, 4, &again), 2);
    EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 0);
    EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
    EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 2); // a handle closed is no handle
  }
  {
    LockHolder other("dma_lock.0.1");
    zyn::QPCIeChannel* h = nullptr;
    EXPECT_EQ(zyn::QPCIe_OpenChannel(0, 1, 1, 4, 4096, 100, 4, &h), 1);
    EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
  }
  {
    // An engine this thread streams on is not taken over by a channel.
    void* user = nullptr;
    zyn::S_SGDmaBufInfo info{};
    ASSERT_EQ(zyn::QPCIe_AllocateBuffer(0, 4096, &user, 0, &info), 0);
    ASSERT_EQ(zyn::QPCIe_ProgramDmaEngine(0, 3, 1, user, 4, 0, nullptr), 0);
    zyn::QPCIeChannel* h = nullptr;
    EXPECT_EQ(zyn::QPCIe_OpenChannel(0, 3, 1, 4, 4096, 100, 4, &h), 1);
    EXPECT_EQ(zyn::QPCIe_ReleaseBuffer(0, user), 0);
  }
  zyn::QPCIeChannel* h = Open(1, 1);
  ASSERT_NE(h, nullptr);
  // The lock is this thread's until the close.
  std::thread([] {
    zyn::plda_locks locks(1);
    EXPECT_FALSE(locks.lock("dma_lock.0.1"));
  }).join();
  EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 0);
  std::thread([] {
    zyn::plda_locks locks(1);
    EXPECT_TRUE(locks.lock("dma_lock.0.1"));
    locks.unlock("dma_lock.0.1");
  }).join();
}

TEST_F(QPCIeChannels, ReadsGoRoundTheRingInPiecesUpToTheEndOfTheData) {
  // Seven and a half pages through a ring of three: the engine stops at the
  // stop flag and goes on as the pages are read.
  const std::vector<uint8_t> data = Pattern(7 * 4096 + 2048);
  m_driver->LoadStream(0, data);
  zyn::QPCIeChannel* h = Open(1, 1);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> got;
  uint32_t end = 0;
  for (uint32_t piece : {1000u, 4096u, 5000u, 3u, 100000u}) {
    std::vector<uint8_t> buffer(piece);
    uint32_t bytes = 0;
    ASSERT_EQ(zyn::QPCIe_ReadChannel(h, buffer.data(), piece, &bytes, &end), 0) << piece;
    got.insert(got.end(), buffer.begin(), buffer.begin() + bytes);
    if (end)
      break;
    EXPECT_EQ(bytes, piece);
  }
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(got, data);
  // No more data: the wait ends on the channel's time-out.
  uint8_t byte = 0;
  uint32_t bytes = 9;
  EXPECT_EQ(zyn::QPCIe_ReadChannel(h, &byte, 1, &bytes, &end), 7);
  EXPECT_EQ(bytes, 0u);
  // Re-armed, the ring starts again at its first descriptor.
  m_driver->LoadStream(0, Pattern(100));
  EXPECT_EQ(zyn::QPCIe_ReadChannel(h, nullptr, 0, nullptr, nullptr), 0);
  std::vector<uint8_t> again(200);
  EXPECT_EQ(zyn::QPCIe_ReadChannel(h, again.data(), 200, &bytes, &end), 0);
  EXPECT_EQ(bytes, 100u);
  EXPECT_EQ(end, 1u);
  EXPECT_TRUE(std::equal(again.begin(), again.begin() + 100, Pattern(100).begin()));
  EXPECT_EQ(zyn::QPCIe_ReadChannel(h, nullptr, 5, nullptr, nullptr), 2);
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, again.data(), 1, 1), 2); // a read channel
  EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 0);
}

TEST_F(QPCIeChannels, WritesHandFullPagesAndTheLastToTheEngine) {
  const std::vector<uint8_t> data = Pattern(8 * 4096 + 10);
  zyn::QPCIeChannel* h = Open(2, 0);
  ASSERT_NE(h, nullptr);
  // Pieces that cross pages; nothing short of a page moves before the last.
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, data.data(), 3000, 0), 0);
  EXPECT_TRUE(m_driver->board(0).sink[2].empty());
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, data.data() + 3000, 5 * 4096, 0), 0);
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, data.data() + 3000 + 5 * 4096, uint32_t(data.size()) - 3000 - 5 * 4096, 1), 0);
  EXPECT_EQ(m_driver->board(0).sink[2], data);
  EXPECT_TRUE(m_driver->board(0).sink_ended[2]);
  uint32_t bytes = 0, end = 0;
  EXPECT_EQ(zyn::QPCIe_ReadChannel(h, &bytes, 4, &bytes, &end), 2); // a write channel
  // An engine that takes nothing: the ring fills, then the wait times out.
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) { b.never_complete = true; });
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, data.data(), uint32_t(data.size()), 0), 7);
  // Reset, the ring takes pages again from its first descriptor.
  m_driver->Change(0, [](FakeQPCIeDriver::Board& b) {
    b.never_complete = false;
    b.sink[2].clear();
  });
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, nullptr, 0, 0), 0);
  EXPECT_EQ(zyn::QPCIe_WriteChannel(h, data.data(), 5000, 1), 0);
  EXPECT_EQ(m_driver->board(0).sink[2], std::vector<uint8_t>(data.begin(), data.begin() + 5000));
  EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 0);
}

TEST_F(QPCIeChannels, EngineFaultsEndTheOperationsWithTheirCodes) {
  struct Case {
    const char* what;
    uint32_t error_bits;
    bool never_complete, never_stops;
    int read, close;
  } cases[] = {
      {"descriptor error", 0x100, false, false, 10, 0},
      {"engine error on a time-out", 0x100, true, false, 10, 0},
      {"stopped with bit 7", 0x80, true, false, 7, 10},
      {"never stopping", 0, true, true, 7, 7},
  };
  for (const Case& c : cases) {
    m_driver->LoadStream(0, Pattern(4096));
    m_driver->Change(0, [&](FakeQPCIeDriver::Board& b) {
      b.engine_error_bits = c.error_bits;
      b.never_complete = c.never_complete;
      b.never_stops = c.never_stops;
    });
    zyn::QPCIeChannel* h = Open(1, 1);
    ASSERT_NE(h, nullptr) << c.what;
    std::vector<uint8_t> buffer(4096);
    uint32_t bytes = 0, end = 0;
    EXPECT_EQ(zyn::QPCIe_ReadChannel(h, buffer.data(), 4096, &bytes, &end), c.read) << c.what;
    EXPECT_EQ(zyn::QPCIe_CloseChannel(h), c.close) << c.what;
    // Whatever the engine did, the ring and the lock are given back.
    EXPECT_EQ(m_driver->LiveSgBuffers(), 0u) << c.what;
    m_driver->Change(0, [](FakeQPCIeDriver::Board& b) {
      b.engine_error_bits = 0;
      b.never_complete = b.never_stops = false;
    });
    h = Open(1, 1);
    EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 0) << c.what;
  }
}

TEST_F(QPCIeChannels, ReleasingTheBoardClosesItsChannels) {
  zyn::QPCIeChannel* h = Open(1, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(zyn::QPCIe_UninitExt(0), 0);
  EXPECT_EQ(m_driver->LiveSgBuffers(), 0u);
  EXPECT_EQ(zyn::QPCIe_CloseChannel(h), 2);
  std::thread([] {
    zyn::plda_locks locks(1);
    EXPECT_TRUE(locks.lock("dma_lock.0.1"));
    locks.unlock("dma_lock.0.1");
  }).join();
}

class QPCIeListing : public QPCIeTest {
protected:
  void SetUp() override {
    QPCIeTest::SetUp();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
  }
  std::string CuLog() { return ReadFile(PathOf("krv_zyncontrolunit_trace.log")); }
  std::vector<ZYNInfoListEntry> List() {
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 99;
    EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    return std::vector<ZYNInfoListEntry>(list, list + count);
  }
  ZYN* Device(int n) { return static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, n)); }
};

TEST_F(QPCIeListing, BoardsOf0x4000AreListedAndEveryBoardCounted) {
  m_driver->AddBoard(0x4023);
  m_driver->AddBoard(0x1023);
  m_driver->AddBoard(0x4011);
  auto list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].interface_type, 7u);
  EXPECT_EQ(list[0].product_id, 0x23u);
  EXPECT_EQ(list[1].product_id, 0x11u);
  EXPECT_EQ(list[1].address_word1, 2u);
  EXPECT_EQ(list[1].address_word2, 2u);
  EXPECT_NE(CuLog().find("ListDevices found 3 QPCIE devices."), std::string::npos);
}

TEST_F(QPCIeListing, AnOldDriverOrNoneListsNothing) {
  m_driver->AddBoard(0x4023);
  m_driver->SetVersion(2, 6, 3);
  EXPECT_TRUE(List().empty());
  EXPECT_NE(CuLog().find("ListDevices found 0 QPCIE devices."), std::string::npos);
  m_driver->no_node = true;
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(m_driver->OpenDescriptors(), 0u);
}

// A board another control unit (as another program) opened is still listed
// and refused before its interrupts are touched; its close frees it.
TEST_F(QPCIeListing, ABoardHeldByAnotherControlUnitIsListedButBusyUntilItsClose) {
  ScopedTransportDeviceClass device_class;
  m_driver->AddBoard(0x4023);
  void* holder = CreateZYNControlUnit();
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(holder, &list, &count), 1);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(holder, 0), 1);

  ASSERT_EQ(List().size(), 1u);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_NE(CuLog().find("Open: the PCIe board's node /dev/plda0 is in use by another program"),
            std::string::npos)
      << CuLog();
  EXPECT_EQ(ZYNControlUnit_CloseDevice(holder, 0), 1);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  DeleteZYNControlUnit(holder);
}

TEST_F(QPCIeListing, TwoBoardsCloseAndReopenOneWhileTheOtherStreams) {
  ScopedTransportDeviceClass device_class;
  m_driver->AddBoard(0x4023);
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 2);
  ZYN* first = Device(1);
  ZYN* second = Device(2);
  ASSERT_TRUE(first && second);
  auto* t1 = static_cast<qpcie*>(second->GetHWIF());
  ASSERT_EQ(t1->SetupDMA(), 1);
  ASSERT_EQ(t1->ReceiveDataInit(int(t1->GetMaxTransferSize()), 0), 1);
  EXPECT_NE(Next(*t1), ~0u);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 2);
  EXPECT_EQ(Device(1), first); // one device object per board
  EXPECT_EQ(Device(2), second);
  List();
  EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1);
  EXPECT_NE(Next(*t1), ~0u); // board 1 keeps streaming
  ASSERT_EQ(List().size(), 2u);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  unsigned v = 0;
  auto* t0 = static_cast<qpcie*>(Device(ZYNControlUnit_NofZYN(m_cu))->GetHWIF());
  EXPECT_EQ(t0->WriteRegister(0x10, 5), 1);
  EXPECT_EQ(t0->ReadRegister(0x10, &v), 1);
  EXPECT_EQ(v, 5u);
  EXPECT_NE(Next(*t1), ~0u);
}

// An open whose interrupt set-up failed halfway leaves the interrupts free:
// the board opens once it answers.
TEST_F(QPCIeListing, ABoardWhoseInterruptSetupFailedOpensOnceItAnswers) {
  ScopedTransportDeviceClass device_class;
  m_driver->AddBoard(0x4023);
  ASSERT_EQ(List().size(), 1u);
  auto fail = [this](uint32_t word) {
    m_driver->Change(0, [word](FakeQPCIeDriver::Board& b) { b.fail_write_word = word; });
  };
  fail(zyn::qpcie::kInterruptEnableRegister);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  EXPECT_NE(CuLog().find("Failed to initialize qpcie object for ZYN with pID 0023 and device num 0."),
            std::string::npos);
  fail(~0u);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
}

} // namespace
