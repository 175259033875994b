// The Gen4 firmware's own words as the open reads them: the base-address
// map, every listed IP's enumeration at its base, the trigger-control cores
// and the firmware information, over a register space whose every word is
// the fuzzer's. Whatever the words, the work stays within the bounds the
// library sets on the map and the firmware counts.
//
// Input: a flags byte (bit 0: the ZYN47's product rows, else the ZYN43's),
// the 16-bit ordinal of a host read that fails (0: none), then {address,
// value} pairs of 32-bit words; an address not listed reads 0 and the first
// pair of an address holds.
#include "FuzzInput.h"
#include "Gen4Words.h"

#include <algorithm>
#include <utility>

using namespace zynfuzz;

namespace {

using Word = std::pair<uint32_t, uint32_t>;

// A paged IP's enumeration reads its version, geometry and width words,
// each cached after its first read, and marks registers without reading
// them; no enumeration reads per page or per count.
constexpr uint64_t kReadsPerEntry = 32;
// The map's own words beyond its entries, and the firmware-information
// readings of the open (texts, buses, link), with room for re-reads after a
// failed read.
constexpr uint64_t kFixedReads = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool zyn47 = in.Byte() & 1;
  const uint64_t failing = in.Le(2);
  std::vector<Word> words;
  words.reserve(in.Remaining() / 8);
  while (in.Remaining() >= 8) {
    const uint32_t address = uint32_t(in.Le(4));
    words.emplace_back(address, uint32_t(in.Le(4)));
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.first < b.first; });
  words.erase(std::unique(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.first == b.first; }),
              words.end());
  auto word = [&words](uint32_t address) {
    auto it = std::lower_bound(words.begin(), words.end(), address,
                               [](const Word& w, uint32_t a) { return w.first < a; });
    return it != words.end() && it->first == address ? it->second : 0u;
  };
  uint64_t ordinal = 0;
  WordTransport transport([&](uint32_t address, uint32_t& value) {
    if (++ordinal == failing)
      return false;
    value = word(address);
    return true;
  });
  Gen4Drivers drivers(transport, zyn47);
  const Gen4Run run = RunGen4Enumeration(drivers);

  // The map: no more entries than a board can carry, each the firmware's
  // pair of words at its place on page 1.
  const uint64_t most = 4 * Gen4_ModuleTable::Rows().size();
  if (run.entries.size() > most)
    Violated();
  if (run.map_rc == 0 && run.list_rc == 0) {
    const uint32_t widths = word(Gen4_BaseAddressMap::kBase + 16);
    const unsigned shift = (widths & 0xFF) - ((widths >> 8) & 0xFF);
    const uint32_t page1 = Gen4_BaseAddressMap::kBase + (1u << shift);
    if (run.entries.size() != word(page1))
      Violated();
    for (size_t k = 0; k < run.entries.size(); ++k)
      if (run.entries[k].base_address != word(page1 + 4 + 8 * uint32_t(k)) ||
          run.entries[k].module_id != word(page1 + 8 + 8 * uint32_t(k)))
        Violated();
  }
  if (run.entry_rc.size() != run.entries.size() || run.unknown.size() > run.entries.size())
    Violated();
  if (transport.reads > kFixedReads + kReadsPerEntry * (run.entries.size() + 1))
    Violated();

  // The information count the enumeration marked by stays within what an
  // 8-bit register count describes.
  Gen4_FirmwareInfo& info = drivers.info;
  bool info_enumerated = false;
  for (size_t k = 0; k < run.entries.size(); ++k)
    if (run.entries[k].module_id == 23)
      info_enumerated = run.entry_rc[k] == 0;
  unsigned count = 0;
  if (info_enumerated && info.ReadRegister(0, 124, count) == 0 && count >= 4 * 255 - 124)
    Violated();

  // The readings: channel arrays filled only as far as the bus's channels,
  // bytes where the registers hold bytes, texts cut to their lengths.
  if (run.info_rc == 0) {
    const Gen4InfoReadings& r = run.readings;
    for (int b = 0; b < 2; ++b) {
      if (r.channels_rc[b] == 0 && (r.channels[b] < 0 || r.channels[b] > 255))
        Violated();
      for (int c = 0; c < 8; ++c) {
        if (r.samples[b][c] < 0 || r.samples[b][c] > 255 || r.bits[b][c] < 0 || r.bits[b][c] > 255)
          Violated();
        if (r.samples_rc[b] == 0 && c >= r.channels[b] && r.samples[b][c] != 0)
          Violated();
      }
      if (r.samples_rc[b] == 0 && r.channels[b] > Gen4_FirmwareInfo::kMaxChannels)
        Violated();
    }
    const size_t longest[6] = {31, 15, 15, 31, 15, 31};
    for (int t = 0; t < 6; ++t)
      if (r.texts[t].size() > longest[t])
        Violated();
    if (r.cores < 0 || r.cores > 255 || r.width < 0 || r.width > 15)
      Violated();
  }
  return 0;
}
