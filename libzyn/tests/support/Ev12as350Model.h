// The EV12AS350 ADC as the simulated Gen7 board shows it: the chip's paged
// SPI register file, the LMX2592 synthesizer that clocks it, and a line-phase model of the ADC module's 56 delay
// lines (the tap loaded per line, the pulse phase each line shows at its tap,
// the snapshot words the module latches on its strobe).
#pragma once

#include "base/GenMod_SPI.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zyntest {

class Gen7Board;

// A chip of 16-bit registers behind three-byte frames [flag | register,
// value high, value low]; the flag (bit 7) marks a write or a read.
class FakeWordSpiChip : public GenMod_SPI {
public:
  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;

  std::vector<std::array<uint8_t, 3>> frames;

protected:
  explicit FakeWordSpiChip(bool flag_writes) : m_flag_writes(flag_writes) {}
  virtual void Store(unsigned reg, unsigned value) = 0;
  virtual unsigned Load(unsigned reg) = 0;

private:
  bool m_flag_writes;
};

// Registers per page, the flag marking writes; register 1 selects the page.
// Starts as a healthy standard chip.
class FakeEv12as350 : public FakeWordSpiChip {
public:
  struct Write {
    unsigned page, reg, value;
    bool operator==(const Write& o) const { return page == o.page && reg == o.reg && value == o.value; }
  };

  FakeEv12as350();
  bool Wrote(unsigned page, unsigned reg, unsigned value) const;

  std::vector<Write> writes;
  std::map<std::pair<unsigned, unsigned>, unsigned> regs;
  unsigned page = 0;

private:
  void Store(unsigned reg, unsigned value) override;
  unsigned Load(unsigned reg) override { return regs[{page, reg}]; }
};

// The LMX2592 synthesizer, the flag marking reads.
class FakeLmx2592 : public FakeWordSpiChip {
public:
  FakeLmx2592() : FakeWordSpiChip(false) {}

  std::vector<std::pair<unsigned, unsigned>> writes;
  std::map<unsigned, unsigned> regs;
  int broken_register = -1; // reads back with bit 0 flipped

private:
  void Store(unsigned reg, unsigned value) override {
    regs[reg] = broken_register == int(reg) ? value ^ 1 : value;
    writes.push_back({reg, value});
  }
  unsigned Load(unsigned reg) override { return regs[reg]; }
};

// Each line shows the phase of its pulse at its loaded tap: phase runs of
// ten taps, shifted per line by offset[line].
class Ev12LineModel {
public:
  static constexpr unsigned kLines = 56;

  // Hooks the module's delay-load and snapshot registers at module_base.
  Ev12LineModel(Gen7Board& board, uint32_t module_base);
  Ev12LineModel(const Ev12LineModel&) = delete;
  Ev12LineModel& operator=(const Ev12LineModel&) = delete;

  char LineValue(unsigned line, unsigned tap) const;

  std::array<unsigned, kLines> taps{};
  std::array<unsigned, kLines> offset{};
  unsigned snapshots = 0;
  bool invalid_lines = false; // every line shows two phases at once
  bool drift = false;         // past the 32nd snapshot every phase moves on by one

private:
  void Load(uint32_t mask, unsigned first_low, unsigned first_high);
  void Snapshot();

  Gen7Board& m_board;
  uint32_t m_base;
};

} // namespace zyntest
