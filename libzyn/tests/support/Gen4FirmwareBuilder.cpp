#include "Gen4FirmwareBuilder.h"

namespace zyntest {

void Gen4FirmwareBuilder::PlaceIp(SimBoard& board, const Gen4IpRow& row) {
  if (row.raw_version != 0)
    board.Poke(row.base, row.raw_version);
  if (row.version == 0)
    return;
  board.Poke(row.base + 4, row.version);
  board.Poke(row.base + 12, row.controlled | (row.uncontrolled << 8) | (row.registers << 16));
  board.Poke(row.base + 16, 14 | (4 << 8));
}

void Gen4FirmwareBuilder::PlaceTriggerControl(SimBoard& board, const Gen4TriggerControlRow& row) {
  PlaceIp(board, {38, row.version, row.base, 3, 0, 64});
  board.Poke(At(row.base, 0, 0x28), row.features);
  board.Poke(At(row.base, 1, 0x00), row.event_core_version);
  board.Poke(At(row.base, 2, 0x00), row.function_core_version);
}

void Gen4FirmwareBuilder::PlaceQlevFilter(SimBoard& board, const Gen4QlevFilterRow& row) {
  PlaceIp(board, {40, 1 << 16, row.base, 1, 0, 64});
  board.Poke(row.base + 0x24, row.present ? 1 : 0);
  board.Poke(row.base + 0x28,
             row.equalizer_bits | row.equalizer_fraction << 8 | row.equalizer_count << 16 | row.sample_bits << 24);
  board.Poke(row.base + 0x2C, row.reflection_bits | row.reflection_fraction << 8 | row.reflection_count << 16 |
                                  row.sample_fraction << 24);
  board.Poke(row.base + 0x30, row.ac_bits | row.ac_fraction << 8 | row.ac_count << 16 | row.bits_per_sample << 24);
}

void Gen4FirmwareBuilder::PlaceQlevCombine(SimBoard& board, const Gen4QlevCombineRow& row) {
  PlaceIp(board, {39, 1 << 16, row.base, 1, 0, 16});
  board.Poke(row.base + 0x28, (row.present ? 1 : 0) | row.bits_per_sample << 8 | row.output_channels << 16);
}

void Gen4FirmwareBuilder::PlaceQlevGain(SimBoard& board, const Gen4QlevGainRow& row) {
  PlaceIp(board, {41, 1 << 16, row.base, 1, 0, 16});
  board.Poke(row.base + 0x28,
             (row.present ? 1 : 0) | row.gain_bits << 8 | row.gain_out_bits << 16 | row.bits_per_sample << 24);
}

void Gen4FirmwareBuilder::PlaceMap(SimBoard& board, const std::vector<Gen4IpRow>& rows) {
  PlaceIp(board, {0, 1 << 16, kMapBase, 2, 0, 255});
  board.Poke(At(kMapBase, 1, 0), uint32_t(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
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
