// The simulated ZYN6 board: the Gen7 board's processor and module model
// with a ZYN6 firmware's module maps, its general I/O identity (firmware
// information word and name) preset, the embedded-monitor sensors, both
// quad-core ADCs on their SPI chip selects, and the variants a test picks.
#pragma once

#include "ChipModels.h"
#include "EepromImage.h"
#include "Ev10aq190Model.h"
#include "FakeEeproms.h"
#include "Gen7Board.h"
#include "Zyn5Board.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zyntest {

struct Zyn6Variant {
  bool usb3 = false; // USB 3 bridge, else PCIe
  bool mtca = false; // MTCA firmware (MTCA I/O module), else PXIe
  unsigned channels = 4;
  unsigned parallel = 8;
  unsigned subchannel_factor = 2; // ADC cores per channel
  const char* firmware = "ZYN6-8A";
  unsigned sensors = 3; // embedded-monitor sensors before the processor refuses
  bool sample_skip = false;
  const char* main_options = "-PXIe";
  // The board's ZYN6 block (Zyn6CalibrationBlock) in the main EEPROM.
  bool zyn6_block = true;
  // Blocks added to the main EEPROM after BASIC (and the ZYN6 block).
  std::function<void(EepromImage&)> calibration;
  bool daughter_eeprom = true;
  bool dram = false;
  // Reads of the DRAM status before bank 0 reports calibrated; Gen7Board::kFlushNeverEnds never.
  unsigned dram_calibration_reads = 0;
  // The multi-port reader the SD-card backup needs (feature "SDCardBackup").
  bool sd_card = false;
  // A pretrigger module whose limit is this many KiSamples.
  bool pretrigger = false;
  unsigned pretrigger_kib = 1;
};

namespace profiles {
Gen7BoardProfile Zyn6Board(const Zyn6Variant& variant = {});
} // namespace profiles

std::vector<uint8_t> Zyn6MainEepromImage(const Zyn6Variant& variant);

// What the simulated board's ZYN6 block holds (revision 2, two sets: set 0
// for four or eight channels, set 1 for two).
struct Zyn6Calibration {
  static constexpr unsigned kTrim[2] = {0x05, 0x06};
  static constexpr unsigned kExtrefDelayDac = 0x7A00, kBackplaneDelayDac = 0x7B00;
  // Of core 0..3 of ADC 1 or 2 in set 0 or 1.
  static unsigned Gain(unsigned adc, unsigned set, unsigned core) { return 0x200 + 0x40 * adc + 0x10 * set + core; }
  static unsigned Offset(unsigned adc, unsigned set, unsigned core) { return Gain(adc, set, core) + 0x100; }
  static unsigned Phase(unsigned adc, unsigned set, unsigned core) { return Gain(adc, set, core) - 0x100; }
};
BlockData Zyn6CalibrationBlock();

namespace zyn6board {
constexpr uint32_t kGeneralIo = 0x03000000;
constexpr uint32_t kProcessor = 0x03010000;
constexpr uint32_t kDataTrig = 0x03020000;
constexpr uint32_t kBackplane = 0x03030000;
constexpr uint32_t kSampleSkip = 0x03040000;
constexpr uint32_t kSysmon = 0x44A10000;
constexpr uint32_t kAdcInterface = 0x03060000;
constexpr uint32_t kGainAndOffset = 0x03070000;
constexpr uint32_t kAcquisition = 0x03080000;
constexpr uint32_t kTestPattern = 0x03090000;
constexpr uint32_t kBarrelShifter = 0x030A0000;
constexpr uint32_t kPacketGen = 0x030B0000;
constexpr uint32_t kMemManager = 0x030C0000;
constexpr uint32_t kPreTrig = 0x030D0000;
constexpr uint32_t kSoftwareTrigger = kDataTrig + 0x1C; // bit 15
constexpr unsigned kSoftwareTriggerBit = 15;
constexpr unsigned kAdcChipSelect[2] = {0, 1};
constexpr unsigned kLmkChipSelect = 2;
constexpr unsigned kDacChipSelect[3] = {3, 4, 5};
constexpr unsigned kClockBufferAddress = 0x55;
constexpr unsigned kMainEepromDevice = 256;
constexpr unsigned kDaughterEepromAddress = 80;
} // namespace zyn6board

// What a placed ZYN6 board carries besides its registers.
struct Zyn6BoardParts {
  Zyn6BoardParts();
  FakeEv10aq190 adc[2];
  FakeLmkChip lmk{36};
  FakeDacx0508 dac[3] = {FakeDacx0508(0x0894), FakeDacx0508(0x0894), FakeDacx0508(0x0894)};
  // The clock buffer's registers by number.
  uint8_t clock_buffer[4] = {};
  bool pll1_locked = true;
  bool pll2_locked = true;
  bool ten_mhz_sync = true;
  bool data_clock_locked = true;
  FakeSpiEeprom main_eeprom{0x40000, 3};
  FakeI2cEeprom daughter_eeprom{0x10000};
  // The relay expanders' registers by bus << 8 | address (PXIe: bus 1,
  // 0x20-0x22; MTCA: bus 0, 0x20-0x21); 0x0A holds the output latch.
  // Bus 0, 0x24 is the port expander: 0x00 its direction, 0x09 the MLVDS
  // lines' direction byte.
  std::map<unsigned, std::array<uint8_t, 16>> expanders;
  // Words the processor sent for the fast EEPROM fill.
  unsigned fast_fill_words = 0;
};

// One access of an I2C port expander: a write sets the register pointer
// (and with a second byte the register), a read answers the register.
void ExpanderAccess(std::array<uint8_t, 16>& regs, unsigned& pointer, bool write, uint32_t count, uint32_t& data);

// Writes the variant's identity into the general I/O registers, answers
// the sensor commands and attaches the chip models.
void PresetZyn6Board(Gen7Board& board, const Zyn6Variant& variant, Zyn6BoardParts& parts);

// The channels (bit k-1 for channel k of 1..channels) whose records the
// firmware streams as its registers stand: the acquisition module armed
// and its data gated through, the channel's acquisition logic enabled and
// armed, the packet generator multiplexing it.
uint32_t Zyn6StreamingChannels(const SimBoard& board, unsigned channels);

// ZYN6 records in transfer buffers of buffer_bytes: records(mask, writer)
// writes the packets of the channels in mask (Zyn6StreamingChannels; 0 only
// when a run stops in between) on each software trigger, or, continuously,
// for each transfer that finds the stream empty, as a periodic trigger as
// fast as the host takes the data. Through the fake PCIe driver's or the
// USB 3 bridge's fill hook.
using Zyn6RecordWriter = std::function<void(uint32_t channel_mask, Gen3StreamWriter& writer)>;
void Zyn6RecordsOnSoftwareTrigger(Gen7Board& board, unsigned channels, size_t buffer_bytes,
                                  Zyn6RecordWriter records);
void Zyn6RecordsContinuously(Gen7Board& board, unsigned channels, size_t buffer_bytes, Zyn6RecordWriter records);

// Samples [first, end) of a record; `start` marks the packet at the trigger.
struct Zyn6SlotSegment {
  unsigned first, end;
  bool start;
};

// A record's packets in a circular slot of `packets` (3 or more) packets a
// channel, as the firmware leaves it: the oldest pretrigger samples from
// `tail_first` up to the trigger at `pretrigger`, the start packet up to
// `stored`, then the wrapped head [0, tail_first) over the packets left.
inline std::vector<Zyn6SlotSegment> Zyn6CircularSlotSegments(size_t packets, unsigned tail_first, unsigned pretrigger,
                                                             unsigned stored) {
  std::vector<Zyn6SlotSegment> segments = {{tail_first, pretrigger, false}, {pretrigger, stored, true}};
  const unsigned head = unsigned(tail_first / (packets - 2));
  for (unsigned k = 0; k + 2 < packets; ++k)
    segments.push_back({k * head, k + 3 == packets ? tail_first : (k + 1) * head, false});
  return segments;
}

} // namespace zyntest
