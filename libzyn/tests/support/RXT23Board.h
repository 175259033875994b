// A simulated RXT23 on the Gen5/6 processor model: the AD9520 lock bits, the
// two DACs behind SPI 1 and 0 (soft reset, delay-loop lock, receiver states,
// the sums of the final check) and their offset DACs, the clock-switch bit,
// and the data endpoint that writes uploads into DRAM between the write
// start and end registers or decodes segment descriptors and playlist items.
#pragma once

#include "BoardProfiles.h"
#include "Gen5Processor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zyntest {

// The address of a register of the RXT23's bank.
uint32_t RXT23Register(const char* name);

struct RXT23Options {
  uint32_t product_id = 27;
  BoardTransport transport = BoardTransport::kPCIe;
  uint16_t bcd_device = 0; // USB 2.0: the hardware version (0: the profile's)
  uint32_t revision = 34000;
  std::string eeprom_name = "RXT23";
  std::string option = "-PCIe"; // the motherboard's option field (its form)
  // Fault switches.
  bool dac_never_locks = false;   // register 0x2A reads 0 on both DACs
  bool dac_reset_fails = false;   // register 0x00 never shows the reset bit
  bool receiver_bad = false;      // register 0x21 reads 5 after the restart list
  bool pll_never_locks = false;   // DB_CSR_I bit 2 stays clear
  bool clock_not_switched = false; // MB_CSR_I bit 9 stays clear
  bool wfa_never_ready = false;    // a finished waveform never shows in WFA_STATUS
  bool wfa_sync_error = false;     // WFA_STATUS reports a channel sync error (bit 10)
  bool wfa_overflow_at_disarm = false; // the stream overflows when averaging stops
  uint32_t wfa_overflow_flags = 0;     // WFA_STATUS bits 4-7 (current firmware)
};

// Product 27 or 33 on PCIe at bus 3, slot 6, or behind the USB 3 bridge.
// Its EEPROMs: the motherboard's BASIC block (options: the form), the
// daughterboard's BASIC block (product name, option text "  -RXT-OPT") and
// supplies.
BoardProfile RXT23Profile(const RXT23Options& options);
BoardProfile RXT23Profile(const RXT23Options& options, const std::vector<uint8_t>& motherboard,
                          const std::vector<uint8_t>& daughterboard);
std::vector<uint8_t> RXT23Motherboard(const std::string& option = "-PCIe");
std::vector<uint8_t> RXT23Daughterboard(const std::string& name);

class RXT23Firmware {
public:
  RXT23Firmware(Gen5Processor& processor, const RXT23Options& options);

  struct Descriptor {
    uint32_t words[16];
  };
  struct PlaylistItem {
    uint32_t words[8];
  };
  std::vector<Descriptor> descriptors;
  std::vector<PlaylistItem> playlist;
  // Register writes per DAC (1, 2): (register, value).
  std::vector<std::pair<uint8_t, uint8_t>> dac_writes[3];
  std::vector<uint32_t> offset_codes[3];
  unsigned dac_reads_2a = 0;
  // The 16-bit sample at DRAM unit `unit` (16 samples each), index k.
  uint16_t Sample(uint32_t unit, unsigned k) const;

  // Waveform averaging. Arming (run bit 0 set with bit 1) clears the sums;
  // while both bits are set each trigger adds one waveform per channel, up
  // to WFA_NOFWAVEFORMS. Current firmware (the processor's revision 25118
  // on, read at each access) shows a
  // finished waveform in status bits 2-3 after the get-waveform strobe
  // (bit 4) and then sends it; older firmware sends it on the readout
  // strobe (bit 3) and shows it finished in status bit 4. The record: for
  // each block of four sample positions, four sums of A, then four of B.
  void WfaTriggers(unsigned count);
  static int16_t WfaSample(unsigned trigger, unsigned channel, unsigned index);
  std::vector<int32_t> wfa_sums[2];
  unsigned wfa_count = 0;   // waveforms added since arming
  unsigned wfa_records = 0; // averaged records sent

private:
  uint32_t Spi(uint32_t device, uint32_t count, uint32_t data);
  bool DataPort(const uint32_t* words, size_t count);
  uint32_t Reg(const char* name) const;
  bool Is(const char* name, uint32_t address) const;
  void WfaWritten(uint32_t old_value, uint32_t value);
  uint32_t WfaStatus() const;
  bool WfaCurrent() const { return (m_p.revision_high << 16 | m_p.revision_low) >= 25118; }
  void WfaSend();
  unsigned m_triggers = 0;
  bool m_wfa_ready = false;
  bool m_wfa_sent = false;
  bool m_stream_overflow = false;

  Gen5Processor& m_p;
  RXT23Options m_o;
  std::map<uint8_t, uint8_t> m_dac[3];
  std::vector<uint32_t> m_pending; // words of a descriptor or item not yet complete
  size_t m_segment_words_left = 0;
  uint64_t m_write_at = 0;  // next DRAM word (32-bit) of a raw upload
  std::map<uint64_t, uint32_t> m_dram; // 32-bit words by index: unit × 8 + k / 2
};

} // namespace zyntest
