// A Gen5/6 device closed, deleted, or deleted with its control unit from
// another thread while a long read runs on the caller's thread, through the
// library's own device classes on the simulated boards: the ZYN318 behind
// USB 2.0, the ZYN721 behind USB 3 and the ZYN305 on PCIe, and the
// ZYN721's triggered streaming (its test model) on PCIe. The board holds
// the read inside one of its data transfers until the close is under way;
// the read then ends with its failure answer, nothing freed is touched (a
// fault shows under AddressSanitizer), and the board is found, set up and
// read again with the records it holds. A read ended after it asked the
// board for data the board had not sent yet leaves nothing for the next open.
#include "../gen5/Gen5ModelTest.h"
#include "CloseKinds.h"
#include "SimClock.h"
#include "TwinBoard.h"
#include "Waits.h"
#include "Zyn721AnalogBoard.h"
#include "Zyn721PatternBoard.h"

#include "StubDevice.h"
#include "ZYNApi.h"
#include "ZYNKeptDevices.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zyntest {
namespace {

enum class Board { kZyn318Usb2, kZyn721Usb3, kZyn305Pcie, kZyn721Pcie };
enum class Read { kGetData, kRecordRead, kMemoryDump };

constexpr unsigned kRecords = 64, kSamples = 8192;

std::string NameOf(Board b) {
  switch (b) {
  case Board::kZyn318Usb2:
    return "Zyn318Usb2";
  case Board::kZyn721Usb3:
    return "Zyn721Usb3";
  case Board::kZyn305Pcie:
    return "Zyn305Pcie";
  default:
    return "Zyn721Pcie";
  }
}
std::string NameOf(Read r) {
  return r == Read::kGetData ? "GetData" : r == Read::kRecordRead ? "RecordRead" : "MemoryDump";
}

using Case = std::tuple<Board, Read, CloseKind>;

// The classic read on each board and transport; the record read and the dump
// where the board sends each transfer as the read asks for it.
const std::pair<Board, Read> kReads[] = {{Board::kZyn318Usb2, Read::kGetData},  {Board::kZyn721Usb3, Read::kGetData},
                                         {Board::kZyn305Pcie, Read::kGetData},  {Board::kZyn318Usb2, Read::kRecordRead},
                                         {Board::kZyn318Usb2, Read::kMemoryDump}};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const auto& r : kReads)
    for (CloseKind k : kCloseKinds)
      cases.emplace_back(r.first, r.second, k);
  return cases;
}

// The board's side of the data transfers (or the transfer waits of the
// clock), which can hold a read inside one of them while another thread
// ends the device.
class HeldReads : public Zyn721Test {
protected:
  void SetUp() override {
    Zyn721Test::SetUp();
    // Held at the `m_hold_at`-th wait of the reader, or with m_hold_once_asked
    // at its first wait once the board was asked for a page after m_asked:
    // the USB 3 transport waits for its transfers there with no lock taken,
    // while its completions come on a thread of the transport's own. A wait
    // held so ends as one woken early, which the waits take as such.
    m_clock_hold.takes = [this] {
      if (!m_hold_in_clock || !m_holding || !pthread_equal(pthread_self(), m_reader_thread.load()))
        return false;
      bool here = false;
      if (m_hold_once_asked)
        here = !m_held && m_processor->windows_asked.load() > m_asked;
      else if (m_gated)
        here = !m_held && m_fills.load() + 1 >= m_hold_at;
      else
        here = ++m_transfers == m_hold_at;
      if (here)
        m_held = true;
      return here;
    };
    m_clock->HoldThreads(m_clock_hold);
  }
  void TearDown() override {
    m_clock->Release();
    Zyn721Test::TearDown();
  }
  // Every data transfer of the placed board passes through Pass().
  void PassTransfers() {
    auto pass = [this](auto fill) {
      return [this, fill](auto... args) {
        Pass();
        return fill(args...);
      };
    };
    if (m_node != nullptr)
      m_node->fill = pass(m_node->fill);
    if (m_usb2 != nullptr)
      m_usb2->fill = pass(m_usb2->fill);
    if (m_bridge != nullptr)
      m_bridge->fill = pass(m_bridge->fill);
  }
  // Runs `read` on a thread of its own, holds it in its `hold_at`-th data
  // transfer, ends device 1 as `kind` from another thread and lets the read
  // go on once the close has ended the reads (or has returned); the read's
  // answer, -1 when it never came to that transfer.
  int CloseDuring(const std::function<int()>& read, unsigned hold_at, CloseKind kind) {
    ZYNGen5_6& device = Device<ZYNGen5_6>();
    m_transfers = 0;
    m_fills = 0;
    m_hold_at = hold_at;
    m_released = m_held = false;
    m_holding = true;
    std::atomic<int> answer{-1};
    std::atomic<bool> read_done{false};
    SimClock::Thread reader = m_clock->Start([&] {
      m_reader_thread = pthread_self();
      answer = read();
      read_done = true;
    });
    WaitUntil([&] { return m_held.load() || read_done.load(); });
    if (!m_held.load()) {
      Release();
      reader.join();
      m_holding = false;
      ADD_FAILURE() << "the read ended before its transfers: " << answer.load() << ErrorLines();
      return -1;
    }
    EndWhileInside(kind, device, reader);
    if (m_cu != nullptr) {
      EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    }
    return answer.load();
  }

  // Ends the device as `kind` on another thread while the held read on
  // `reader` is inside, lets the read go once the close has ended the reads
  // (or has returned), and joins both.
  void EndWhileInside(CloseKind kind, ZYNGen5_6& device, SimClock::Thread& reader) {
    std::atomic<bool> closed{false};
    SimClock::Thread closer = m_clock->Start([&] {
      EndDevice(m_cu, kind);
      closed = true;
    });
    WaitUntil([&] { return closed.load() || device.ReadsCancelled(); });
    Release();
    reader.join();
    closer.join();
    m_holding = false;
  }
  // The board's side of each data transfer: once held, the transfer that
  // reaches the count waits until Release().
  void Pass() {
    if (m_hold_in_clock) {
      if (m_holding)
        ++m_fills;
    } else if (m_holding && ++m_transfers == m_hold_at) {
      Hold();
    }
  }
  // Held in the clock at the reader's first wait once `m_hold_at` - 1
  // transfers were filled: the bridge sends nothing more until then, so the
  // read must wait. Counting its waits alone missed a read whose data all
  // came before it waited twice.
  void GateTransfers() {
    m_gated = true;
    m_bridge->data_ready = [this, ready = m_bridge->data_ready] {
      const bool gate = m_holding && !m_held && m_fills.load() + 1 >= m_hold_at;
      return !gate && (!ready || ready());
    };
  }
  void Hold() {
    m_held = true;
    WaitUntil([this] { return m_released.load(); });
  }
  // Lets a held read go, and holds again from then on.
  void Release() {
    m_released = true;
    m_clock->Release();
    m_clock->HoldThreads(m_clock_hold);
  }

  SimClock::Hold m_clock_hold;
  bool m_hold_in_clock = false;
  std::atomic<pthread_t> m_reader_thread{};
  std::atomic<bool> m_holding{false}, m_held{false}, m_released{false};
  std::atomic<unsigned> m_transfers{0};
  std::atomic<unsigned> m_fills{0};
  std::atomic<bool> m_gated{false};
  std::atomic<unsigned> m_hold_at{2};
  std::atomic<bool> m_hold_once_asked{false};
  std::atomic<unsigned> m_asked{0};
};

class LongReadClosed : public HeldReads, public ::testing::WithParamInterface<Case> {
protected:
  void SetUp() override {
    HeldReads::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own classes
  }

  // The board of the case, its data path passing through Pass().
  void PlaceBoard() {
    switch (std::get<0>(GetParam())) {
    case Board::kZyn318Usb2: {
      Gen5Processor& p = Place(Gen5ModelBoard({"ZYN318", 5, BoardTransport::kUsb2}));
      p.UseBank(rb_classic);
      p.packed_data = true;
      m_alg = std::make_unique<Gen5AlgFpga>(p, 8000);
      FeedDataPath(p);
      m_bytes = 4;
      break;
    }
    case Board::kZyn721Usb3:
      m_pattern.Attach(Zyn721Test::PlaceBoard(Board721(BoardTransport::kUsb3)), Skew());
      m_bytes = 4;
      m_hold_in_clock = true;
      GateTransfers();
      break;
    case Board::kZyn721Pcie:
      m_pattern.Attach(Zyn721Test::PlaceBoard(Board721(BoardTransport::kPCIe)), Skew());
      m_bytes = 4;
      break;
    case Board::kZyn305Pcie: {
      const TwinProfile t = Zyn305();
      Gen5Processor& p = Place(TwinBoardProfile(t, BoardTransport::kPCIe));
      m_twin.Attach(p, t);
      FeedDataPath(p);
      m_processor->trigger_flags = 1u << 16;
      m_bytes = 1; // the ZYN305 delivers bytes
      break;
    }
    }
    PassTransfers();
  }
  // Finds the board as device 1 (in a new control unit once the old one
  // went) and acquires the records.
  void FindAndAcquire() {
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    if (std::get<0>(GetParam()) == Board::kZyn721Usb3 || std::get<0>(GetParam()) == Board::kZyn721Pcie) {
      ASSERT_EQ(ZYN_SetInterleavingMode(m_cu, 1, 0), 1) << ErrorLines();
    } else if (std::get<0>(GetParam()) == Board::kZyn305Pcie) {
      ASSERT_EQ(ZYN_SetDataFormat(m_cu, 1, 0), 1) << ErrorLines();
    }
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
    ArmAndTriggerAll(kRecords);
    m_channels = unsigned(ZYN_GetNofChannels(m_cu, 1));
    ASSERT_GT(m_channels, 0u);
  }
  // Every record of every channel, one buffer a channel; 1 or 0.
  int GetAll(std::vector<std::vector<uint8_t>>& out) {
    out.assign(m_channels, std::vector<uint8_t>(size_t(kRecords) * kSamples * m_bytes, 0xEE));
    std::vector<void*> buffers;
    for (auto& o : out)
      buffers.push_back(o.data());
    return ZYN_GetData(m_cu, 1, buffers.data(), kRecords * kSamples, static_cast<unsigned char>(m_bytes), 0, kRecords,
                       static_cast<unsigned char>((1u << m_channels) - 1), 0, kSamples, 0);
  }
  // The read of the case; its failure answer is 0.
  int RunRead(std::vector<std::vector<uint8_t>>& out, std::vector<uint8_t>& dump) {
    switch (std::get<1>(GetParam())) {
    case Read::kGetData:
      return GetAll(out);
    case Read::kRecordRead: {
      // The record reader the device object offers, a whole record at once.
      unsigned got = 0;
      return m_reader_device->MultiRecordGetRecordInternal(1, 0, 1, 0xFFFF, &got) != 0 && got > 0 ? 1 : 0;
    }
    default: {
      unsigned bytes = 0;
      dump.assign(size_t(64) << 20, 0);
      return ZYN_MemoryDumpRecords(m_cu, 1, 0, kRecords, dump.data(), &bytes, 0) != 0 && bytes > 0 ? 1 : 0;
    }
    }
  }
  // The case's close kind.
  void EndTheDevice() { EndDevice(m_cu, std::get<2>(GetParam())); }
  // The board sends what it kept; a test lets it send at once from then on.
  void SendWhatWasKept() {
    m_processor->late = false;
    m_processor->send_late = true;
    m_usb->Kick();
  }
  // A read of the case of another part of the DRAM than the records'
  // first: the second half of the records, or a dump of region B.
  int ReadElsewhere() {
    std::vector<uint8_t> out;
    if (std::get<1>(GetParam()) == Read::kMemoryDump)
      return Dump(kFirstB, kLastB, out);
    std::vector<std::vector<uint8_t>> records(m_channels, std::vector<uint8_t>(size_t(kRecords) * kSamples * m_bytes));
    std::vector<void*> buffers;
    for (auto& r : records)
      buffers.push_back(r.data());
    return ZYN_GetData(m_cu, 1, buffers.data(), kRecords * kSamples, static_cast<unsigned char>(m_bytes), kRecords / 2,
                       kRecords / 2, static_cast<unsigned char>((1u << m_channels) - 1), 0, kSamples, 0);
  }
  static constexpr unsigned kFirstA = 0, kLastA = 127, kFirstB = 4096, kLastB = 4223;
  // A dump of DRAM words first..last into `out`; its answer.
  int Dump(unsigned first, unsigned last, std::vector<uint8_t>& out) {
    out.assign(size_t(last - first + 1) * 64, 0xEE);
    unsigned bytes = 0;
    const int answer = ZYN_MemoryDump(m_cu, 1, first, last, out.data(), &bytes, 0);
    out.resize(bytes);
    return answer;
  }
  std::unique_ptr<Gen5AlgFpga> m_alg;
  PatternBoard m_pattern;
  TwinBoard m_twin;
  unsigned m_bytes = 4;
  unsigned m_channels = 0;
  ZYNGen5_6* m_reader_device = nullptr;
};

TEST_P(LongReadClosed, TheReadFailsTheCloseReturnsAndTheBoardReadsAgain) {
  PlaceBoard();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, during, after;
  ASSERT_EQ(GetAll(before), 1) << ErrorLines();

  // The record read holds at the header's transfer, the others once their
  // first transfers went.
  const Read kind = std::get<1>(GetParam());
  m_reader_device = &Device<ZYNGen5_6>();
  std::vector<uint8_t> dump;
  EXPECT_EQ(CloseDuring([&] { return RunRead(during, dump); }, kind == Read::kRecordRead ? 1 : 2,
                        std::get<2>(GetParam())),
            0)
      << "the read answers its failure";
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

INSTANTIATE_TEST_SUITE_P(
    ReadsAndEnds, LongReadClosed, ::testing::ValuesIn(Cases()), [](const ::testing::TestParamInfo<Case>& i) {
      return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param)) + "_" + NameOf(std::get<2>(i.param));
    });

// The board was asked for a page (a window of GetData's, the whole range of
// a dump) and the close comes before it sent any of it: the board keeps the
// page, as a real one may, and would send it into the next transfers. The
// close leaves it with nothing more to send, and found, opened and read
// again the board gives its records.
class AskedPageClosed : public LongReadClosed {
protected:
  void SetUp() override {
    LongReadClosed::SetUp();
    PlaceBoard();
    // The board answers late: it sends nothing into the transfers that were
    // waiting when it put the page out, only into those asked for after
    // the host gave them up.
    auto withheld = [this](unsigned char endpoint) {
      return m_withholding.load() && m_usb->InFlightBefore(endpoint, m_submissions_at_ask);
    };
    if (m_usb2 != nullptr)
      m_usb2->fill = [withheld, fill = m_usb2->fill](uint8_t* data, size_t bytes) {
        return withheld(0x86) ? size_t(0) : fill(data, bytes);
      };
    if (m_bridge != nullptr)
      m_bridge->data_ready = [withheld, ready = m_bridge->data_ready] { return !withheld(0x82) && ready(); };
  }
  // Runs the read of the case on a thread of its own; once the board has
  // put out the page of its `at`-th request, device 1 ends as `kind` (the
  // board's answer to that request waits for the close's cancel). The
  // read's answer.
  int64_t CloseOnceAsked(unsigned at, CloseKind kind) {
    HWIF* transport = Device<ZYNGen5_6>().GetHWIF();
    std::atomic<unsigned> windows{0};
    std::atomic<bool> asked{false};
    m_processor->window_sent = [&, transport] {
      if (++windows != at)
        return;
      m_submissions_at_ask = m_usb->Submissions();
      m_withholding = true;
      asked = true;
      WaitUntil([transport] { return transport->TransfersCancelled(); });
    };
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> dump;
    CallInside read([&] { return int64_t(RunRead(out, dump)); });
    EXPECT_TRUE(WaitUntil([&] { return asked.load() || read.Done(); })) << "the read asked for its page";
    EndDevice(m_cu, kind);
    const int64_t answer = read.Result();
    m_processor->window_sent = nullptr;
    m_withholding = false;
    EXPECT_TRUE(asked.load()) << ErrorLines();
    return answer;
  }
  std::atomic<bool> m_withholding{false};
  std::atomic<uint64_t> m_submissions_at_ask{0};
};

TEST_P(AskedPageClosed, TheNextOpenReadsOnlyWhatItAsksFor) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, after;
  ASSERT_EQ(GetAll(before), 1) << ErrorLines();
  // GetData once its first page came, the dump at its one request.
  EXPECT_EQ(CloseOnceAsked(std::get<1>(GetParam()) == Read::kGetData ? 2 : 1, std::get<2>(GetParam())), 0)
      << "the read answers its failure";
  EXPECT_EQ(m_processor->PendingData(), 0u) << "the board holds nothing once the close returned";

  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

std::vector<Case> AskedCases() {
  std::vector<Case> cases;
  for (Board b : {Board::kZyn318Usb2, Board::kZyn721Usb3, Board::kZyn721Pcie})
    for (Read r : {Read::kGetData, Read::kMemoryDump})
      for (CloseKind k : kCloseKinds)
        cases.emplace_back(b, r, k);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    ReadsAndEnds, AskedPageClosed, ::testing::ValuesIn(AskedCases()), [](const ::testing::TestParamInfo<Case>& i) {
      return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param)) + "_" + NameOf(std::get<2>(i.param));
    });

// A read that ends on its own, the board answering after the transfer
// time-out: the read answers its failure, and what the board still keeps
// of that read's page never goes into another. The next read waits for it
// within its own time-out, then has the board drop it (its data path
// restarts) and answers its own bytes; a disarm, or a stop of streaming,
// drops it in the same way, and the next read need not wait.
class LateBoard : public LongReadClosed {
protected:
  void SetUp() override {
    LongReadClosed::SetUp();
    PlaceBoard();
  }
  // At a transfer time-out of 300 ms the board keeps back what the case's
  // read asks for: the read times out, and the board still holds it.
  void ReadTimesOut() {
    m_processor->late = true;
    ASSERT_NO_FATAL_FAILURE(CaseReadTimesOut());
    ASSERT_GT(m_processor->Kept(), 0u) << "the board keeps the page it was asked for";
  }
  // The case's read, at a transfer time-out of 300 ms, times out.
  void CaseReadTimesOut() {
    ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1);
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> got;
    if (std::get<1>(GetParam()) == Read::kGetData) {
      EXPECT_EQ(GetAll(records), 0) << "the read times out";
    } else {
      EXPECT_EQ(Dump(kFirstA, kLastA, got), 0) << "the read times out";
    }
  }
  // Whether the case's transport holds bytes past the board's data path:
  // the USB 3 bridge's buffer, the PCIe engine's FIFO.
  bool CanHoldPastTheDataPath() const { return m_bridge != nullptr || m_node != nullptr; }
  // With `stalled`, the transport takes what the board sends into that
  // buffer and hands the host none of it; else it sends again.
  void StallPastTheDataPath(bool stalled) {
    if (m_bridge != nullptr)
      m_usb->Change([&] {
        m_bridge->buffer_size = size_t(4) << 20;
        m_bridge->usb_stalled = stalled;
      });
    if (m_node != nullptr) {
      m_node->fifo_size = size_t(4) << 20;
      m_node->writes_stalled = stalled;
    }
  }
  size_t HeldPastTheDataPath() {
    size_t held = 0;
    if (m_bridge != nullptr)
      m_usb->Change([&] { held = m_bridge->buffered.size(); });
    if (m_node != nullptr)
      held = m_node->fifo.size();
    return held;
  }
  // The board sends what the case's read asks for at once, and it stops
  // past its data path: the read times out, and the transport still holds
  // what the board sent; with `let_go` it sends again afterwards.
  void ReadTimesOutHeldPastTheDataPath(bool let_go = true) {
    StallPastTheDataPath(true);
    ASSERT_NO_FATAL_FAILURE(CaseReadTimesOut());
    // The read's later transfers end at their own time-outs first, so what
    // is held stays held once the bridge sends again.
    if (m_bridge != nullptr) {
      EXPECT_TRUE(WaitUntil([&] {
        bool waiting = false;
        m_usb->Change([&] { waiting = m_usb->InFlightOn(0x82); });
        return !waiting;
      }));
    }
    ASSERT_GT(HeldPastTheDataPath(), 0u) << "the transport holds what the board sent";
    if (let_go)
      StallPastTheDataPath(false);
  }
};

TEST_P(LateBoard, AReadThatTimedOutLeavesNothingForTheNext) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records, after;
  std::vector<uint8_t> a, b, got;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstA, kLastA, a), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();
  ASSERT_FALSE(a.empty());
  ASSERT_NE(a, b);
  ASSERT_NO_FATAL_FAILURE(ReadTimesOut());
  // The board answers at once again, yet keeps the page it owes.
  m_processor->late = false;
  ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
  EXPECT_TRUE(got == b) << "its own bytes";
  EXPECT_EQ(Occurrences("MemoryDump: the board had not sent "), 1u) << ErrorLines();
  EXPECT_EQ(m_processor->Kept(), 0u) << "the board dropped the page";

  SendWhatWasKept();
  ASSERT_EQ(Dump(kFirstA, kLastA, got), 1) << ErrorLines();
  EXPECT_TRUE(got == a);
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records) << "the records as the board holds them";
}

// The application's own recovery: a disarm (or a stop of streaming), then
// arm, trigger and read.
TEST_P(LateBoard, ADisarmOrAStreamingStopDropsWhatATimedOutReadLeft) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records, after;
  std::vector<uint8_t> b, got;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();
  const struct {
    const char* how;
    std::function<int()> drop;
  } kDrops[] = {{"a disarm", [this] { return ZYN_DisarmTrigger(m_cu, 1); }},
                {"a stop of streaming", [this] {
                   EXPECT_EQ(ZYN_SetStreamStatus(m_cu, 1, 1), 1);
                   const int stopped = ZYN_StopStreaming(m_cu, 1);
                   EXPECT_EQ(ZYN_SetStreamStatus(m_cu, 1, 0), 1);
                   return stopped;
                 }}};
  // The page the read asked for is kept on the board, or the board sent it
  // and it sits past the data path, where the drop's pulses do not reach.
  for (bool past : {false, true}) {
    if (past && !CanHoldPastTheDataPath())
      continue;
    for (const auto& d : kDrops) {
      SCOPED_TRACE(std::string(d.how) + (past ? ", held past the data path" : ", kept on the board"));
      if (past) {
        ASSERT_NO_FATAL_FAILURE(ReadTimesOutHeldPastTheDataPath());
      } else {
        ASSERT_NO_FATAL_FAILURE(ReadTimesOut());
        m_processor->late = false;
      }
      EXPECT_EQ(d.drop(), 1) << ErrorLines();
      EXPECT_EQ(m_processor->Kept(), 0u) << "the board dropped the page";
      EXPECT_EQ(HeldPastTheDataPath(), 0u) << "nothing is left past the data path";

      // Region B first: it is not what the timed-out read asked for.
      ArmAndTriggerAll(kRecords);
      ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
      EXPECT_TRUE(got == b) << "its own bytes";
      ASSERT_EQ(GetAll(after), 1) << ErrorLines();
      EXPECT_TRUE(after == records) << "the records as the board holds them";
      EXPECT_EQ(Occurrences("the board had not sent"), 0u) << "nothing was owed after the drop" << ErrorLines();
    }
  }
}

// What a timed-out read asked for sits past the board's data path through
// the close, whose drain gets none of it, and comes out once the close
// returned: the next find and open drop it before their first own request.
class HeldThroughTheClose : public LateBoard {};

TEST_P(HeldThroughTheClose, TheNextOpenReadsRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records, after;
  std::vector<uint8_t> b, got;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ReadTimesOutHeldPastTheDataPath(false));
  EndTheDevice();
  StallPastTheDataPath(false);
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  EXPECT_EQ(HeldPastTheDataPath(), 0u) << "the open dropped what was held";
  ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
  EXPECT_TRUE(got == b) << "its own bytes";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records) << "the records as the board holds them";
}

// A ring smaller than what a timed-out dump left owed: the next dump takes
// it one transfer at a time, then answers its own bytes.
class SmallRing : public LateBoard {};

TEST_P(SmallRing, WhatIsOwedComesInTurn) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<uint8_t> a, b, got;
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 2, 512), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstA, kLastA, a), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();
  ASSERT_GT(a.size(), 2u * 512) << "more than the ring holds";
  ASSERT_NO_FATAL_FAILURE(ReadTimesOut());
  SendWhatWasKept();
  ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
  EXPECT_TRUE(got == b) << "its own bytes";
  // The PCIe engine counts in whole packets, by which nothing owed is
  // taken: the board drops it instead, and says so.
  EXPECT_EQ(Occurrences("the board had not sent"), m_node != nullptr ? 1u : 0u) << ErrorLines();
  ASSERT_EQ(Dump(kFirstA, kLastA, got), 1) << ErrorLines();
  EXPECT_TRUE(got == a);
}

// The same read through a close: the board sends the page only once the
// device is gone, and the next find and open read right.
TEST_P(SmallRing, TheNextOpenReadsRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<uint8_t> b, got;
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 2, 512), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ReadTimesOut());
  EndTheDevice();
  SendWhatWasKept();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
  EXPECT_TRUE(got == b) << "its own bytes";
}

// The read times out on its own, the close's drain gets nothing either, and
// the board sends the page only once the device is gone: the next find and
// open read right.
TEST_P(LateBoard, AnOpenAfterATimedOutReadReadsRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records, after;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ReadTimesOut());
  EndTheDevice();
  SendWhatWasKept();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records) << "the records as the board holds them";
}

// Both reads on each of the boards, closed as a device.
std::vector<Case> ReadsOn(std::initializer_list<Board> boards) {
  std::vector<Case> cases;
  for (Board b : boards)
    for (Read r : {Read::kGetData, Read::kMemoryDump})
      cases.emplace_back(b, r, CloseKind::kCloseDevice);
  return cases;
}
std::string BoardAndRead(const ::testing::TestParamInfo<Case>& i) {
  return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(ReadsOnTheirOwn, LateBoard,
                         ::testing::ValuesIn(ReadsOn({Board::kZyn318Usb2, Board::kZyn721Usb3, Board::kZyn721Pcie,
                                                      Board::kZyn305Pcie})),
                         BoardAndRead);
INSTANTIATE_TEST_SUITE_P(PastTheDataPath, HeldThroughTheClose,
                         ::testing::ValuesIn(ReadsOn({Board::kZyn721Usb3, Board::kZyn721Pcie, Board::kZyn305Pcie})),
                         BoardAndRead);
INSTANTIATE_TEST_SUITE_P(Dumps, SmallRing,
                         ::testing::Values(Case(Board::kZyn318Usb2, Read::kMemoryDump, CloseKind::kCloseDevice),
                                           Case(Board::kZyn721Usb3, Read::kMemoryDump, CloseKind::kCloseDevice),
                                           Case(Board::kZyn721Pcie, Read::kMemoryDump, CloseKind::kCloseDevice)),
                         [](const ::testing::TestParamInfo<Case>& i) { return NameOf(std::get<0>(i.param)); });

// The board sends half of what the case's read asks for and keeps the rest;
// regions A and B and the records as the board holds them, read before.
class PartSent : public LateBoard {
protected:
  void SetUp() override {
    LateBoard::SetUp();
    ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
    ASSERT_EQ(GetAll(m_records), 1) << ErrorLines();
    ASSERT_EQ(Dump(kFirstA, kLastA, m_a), 1) << ErrorLines();
    ASSERT_EQ(Dump(kFirstB, kLastB, m_b), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1);
  }
  // The case's read of the records, or of region A, its answer; with
  // `part` the board sends only half of what it asks for.
  int ReadOfTheCase(bool part) {
    m_processor->late_after = m_a.size() / 2;
    m_processor->late = part;
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> got;
    if (std::get<1>(GetParam()) == Read::kGetData)
      return GetAll(records);
    return Dump(kFirstA, kLastA, got);
  }
  // Every read answers its own bytes.
  void ExpectOwnBytes() {
    std::vector<uint8_t> got;
    ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
    EXPECT_TRUE(got == m_b) << "its own bytes";
    ASSERT_EQ(Dump(kFirstA, kLastA, got), 1) << ErrorLines();
    EXPECT_TRUE(got == m_a);
    std::vector<std::vector<uint8_t>> records;
    ASSERT_EQ(GetAll(records), 1) << ErrorLines();
    EXPECT_TRUE(records == m_records) << "the records as the board holds them";
  }
  std::vector<std::vector<uint8_t>> m_records;
  std::vector<uint8_t> m_a, m_b;
};

// A transfer that ends with part of what it asked for: the engine's time-out
// ends it short with the TLPs the board sent, or its release fails once it
// completed (PCIe); it times out, or the link drops, after the board sent
// part of it (USB 3). The transport says what it received, so once the
// board has sent the rest the next read takes just that and answers its own
// bytes, without a new open.
class EndedShort : public PartSent {
protected:
  struct Ending {
    const char* name;
    bool part;                 // the board sends half and keeps the rest
    std::function<void()> set; // before the read
  };
  std::vector<Ending> Endings() {
    if (m_node != nullptr)
      return {{"EngineTimeOut", true, [] {}},
              {"ReleaseFails", false, [this] { m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_RELEASE_DMA); }}};
    return {{"TimesOut", true, [] {}}, {"LinkDrops", true, [this] { m_bridge->part_errors = 1; }}};
  }
};

TEST_P(EndedShort, TheNextReadTakesWhatIsOwedAndAnswersItsOwnBytes) {
  for (const Ending& e : Endings()) {
    SCOPED_TRACE(e.name);
    const uint64_t sent = m_processor->sent.load();
    e.set();
    EXPECT_EQ(ReadOfTheCase(e.part), 0) << "the read ends short";
    if (e.part) {
      EXPECT_EQ(m_processor->sent.load() - sent, m_a.size() / 2) << "the board sent its part";
    }
    m_driver->ClearFailures();
    SendWhatWasKept();
    ASSERT_NO_FATAL_FAILURE(ExpectOwnBytes());
  }
  EXPECT_EQ(Occurrences("the board has not sent"), 0u) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(ReadsOnTheirOwn, EndedShort,
                         ::testing::ValuesIn(ReadsOn({Board::kZyn721Pcie, Board::kZyn721Usb3})), BoardAndRead);

// The board sends part of what a read asked for and still holds the rest
// when the next read comes: that read answers its own bytes, or is refused
// with a line naming what is owed, and never answers with the earlier
// window's; once the board has sent the rest, every read answers its own.
class PartStillHeld : public PartSent {};

TEST_P(PartStillHeld, TheNextReadAnswersItsOwnBytesOrIsRefused) {
  EXPECT_EQ(ReadOfTheCase(true), 0) << "the read ends short";
  ASSERT_GT(m_processor->Kept(), 0u) << "the board holds the rest";
  // What the board is asked for from now on it sends at once.
  m_processor->late = false;
  std::vector<uint8_t> got;
  if (Dump(kFirstB, kLastB, got) == 1) {
    EXPECT_TRUE(got == m_b) << "its own bytes";
  } else {
    EXPECT_TRUE(got.empty()) << "nothing answered";
    EXPECT_EQ(Occurrences("MemoryDump: the board has not sent "), 1u) << ErrorLines();
  }
  SendWhatWasKept();
  ASSERT_NO_FATAL_FAILURE(ExpectOwnBytes());
}

INSTANTIATE_TEST_SUITE_P(ReadsOnTheirOwn, PartStillHeld,
                         ::testing::ValuesIn(ReadsOn({Board::kZyn318Usb2, Board::kZyn721Pcie})), BoardAndRead);

// The board sends part of what a read asked for and holds the rest through
// the close; it sends the rest once the close returned, and the next find
// and open read right.
class PartHeldThroughTheClose : public PartSent {};

TEST_P(PartHeldThroughTheClose, TheNextOpenReadsRight) {
  EXPECT_EQ(ReadOfTheCase(true), 0) << "the read ends short";
  ASSERT_GT(m_processor->Kept(), 0u) << "the board holds the rest";
  EndTheDevice();
  SendWhatWasKept();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_NO_FATAL_FAILURE(ExpectOwnBytes());
}

INSTANTIATE_TEST_SUITE_P(ReadsOnTheirOwn, PartHeldThroughTheClose,
                         ::testing::ValuesIn(ReadsOn({Board::kZyn318Usb2, Board::kZyn721Pcie, Board::kZyn721Usb3})),
                         BoardAndRead);

// A data transfer fails (the bus answers an I/O error before a byte moved)
// while the board holds what the read asked for: the board sends it still,
// so the next read takes it first and answers its own bytes, and after
// another such read the next find and open read right.
class FailedTransfer : public LongReadClosed {
protected:
  void SetUp() override {
    LongReadClosed::SetUp();
    PlaceBoard();
  }
  // The bus fails the transfer (USB), or the driver's wait for it (PCIe).
  void ReadFails() {
    if (m_usb2 != nullptr)
      m_usb2->data_errors = 1;
    if (m_bridge != nullptr)
      m_bridge->data_errors = 1;
    if (m_node != nullptr)
      m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_WAIT_DMA);
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> got;
    if (std::get<1>(GetParam()) == Read::kGetData) {
      EXPECT_EQ(GetAll(records), 0) << "the read fails";
    } else {
      EXPECT_EQ(Dump(kFirstA, kLastA, got), 0) << "the read fails";
    }
    m_driver->ClearFailures();
    if (m_usb2 != nullptr) {
      EXPECT_EQ(m_usb2->data_errors.load(), 0u) << "its transfer failed";
    }
    if (m_bridge != nullptr) {
      EXPECT_EQ(m_bridge->data_errors.load(), 0u) << "its transfer failed";
    }
  }
};

TEST_P(FailedTransfer, TheNextReadAndTheNextOpenReadRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records, after;
  std::vector<uint8_t> b, got;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_EQ(Dump(kFirstB, kLastB, b), 1) << ErrorLines();

  ASSERT_NO_FATAL_FAILURE(ReadFails());
  ASSERT_EQ(Dump(kFirstB, kLastB, got), 1) << ErrorLines();
  EXPECT_TRUE(got == b) << "its own bytes";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records) << "the records as the board holds them";

  ASSERT_NO_FATAL_FAILURE(ReadFails());
  EndDevice(m_cu, std::get<2>(GetParam()));
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records) << "the records as the board holds them";
}

INSTANTIATE_TEST_SUITE_P(Usb2, FailedTransfer,
                         ::testing::Values(Case(Board::kZyn318Usb2, Read::kGetData, CloseKind::kCloseDevice),
                                           Case(Board::kZyn318Usb2, Read::kMemoryDump, CloseKind::kCloseDevice)),
                         [](const ::testing::TestParamInfo<Case>& i) { return NameOf(std::get<1>(i.param)); });
INSTANTIATE_TEST_SUITE_P(Usb3AndPcie, FailedTransfer, ::testing::ValuesIn(ReadsOn({Board::kZyn721Usb3, Board::kZyn721Pcie})),
                         BoardAndRead);

// The board keeps the page through the read and the close's drain (the
// drain gets nothing and says so) and sends it once the close returned:
// the next find and open clear it before their first own request, and
// read the records as the board holds them. Over PCIe the close restarts
// the board's data path, which drops the page.
class SentAfterTheClose : public LongReadClosed {
protected:
  void SetUp() override {
    LongReadClosed::SetUp();
    PlaceBoard();
  }
};

TEST_P(SentAfterTheClose, TheNextFindAndOpenReadRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, after;
  ASSERT_EQ(GetAll(before), 1) << ErrorLines();
  const unsigned asked = m_processor->windows_asked.load();
  m_processor->late = true;
  {
    CallInside read([&] { return int64_t(ReadElsewhere()); });
    ASSERT_TRUE(WaitUntil([&] { return m_processor->windows_asked.load() > asked || read.Done(); }));
    EndDevice(m_cu, std::get<2>(GetParam()));
    EXPECT_EQ(read.Result(), 0) << "the read answers its failure";
  }
  // Over PCIe, whose engine counts in whole packets, the close does not
  // take what is owed by that count: the board drops it.
  const bool dropped = m_node != nullptr;
  EXPECT_EQ(Occurrences("an ended read had asked the board for did not come; the board may still send them"),
            dropped ? 0u : 1u)
      << ErrorLines();
  EXPECT_EQ(m_processor->Kept() == 0, dropped);
  // The board sends what it kept into its output now.
  m_usb->Change([this] {
    SendWhatWasKept();
    m_processor->Holding();
  });
  EXPECT_EQ(m_processor->PendingData() == 0, dropped);

  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

std::vector<Case> SentAfterCases() {
  std::vector<Case> cases;
  for (Board b : {Board::kZyn318Usb2, Board::kZyn721Usb3, Board::kZyn721Pcie})
    for (CloseKind k : kCloseKinds)
      cases.emplace_back(b, Read::kGetData, k);
  for (Board b : {Board::kZyn318Usb2, Board::kZyn721Usb3, Board::kZyn721Pcie, Board::kZyn305Pcie})
    cases.emplace_back(b, Read::kMemoryDump, CloseKind::kCloseDevice);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ReadsAndEnds, SentAfterTheClose, ::testing::ValuesIn(SentAfterCases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param)) + "_" +
                                  NameOf(std::get<2>(i.param));
                         });

// The board sends all the read asked for at once, into the ring behind
// USB 3, while the read is held in its wait: the close finds nothing owed
// (what the ring received counts as sent), ends well within one transfer
// time-out and warns of nothing.
class AllSentClosed : public LongReadClosed {};

TEST_P(AllSentClosed, TheCloseEndsAtOnceAndWarnsOfNothing) {
  PlaceBoard();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, during, after;
  std::vector<uint8_t> dump;
  ASSERT_EQ(GetAll(before), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 1000), 1);
  ZYNGen5_6& device = Device<ZYNGen5_6>();
  // The read is held in its first wait once it asked for its page; the
  // bridge keeps the transfers back until then, so that the read waits.
  m_asked = m_processor->windows_asked.load();
  m_hold_once_asked = true;
  m_released = m_held = false;
  m_bridge->hold = true;
  m_holding = true;
  std::atomic<int> answer{-1};
  SimClock::Thread reader = m_clock->Start([&] {
    m_reader_thread = pthread_self();
    answer = RunRead(during, dump);
  });
  const bool held = WaitUntil([&] { return m_held.load(); });
  m_bridge->hold = false;
  m_usb->Kick();
  EXPECT_TRUE(held) << "the read waits once it asked for its page";
  EXPECT_TRUE(WaitUntil([&] { return !m_usb->InFlightOn(0x82); })) << "every transfer asked for came";
  const uint64_t start = m_clock->NowNs();
  EndWhileInside(std::get<2>(GetParam()), device, reader);
  EXPECT_EQ(answer.load(), 0) << "the read answers its failure";
  // A close that waited for a transfer would spend its 1000 ms time-out.
  EXPECT_EQ(m_clock->NowNs() - start, 0u) << "the close waits for nothing";
  EXPECT_EQ(Occurrences("did not come"), 0u) << ErrorLines();

  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

std::vector<Case> AllSentCases() {
  std::vector<Case> cases;
  for (Read r : {Read::kGetData, Read::kMemoryDump})
    for (CloseKind k : kCloseKinds)
      cases.emplace_back(Board::kZyn721Usb3, r, k);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ReadsAndEnds, AllSentClosed, ::testing::ValuesIn(AllSentCases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return NameOf(std::get<1>(i.param)) + "_" + NameOf(std::get<2>(i.param));
                         });

// The board sends the first transfers of a dump into the ring behind USB 3
// while the read is held in its wait, keeps the rest through the close and
// sends it once the close returned: the close counts as not come only what
// no transfer received, and the next find and open read right.
class PartSentClosed : public AllSentClosed {};

TEST_P(PartSentClosed, TheCloseCountsWhatTheRingReceived) {
  PlaceBoard();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, during, after;
  std::vector<uint8_t> dump;
  ASSERT_EQ(GetAll(before), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1);
  ZYNGen5_6& device = Device<ZYNGen5_6>();
  const uint64_t part = 2ull * device.GetHWIF()->GetMaxTransferSize();
  m_asked = m_processor->windows_asked.load();
  m_hold_once_asked = true;
  m_released = m_held = false;
  m_processor->late_after = part;
  m_processor->late = true;
  m_bridge->hold = true;
  m_holding = true;
  std::atomic<int> answer{-1};
  const uint64_t sent = m_processor->sent.load();
  SimClock::Thread reader = m_clock->Start([&] {
    m_reader_thread = pthread_self();
    answer = RunRead(during, dump);
  });
  const bool held = WaitUntil([&] { return m_held.load(); });
  m_bridge->hold = false;
  m_usb->Kick();
  EXPECT_TRUE(held) << "the read waits once it asked for its page";
  EXPECT_TRUE(WaitUntil([&] { return m_processor->sent.load() - sent >= part; })) << "the part came";
  EndWhileInside(std::get<2>(GetParam()), device, reader);
  EXPECT_EQ(answer.load(), 0) << "the read answers its failure";
  // Of all the dump asked for, what did not come is all but the part, the
  // read having taken some of it and the ring the rest.
  const std::string log = DeviceLog();
  unsigned long long left = 0, owed = 0, chunks = 0, chunk = 0;
  const size_t asked_at = log.rfind("MemoryDump: Scheduling read for ");
  const size_t at = log.find("Close: ");
  ASSERT_NE(asked_at, std::string::npos) << log;
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + asked_at, "MemoryDump: Scheduling read for %llu chunks of %llu", &chunks, &chunk),
            2);
  ASSERT_EQ(std::sscanf(log.c_str() + at, "Close: %llu of the %llu bytes", &left, &owed), 2) << log;
  EXPECT_EQ(chunks * chunk - left, part) << log;

  m_usb->Change([this] {
    SendWhatWasKept();
    m_processor->Holding();
  });
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

INSTANTIATE_TEST_SUITE_P(ReadsAndEnds, PartSentClosed,
                         ::testing::Values(Case{Board::kZyn721Usb3, Read::kMemoryDump, CloseKind::kCloseDevice},
                                           Case{Board::kZyn721Usb3, Read::kMemoryDump, CloseKind::kDeleteZYN},
                                           Case{Board::kZyn721Usb3, Read::kMemoryDump, CloseKind::kDeleteControlUnit}),
                         [](const ::testing::TestParamInfo<Case>& i) { return NameOf(std::get<2>(i.param)); });

// The ZYN721's classic read behind USB 3, the board holding the transfer it
// waits in, while the device ends. A transfer the board never answers: at
// the device's transfer time-out and at 20 s the end cancels it, the read
// answers its failure and the end returns once its wait for what the board
// owes ran out. A wait that takes no cancel (held in the clock) and
// outlasts the bound: the end returns at its bound and keeps the device,
// the read answers its failure once let go, and nothing it uses was freed
// (AddressSanitizer).
enum class Held { kDefaultTimeout, kTimeout20s, kPastTheBound };
using HeldCase = std::tuple<Held, CloseKind>;

class Zyn721HeldRead : public HeldReads, public ::testing::WithParamInterface<HeldCase> {
protected:
  void SetUp() override {
    HeldReads::SetUp();
    zyn::SetDeviceClassHook(nullptr);
    m_pattern.Attach(Zyn721Test::PlaceBoard(Board721(BoardTransport::kUsb3)), Skew());
    m_hold_in_clock = true;
    GateTransfers();
    PassTransfers();
  }
  void FindAndAcquire() {
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetInterleavingMode(m_cu, 1, 0), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
    ArmAndTriggerAll(kRecords);
    m_channels = unsigned(ZYN_GetNofChannels(m_cu, 1));
    ASSERT_GT(m_channels, 0u);
  }
  int GetAll() {
    m_out.assign(m_channels, std::vector<uint8_t>(size_t(kRecords) * kSamples * 4, 0xEE));
    std::vector<void*> buffers;
    for (auto& o : m_out)
      buffers.push_back(o.data());
    return ZYN_GetData(m_cu, 1, buffers.data(), kRecords * kSamples, 4, 0, kRecords,
                       static_cast<unsigned char>((1u << m_channels) - 1), 0, kSamples, 0);
  }
  // Holds a classic read on `reader` in a wait that takes no cancel, and
  // ends the device as `kind`: the end returns at its bound with the read
  // still inside (the device kept).
  void EndPastTheBound(CloseKind kind, SimClock::Thread& reader) {
    m_transfers = 0;
    m_fills = 0;
    m_hold_at = 2;
    m_released = m_held = false;
    m_holding = true;
    reader = m_clock->Start([this] {
      m_reader_thread = pthread_self();
      m_answer = GetAll();
    });
    ASSERT_TRUE(WaitUntil([&] { return m_held.load(); })) << "the read waits in its transfer";
    const uint64_t start = m_clock->NowNs();
    EndDevice(m_cu, kind);
    EXPECT_EQ(m_clock->NowNs() - start, uint64_t(zyn::kCloseBoundMs) * 1000000ull)
        << "the end returned at its bound with the read still inside";
    EXPECT_FALSE(m_released.load());
  }
  // Lets the held read go; it answers its failure.
  void LetTheReadGo(SimClock::Thread& reader) {
    Release();
    if (reader.joinable())
      reader.join();
    m_holding = false;
    EXPECT_EQ(m_answer.load(), 0) << "the read answers its failure";
  }
  PatternBoard m_pattern;
  unsigned m_channels = 0;
  std::vector<std::vector<uint8_t>> m_out;
  std::atomic<int> m_answer{-1};
};

TEST_P(Zyn721HeldRead, TheEndReturnsWithinItsBoundAndFreesNothingTheReadUses) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  const CloseKind kind = std::get<1>(GetParam());
  if (std::get<0>(GetParam()) != Held::kPastTheBound) {
    const bool by_default = std::get<0>(GetParam()) == Held::kDefaultTimeout;
    unsigned timeout_ms = 20000;
    if (by_default)
      Device<ZYNGen5_6>().GetHWIF()->GetTransferTimeout(&timeout_ms);
    // The end waits for what the board owes the read: a transfer time-out,
    // at most half the close's bound.
    const uint64_t owed_wait_ns = std::min<uint64_t>(timeout_ms, zyn::kCloseBoundMs / 2) * 1000000ull;
    ExpectHeldReadEnds(m_cu, m_usb.get(), *m_bridge, by_default ? HeldTimeout::kDefault : HeldTimeout::k20s, kind,
                       [this] { return int64_t(GetAll()); }, owed_wait_ns);
    return;
  }
  SimClock::Thread reader;
  EndPastTheBound(kind, reader);
  LetTheReadGo(reader);
  EXPECT_EQ(Occurrences("is kept, not freed: a read of it had not ended within 10000 ms of its close.\n"), 1u)
      << ErrorLines();
  // A later end of any unit frees the device the read has left.
  if (m_cu == nullptr)
    DeleteZYNControlUnit(CreateZYNControlUnit());
}

INSTANTIATE_TEST_SUITE_P(HeldAndEnds, Zyn721HeldRead,
                         ::testing::Combine(::testing::Values(Held::kDefaultTimeout, Held::kTimeout20s,
                                                              Held::kPastTheBound),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<HeldCase>& i) {
                           const Held h = std::get<0>(i.param);
                           return std::string(h == Held::kDefaultTimeout ? "DefaultTimeout"
                                              : h == Held::kTimeout20s   ? "Timeout20s"
                                                                         : "PastTheBound") +
                                  "_" + NameOf(std::get<1>(i.param));
                         });

// A find in the unit of a kept close, before the next close. Once the read
// has left, the find frees the kept device first (its own transfers would
// take the board's data), and the board is opened anew and dumps its memory
// as before; while the read is still inside, the board is refused with the
// reason in the unit's log.
class Zyn721KeptThenFound : public Zyn721HeldRead {
protected:
  void ExpectTheSameDump(const std::vector<uint8_t>& before) {
    std::vector<uint8_t> after(before.size());
    unsigned bytes = 0;
    ASSERT_EQ(ZYN_MemoryDump(m_cu, 1, 0, kDumpLast, after.data(), &bytes, 0), 1) << ErrorLines();
    EXPECT_TRUE(after == before) << "the memory as the board holds it";
  }
  static constexpr unsigned kDumpLast = 127;
};

TEST_P(Zyn721KeptThenFound, TheFindFreesTheKeptDeviceOrRefusesItsBoard) {
  const CloseKind kind = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<uint8_t> before(1u << 20);
  unsigned bytes = 0;
  ASSERT_EQ(ZYN_MemoryDump(m_cu, 1, 0, kDumpLast, before.data(), &bytes, 0), 1) << ErrorLines();
  ASSERT_GT(bytes, 0u);

  SimClock::Thread reader;
  ASSERT_NO_FATAL_FAILURE(EndPastTheBound(kind, reader));
  LetTheReadGo(reader);
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameDump(before)) << "the read had left";

  ASSERT_NO_FATAL_FAILURE(EndPastTheBound(kind, reader));
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0) << "the board a read still holds";
  EXPECT_EQ(Occurrences("is not opened: a device of its board was kept at its close with a read still inside"), 1u)
      << ErrorLines();
  LetTheReadGo(reader);
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameDump(before)) << "found after the read left";
}

INSTANTIATE_TEST_SUITE_P(KeptInTheUnit, Zyn721KeptThenFound,
                         ::testing::Combine(::testing::Values(Held::kPastTheBound),
                                            ::testing::Values(CloseKind::kCloseDevice, CloseKind::kDeleteZYN)),
                         [](const ::testing::TestParamInfo<HeldCase>& i) { return NameOf(std::get<1>(i.param)); });

// A device kept for the board that another thread frees while a find runs:
// its transport may still reach the board until it is gone, so the board
// is refused until then, and found and read as before after.
class HeldInItsDelete : public StubDevice {
public:
  HeldInItsDelete(std::atomic<bool>& deleting, std::atomic<bool>& go) : m_deleting(deleting), m_go(go) {}
  ~HeldInItsDelete() override {
    m_deleting = true;
    WaitUntil([this] { return m_go.load(); });
  }

private:
  std::atomic<bool>& m_deleting;
  std::atomic<bool>& m_go;
};

class Zyn721KeptBeingFreed : public Zyn721KeptThenFound {};

TEST_P(Zyn721KeptBeingFreed, TheFindRefusesTheBoardUntilTheKeptDeviceIsGone) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<uint8_t> before(1u << 20);
  unsigned bytes = 0;
  ASSERT_EQ(ZYN_MemoryDump(m_cu, 1, 0, kDumpLast, before.data(), &bytes, 0), 1) << ErrorLines();
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  const ZYNInfoListEntry record = list[0];
  ZYNControlUnit_DeleteZYN(m_cu, 1);

  std::atomic<bool> deleting{false}, go{false};
  zyn::KeepDevice(new HeldInItsDelete(deleting, go), &record);
  SimClock::Thread freer = m_clock->Start([] { zyn::FreeKeptDevicesLeft(); });
  ASSERT_TRUE(WaitUntil([&] { return deleting.load(); })) << "the other thread frees the kept device";
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0) << "the board of a device being freed";
  EXPECT_EQ(Occurrences("is not opened: a device of its board was kept at its close"), 1u) << ErrorLines();
  go = true;
  freer.join();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameDump(before)) << "found once the kept device is gone";
}

INSTANTIATE_TEST_SUITE_P(KeptInTheUnit, Zyn721KeptBeingFreed,
                         ::testing::Values(HeldCase{Held::kPastTheBound, CloseKind::kDeleteZYN}));

// The ZYN721's triggered streaming on the test model: a read of headed
// records, one transfer each, ended between them.
class StreamingReadClosed : public HeldReads, public ::testing::WithParamInterface<CloseKind> {
protected:
  static constexpr unsigned kStreamed = 6, kSamples = 1024, kTransfer = 2048;
  void OpenAndStream() {
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    m_processor->counter_stream = false;
    Device<Zyn721Model>().SetRevision(20000);
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer), 1);
    ASSERT_EQ(ZYN_SetStreamStatus(m_cu, 1, 1), 1);
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, kStreamed, kSamples, 0, 0, 0b1010), 1) << ErrorLines();
    ASSERT_EQ(ZYN_TriggeredStreamingArm(m_cu, 1), 1);
    m_analog.StreamRecords(kStreamed, kTransfer);
  }
  int ReadStreamed(unsigned* read) {
    const unsigned record = unsigned(ZYN_GetTriggeredStreamingRecordSizeBytes(m_cu, 1));
    m_out.assign(4, std::vector<uint8_t>(kStreamed * record + 4, 0xEE));
    m_targets = {m_out[0].data(), m_out[1].data(), m_out[2].data(), m_out[3].data()};
    m_headers.assign(16 * kStreamed, 0);
    return ZYN_GetTriggeredStreamingRecords(m_cu, 1, kStreamed, m_targets.data(), m_headers.data(), read);
  }
  AnalogBoard m_analog;
  std::vector<std::vector<uint8_t>> m_out;
  std::vector<void*> m_targets;
  std::vector<uint8_t> m_headers;
};

TEST_P(StreamingReadClosed, TheReadFailsTheCloseReturnsAndTheBoardStreamsAgain) {
  Zyn721Test::PlaceBoard(Board721DC());
  m_analog.Attach(*m_processor);
  PassTransfers();
  ASSERT_NO_FATAL_FAILURE(OpenAndStream());
  unsigned read = 0;
  EXPECT_EQ(CloseDuring([&] { return ReadStreamed(&read); }, 2, GetParam()), 0) << "the read answers its failure";
  EXPECT_LT(read, kStreamed);

  ASSERT_NO_FATAL_FAILURE(OpenAndStream()) << "found and set up again";
  read = 0;
  ASSERT_EQ(ReadStreamed(&read), 1) << ErrorLines();
  EXPECT_EQ(read, kStreamed);
}

INSTANTIATE_TEST_SUITE_P(Ends, StreamingReadClosed, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace
} // namespace zyntest
