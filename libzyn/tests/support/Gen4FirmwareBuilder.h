// A Gen4 firmware's register space as data: each row places one IP (its
// version word and page geometry for a paged IP) and the base-address map
// at 0x10000 lists the rows in order. Later IPs are added as rows.
#pragma once

#include "SimBoard.h"

#include <cstdint>
#include <vector>

namespace zyntest {

struct Gen4IpRow {
  uint32_t module_id;
  uint32_t version; // major << 16 | minor; 0 places no paged layout (raw IPs)
  uint32_t base;
  unsigned controlled = 2; // pages with registers, page 0 included
  unsigned uncontrolled = 0;
  unsigned registers = 64; // per controlled page
  // Raw IPs with a version word at offset 0 (major << 24 | minor << 16).
  uint32_t raw_version = 0;
};

// The events-and-functions IP: page 0 with its feature bits, the event core
// on page 1 and the function core on page 2 (version words major << 16 |
// minor at each core's offset 0).
struct Gen4TriggerControlRow {
  uint32_t base;
  uint32_t version = 1 << 16 | 2;
  uint32_t features = 0;
  uint32_t event_core_version = 2 << 16;
  uint32_t function_core_version = 1 << 16;
};

// Signal-processing IPs, one page per channel after page 0.
struct Gen4GainAndOffsetRow {
  uint32_t base;
  std::vector<unsigned> cores; // per channel
  uint32_t default_gain = 1024;
};

struct Gen4FirChannel {
  unsigned coefficients = 10;
  unsigned bits = 16;
  unsigned fractional_bits = 14;
  unsigned order = 9;
  bool removed = false;
};

struct Gen4FirFilterRow {
  uint32_t base;
  std::vector<Gen4FirChannel> channels;
};

struct Gen4TestPatternRow {
  uint32_t base;
  unsigned channels = 2;
  uint32_t features = 3; // counter, pulse generator
};

// The averaging IP (module 42): page 0 with its capabilities, page c + 1
// with channel c's parallel samples and bits per accumulated sample.
struct Gen4MvrRow {
  uint32_t base;
  unsigned channels = 2;
  uint32_t parallel_samples = 4;
  uint32_t bits_per_sample = 32;
  uint32_t code_normalization_bits = 8;
  uint32_t max_pacc_cycles = 1; // non-zero: P = bits per sample / normalisation bits
  uint32_t max_segment_cycles = 64;
  uint32_t segment_granularity = 8;
  uint32_t dram_mib = 1024;
  uint32_t max_record_cycles = 0x100000;
  uint32_t max_segments = 0x10000;
  uint32_t threshold_coefficients = 9;
  uint32_t threshold_format = 16 | 14 << 16; // width | fractional bits << 16
};

// The sample skip IP (module 8): every channel with the same parallel
// samples, and the largest skip factor on page 0.
struct Gen4SampleSkipRow {
  uint32_t base;
  unsigned channels = 2;
  uint32_t parallel_samples = 4;
  uint32_t max_skip_factor = 65536;
};

// The baseline stabilisation IP (module 31): the instance count on page 0,
// each instance's information word (bits << 8 | target standard) on its
// page; its mailbox behaviour is Gen4DbsModel.
struct Gen4DbsRow {
  uint32_t base;
  unsigned instances = 2;
  uint32_t info = 16 << 8 | 2;
  uint32_t version = 0x0103; // internal register 9
};

// The range-extension chain: the filter (40), combine (39) and gain (41)
// IPs, each with one register page whose FEATURES and format registers
// report what the firmware built.
struct Gen4QlevFilterRow {
  uint32_t base;
  bool present = true;
  unsigned equalizer_bits = 16, equalizer_fraction = 14, equalizer_count = 49;
  unsigned reflection_bits = 16, reflection_fraction = 14, reflection_count = 9;
  unsigned ac_bits = 27, ac_fraction = 25, ac_count = 8;
  unsigned sample_bits = 17, sample_fraction = 14;
  unsigned bits_per_sample = 16;
};
struct Gen4QlevCombineRow {
  uint32_t base;
  bool present = true;
  unsigned bits_per_sample = 16;
  uint32_t output_channels = 0x2; // bit c: channel c is an output channel
};
struct Gen4QlevGainRow {
  uint32_t base;
  bool present = true;
  unsigned gain_bits = 18, gain_out_bits = 12, bits_per_sample = 16;
};

class Gen4FirmwareBuilder {
public:
  static constexpr uint32_t kMapBase = 0x10000;
  static constexpr unsigned kPageShift = 10; // AXI width 14, page width 4

  // Address of a register of a paged IP placed by the builder.
  static uint32_t At(uint32_t base, int page, unsigned offset) {
    return base + (uint32_t(page) << kPageShift) + offset;
  }
  static void PlaceIp(SimBoard& board, const Gen4IpRow& row);
  static void PlaceTriggerControl(SimBoard& board, const Gen4TriggerControlRow& row);
  static void PlaceGainAndOffset(SimBoard& board, const Gen4GainAndOffsetRow& row);
  static void PlaceFirFilter(SimBoard& board, const Gen4FirFilterRow& row);
  static void PlaceTestPattern(SimBoard& board, const Gen4TestPatternRow& row);
  static void PlaceMvr(SimBoard& board, const Gen4MvrRow& row);
  static void PlaceDbs(SimBoard& board, const Gen4DbsRow& row);
  static void PlaceSampleSkip(SimBoard& board, const Gen4SampleSkipRow& row);
  static void PlaceQlevFilter(SimBoard& board, const Gen4QlevFilterRow& row);
  static void PlaceQlevCombine(SimBoard& board, const Gen4QlevCombineRow& row);
  static void PlaceQlevGain(SimBoard& board, const Gen4QlevGainRow& row);
  // Every row, and the map listing them.
  static void Place(SimBoard& board, const std::vector<Gen4IpRow>& rows);
  // Only the map (for maps that list what is not placed).
  static void PlaceMap(SimBoard& board, const std::vector<Gen4IpRow>& rows);
};

} // namespace zyntest
