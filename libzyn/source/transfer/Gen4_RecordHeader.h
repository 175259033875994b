// The 64-byte record header of the Gen4 devices: the raw form the firmware
// writes into the metadata buffer and its in-place conversion into the
// public ZYNGen4RecordHeader.
#pragma once

#include "ZYNApi.h"
#include "transfer/RecordNumber.h"

#include <cstdint>

// Timing of one channel as the device class describes it before a start.
struct Gen4_ChannelConfiguration {
  bool barrel_shift_enabled;
  int64_t horizontal_offset; // samples
  bool data_format;          // 1 for 32-bit samples
  int64_t bytes_per_sample;
  int64_t sample_period;        // timestamp ticks per sample
  int64_t subsample_grid_ratio; // timestamp ticks per ADC sample (16 or 8)
  double time_unit;             // seconds per tick
};

struct Gen4_DeviceConfiguration {
  char serial_number[16];
  Gen4_ChannelConfiguration channel[8];
};

// What the firmware writes; the other bytes are pre-filled or its own.
struct ZYNGen4RecordHeaderRaw {
  uint8_t reserved0[4];
  uint16_t GeneralPurposeStart;
  uint16_t GeneralPurposeStop;
  uint64_t Timestamp;
  uint32_t TimestampFraction; // 24 fractional bits
  uint8_t reserved20[12];
  uint16_t RecordNumber;
  uint8_t reserved34[30];
};
static_assert(sizeof(ZYNGen4RecordHeaderRaw) == 64, "raw header layout");

constexpr int64_t kGen4HeaderSlotBytes = 64;

struct Gen4_RecordHeader {
  // Widens a 16-bit record number; a raw number below the last counts as a wrap.
  static uint32_t CalculateRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps) {
    return WidenRecordNumber(raw, last, wraps);
  }

  static void CalculateTimestampRecordStart(const Gen4_ChannelConfiguration& c, const ZYNGen4RecordHeaderRaw& raw,
                                            uint64_t& timestamp, int64_t& record_start);

  // Whether headers of this channel can be converted: the conversion divides
  // by bytes_per_sample and by 16 / subsample_grid_ratio, and the shift of
  // up to 256 sample periods must be a 64-bit unsigned integer.
  static bool IsConvertible(const Gen4_ChannelConfiguration& c) {
    return c.bytes_per_sample > 0 && c.subsample_grid_ratio > 0 && c.subsample_grid_ratio <= 16 &&
           c.sample_period >= 0 && c.sample_period < (int64_t{1} << 56);
  }

  // Converts the slot in place; the caller has checked IsConvertible.
  static ZYNGen4RecordHeader* Convert(const Gen4_ChannelConfiguration& c, int64_t record_size, void* slot,
                                      uint32_t& last_record_number, uint32_t& record_number_wraps);

  // Fills the fields the firmware does not write into every whole slot of
  // one metadata buffer of channel n.
  static void Prefill(void* metadata, int64_t metadata_size, int n, const Gen4_DeviceConfiguration& d);
};
