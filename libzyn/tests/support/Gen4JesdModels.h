// Behavioural models of the JESD204 link receivers and the JESD204 PHY on a
// SimBoard: self-clearing resets, the PHY's DRP with its busy status, the
// PLL lock word and each transceiver's eye-scan machine and counters, with
// fault switches for a link that never synchronises, a DRP that stays busy
// and a PLL that never locks.
#pragma once

#include "SimBoard.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace zyntest {

// A link receiver: reset_offset/reset_bit is the reset strobe (B: 0x04 bit
// 1 shown in bit 0; C: 0x20 bit 0); it reads busy for reset_busy_reads reads.
class JesdLinkModel {
public:
  JesdLinkModel(SimBoard& board, uint32_t base, bool jesd204c);

  unsigned reset_busy_reads = 2;
  bool reset_stuck = false;
  // Sync, code group sync and data output stay clear; SYSREF is captured.
  bool never_syncs = false;
  unsigned Resets() const { return m_resets; }

private:
  void Status();

  SimBoard& m_board;
  uint32_t m_base;
  bool m_c;
  unsigned m_busy_left = 0;
  unsigned m_resets = 0;
};

class JesdPhyModel {
public:
  JesdPhyModel(SimBoard& board, uint32_t base, unsigned transceivers, unsigned commons = 1);

  // Status reads that show busy after each DRP command.
  unsigned drp_busy_reads = 1;
  bool drp_stuck_busy = false;
  // PLL status bits 0-2 as read; never_locks reads 0x7.
  uint32_t pll_lock = 0x3;
  bool pll_never_locks = false;
  unsigned reset_busy_reads = 2;
  bool reset_stuck = false;

  // Eye scan: status reads of a running measurement before done.
  unsigned measure_reads = 1;
  bool measure_never_done = false;
  // The machine never returns to WAIT between measurements.
  bool never_idle = false;
  // State shown when a measurement is done (2 END).
  unsigned done_state = 2;
  // Error count of a measurement (transceiver, ut, v, h, prescale).
  std::function<unsigned(unsigned, int, int, int, unsigned)> errors = [](unsigned, int, int, int, unsigned) {
    return 1u;
  };
  unsigned samples = 0x1234;

  uint16_t Drp(unsigned t, unsigned address) const;
  void SetDrp(unsigned t, unsigned address, uint16_t value) { m_drp[t][address] = value; }
  // Every DRP write to a transceiver: transceiver, address, value.
  struct DrpWrite {
    unsigned t, address;
    uint16_t value;
  };
  const std::vector<DrpWrite>& DrpWrites() const { return m_writes; }
  unsigned Measurements() const { return m_measurements; }

private:
  void Command(bool common, uint32_t word);
  void Control(unsigned t, uint16_t value);
  static int Signed(unsigned value, unsigned bits, bool negative);

  SimBoard& m_board;
  uint32_t m_base;
  unsigned m_busy_left = 0;
  unsigned m_reset_left = 0;
  std::map<unsigned, std::map<unsigned, uint16_t>> m_drp;
  std::map<unsigned, unsigned> m_running; // transceiver -> status reads left
  std::vector<DrpWrite> m_writes;
  unsigned m_measurements = 0;
};

} // namespace zyntest
