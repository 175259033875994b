/*
 * Fills a SimBoard's registers so that it reads like a board with Gen4 IPs built in. Each IP's
 * placer first has PlaceIp write the version and page geometry, then pokes that IP's own
 * capability registers. No state is kept between calls, so a later write to the same address
 * replaces the earlier one. Module ids reach the board only through the map, so an IP put down by
 * its own placer is listed only if its row is also passed to Place or PlaceMap.
 */
#include "Gen4FirmwareBuilder.h"

#include <utility>

namespace zyntest {

void Gen4FirmwareBuilder::PlaceIp(SimBoard& board, const Gen4IpRow& row) {
  if (row.raw_version != 0)
    board.Poke(row.base, row.raw_version);
  // With raw_version also 0 the row writes nothing, so it can list an IP in the map without
  // replacing the geometry its own placer wrote.
  if (row.version == 0)
    return;
  board.Poke(row.base + 4, row.version);
  // The page counts take one byte each and the registers per page start at bit 16: 3 controlled
  // pages of 64 registers give 0x00400003. A count above 255 would spill into the next field.
  board.Poke(row.base + 12, row.controlled | (row.uncontrolled << 8) | (row.registers << 16));
  // Address width 14 less page width 4 leaves 10 offset bits, which is kPageShift. The two must
  // change together, or At would address other pages than the geometry announces.
  board.Poke(row.base + 16, 14 | (4 << 8));
}

void Gen4FirmwareBuilder::PlaceTriggerControl(SimBoard& board, const Gen4TriggerControlRow& row) {
  PlaceIp(board, {38, row.version, row.base, 3, 0, 64});
  board.Poke(At(row.base, 0, 0x28), row.features);
  board.Poke(At(row.base, 1, 0x00), row.event_core_version);
  board.Poke(At(row.base, 2, 0x00), row.function_core_version);
}

void Gen4FirmwareBuilder::PlaceGainAndOffset(SimBoard& board, const Gen4GainAndOffsetRow& row) {
  const unsigned channels = unsigned(row.cores.size());
  PlaceIp(board, {26, 1 << 16, row.base, channels + 1, 0, 16});
  board.Poke(At(row.base, 0, 0x28), channels);
  board.Poke(At(row.base, 0, 0x2C), row.default_gain);
  for (unsigned c = 0; c < channels; ++c)
    board.Poke(At(row.base, int(c) + 1, 0x04), row.cores[c]);
}

void Gen4FirmwareBuilder::PlaceFirFilter(SimBoard& board, const Gen4FirFilterRow& row) {
  const unsigned channels = unsigned(row.channels.size());
  PlaceIp(board, {33, 1 << 16, row.base, channels + 1, 0, 32});
  board.Poke(At(row.base, 0, 0x28), channels);
  for (unsigned c = 0; c < channels; ++c) {
    const Gen4FirChannel& ch = row.channels[c];
    // Page 0 describes the whole IP, so channel 1 is on page 2 and has its order at base + 0x80C.
    const int page = int(c) + 1;
    board.Poke(At(row.base, page, 0x08), ch.removed ? 1 : 0);
    board.Poke(At(row.base, page, 0x0C), ch.order);
    board.Poke(At(row.base, page, 0x10), ch.coefficients);
    board.Poke(At(row.base, page, 0x14), ch.bits);
    board.Poke(At(row.base, page, 0x18), ch.fractional_bits);
  }
}

void Gen4FirmwareBuilder::PlaceTestPattern(SimBoard& board, const Gen4TestPatternRow& row) {
  // The channel count has no register of its own here; it shows only in the page count, 3 for the
  // default 2 channels.
  PlaceIp(board, {25, 1 << 16, row.base, row.channels + 1, 0, 16});
  board.Poke(At(row.base, 0, 0x30), row.features);
}

void Gen4FirmwareBuilder::PlaceMvr(SimBoard& board, const Gen4MvrRow& row) {
  PlaceIp(board, {42, 1 << 16, row.base, row.channels + 1, 0, 64});
  const std::pair<unsigned, uint32_t> page0[] = {
      {0x28, row.channels},
      {0x2C, row.code_normalization_bits},
      {0x30, row.threshold_coefficients},
      {0x34, row.threshold_format},
      {0x38, row.max_pacc_cycles},
      {0x3C, row.max_segment_cycles},
      {0x40, row.segment_granularity},
      {0x44, row.dram_mib},
      {0x94, row.max_record_cycles},
      {0x98, row.max_segments},
  };
  for (const auto& r : page0)
    board.Poke(At(row.base, 0, r.first), r.second);
  for (unsigned c = 0; c < row.channels; ++c) {
    board.Poke(At(row.base, int(c) + 1, 0x00), row.parallel_samples);
    board.Poke(At(row.base, int(c) + 1, 0x04), row.bits_per_sample);
  }
}

void Gen4FirmwareBuilder::PlaceSampleSkip(SimBoard& board, const Gen4SampleSkipRow& row) {
  PlaceIp(board, {8, 1 << 16, row.base, row.channels + 1, 0, 16});
  // This IP has its channel count at 0x2C, where the others that report a count use 0x28.
  board.Poke(At(row.base, 0, 0x2C), row.channels);
  board.Poke(At(row.base, 0, 0x30), row.max_skip_factor);
  for (unsigned c = 0; c < row.channels; ++c)
    board.Poke(At(row.base, int(c) + 1, 0x00), row.parallel_samples);
}

void Gen4FirmwareBuilder::PlaceDbs(SimBoard& board, const Gen4DbsRow& row) {
  PlaceIp(board, {31, 1 << 16, row.base, row.instances + 1, 0, 16});
  board.Poke(At(row.base, 0, 0x28), row.instances);
  for (unsigned i = 0; i < row.instances; ++i)
    board.Poke(At(row.base, int(i) + 1, 0x00), row.info);
}

void Gen4FirmwareBuilder::PlaceQlevFilter(SimBoard& board, const Gen4QlevFilterRow& row) {
  PlaceIp(board, {40, 1 << 16, row.base, 1, 0, 64});
  board.Poke(row.base + 0x24, row.present ? 1 : 0);
  // Four byte-wide fields share each format word and are not masked, so each value must stay below
  // 256. The defaults give 0x11310E10 here: 17 sample bits, 49 equalizer taps, 14 fraction bits,
  // 16 bits.
  board.Poke(row.base + 0x28,
             row.equalizer_bits | row.equalizer_fraction << 8 | row.equalizer_count << 16 | row.sample_bits << 24);
  board.Poke(row.base + 0x2C, row.reflection_bits | row.reflection_fraction << 8 | row.reflection_count << 16 |
                                  row.sample_fraction << 24);
  board.Poke(row.base + 0x30, row.ac_bits | row.ac_fraction << 8 | row.ac_count << 16 | row.bits_per_sample << 24);
}

void Gen4FirmwareBuilder::PlaceQlevCombine(SimBoard& board, const Gen4QlevCombineRow& row) {
  PlaceIp(board, {39, 1 << 16, row.base, 1, 0, 16});
  // The defaults pack to 0x00021001: present, 16 bits per sample from bit 8, and the channel mask
  // 0x2 from bit 16.
  board.Poke(row.base + 0x28, (row.present ? 1 : 0) | row.bits_per_sample << 8 | row.output_channels << 16);
}

void Gen4FirmwareBuilder::PlaceQlevGain(SimBoard& board, const Gen4QlevGainRow& row) {
  PlaceIp(board, {41, 1 << 16, row.base, 1, 0, 16});
  board.Poke(row.base + 0x28,
             (row.present ? 1 : 0) | row.gain_bits << 8 | row.gain_out_bits << 16 | row.bits_per_sample << 24);
}

void Gen4FirmwareBuilder::PlaceMap(SimBoard& board, const std::vector<Gen4IpRow>& rows) {
  // The map is itself a paged IP. Its 255 registers per page hold the row count and 127 pairs of
  // base and id (1 + 2 x 127), the most rows that fit on page 1.
  PlaceIp(board, {0, 1 << 16, kMapBase, 2, 0, 255});
  board.Poke(At(kMapBase, 1, 0), uint32_t(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    // Row 0 has its base at 0x10404 and its id at 0x10408; row 1 follows at 0x1040C and 0x10410.
    board.Poke(At(kMapBase, 1, unsigned(4 + 8 * k)), rows[k].base);
    board.Poke(At(kMapBase, 1, unsigned(8 + 8 * k)), rows[k].module_id);
  }
}

void Gen4FirmwareBuilder::Place(SimBoard& board, const std::vector<Gen4IpRow>& rows) {
  for (const Gen4IpRow& row : rows)
    PlaceIp(board, row);
  PlaceMap(board, rows);
}

} // namespace zyntest
