// The ZYN721's averaged and triggered-streaming records as the host splits
// them: an averaged stream of any count per channel, and headed records in
// a memory shadow under any stored set-up, interleaving and trigger mode.
//
// Input: firmware revision (2 bytes), interleaving mode, trigger mode,
// header factor, channel mask, record bytes (2), records, averaged count
// (2), then the stream bytes.
#include "FuzzInput.h"
#include "gen6/ZYN721.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

constexpr unsigned kMaxRecords = 64;

class Probe : public ZYN721 {
public:
  Probe() : ZYN721(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  void Stored(unsigned revision, uint8_t mode, int trigger_mode, unsigned factor, unsigned mask, unsigned bytes) {
    m_com_fpga_revision = revision;
    m_interleaving_mode = mode;
    m_trigger_mode = trigger_mode;
    m_ts_header_factor = factor;
    m_ts_mask = mask;
    m_ts_record_bytes = bytes;
  }
  unsigned RecordBytes() const { return m_ts_record_bytes; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const unsigned revision = unsigned(in.Le(2)) * 2;
  const uint8_t mode = uint8_t(in.Byte() % 5);
  const int trigger_mode = in.Byte() % 5;
  const unsigned factor = 1 + in.Byte() % 2;
  const unsigned mask = in.Byte() & 0xF;
  const unsigned record_bytes = unsigned(in.Le(2)) & 0x3FFE;
  const unsigned records = in.Byte() % kMaxRecords;
  const unsigned count = unsigned(in.Le(2)) % 2048;
  const uint8_t* bytes = nullptr;
  const size_t n = in.Take(1 << 20, bytes);
  // Exactly the fuzz bytes: the sanitizers see every over-read.
  std::vector<uint8_t> stream(bytes, bytes + n);

  auto probe = std::make_unique<Probe>();
  probe->Stored(revision, mode, trigger_mode, factor, mask, record_bytes);
  std::vector<int> channels[4];
  int* split[4];
  for (unsigned c = 0; c < 4; ++c) {
    channels[c].assign(count + 1, 0);
    split[c] = channels[c].data();
  }
  if (n >= size_t(count) * 4 * 4)
    probe->WaveformAveragingParseDataStream(count, reinterpret_cast<int*>(stream.data()), split);

  std::vector<uint8_t> targets[4];
  void* pointers[4];
  for (unsigned c = 0; c < 4; ++c) {
    targets[c].assign(size_t(records) * record_bytes + 1, 0);
    pointers[c] = targets[c].data();
  }
  std::vector<uint8_t> headers(16 * size_t(records) + 16);
  probe->MemoryShadow(stream.empty() ? nullptr : stream.data(), unsigned(n));
  unsigned read = 0;
  probe->GetTriggeredStreamingRecords(records, pointers, headers.data(), &read);
  if (n >= 16) {
    unsigned long long stamp;
    unsigned channel, b47, b1631, w0;
    int b815;
    probe->ParseTriggeredStreamingHeader(stream.data(), &stamp, &channel, &b47, &b815, &b1631, &w0);
  }
  return 0;
}
