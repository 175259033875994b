// The ZYN318 and the ZYN721 as an application reads them, on the simulated
// boards behind each transport, with the library's own device classes: found
// as device 1, records acquired, read with GetData or dumped.
#pragma once

#include "../gen5/Gen5ModelTest.h"
#include "CloseKinds.h"
#include "Zyn721Fixture.h"
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zyntest {

enum class Gen56Board {
  kZyn318Usb2,
  kZyn318Pcie,
  kZyn721Usb3,
  kZyn721Usb2,
  kZyn721Pcie,
  kZyn326Usb2,
  kZyn326Pcie,
  kZyn517Usb2,
  kZyn517Pcie,
  kZyn509Usb2,
  kZyn509Pcie
};

// Each board's facts, indexed by Gen56Board: its name in the tests, its
// model, product id and transport, and for the Gen5 models the ADC's width
// and whether it has two channels (A and B, one per lane).
struct Gen56Facts {
  const char* name;
  const char* model;
  unsigned product;
  BoardTransport transport;
  unsigned adc_bits;
  bool two_channel;
};
constexpr Gen56Facts kGen56Facts[] = {
    {"Zyn318Usb2", "ZYN318", 5, BoardTransport::kUsb2, 12, false},
    {"Zyn318Pcie", "ZYN318", 5, BoardTransport::kPCIe, 12, false},
    {"Zyn721Usb3", "ZYN721", 0, BoardTransport::kUsb3, 0, false},
    {"Zyn721Usb2", "ZYN721", 0, BoardTransport::kUsb2, 0, false},
    {"Zyn721Pcie", "ZYN721", 0, BoardTransport::kPCIe, 0, false},
    {"Zyn326Usb2", "ZYN326", 3, BoardTransport::kUsb2, 14, false},
    {"Zyn326Pcie", "ZYN326", 3, BoardTransport::kPCIe, 14, false},
    {"Zyn517Usb2", "ZYN517", 21, BoardTransport::kUsb2, 12, true},
    {"Zyn517Pcie", "ZYN517", 21, BoardTransport::kPCIe, 12, true},
    {"Zyn509Usb2", "ZYN509", 1, BoardTransport::kUsb2, 14, true},
    {"Zyn509Pcie", "ZYN509", 1, BoardTransport::kPCIe, 14, true},
};
static_assert(std::size(kGen56Facts) == size_t(Gen56Board::kZyn509Pcie) + 1, "a row for every board");
constexpr const Gen56Facts& FactsOf(Gen56Board b) { return kGen56Facts[size_t(b)]; }
constexpr bool IsZyn721(Gen56Board b) { return FactsOf(b).product == 0; }
inline bool TwoChannelGen5(Gen56Board b) { return FactsOf(b).two_channel; }
inline std::string NameOf(Gen56Board b) { return FactsOf(b).name; }

class Gen56Reads : public Zyn721Test {
protected:
  static constexpr unsigned kRecords = 16, kSamples = 4096;

  void SetUp() override {
    Zyn721Test::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own classes
  }
  void PlaceBoard(Gen56Board board) {
    const Gen56Facts& f = FactsOf(board);
    if (IsZyn721(board)) {
      m_pattern.Attach(Zyn721Test::PlaceBoard(Board721(f.transport)), Skew());
      m_zyn721 = true;
      return;
    }
    Gen5Processor& p = Place(Gen5ModelBoard({f.model, f.product, f.transport}));
    p.UseBank(rb_classic);
    p.packed_data = true;
    m_alg = std::make_unique<Gen5AlgFpga>(p, 8000);
    FeedDataPath(p);
  }
  void FindAndAcquire() {
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    if (m_zyn721) {
      ASSERT_EQ(ZYN_SetInterleavingMode(m_cu, 1, 0), 1) << ErrorLines();
    }
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
    ArmAndTriggerAll(kRecords);
    m_channels = unsigned(ZYN_GetNofChannels(m_cu, 1));
    ASSERT_GT(m_channels, 0u);
  }
  // Every record of every channel of device 1 of `cu`, one buffer a
  // channel (a read on another thread names the unit it began with).
  int GetAll(void* cu, std::vector<std::vector<uint8_t>>& out) {
    out.assign(m_channels, std::vector<uint8_t>(size_t(kRecords) * kSamples * 4, 0xEE));
    std::vector<void*> buffers;
    for (auto& o : out)
      buffers.push_back(o.data());
    return ZYN_GetData(cu, 1, buffers.data(), kRecords * kSamples, 4, 0, kRecords,
                       static_cast<unsigned char>((1u << m_channels) - 1), 0, kSamples, 0);
  }
  int GetAll(std::vector<std::vector<uint8_t>>& out) { return GetAll(m_cu, out); }
  // DRAM words first..last (at most 64 bytes each) into `out`.
  int Dump(unsigned first, unsigned last, std::vector<uint8_t>& out, unsigned* bytes, unsigned transfer_size = 0) {
    out.assign(size_t(last - first + 1) * 64, 0);
    return ZYN_MemoryDump(m_cu, 1, first, last, out.data(), bytes, transfer_size);
  }
  // A dump of `words` words from `first`, on the library clock: its answer,
  // with its time in `ns`; a success holds the board's own words.
  int TimedDump(unsigned first, unsigned words, uint64_t& ns) {
    std::vector<uint8_t> out;
    unsigned bytes = 0;
    const uint64_t start = m_clock->NowNs();
    const int answer = WhileTimePasses([&] { return Dump(first, first + words - 1, out, &bytes); });
    ns = m_clock->NowNs() - start;
    if (answer == 1) {
      out.resize(bytes);
      EXPECT_TRUE(out == Held(first, first + words - 1)) << "the dump at " << first << " answers other bytes";
    }
    return answer;
  }
  // The bytes of DRAM words first..last as the board holds them.
  std::vector<uint8_t> Held(unsigned first, unsigned last) const {
    std::vector<uint8_t> bytes;
    const uint64_t per_word = m_processor->transfer_word_bytes / 4;
    for (uint64_t w = first; w <= last; ++w)
      for (uint64_t k = 0; k < per_word; ++k) {
        const uint32_t v = m_processor->DramWord32(w * per_word + k);
        for (int b = 0; b < 4; ++b)
          bytes.push_back(uint8_t(v >> (8 * b)));
      }
    return bytes;
  }

  // The fixture's simulated clock: the USB transports' completions come on
  // threads of their own, which it knows.
  SimClock& m_threaded = m_clock.get();
  std::unique_ptr<Gen5AlgFpga> m_alg;
  PatternBoard m_pattern;
  bool m_zyn721 = false;
  unsigned m_channels = 0;
};

} // namespace zyntest
