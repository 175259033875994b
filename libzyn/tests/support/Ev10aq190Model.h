// The EV10AQ190 as the simulated ZYN6 board shows it: global registers,
// per-core registers behind the core select, and a calibration that keeps
// each core busy for a number of status reads after it is started.
#pragma once

#include "Ev12as350Model.h"

#include <map>
#include <vector>

namespace zyntest {

class FakeEv10aq190 : public FakeWordSpiChip {
public:
  struct Write {
    unsigned core, reg, value;
    bool operator==(const Write& o) const { return core == o.core && reg == o.reg && value == o.value; }
  };

  FakeEv10aq190();
  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;
  static bool PerCore(unsigned reg);
  // The per-core value as the driver last left it (core 1..4).
  unsigned CoreRegister(unsigned core, unsigned reg) const;

  std::vector<Write> writes;
  std::map<unsigned, unsigned> regs;
  std::map<unsigned, unsigned> core_regs[5];
  unsigned core = 0;
  // Status reads of register 0x11 a core stays busy after a start.
  unsigned busy_reads = 2;
  bool stuck_busy = false;
  // The frame (0-based) from which Send fails; -1 for never.
  long fail_from_frame = -1;
  unsigned busy_left[5] = {};
  std::vector<unsigned> devices;

private:
  void Store(unsigned reg, unsigned value) override;
  unsigned Load(unsigned reg) override;
};

} // namespace zyntest
