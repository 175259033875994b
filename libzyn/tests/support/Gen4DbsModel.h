// The baseline stabilisation IP's command mailbox as the firmware runs it:
// a request (page register 0x14 set to 1) executes the command on the
// instance's internal registers and raises the acknowledge (0x1C); the
// release drops it again. Faults: an acknowledge that never comes, one that
// never drops, and a status register that reads busy for a while.
#pragma once

#include "Gen4FirmwareBuilder.h"
#include "SimBoard.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zyntest {

class Gen4DbsModel {
public:
  static constexpr unsigned kInternalRegisters = 16;
  static constexpr unsigned kStatus = 11;

  struct InternalWrite {
    unsigned instance, address;
    uint32_t value;
    bool operator==(const InternalWrite& o) const {
      return instance == o.instance && address == o.address && value == o.value;
    }
  };

  // Places the IP (Gen4FirmwareBuilder::PlaceDbs) and attaches the mailbox.
  Gen4DbsModel(SimBoard& board, const Gen4DbsRow& row);

  uint32_t& Internal(unsigned instance, unsigned address) { return m_internal.at(instance).at(address); }

  bool never_ack = false;
  bool ack_stuck = false;
  // Reads of the status register that still show busy.
  unsigned busy_reads = 0;
  // Every internal write, in order.
  std::vector<InternalWrite> writes;
  unsigned commands = 0;

private:
  void Execute(unsigned instance);

  SimBoard& m_board;
  uint32_t m_base;
  std::vector<std::array<uint32_t, kInternalRegisters>> m_internal;
};

} // namespace zyntest
