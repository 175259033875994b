// Reads of one Gen5/6 device on threads of their own, through the exported
// functions and the library's own device classes on the simulated boards:
// the ZYN318 behind USB 2.0 and on PCIe, the ZYN721 behind USB 3. The board
// holds the first read at its first request; the reads that come meanwhile
// are refused at once, and the first then reads exactly what the board
// holds (a shared transfer state shows as wrong data, a crash, or a fault
// under AddressSanitizer); each refusal's error is its own caller's. A
// refused dump reports no bytes read and asks the board for nothing.
#include "Gen56ReadBoards.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zyntest {
namespace {

using Board = Gen56Board;
enum class Read { kGetData, kCollectDataNextPage, kMemoryDump };

constexpr unsigned kDumpLast = 0x7FFF; // 32 Ki words, several transfers

std::string NameOf(Read r) {
  return r == Read::kGetData ? "GetData" : r == Read::kCollectDataNextPage ? "CollectDataNextPage" : "MemoryDump";
}

// The first read's kind, and how many reads come while it is held.
using Case = std::tuple<Board, Read, unsigned>;

class OverlappingReads : public Gen56Reads, public ::testing::WithParamInterface<Case> {};

TEST_P(OverlappingReads, TheOthersAreRefusedAtOnceAndTheFirstReadsItsOwnData) {
  const Board board = std::get<0>(GetParam());
  const Read first_kind = std::get<1>(GetParam());
  const unsigned others = std::get<2>(GetParam());
  PlaceBoard(board);
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> memory;
  unsigned bytes = 0;
  ASSERT_EQ(GetAll(records), 1) << ErrorLines();
  ASSERT_EQ(Dump(0, kDumpLast, memory, &bytes), 1) << ErrorLines();

  // Two reads of one kind, or three of three kinds.
  const std::vector<Read> later =
      others == 1 ? std::vector<Read>{first_kind} : std::vector<Read>{Read::kGetData, Read::kCollectDataNextPage};
  std::atomic<bool> asked{false}, go{false};
  m_processor->window_sent = [&] {
    if (!asked.exchange(true))
      WaitUntil([&] { return go.load(); });
  };
  std::vector<std::vector<uint8_t>> first_records;
  std::vector<uint8_t> first_memory;
  unsigned first_bytes = 0;
  const int error_before = ZYN_GetLastError(m_cu, 1);
  ASSERT_NE(error_before, int(ERROR_CODE_MEMORY_DUMP_BLOCKED_OPERATION));
  std::atomic<int> first_error{-1};
  CallInside first([&] {
    const int answer =
        first_kind == Read::kGetData ? GetAll(first_records) : Dump(0, kDumpLast, first_memory, &first_bytes);
    first_error = ZYN_GetLastError(m_cu, 1);
    return int64_t(answer);
  });
  ASSERT_TRUE(WaitUntil([&] { return asked.load(); })) << "the first read asked the board";

  std::vector<std::unique_ptr<CallInside>> calls;
  std::vector<std::vector<std::vector<uint8_t>>> outs(later.size());
  std::vector<std::vector<uint8_t>> dumps(later.size());
  std::vector<unsigned> dumped(later.size(), 12345);
  std::vector<int> errors(later.size(), -1);
  for (size_t k = 0; k < later.size(); ++k)
    calls.push_back(std::make_unique<CallInside>([&, k]() -> int64_t {
      int answer = 0;
      switch (later[k]) {
      case Read::kGetData:
        answer = GetAll(outs[k]);
        break;
      case Read::kCollectDataNextPage:
        answer = ZYN_CollectDataNextPage(m_cu, 1);
        break;
      default:
        answer = Dump(0, kDumpLast, dumps[k], &dumped[k]);
      }
      errors[k] = ZYN_GetLastError(m_cu, 1);
      return answer;
    }));
  for (size_t k = 0; k < later.size(); ++k) {
    EXPECT_EQ(calls[k]->Result(), 0) << NameOf(later[k]) << " while another read is inside";
    EXPECT_EQ(errors[k], int(ERROR_CODE_MEMORY_DUMP_BLOCKED_OPERATION)) << "the refused caller learns why";
    if (later[k] == Read::kMemoryDump) {
      EXPECT_EQ(dumped[k], 0u) << "a refused dump read nothing";
    }
  }
  go = true;
  EXPECT_EQ(first.Result(), 1) << ErrorLines();
  EXPECT_EQ(first_error.load(), error_before) << "the refusals are not the first caller's errors";
  EXPECT_EQ(ZYN_GetLastError(m_cu, 1), error_before) << "nor another thread's";
  m_processor->window_sent = nullptr;
  if (first_kind == Read::kGetData) {
    EXPECT_TRUE(first_records == records) << "the records as the board holds them";
  } else {
    EXPECT_EQ(first_bytes, bytes);
    EXPECT_TRUE(first_memory == memory) << "the memory as the board holds it";
  }
  for (Read r : later) {
    const size_t n = size_t(std::count(later.begin(), later.end(), r));
    EXPECT_EQ(Occurrences(NameOf(r) + ": Card is blocked by pending operation\n"), n) << ErrorLines();
  }

  // The turn was given back: the next reads of each kind are right.
  std::vector<std::vector<uint8_t>> after;
  std::vector<uint8_t> memory_after;
  ASSERT_EQ(GetAll(after), 1) << ErrorLines();
  EXPECT_TRUE(after == records);
  ASSERT_EQ(Dump(0, kDumpLast, memory_after, &bytes), 1) << ErrorLines();
  EXPECT_TRUE(memory_after == memory);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, OverlappingReads,
    ::testing::Combine(::testing::Values(Board::kZyn318Usb2, Board::kZyn318Pcie, Board::kZyn721Usb3),
                       ::testing::Values(Read::kGetData, Read::kMemoryDump), ::testing::Values(1u, 2u)),
    [](const ::testing::TestParamInfo<Case>& i) {
      return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param)) + "_" +
             std::to_string(std::get<2>(i.param) + 1) + "Reads";
    });

// A dump refused for its window reports no bytes, whatever the count held,
// and asks the board for nothing: the next dump, of another region, answers
// exactly that region's bytes. The end address of the DRAM is read through
// the model, which fails on demand here.
template <class Model>
class EndAddressFails : public Model {
public:
  EndAddressFails(HWIF* hwif, const std::atomic<bool>& fails) : Model(hwif), m_fails(fails) {}
  int GetDRAMPhysEndAddr(unsigned int* end) override {
    if (!m_fails.load())
      return Model::GetDRAMPhysEndAddr(end);
    if (end != nullptr)
      *end = 0;
    return 0;
  }

private:
  const std::atomic<bool>& m_fails;
};

class RefusedDump : public Gen56Reads, public ::testing::WithParamInterface<Board> {
protected:
  void SetUp() override {
    Gen56Reads::SetUp();
    zyn::SetDeviceClassHook([this](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr)
        return nullptr;
      if (product_id == ZYN318::kProductId)
        return new EndAddressFails<ZYN318>(transport, m_end_fails);
      if (product_id == ZYN721::kProductId)
        return new EndAddressFails<ZYN721>(transport, m_end_fails);
      return nullptr;
    });
  }
  std::atomic<bool> m_end_fails{false};
};

TEST_P(RefusedDump, AsksTheBoardForNothingAndTheNextDumpReadsItsOwnBytes) {
  PlaceBoard(GetParam());
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  unsigned end = 0;
  ASSERT_EQ(Device<ZYNGen5_6>().GetDRAMPhysEndAddr(&end), 1);
  std::vector<uint8_t> out(1 << 16);
  const struct {
    const char* why;
    unsigned first, last, transfer_size;
    bool end_fails;
  } kRefused[] = {{"last below first", 10, 5, 0, false},
                  {"a transfer size below one word", 0, 15, 1, false},
                  {"a window past the end of the DRAM", end - 63, end + 64, 0, false},
                  {"the whole address space", 0, 0xFFFFFFFF, 0, false},
                  {"an end address that cannot be read", 0x100, 0x17F, 0, true}};
  const unsigned kOtherFirst = 0x2000, kOtherLast = 0x207F;
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.why);
    const unsigned asked = m_processor->windows_asked.load();
    m_end_fails = c.end_fails;
    unsigned bytes = 777;
    EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, c.first, c.last, out.data(), &bytes, c.transfer_size), 0);
    m_end_fails = false;
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(m_processor->windows_asked.load(), asked) << "the board was asked for nothing";

    std::vector<uint8_t> other;
    ASSERT_EQ(Dump(kOtherFirst, kOtherLast, other, &bytes), 1) << ErrorLines();
    other.resize(bytes);
    EXPECT_TRUE(other == Held(kOtherFirst, kOtherLast)) << "the next dump's own bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, RefusedDump,
                         ::testing::Values(Board::kZyn318Usb2, Board::kZyn318Pcie, Board::kZyn721Usb3,
                                           Board::kZyn721Usb2),
                         [](const ::testing::TestParamInfo<Board>& i) { return NameOf(i.param); });

} // namespace
} // namespace zyntest
