// The Gen5 models' handling of board bytes: a DRAM page unpacked by each
// model's ParseSampleData under any geometry, position and output range,
// the record header read into trigger position and page, and the averaging
// and streaming parsers over any count.
//
// Input: model, data format, output width, channel mask, cycle offset,
// sub-position, done, limit (one byte each, the last three scaled), header
// offset, pages per record, then the page bytes (the header words first).
#include "Gen5FuzzModel.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

constexpr unsigned kCycles = 128;
constexpr unsigned kOut = 4096;

template <class Model>
class Probe : public Gen5Model<Model> {
public:
  void Geometry(unsigned format, unsigned width, uint8_t mask, uint8_t* page, unsigned pages) {
    this->Format(format, kCycles);
    this->m_PagesPerRecord = pages;
    this->m_output_width = width;
    this->m_channel_mask = mask;
    this->m_data_pointer = page;
    for (unsigned c = 0; c < 2; ++c) {
      this->m_channel32[c] = reinterpret_cast<uint32_t*>(out32[c].data());
      this->m_channel16[c] = reinterpret_cast<uint16_t*>(out32[c].data());
    }
  }
  int Header(unsigned offset) {
    unsigned page = 0;
    if (this->m_record_header == nullptr)
      this->m_record_header = new uint8_t[32]();
    return this->ReadRecordHeader(offset, page) ? int(page) : -1;
  }
  std::vector<int32_t> out32[2] = {std::vector<int32_t>(kOut), std::vector<int32_t>(kOut)};
};

template <class Model>
void Run(FuzzInput& in) {
  auto probe = std::make_unique<Probe<Model>>();
  const unsigned format = in.Byte() % 4;
  const unsigned width = in.Byte() & 1 ? 4 : 2;
  const uint8_t mask = in.Byte() & 3;
  const unsigned cycle = in.Byte();
  const unsigned sub = in.Byte() % 8;
  const unsigned done = in.Byte() * 8u;
  const unsigned limit = std::min<unsigned>(kOut, in.Byte() * 16u);
  const unsigned offset = unsigned(in.Le(2));
  const unsigned pages = 1 + in.Byte();
  const uint8_t* bytes = nullptr;
  // A page of 24-bit data words is the smallest: 48 DRAM words; the buffer
  // is sized for the largest so the parser's own bounds are what is tested.
  std::vector<uint8_t> page(16 * (kCycles * 32 / 64), 0);
  const size_t n = in.Take(page.size(), bytes);
  std::memcpy(page.data(), bytes, n);
  probe->Geometry(format, width, mask, page.data(), pages);
  probe->ParseSampleData(cycle, sub, done, limit);
  probe->Header(offset);
  std::vector<int> source(page.size() / 4);
  std::memcpy(source.data(), page.data(), source.size() * 4);
  int* channels[2] = {probe->out32[0].data(), probe->out32[1].data()};
  const unsigned count = unsigned(std::min<size_t>(source.size() / 2, kOut / 2));
  probe->WaveformAveragingParseDataStream(count / 2 + (offset & 3), source.data(), channels);
  probe->TriggeredStreamingParseDataStream(count + (offset & 7), source.data(), channels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  WithGen5Model(in, [&in](auto model) { Run<typename decltype(model)::type>(in); });
  return 0;
}
