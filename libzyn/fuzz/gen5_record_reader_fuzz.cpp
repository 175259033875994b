// The Gen5 record reader on board bytes: a record's header words (with the
// page its trigger fell in) and its pages served from a memory shadow, read
// page by page as a caller collects records, under any geometry, record,
// offset and length.
//
// Input: model, data format, pages per record, record, header offset,
// record length (two bytes), pages to read, restart mask, then the DRAM
// bytes of the shadow (16 bytes a word, from the record's slot on).
#include "Gen5FuzzModel.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

namespace {

constexpr unsigned kCycles = 16;
constexpr unsigned kOut = 1u << 14;

template <class Model>
class Reader : public Gen5Model<Model> {
public:
  void Geometry(unsigned format, unsigned pages, unsigned record_size) {
    this->Format(format, kCycles);
    this->m_transfer_word_bits = 128;
    this->m_dram_start = 0;
    this->m_dram_end = 0xFFFFFF;
    this->m_PagesPerRecord = pages;
    this->m_record_size = record_size;
    this->m_multirecord_mode = 1;
    this->m_output_width = 4;
    this->m_channel_mask = 3;
    for (unsigned c = 0; c < 2; ++c)
      this->m_channel32[c] = reinterpret_cast<uint32_t*>(out[c].data());
    if (this->m_record_header == nullptr)
      this->m_record_header = new uint8_t[32]();
  }
  size_t DramWordsPerPage() const { return this->m_dram_words_per_page; }
  // Reads up to `pages` pages of the record; restarts where the mask says.
  void Read(int record, unsigned offset, unsigned pages, unsigned restart_mask) {
    unsigned delivered = 0;
    for (unsigned k = 0; k < pages; ++k) {
      this->m_samples_to_deliver = unsigned(std::min<size_t>(kOut - delivered, kOut));
      unsigned got = 0;
      const unsigned char restart = (restart_mask >> k) & 1;
      if (!this->MultiRecordGetRecordInternal(record, offset, restart, 0, &got))
        break;
      delivered = std::min(kOut, delivered + got);
      for (unsigned c = 0; c < 2; ++c)
        this->m_channel32[c] = reinterpret_cast<uint32_t*>(out[c].data()) + delivered;
      if (delivered >= kOut)
        break;
    }
  }
  std::vector<int32_t> out[2] = {std::vector<int32_t>(kOut + 4096), std::vector<int32_t>(kOut + 4096)};
};

template <class Model>
void Run(FuzzInput& in) {
  auto reader = std::make_unique<Reader<Model>>();
  const unsigned format = in.Byte() % 4;
  const unsigned pages = 1 + in.Byte() % 16;
  const int record = in.Byte() % 4;
  const unsigned offset = unsigned(in.Le(2));
  const unsigned record_size = unsigned(in.Le(2)) * 4;
  const unsigned to_read = 1 + in.Byte() % 24;
  const unsigned restart = unsigned(in.Le(2));
  reader->Geometry(format, pages, record_size);
  // The shadow holds the record's whole slot (header words and its pages),
  // the board's bytes first and zeros after.
  const size_t slot_words = size_t(pages) * reader->DramWordsPerPage() + 2;
  std::vector<uint8_t> dram(16 * slot_words + 16, 0);
  const uint8_t* bytes = nullptr;
  const size_t n = in.Take(dram.size(), bytes);
  std::memcpy(dram.data(), bytes, n);
  reader->MemoryShadow(dram.data(), unsigned(dram.size()));
  reader->Read(record, offset, to_read, restart);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  WithGen5Model(in, [&in](auto model) { Run<typename decltype(model)::type>(in); });
  return 0;
}
