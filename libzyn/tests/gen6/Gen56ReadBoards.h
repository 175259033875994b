// The ZYN318 and the ZYN721 as an application reads them, on the simulated
// boards behind each transport, with the library's own device classes: found
// as device 1, records acquired, read with GetData or dumped.
#pragma once

#include "../gen5/Gen5ModelTest.h"
#include "CloseKinds.h"
#include "Zyn721Fixture.h"
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"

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

// The two-channel Gen5 models: channel A and B, one per lane.
inline bool TwoChannelGen5(Gen56Board b) {
  return b == Gen56Board::kZyn517Usb2 || b == Gen56Board::kZyn517Pcie || b == Gen56Board::kZyn509Usb2 ||
         b == Gen56Board::kZyn509Pcie;
}

inline std::string NameOf(Gen56Board b) {
  switch (b) {
  case Gen56Board::kZyn318Usb2:
    return "Zyn318Usb2";
  case Gen56Board::kZyn318Pcie:
    return "Zyn318Pcie";
  case Gen56Board::kZyn721Usb3:
    return "Zyn721Usb3";
  case Gen56Board::kZyn721Usb2:
    return "Zyn721Usb2";
  case Gen56Board::kZyn721Pcie:
    return "Zyn721Pcie";
  case Gen56Board::kZyn326Usb2:
    return "Zyn326Usb2";
  case Gen56Board::kZyn326Pcie:
    return "Zyn326Pcie";
  case Gen56Board::kZyn517Usb2:
    return "Zyn517Usb2";
  case Gen56Board::kZyn517Pcie:
    return "Zyn517Pcie";
  case Gen56Board::kZyn509Usb2:
    return "Zyn509Usb2";
  default:
    return "Zyn509Pcie";
  }
}

class Gen56Reads : public Zyn721Test {
protected:
  static constexpr unsigned kRecords = 16, kSamples = 4096;

  void SetUp() override {
    Zyn721Test::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own classes
  }
  void PlaceBoard(Gen56Board board) {
    if (board == Gen56Board::kZyn721Usb3 || board == Gen56Board::kZyn721Usb2 || board == Gen56Board::kZyn721Pcie) {
      const BoardTransport transport = board == Gen56Board::kZyn721Usb3   ? BoardTransport::kUsb3
                                       : board == Gen56Board::kZyn721Usb2 ? BoardTransport::kUsb2
                                                                          : BoardTransport::kPCIe;
      m_pattern.Attach(Zyn721Test::PlaceBoard(Board721(transport)), Skew());
      m_zyn721 = true;
      return;
    }
    const bool usb2 = board == Gen56Board::kZyn318Usb2 || board == Gen56Board::kZyn326Usb2 ||
                      board == Gen56Board::kZyn517Usb2 || board == Gen56Board::kZyn509Usb2;
    const Gen5Board model = board == Gen56Board::kZyn326Usb2 || board == Gen56Board::kZyn326Pcie
                                ? Gen5Board{"ZYN326", 3, BoardTransport::kUsb2}
                            : board == Gen56Board::kZyn517Usb2 || board == Gen56Board::kZyn517Pcie
                                ? Gen5Board{"ZYN517", 21, BoardTransport::kUsb2}
                            : board == Gen56Board::kZyn509Usb2 || board == Gen56Board::kZyn509Pcie
                                ? Gen5Board{"ZYN509", 1, BoardTransport::kUsb2}
                                : Gen5Board{"ZYN318", 5, BoardTransport::kUsb2};
    Gen5Processor& p =
        Place(Gen5ModelBoard({model.name, model.product, usb2 ? BoardTransport::kUsb2 : BoardTransport::kPCIe}));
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
