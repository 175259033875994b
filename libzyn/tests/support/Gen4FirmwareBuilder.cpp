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
