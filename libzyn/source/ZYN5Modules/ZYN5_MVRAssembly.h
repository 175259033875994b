// The host's share of a ZYN5 averaging run: the firmware streams every
// D-batch as one record of 32-bit sums, and the nD records of one averaged
// waveform are summed into the caller's record (the first copied, the
// others added with saturation), flagged and handed on. Records may arrive
// split over transfers; the state between transfers is kept here.
#pragma once

#include "ZYNApi.h"

#include <cstdint>

class ZYNTraceLogger;

// The caller's descriptor of one averaged waveform; the layout is the
// interface (a caller array is stepped through with a 32-byte stride).
using MvrWfaRecord = MVRWFABuffer;

namespace zyn5mvr {
// Flags of an averaged waveform.
constexpr uint32_t kRecordNumberGap = 1u << 0;
constexpr uint32_t kStarving = 1u << 1;
constexpr uint32_t kIncomplete = 1u << 2;
constexpr uint32_t kOverflow = 1u << 3;
// Batch flags in the low byte of a record header's general-purpose field.
constexpr uint16_t kBatchStart = 1u << 0;
constexpr uint16_t kPartitionSet1 = 1u << 1;
constexpr uint16_t kNewPartition = 1u << 2;
// Bit 0 of the header's second 16-bit field: the firmware's sum overflowed.
constexpr uint16_t kFirmwareOverflow = 1u << 0;
constexpr unsigned int kChannels = 2;
} // namespace zyn5mvr

// nD and the accumulations of one D-batch record of either partition set.
struct ZYN5_MVRCounts {
  uint32_t batches = 0;
  uint32_t accumulations[2] = {0, 0};
};

class ZYN5_MVRAssembly {
public:
  // What the run around the assembly provides.
  class Run {
  public:
    virtual ~Run() = default;
    // The record for the channel's waveform number index (0-based), or
    // null when no more are taken: a stop was requested, or the caller's
    // array has no room left. waited: the caller had no buffer at first.
    virtual MvrWfaRecord* TakeTarget(unsigned int channel, uint32_t index, bool& waited) = 0;
    // A waveform is complete or was closed early.
    virtual void Hand(unsigned int channel, MvrWfaRecord* record) = 0;
    virtual bool StopRequested() = 0;
    // The firmware marked the first D-batch of a new partition.
    virtual bool ReadCounts(ZYN5_MVRCounts& counts) = 0;
  };

  // record_length: sums per record, not 0; counts.batches not 0.
  ZYN5_MVRAssembly(ZYNTraceLogger* logger, uint32_t record_length, const ZYN5_MVRCounts& counts);

  // One channel's share of a transfer: values 32-bit sums and the headers
  // of the records they belong to, the first of them the one carried over
  // when a record continues. False on an error, logged.
  bool AddTransfer(Run& run, unsigned int channel, const int32_t* data, uint32_t values,
                   const ZYNRecordHeader* headers, uint32_t nof_headers);

  const ZYN5_MVRCounts& Counts() const { return m_counts; }

private:
  struct Channel {
    MvrWfaRecord* target = nullptr;
    uint32_t index = 0;           // waveforms begun and closed
    uint32_t last_first = 0;      // record number of the last waveform's first batch
    uint32_t missing = 0;         // values of the record in progress; 0: none
    uint32_t summed = 0;          // D-batch records in the current waveform
    uint32_t write = 0;           // position in the target's data
    bool no_room = false;         // the caller's array is full: data dropped
    bool host_overflow = false, firmware_overflow = false;
  };
  void Close(Run& run, unsigned int channel, Channel& s, uint32_t flags);
  bool Begin(Run& run, unsigned int channel, Channel& s, const ZYNRecordHeader& header);

  ZYNTraceLogger* m_logger;
  uint32_t m_length;
  ZYN5_MVRCounts m_counts;
  Channel m_channel[zyn5mvr::kChannels];
};
