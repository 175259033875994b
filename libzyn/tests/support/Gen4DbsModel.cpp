/*
 * Instance i answers on page i + 1, where the request hook runs the command held in that page's
 * registers against m_internal and then raises the acknowledge. The hooks capture this, so the
 * model must stay in place while the board is written.
 */
#include "Gen4DbsModel.h"

namespace zyntest {

namespace {
constexpr unsigned kCommand = 0x04, kAddress = 0x0C, kWriteData = 0x10, kRequest = 0x14, kReadData = 0x18, kAck = 0x1C;
constexpr uint32_t kWrite = 1, kRead = 2;
} // namespace

Gen4DbsModel::Gen4DbsModel(SimBoard& board, const Gen4DbsRow& row)
    : m_board(board), m_base(row.base), m_internal(row.instances) {
  Gen4FirmwareBuilder::PlaceDbs(board, row);
  for (unsigned i = 0; i < row.instances; ++i) {
    m_internal[i].fill(0);
    m_internal[i][9] = row.version;
    board.OnWrite(Gen4FirmwareBuilder::At(m_base, int(i) + 1, kRequest), [this, i](uint32_t, uint32_t, uint32_t& v) {
      const uint32_t ack = Gen4FirmwareBuilder::At(m_base, int(i) + 1, kAck);
      if (v & 1) {
        if (never_ack)
          return;
        // Executed before the acknowledge goes up, so a host that sees it finds the read data in
        // place.
        Execute(i);
        m_board.Poke(ack, 1);
      } else if (!ack_stuck) {
        m_board.Poke(ack, 0);
      }
    });
  }
}

void Gen4DbsModel::Execute(unsigned instance) {
  auto at = [&](unsigned offset) { return Gen4FirmwareBuilder::At(m_base, int(instance) + 1, offset); };
  ++commands;
  const uint32_t command = m_board.Peek(at(kCommand));
  // Addresses wrap at 16: 18 reaches register 2.
  const uint32_t address = m_board.Peek(at(kAddress)) % kInternalRegisters;
  uint32_t& reg = m_internal[instance][address];
  if (command == kWrite) {
    reg = m_board.Peek(at(kWriteData));
    writes.push_back({instance, address, reg});
  } else if (command == kRead) {
    uint32_t value = reg;
    // The busy bit goes into the returned copy only; with busy_reads at 2, the third read shows
    // the stored value.
    if (address == kStatus && busy_reads > 0) {
      --busy_reads;
      value |= 1;
    }
    m_board.Poke(at(kReadData), value);
  }
}

} // namespace zyntest
