// The transfer and readout parameters of the Gen4 record pipeline: their
// defaults, their checks, the host buffers they lay out, and the checks
// before an acquisition starts.
#include "transfer/Gen4_DataTransfer.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "transfer/Gen4_DataTransferLayout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using gen4_layout::kHeaderBytes;
using gen4_layout::kMarkerBytes;

// What the dispatcher's size registers and the transport's buffer sizes hold.
constexpr int64_t kMaxBufferBytes = 4294967295;
// With 4096 the division drops the remainder: 4294967295 / 4096 is 1048575 whole units, so the
// largest host record buffer is 4294963200 bytes. One byte more would round up to 4294967296 and
// no longer fit in 32 bits.
constexpr uint64_t kRecordBufferAlignment = 4096;
// Host record buffers are allocated rounded up to the alignment.
constexpr int64_t kMaxHostRecordBufferBytes = kMaxBufferBytes / kRecordBufferAlignment * kRecordBufferAlignment;

// Integer division does the rounding: 5000 with a multiple of 4096 gives 9095 / 4096 = 2 units, or
// 8192. An exact multiple and zero come back unchanged. The multiple must not be zero, and value +
// multiple - 1 must not wrap.
uint64_t RoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// A negative count is inactive here, while the per-channel checks test for a count other than
// zero. That way a negative count still reaches the range check and is reported, but never adds to
// a packed sum.
bool IsActive(const ZYNDataTransferParametersChannel& ch) { return ch.nof_buffers > 0; }

} // namespace

// --- transfer parameters ----------------------------------------------------------

int Gen4_DataTransfer::InitializeDataTransferParameters(ZYNDataTransferParameters& p) {
  // Zeroing leaves each channel with no buffers, so the default set is inactive until the caller
  // gives a channel a buffer count. Only the fields whose default is not zero are written
  // afterwards.
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DATA_TRANSFER;
  p.common.write_lock_enabled = 1;
  p.common.transfer_records_to_host_enabled = 1;
  for (auto& c : p.channel)
    c.metadata_enabled = 1;
  // ValidateDataTransferParameters compares this value first, so a structure that never went
  // through the initialisation is refused before its other fields are looked at.
  p.magic = zyn::kParameterMagic;
  // Success is reported as the size of the structure, not as zero; callers tell failure by a
  // negative value. The validate, set and get methods for both parameter sets follow the same
  // convention.
  return kTransferParametersSize;
}

// Called for channels whose buffer count is not zero. Failures go into result, which is never
// reset here, so one pass over the channels can log several problems. An early return is taken
// only where the later checks would work on values already found unusable.
void Gen4_DataTransfer::ValidateP2pChannelRecords(const ZYNDataTransferParameters& p, int c, int& result) {
  const auto& ch = p.channel[c];
  // The cast turns a negative count into a huge unsigned number, so one comparison refuses both
  // ends of the range. The size checks below still run, because they do not depend on the count.
  if (static_cast<uint64_t>(ch.nof_buffers) > kMaxBuffers) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The number of buffers specified for channel %d (% ld) is not in the valid range: [0, %d].\n",
                        c, static_cast<long>(ch.nof_buffers), kMaxBuffers);
    result = -1;
  }
  const int64_t b = ch.record_buffer_size;
  if (b < 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unexpected record buffer size '%ld' for channel %d. The channel is active since there's a "
                        "nonzero number of buffers specified (%ld).\n",
                        static_cast<long>(b), c, static_cast<long>(ch.nof_buffers));
    result = -1;
    return;
  }
  // Host buffers are rounded up to 4096 bytes when they are allocated, so their limit is the lower
  // one. A size of 4294965000 bytes passes when records stay off the host, but is refused for host
  // transfers because rounding would push it past 32 bits.
  const int64_t max_b = p.common.transfer_records_to_host_enabled ? kMaxHostRecordBufferBytes : kMaxBufferBytes;
  if (b > max_b) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid record buffer size '%ld' for channel %d. The value exceeds %u bytes.\n",
                        static_cast<long>(b), c, static_cast<unsigned>(max_b));
    result = -1;
    return;
  }
  // Fetches the packer's chunk size for this channel. A failed query puts its own code in result
  // instead of -1, and a chunk of zero is refused because the value is used as a divisor below. On
  // false the chunk must not be used.
  auto chunk_of = [&](uint32_t& chunk) {
    const int rc = m_path.PackerGetMaxChunkSize(c, chunk);
    if (rc != 0) {
      result = rc;
      return false;
    }
    if (chunk == 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid chunk size: 0.\n");
      result = -9;
      return false;
    }
    return true;
  };
  // Needs a chunk that chunk_of has accepted. With a chunk of 1024 bytes, a buffer of 131072
  // passes as 128 chunks, while 131500 leaves a remainder of 428 and is refused.
  auto check_multiple_of_chunk = [&](uint32_t chunk) {
    if (b % chunk != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record buffer size '%ld' must be a multiple of '%u' (channel %d).\n",
                          static_cast<long>(b), chunk, c);
      result = -1;
    }
  };
  const int64_t r = ch.record_size;
  // An endless record has no size to compare with the buffer, so only the chunk rule applies to
  // the buffer. The size must then be zero, and that is checked even when the chunk query has
  // failed.
  if (ch.record_length_infinite_enabled) {
    uint32_t chunk = 0;
    if (chunk_of(chunk))
      check_multiple_of_chunk(chunk);
    if (r != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record size '%ld' must be set to zero when transfers of a record with infinite length "
                          "is activated (channel %d).",
                          static_cast<long>(r), c);
      result = -1;
    }
    return;
  }
  // Without the infinite flag a size of zero stands for variable length, which is refused.
  // Together with the test for negative sizes this guarantees a divisor of at least 1 in the
  // remainder tests below.
  if (r == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Validation is not implemented for records of variable length (channel %d).\n", c);
    result = -1;
    return;
  }
  // A negative size divides every buffer size evenly, and no record ever ends.
  if (r < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid record size '%ld' for channel %d. The value must be positive.\n", static_cast<long>(r),
                        c);
    result = -1;
    return;
  }
  // Short records must fill the buffer with a whole number of records: a 4096 byte buffer takes
  // four records of 1024, but records of 1000 leave 96 bytes over and are refused. A record
  // exactly as long as the buffer passes without asking for the chunk size.
  if (r < b && b % r != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The record buffer size '%ld' must be a multiple of the record size '%ld' (channel %d).\n",
                        static_cast<long>(b), static_cast<long>(r), c);
    result = -1;
  } else if (r > b) {
    // Only records longer than a buffer are cut at chunk boundaries.
    uint32_t chunk = 0;
    if (!chunk_of(chunk))
      return;
    // A long record must end exactly at the end of a buffer. With 4096 byte buffers a record of
    // 12288 spans three of them; one of 10000 would leave 1808 bytes in the last and is refused.
    if (r % b != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record size '%ld' must be a multiple of the record buffer size '%ld' (channel %d).\n",
                          static_cast<long>(r), static_cast<long>(b), c);
      result = -1;
    }
    check_multiple_of_chunk(chunk);
  }
}

// Returns zero or the code of the last failure recorded. No check ends the method early, so the
// log shows the problems of all channels and not just the first.
int Gen4_DataTransfer::CheckP2pRecordBuffers(const ZYNDataTransferParameters& p) {
  int result = 0;
  // In packed mode buffer i of the active channels shares one host buffer, so their counts must
  // agree. The first count that is not zero becomes the reference: with 4, 0, 4 and 2 the second
  // channel is skipped and the fourth is reported.
  if (p.common.packed_buffers_enabled) {
    int64_t reference = 0;
    for (int c = 0; c < kNofChannels; ++c) {
      const int64_t n = p.channel[c].nof_buffers;
      if (n == 0)
        continue;
      if (reference == 0) {
        reference = n;
      } else if (n != reference) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "When packed buffers are enabled, the number of buffers for a channel must either be zero "
                            "or the same value as the other active channels. Channel %d is different from all others "
                            "with %ld buffers instead of %ld.\n",
                            c, static_cast<long>(n), static_cast<long>(reference));
        result = -1;
      }
    }
  }
  for (int c = 0; c < kNofChannels; ++c)
    if (p.channel[c].nof_buffers != 0)
      ValidateP2pChannelRecords(p, c, result);
  if (p.common.packed_buffers_enabled && p.common.transfer_records_to_host_enabled) {
    // One host buffer holds buffer i of every channel.
    uint64_t packed = 0;
    for (const auto& ch : p.channel)
      if (IsActive(ch) && ch.record_buffer_size > 0 && ch.record_buffer_size <= kMaxBufferBytes)
        packed += static_cast<uint64_t>(ch.record_buffer_size);
    // Each size can be within its own limit while the sum is not: two channels of 3000000000 bytes
    // need 6000000000 in one buffer. Sizes out of range were reported per channel and are left
    // out, so a negative one cannot turn into a huge unsigned term.
    if (packed > static_cast<uint64_t>(kMaxHostRecordBufferBytes)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid packed record buffer size '%lu' (the record buffer sizes of the active channels "
                          "added up). The value exceeds %u bytes.\n",
                          static_cast<unsigned long>(packed), static_cast<unsigned>(kMaxHostRecordBufferBytes));
      result = -1;
    }
  }
  return result;
}

// Applies to channels with buffers and metadata enabled. After a size that is unusable on its own,
// the loop moves on to the next channel; the comparisons with the record layout need a size within
// range.
int Gen4_DataTransfer::CheckP2pMetadataBuffers(const ZYNDataTransferParameters& p) {
  int result = 0;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = p.channel[c];
    if (ch.nof_buffers == 0 || !ch.metadata_enabled)
      continue;
    const int64_t m = ch.metadata_buffer_size;
    if (m < 1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Unexpected metadata buffer size '%ld' for channel %d. The channel is active since there's "
                          "a nonzero number of buffers specified (%ld) and metadata is enabled.\n",
                          static_cast<long>(m), c, static_cast<long>(ch.nof_buffers));
      result = -1;
      continue;
    }
    if (m > kMaxBufferBytes) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid metadata buffer size '%ld' for channel %d. The value exceeds %u bytes.\n",
                          static_cast<long>(m), c, 4294967295u);
      result = -1;
      continue;
    }
    if (ch.record_length_infinite_enabled) {
      // An endless record uses a single header slot per buffer, so the size must match exactly,
      // not merely be large enough.
      if (m != kHeaderBytes) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The metadata buffer size for channel %d has to be exactly %ld bytes when the record "
                            "length is 'inifinite'.\n",
                            c, static_cast<long>(kHeaderBytes));
        result = -1;
      }
    } else if (ch.record_size != 0) {
      // A record longer than its buffer still has its header slot: the
      // piece that ends it brings the header in slot 0.
      const int64_t k = std::max<int64_t>(ch.record_buffer_size / ch.record_size, 1);
      // Each record that can end in a buffer needs a slot of 64 bytes. A 4096 byte buffer with
      // records of 1024 holds k = 4, so 256 bytes are the minimum. With records of 8192 the
      // division gives 0, which is raised to 1, so 64 bytes suffice.
      if (m < kHeaderBytes * k) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The metadata buffer size for channel %d has to be at least %ld bytes when transferring "
                            "%ld fixed length records per record transfer buffer. (%ld * %ld).\n",
                            c, static_cast<long>(kHeaderBytes * k), static_cast<long>(k), static_cast<long>(k),
                            static_cast<long>(kHeaderBytes));
        result = -1;
      }
    } else {
      // Only a warning, with result left alone: the record check refuses the same channel, so the
      // set as a whole still fails validation.
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                          "Validation is not implemented for records of variable length (channel %d).\n", c);
    }
  }
  if (p.common.packed_buffers_enabled && p.common.transfer_records_to_host_enabled) {
    uint64_t packed = 0;
    for (const auto& ch : p.channel)
      if (IsActive(ch) && ch.metadata_enabled && ch.metadata_buffer_size > 0 &&
          ch.metadata_buffer_size <= kMaxBufferBytes)
        packed += static_cast<uint64_t>(ch.metadata_buffer_size);
    // The limit is the full 32-bit range, not the lower one used for records, because packed
    // metadata buffers are requested at their exact size without rounding to 4096.
    if (packed > static_cast<uint64_t>(kMaxBufferBytes)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid packed metadata buffer size '%lu' (the metadata buffer sizes of the active "
                          "channels added up). The value exceeds %u bytes.\n",
                          static_cast<unsigned long>(packed), 4294967295u);
      result = -1;
    }
  }
  return result;
}

int Gen4_DataTransfer::ValidateDataTransferParameters(const ZYNDataTransferParameters& p) {
  if (p.magic != zyn::kParameterMagic) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic bytes in data readout parameters '0x%016lX'.\n",
                        static_cast<unsigned long>(p.magic));
    return -1;
  }
  // Both checks run before either result is looked at, so record and metadata problems are logged
  // in the same call. If both fail, the code of the metadata check is the one returned.
  const int records = CheckP2pRecordBuffers(p);
  const int metadata = CheckP2pMetadataBuffers(p);
  if (metadata != 0)
    return metadata;
  if (records != 0)
    return records;
  return kTransferParametersSize;
}

// Expects a set that ValidateDataTransferParameters accepts; the only limit tested here is the
// 32-bit size of a host buffer. It works out packed offsets, lists and allocates the host buffers,
// writes their addresses into p, then programs the packer, the dispatcher and the HWIF. The
// caller's structure is changed along the way, even when a later step fails.
int Gen4_DataTransfer::SetDataTransferParameters(ZYNDataTransferParameters& p) {
  auto& common = p.common;
  // Packed sizes and offsets.
  common.record_buffer_packed_size = 0;
  common.metadata_buffer_packed_size = 0;
  for (auto& ch : p.channel) {
    // An inactive channel must not carry sizes or offsets left from an earlier use of the
    // structure, since the whole set is stored and later returned to callers.
    if (ch.nof_buffers <= 0) {
      ch.record_buffer_size = 0;
      ch.metadata_buffer_size = 0;
      ch.record_buffer_packed_offset = 0;
      ch.metadata_buffer_packed_offset = 0;
    } else if (common.packed_buffers_enabled) {
      // The running total before the channel is added becomes its offset. Active channels of 4096
      // and 8192 bytes get offsets 0 and 4096, and the packed size ends at 12288. Metadata is laid
      // out the same way with its own total.
      ch.record_buffer_packed_offset = common.record_buffer_packed_size;
      common.record_buffer_packed_size += ch.record_buffer_size;
      if (ch.metadata_enabled) {
        ch.metadata_buffer_packed_offset = common.metadata_buffer_packed_size;
        common.metadata_buffer_packed_size += ch.metadata_buffer_size;
      }
    } else {
      ch.record_buffer_packed_offset = 0;
      ch.metadata_buffer_packed_offset = 0;
    }
  }
  // The host buffers, in the order they are assigned below.
  std::vector<uint64_t> wanted;
  int64_t total_buffers = 0;
  for (const auto& ch : p.channel)
    total_buffers += std::max<int64_t>(ch.nof_buffers, 0);
  if (common.transfer_records_to_host_enabled) {
    if (common.packed_buffers_enabled) {
      int64_t count = 0;
      // Validation makes the active counts equal, so the maximum is simply that shared count, and
      // zero when no channel is active.
      for (const auto& ch : p.channel)
        count = std::max(count, ch.nof_buffers);
      if (count > 0) {
        for (int64_t i = 0; i < count; ++i)
          wanted.push_back(RoundUp(static_cast<uint64_t>(common.record_buffer_packed_size), kRecordBufferAlignment));
        // The packed size stays zero when no active channel has metadata. No metadata buffers are
        // requested then, and the assignment below ends before its second pass for the same
        // reason, which keeps both sides in step.
        if (common.metadata_buffer_packed_size != 0)
          for (int64_t i = 0; i < count; ++i)
            wanted.push_back(static_cast<uint64_t>(common.metadata_buffer_packed_size));
      }
    } else {
      // Without packing the order is channel by channel, first all record buffers and then all
      // metadata buffers of that channel. The assignment loop further down walks the same order,
      // so a change to one needs the same change to the other.
      for (const auto& ch : p.channel) {
        if (ch.nof_buffers <= 0)
          continue;
        for (int64_t i = 0; i < ch.nof_buffers; ++i)
          wanted.push_back(RoundUp(static_cast<uint64_t>(ch.record_buffer_size), kRecordBufferAlignment));
        if (ch.metadata_enabled)
          for (int64_t i = 0; i < ch.nof_buffers; ++i)
            wanted.push_back(static_cast<uint64_t>(ch.metadata_buffer_size));
      }
    }
  }
  // This relies on the order of the enum values: the modes before ZYN_MARKER_MODE_USER_ADDR get
  // their markers from a host buffer allocated here. In that mode the marker addresses in the set
  // are left as the caller gave them. Markers do not depend on whether records go to the host.
  const bool markers = common.marker_mode < ZYN_MARKER_MODE_USER_ADDR && total_buffers != 0;
  // All markers share one buffer, requested last. Three transfer buffers need 3 * 20 = 60 bytes,
  // which is rounded up to 64.
  if (markers)
    wanted.push_back(RoundUp(static_cast<uint64_t>(kMarkerBytes * total_buffers), 32));
  // The validation refuses these; a size cut to 32 bits would let DMA run
  // past its host buffer.
  std::vector<unsigned int> sizes;
  for (uint64_t size : wanted) {
    if (size > static_cast<uint64_t>(kMaxBufferBytes)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid host buffer size '%lu'. The value exceeds %u bytes.\n",
                          static_cast<unsigned long>(size), 4294967295u);
      return -1;
    }
    sizes.push_back(static_cast<unsigned int>(size));
  }

  // The list is empty when no channel has buffers, or when records stay off the host and the
  // markers are at user addresses. Nothing is allocated then, and the addresses already in the set
  // go to the dispatcher as they are.
  if (!sizes.empty()) {
    if (!zyn::HwifSucceeded(m_hwif.AllocP2pBuffers(static_cast<unsigned>(sizes.size()), sizes.data())))
      return -1;
    std::vector<void*> host(sizes.size());
    if (!zyn::HwifSucceeded(m_hwif.GetDMABufferPtr(host.data())))
      return -9;
    std::vector<uint64_t> bus(sizes.size());
    // All bus addresses are collected before the first one is written into the set, so a failed
    // lookup leaves the address arrays in p as they were.
    for (unsigned i = 0; i < sizes.size(); ++i) {
      unsigned long address = 0;
      if (!zyn::HwifSucceeded(m_hwif.GetDMABufferBusAddr(i, &address))) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the DMA address of buffer %u.\n", i);
        return -9;
      }
      bus[i] = address;
    }
    // k is the index of the next allocated buffer. It must advance exactly as entries were added
    // to wanted, or a channel would receive a buffer of another size or purpose.
    size_t k = 0;
    auto at = [&](size_t entry, int64_t offset) {
      return static_cast<void*>(static_cast<uint8_t*>(host[entry]) + offset);
    };
    if (common.transfer_records_to_host_enabled) {
      if (common.packed_buffers_enabled) {
        // The first pass assigns record buffers and the second metadata, matching the order of the
        // packed requests above.
        for (int pass = 0; pass < 2; ++pass) {
          const bool meta = pass == 1;
          if (meta && common.metadata_buffer_packed_size == 0)
            break;
          // Runs over all kMaxBuffers slots, not just the used ones, so that slots beyond a
          // channel's count are cleared and hold no address from an earlier set.
          for (int i = 0; i < kMaxBuffers; ++i) {
            bool used = false;
            for (auto& ch : p.channel) {
              if (meta && !ch.metadata_enabled)
                continue;
              uint64_t& bus_address = meta ? ch.metadata_buffer_bus_address[i] : ch.record_buffer_bus_address[i];
              void*& host_address = meta ? ch.metadata_buffer[i] : ch.record_buffer[i];
              const int64_t offset = meta ? ch.metadata_buffer_packed_offset : ch.record_buffer_packed_offset;
              if (i < ch.nof_buffers) {
                // The channels share buffer k and differ only in their offset, which is added to
                // both the bus and the host address. Both therefore refer to the same byte, as
                // seen by the device and by the program.
                bus_address = bus[k] + static_cast<uint64_t>(offset);
                host_address = at(k, offset);
                used = true;
              } else {
                bus_address = 0;
                host_address = nullptr;
              }
            }
            // Advances once per shared buffer and not once per channel. Slots that no channel uses
            // have no allocation behind them, so they must not move the index.
            if (used)
              ++k;
          }
        }
      } else {
        for (auto& ch : p.channel) {
          // Here each transfer buffer has an allocation of its own, so the offset is zero and k
          // advances for every used slot. Unused slots are cleared.
          for (int j = 0; j < kMaxBuffers; ++j) {
            const bool has = j < ch.nof_buffers;
            ch.record_buffer_bus_address[j] = has ? bus[k] : 0;
            ch.record_buffer[j] = has ? at(k, 0) : nullptr;
            if (has)
              ++k;
          }
          if (ch.metadata_enabled) {
            for (int j = 0; j < kMaxBuffers; ++j) {
              const bool has = j < ch.nof_buffers;
              ch.metadata_buffer_bus_address[j] = has ? bus[k] : 0;
              ch.metadata_buffer[j] = has ? at(k, 0) : nullptr;
              if (has)
                ++k;
            }
          }
        }
      }
    }
    if (markers) {
      // m counts transfer buffers across all channels, so the markers lie back to back. With two
      // buffers on the first channel and one on the second, the offsets are 0, 20 and 40.
      int64_t m = 0;
      for (auto& ch : p.channel)
        for (int j = 0; j < ch.nof_buffers && j < kMaxBuffers; ++j, ++m) {
          ch.marker_buffer_bus_address[j] = bus[k] + static_cast<uint64_t>(kMarkerBytes * m);
          ch.marker_buffer[j] = at(k, kMarkerBytes * m);
        }
      // The markers are cleared before the dispatcher is given their addresses, so old memory
      // contents cannot be taken for a marker that was written. Only the m markers in use are
      // cleared, not the padding from the rounding.
      std::memset(host[k], 0, static_cast<size_t>(kMarkerBytes * m));
    }
  }

  int rc;
  // The chain stops at the first call that returns a code other than zero, and that code is passed
  // on unchanged. Short markers are switched on only for user addresses.
  if ((rc = m_path.DispatcherSetWriteLock(common.write_lock_enabled != 0)) ||
      (rc = m_path.DispatcherSetShortMarker(common.marker_mode == ZYN_MARKER_MODE_USER_ADDR)) ||
      (rc = m_path.PackerDefaultSetup()) || (rc = m_path.PackerSetChannelMuxMode(0)))
    return rc;
  // A channel without buffers loses those of the previous set: they point
  // into host memory the allocation above has freed.
  int dispatcher_channels = 0;
  if ((rc = m_path.DispatcherGetNofChannels(dispatcher_channels)))
    return rc;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = p.channel[c];
    if (ch.nof_buffers == 0) {
      // The dispatcher may have fewer channels than the parameter set. An unused channel beyond
      // its count has nothing to clear, so the call is left out instead of failing the whole set.
      if (c < dispatcher_channels &&
          (rc = m_path.DispatcherSetBuffers(c, 0, nullptr, 0, kHeaderBytes, nullptr, 0, nullptr)))
        return rc;
      continue;
    }
    if ((rc = m_path.PackerEnableMetadataPackets(c, ch.metadata_enabled != 0)) ||
        (rc = m_path.DispatcherSetBuffers(c, ch.nof_buffers, ch.record_buffer_bus_address, ch.record_buffer_size,
                                          kHeaderBytes, ch.metadata_buffer_bus_address, ch.metadata_buffer_size,
                                          ch.marker_buffer_bus_address)))
      return rc;
  }
  if (m_hwif.P2pSetupDataTransfer(p) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to set HWIF data transfer parameters.\n");
    return -9;
  }
  // Stored only after all steps have succeeded. GetDataTransferParameters and the checks before an
  // acquisition read this copy, which includes the addresses and offsets filled in above.
  m_transfer = p;
  return kTransferParametersSize;
}

// Starts from the stored set and overwrites what the dispatcher can report: write lock, marker
// format, buffer counts, sizes and bus addresses. Record sizes, flags, packed offsets and host
// pointers come from the stored copy. If a read fails, p may be partly updated.
int Gen4_DataTransfer::GetDataTransferParameters(ZYNDataTransferParameters& p) {
  p = m_transfer;
  bool on = false;
  int rc;
  if ((rc = m_path.DispatcherGetWriteLock(on)))
    return rc;
  p.common.write_lock_enabled = on ? 1 : 0;
  if ((rc = m_path.DispatcherGetShortMarker(on)))
    return rc;
  // The short marker flag only tells user addresses from the other modes. When it is off, the
  // stored mode is kept, since the hardware cannot say which of the others was chosen.
  if (on)
    p.common.marker_mode = ZYN_MARKER_MODE_USER_ADDR;
  int channels = 0;
  if ((rc = m_path.DispatcherGetNofChannels(channels)))
    return rc;
  // The count comes from the hardware and bounds the loop over p.channel below, so a larger value
  // would write past the end of that array.
  if (channels > kNofChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of channels '%d' from P2P dispatcher (internal error).\n", channels);
    return -9;
  }
  for (int c = 0; c < channels; ++c) {
    auto& ch = p.channel[c];
    if ((rc = m_path.DispatcherGetBuffers(c, ch.nof_buffers, ch.record_buffer_bus_address, ch.record_buffer_size,
                                          ch.metadata_buffer_bus_address, ch.metadata_buffer_size,
                                          ch.marker_buffer_bus_address)))
      return rc;
  }
  return kTransferParametersSize;
}

// --- readout parameters -------------------------------------------------------------

int Gen4_DataTransfer::InitializeDataReadoutParameters(ZYNDataReadoutParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DATA_READOUT;
  p.common.memory_owner = ZYN_MEMORY_OWNER_API;
  for (auto& c : p.channel) {
    // -1 means no upper limit. The increment of 0x20000 is 131072 bytes.
    c.record_buffer_size_max = -1;
    c.record_buffer_size_increment = 0x20000;
    // A maximum of zero turns dynamically allocated record buffers off, and -1 allows any number.
    // The default follows the firmware type known at this moment, so SetFirmwareType has to come
    // first for the FWMVR default to apply.
    c.nof_record_buffers_max = m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR ? -1 : 0;
  }
  p.magic = zyn::kParameterMagic;
  return kReadoutParametersSize;
}

// A wrong magic value or memory owner ends the check at once. Channel problems are collected
// instead, so one call logs them all; result starts as the structure size and drops to -1 at the
// first problem.
int Gen4_DataTransfer::ValidateDataReadoutParameters(const ZYNDataReadoutParameters& p) {
  if (p.magic != zyn::kParameterMagic) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic bytes in data readout parameters '0x%016lX'.\n",
                        static_cast<unsigned long>(p.magic));
    return -1;
  }
  if (p.common.memory_owner == ZYN_MEMORY_OWNER_USER) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Memory owner '%s' is currently not supported.\n",
                        LogHelpers::Stringify(p.common.memory_owner).c_str());
    return -1;
  }
  if (p.common.memory_owner != ZYN_MEMORY_OWNER_API) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid memory owner '%d'.\n", p.common.memory_owner);
    return -1;
  }
  int result = kReadoutParametersSize;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = p.channel[c];
    // Checked for all channels, including those without dynamic memory. Zero and positive counts
    // pass, as does -1, which makes the array follow the transfer buffer.
    if (ch.nof_record_buffers_in_array < -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid number of record buffers in array '%ld', the value must either be a positive "
                          "integer, zero or the value specifying that the number should follow the record transfer "
                          "buffer size '%d'.\n",
                          static_cast<long>(ch.nof_record_buffers_in_array), -1);
      result = -1;
    }
    // The remaining rules concern dynamically allocated memory, which a maximum of zero turns off.
    // Such a channel may use arrays and incomplete records.
    if (ch.nof_record_buffers_max == 0)
      continue;
    if (ch.nof_record_buffers_in_array != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Arrayed readout is currently not supported together with dynamically allocated memory. Got "
                          "nof_record_buffers_in_array %ld (channel %d). Dynamically allocated memory is activated "
                          "since the channel has a nonzero number of maximum record buffers.\n",
                          static_cast<long>(ch.nof_record_buffers_in_array), c);
      result = -1;
    }
    if (ch.nof_record_buffers_max < -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The maximum number of record buffers must be a positive value >= 0 or the special value "
                          "specifying an unbounded number of buffers '%d' (got %ld channel %d). This channel is active "
                          "since it has a nonzero number of maximum record buffers.\n",
                          -1, static_cast<long>(ch.nof_record_buffers_max), c);
      result = -1;
    }
    // Zero is refused here, since a buffer that may never hold a byte is of no use; -1 is the only
    // accepted value below 1. The increment further down may be zero.
    if (ch.record_buffer_size_max < 1 && ch.record_buffer_size_max != -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The maximum record buffer size must be a positive value > 0 or the special value "
                          "specifying an unbounded length '%d' (got %ld channel %d). This channel is active since it "
                          "has a nonzero number of maximum record buffers.\n",
                          -1, static_cast<long>(ch.record_buffer_size_max), c);
      result = -1;
    }
    if (ch.incomplete_records_enabled) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Incomplete records are not supported together dynamically allocated memory (activated for "
                          "channel %d). Dynamically allocated memory is activated since the channel has a nonzero "
                          "number of maximum record buffers.\n",
                          c);
      result = -1;
    }
    if (ch.record_buffer_size_increment < 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record buffer size increment must be a value >= 0 (got %ld channel %d). This channel "
                          "is active since it has a nonzero number of maximum record buffers.\n",
                          static_cast<long>(ch.record_buffer_size_increment), c);
      result = -1;
    }
  }
  return result;
}

int Gen4_DataTransfer::SetDataReadoutParameters(const ZYNDataReadoutParameters& p) {
  const int rc = ValidateDataReadoutParameters(p);
  // A positive value is the structure size and means success, so the test is for a negative value.
  // Validation comes before the running check, so a bad set returns -1 even during an acquisition,
  // and a good one returns -4.
  if (rc < 0)
    return rc;
  // Removal reads the array mode from the set: it must not change under a
  // running acquisition.
  if (m_running) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Cannot set data readout parameters while a data transfer process is active.\n");
    return -4;
  }
  m_readout = p;
  return kReadoutParametersSize;
}

int Gen4_DataTransfer::GetDataReadoutParameters(ZYNDataReadoutParameters& p) {
  p = m_readout;
  return kReadoutParametersSize;
}

int Gen4_DataTransfer::SetFirmwareType(ZYNFirmwareType type) {
  if (type != ZYN_FIRMWARE_TYPE_FWKLA && type != ZYN_FIRMWARE_TYPE_FWMVR) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown firmware type '%s' (internal error).\n",
                        LogHelpers::Stringify(type).c_str());
    return -9;
  }
  // The type selects the default for dynamic record buffers and the rule set applied before an
  // acquisition. An unknown type is refused above and leaves the previous one in place.
  m_firmware_type = type;
  return 0;
}

// --- checks before an acquisition ------------------------------------------------------

int Gen4_DataTransfer::ValidateTransitionToAcquisitionFwkla() {
  // Compares the stored transfer and readout sets, which are set separately and validated only on
  // their own. This is where combinations that do not fit each other are found.
  int result = 0;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = m_transfer.channel[c];
    if (ch.nof_buffers == 0)
      continue;
    const auto& rd = m_readout.channel[c];
    const int64_t r = ch.record_size, b = ch.record_buffer_size, n = ch.nof_buffers;
    // In both cases a record does not fit in one transfer buffer and arrives in pieces. The
    // readout must therefore accept incomplete records, and arrays of whole records are ruled out.
    if (ch.record_length_infinite_enabled || r > b) {
      if (!rd.incomplete_records_enabled) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "If the transfer interface is configured for records with infinite length, or if the "
                            "record size exceeds the record buffer size, then the readout interface has to allow "
                            "incomplete records (currently set to zero) (channel %d).\n",
                            c);
        result = -1;
      }
      if (rd.nof_record_buffers_in_array != 0) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "If the transfer interface is configured for records with infinite length, or if the "
                            "record size exceeds the record buffer size, then the readout interface cannot use record "
                            "buffer arrays (currently set to %ld) (channel %d).\n",
                            static_cast<long>(rd.nof_record_buffers_in_array), c);
        result = -1;
      }
    } else if (r > 0) {
      // The capacity counts the records that all buffers of the channel hold together: 8 buffers
      // of 4096 bytes with records of 1024 give 32, so an array of 40 could never fill. The
      // special value -1 passes this comparison, as the capacity is never negative.
      const int64_t capacity = (n * b) / r;
      if (rd.nof_record_buffers_in_array > capacity) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The number of record buffers in each array for channel %d exceeds the total capacity: "
                            "%ld > %ld.\n",
                            c, static_cast<long>(rd.nof_record_buffers_in_array), static_cast<long>(capacity));
        result = -1;
      }
      // An array's record count is a 32-bit field of ZYNRecordArray.
      const int64_t per_array = rd.nof_record_buffers_in_array == -1 ? b / r : rd.nof_record_buffers_in_array;
      // For -1 the array takes the records of one transfer buffer, such as 4096 / 1024 = 4. Very
      // small records in a large buffer can exceed the limit: records of 1 byte in a buffer of
      // 3000000000 bytes are refused.
      if (per_array > INT32_MAX) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The number of record buffers in each array for channel %d exceeds %d: %ld.\n", c,
                            INT32_MAX, static_cast<long>(per_array));
        result = -1;
      }
    }
  }
  return result;
}

int Gen4_DataTransfer::ValidateTransitionToAcquisitionFwmvr() {
  // This firmware needs records on the host, metadata and dynamically allocated record buffers on
  // each active channel. All violations are logged before the method returns -1.
  int result = 0;
  if (!m_transfer.common.transfer_records_to_host_enabled) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The FWMVR firmware requires that records are transferred to host (currently disabled "
                        "globally).\n");
    result = -1;
  }
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = m_transfer.channel[c];
    if (ch.nof_buffers == 0)
      continue;
    const auto& rd = m_readout.channel[c];
    if (!ch.metadata_enabled) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Data transfer with the FWMVR firmware requires that metadata is enabled (currently "
                          "disabled on channel %d).\n",
                          c);
      result = -1;
    }
    if (rd.nof_record_buffers_max == 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Data transfer with the FWMVR firmware requires that dynamically allocated record buffer "
                          "memory is enabled. Set the readout parameter specifying the maximum number of record "
                          "buffers to a nonzero value for channel %d.\n",
                          c);
      result = -1;
    }
    if (rd.nof_record_buffers_max <= 1 && rd.nof_record_buffers_max != -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The maximum number of record buffers has to be a positive value greater than 2 or the "
                          "special value specifying that the number of record buffers is uncapped '%d'. Got %ld for "
                          "channel %d.\n",
                          -1, static_cast<long>(rd.nof_record_buffers_max), c);
      result = -1;
    }
    if (ch.record_length_infinite_enabled) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The FWMVR firmware does not support transfers of 'infinite' records (channel %d).\n", c);
      result = -1;
    }
    // A record must fit in the largest buffer the readout may grow to. With a maximum of 1000000
    // bytes a record size of 2000000 is refused; with -1 there is no limit to compare against.
    if (rd.record_buffer_size_max != -1 && rd.record_buffer_size_max < ch.record_size) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record size specified for the transfer interface exceeds the maximum size of a record "
                          "buffer: %ld B > %ld B for channel %d. The receiving buffer must be able to grow to atleast "
                          "the transferred size. The special value '%d', indicating that a buffer may grow "
                          "indefinitely is also allowed.\n",
                          static_cast<long>(ch.record_size), static_cast<long>(rd.record_buffer_size_max), c, -1);
      result = -1;
    }
  }
  return result;
}

int Gen4_DataTransfer::ValidateTransitionToAcquisition(const DeviceConfiguration& configuration) {
  // Only ZYN_MARKER_MODE_HOST_AUTO uses the internal transfer thread, and the rules below exist
  // for that thread. In other modes the acquisition may start without them.
  if (m_transfer.common.marker_mode != ZYN_MARKER_MODE_HOST_AUTO)
    return 0;
  // The thread reads records through host addresses that exist only when
  // records go to the host.
  if (!m_transfer.common.transfer_records_to_host_enabled) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The internal transfer thread requires that records are transferred to host (currently "
                        "disabled globally). Use a manual marker mode instead.\n");
    return -1;
  }
  int result;
  if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWKLA) {
    result = ValidateTransitionToAcquisitionFwkla();
  } else if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR) {
    result = ValidateTransitionToAcquisitionFwmvr();
  } else {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid firmware type '%s', supported types are '%s' and '%s'.\n",
                        LogHelpers::Stringify(m_firmware_type).c_str(),
                        LogHelpers::Stringify(ZYN_FIRMWARE_TYPE_FWKLA).c_str(),
                        LogHelpers::Stringify(ZYN_FIRMWARE_TYPE_FWMVR).c_str());
    return -9;
  }
  // Header conversion divides by bytes_per_sample and by 16 / ratio, and
  // turns a multiple of the sample period into an integer.
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = m_transfer.channel[c];
    // Without metadata there is no header to convert, so the channel's configuration does not
    // matter here. The others are all checked even after a failure, so each unusable configuration
    // is logged.
    if (ch.nof_buffers == 0 || !ch.metadata_enabled || Gen4_RecordHeader::IsConvertible(configuration.channel[c]))
      continue;
    const auto& k = configuration.channel[c];
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid configuration of channel %d: %ld bytes per sample, subsample grid ratio %ld, sample "
                        "period %ld.\n",
                        c, static_cast<long>(k.bytes_per_sample), static_cast<long>(k.subsample_grid_ratio),
                        static_cast<long>(k.sample_period));
    result = -1;
  }
  return result;
}
