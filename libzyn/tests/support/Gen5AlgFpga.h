// The Gen5 board parts behind the on-board processor that Gen5Processor
// leaves out: the algorithm FPGA's revision words, the interleaving IP's
// mailbox (0x2B00-0x2B07) with its 546-entry table, the sample-skip
// handshake (0x2AD4), the clock chip on registers 23/24 and command 110,
// and the averaging engine (0x2C00-0x2C11, 0x2E00/0x2E01).
// And the packer that lays per-channel ramps into DRAM pages as the Gen5
// lanes carry them.
#pragma once

#include "Gen5Processor.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace zyntest {

class Gen5AlgFpga {
public:
  // Attaches to the processor (its extension) and presets revision words.
  Gen5AlgFpga(Gen5Processor& processor, uint32_t alg_revision);

  // Clock chip: the word it holds, polls of register 24 before done.
  uint16_t clock_word = 0;
  unsigned clock_polls = 2;
  bool clock_never_done = false;
  bool divider_silent = false;         // command 110 answered 0
  std::vector<uint32_t> divider_codes; // (index << 8) | code of each command 110

  // Interleaving IP.
  std::vector<uint32_t> table = std::vector<uint32_t>(546);
  uint32_t estimation = 1;
  uint32_t bypass = 0;
  uint32_t size_answer = 546; // answer to a size query
  int64_t refuse_entry = -1;  // this entry's access answers 69 (old) or 240 (new)
  uint32_t commit_answer = 0; // 0: accepted; else the answer to the commit
  bool silent = false;        // never raises the done flag
  int64_t silent_value1 = -1; // nor for commands with this value1
  unsigned resets = 0;
  std::vector<std::tuple<unsigned, uint32_t, uint32_t>> ip_commands;

  // Sample-skip handshake: reads of 0x2AD4 before it shows 0x8001.
  unsigned skip_sync_reads = 1;
  bool skip_sync_never = false;

  // Waveform averaging: each software trigger while the engine is armed
  // (0x2C00 bit 0) adds the ramp of every sample, up to the set-up's count
  // of waveforms; the readout pulse (bit 3) sends the sums as one transfer
  // in format 3. Triggered streaming (bit 11) sends the last waveform as
  // 16-bit pairs instead.
  unsigned wfa_width = 12;         // bits of each triggered sample
  bool wfa_two_channels = false;   // (A0, A1, B0, B1), else (s0, s2, s1, s3)
  unsigned wfa_triggers = 0;       // added since arming
  unsigned wfa_readouts = 0;
  void WfaTrigger(unsigned count = 1);
  // Sample i of channel c (0 or 1) of one triggered waveform.
  int32_t WfaSample(uint32_t i, unsigned c) const;
  // What one readout sends for the set-up in the registers.
  std::vector<uint8_t> WfaTransfer() const;

private:
  bool Handle(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status);
  uint32_t RunIp(unsigned command, uint32_t v1, uint32_t v2);
  Gen5Processor& m_p;
  unsigned m_clock_left = 0;
  unsigned m_skip_left = 0;
};

// How a model packs a page: N-bit data words of SPW slots of S bits with
// W-bit samples; one channel over both lanes or channel A/B per lane.
struct Gen5Packing {
  unsigned bits, width, per_word;
  bool two_channels;
  unsigned cycles; // data words per lane per page
  unsigned SlotBits() const { return bits / per_word; }
  unsigned DramWords() const { return cycles * bits / 64; }
  unsigned SamplesPerPage() const { return cycles * per_word * (two_channels ? 1 : 2); }
};

// Channel B's ramp runs this far above channel A's.
constexpr uint32_t kChannelBOffset = 0x155;

// The ramp value at sample `index` of a page sequence (channel 0 or 1),
// before it is cut to W bits.
inline uint32_t RampValue(uint32_t base, uint64_t index, unsigned channel) {
  return base + uint32_t(index) + (channel == 1 ? kChannelBOffset : 0);
}

// The W-bit sample of a ramp value as the host must read it.
int32_t SignedSample(uint32_t value, unsigned width);

// Writes `pages` pages from DRAM word `first`: sample n of the sequence
// (counting on from page 0) holds RampValue(base, n * step, channel); the
// slot bits above W are set, so a reader that keeps them is caught. Ramps of
// different steps are no shift of one another.
void PackGen5Pages(Gen5Processor& p, uint64_t first, unsigned pages, const Gen5Packing& packing, uint32_t base,
                   uint32_t step = 1);
// The page bytes of the same packing (for the unpacker's own tests).
std::vector<uint8_t> PackGen5Page(const Gen5Packing& packing, uint32_t base, unsigned page = 0, uint32_t step = 1);

} // namespace zyntest
