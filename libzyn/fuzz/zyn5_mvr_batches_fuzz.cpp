// The ZYN5 averaging run's assembly of board-made D-batch records (their
// header flags, record numbers and value counts) into caller records of
// exactly the record length, transfer after transfer with the state kept
// between them; the caller array holds a few records.
//
// Input: record length (byte, 1 to 64 values), D-batches per waveform
// (byte, 1 to 4), accumulations of set 0 and set 1 (a byte each), caller
// records (byte, 0 to 7), then transfers: channel (byte, bit 0), value count
// (two bytes, at most 256), header count (byte, at most 8), per header its
// batch flags, record number (four bytes) and overflow byte, then the
// values.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYN5Modules/ZYN5_MVRAssembly.h"

#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

class Array : public ZYN5_MVRAssembly::Run {
public:
  Array(unsigned int records, uint32_t length) {
    for (unsigned int c = 0; c < 2; ++c)
      for (unsigned int r = 0; r < records; ++r) {
        m_data[c].emplace_back(new int32_t[length]);
        m_records[c].push_back(MvrWfaRecord{});
        m_records[c].back().Data = m_data[c].back().get();
      }
  }
  MvrWfaRecord* TakeTarget(unsigned int channel, uint32_t index, bool&) override {
    auto& list = m_records[channel - 1];
    return index < list.size() ? &list[index] : nullptr;
  }
  void Hand(unsigned int channel, MvrWfaRecord* record) override {
    if (record->Channel != channel)
      Violated();
  }
  bool StopRequested() override { return false; }
  bool ReadCounts(ZYN5_MVRCounts&) override { return true; }

private:
  std::vector<std::unique_ptr<int32_t[]>> m_data[2];
  std::vector<MvrWfaRecord> m_records[2];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint32_t length = 1 + in.Byte() % 64;
  ZYN5_MVRCounts counts;
  counts.batches = 1 + in.Byte() % 4;
  counts.accumulations[0] = in.Byte();
  counts.accumulations[1] = in.Byte();
  Array run(in.Byte() % 8, length);
  ZYN5_MVRAssembly assembly(&Logger(), length, counts);
  while (in.Remaining() != 0) {
    const unsigned int channel = 1 + (in.Byte() & 1u);
    const uint32_t values = uint32_t(in.Le(2) % 257);
    const uint32_t nof_headers = in.Byte() % 9;
    // Exactly the stated room, so a read past it is a finding.
    std::unique_ptr<ZYNRecordHeader[]> headers(new ZYNRecordHeader[nof_headers == 0 ? 1 : nof_headers]);
    for (uint32_t h = 0; h < nof_headers; ++h) {
      headers[h] = ZYNRecordHeader{};
      headers[h].GeneralPurposeStart = in.Byte();
      headers[h].RecordNumber = uint32_t(in.Le(4));
      headers[h].TimestampSyncCounter = in.Byte();
    }
    std::unique_ptr<int32_t[]> sums(new int32_t[values == 0 ? 1 : values]);
    in.Copy(sums.get(), size_t(values) * 4);
    if (!assembly.AddTransfer(run, channel, sums.get(), values, headers.get(), nof_headers))
      break;
  }
  return 0;
}
