#include "transfer/Gen4_DataTransfer.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_Mvr.h"
#include "gen4/ips/Gen4_P2p.h"
#include "hwif/HWIF.h"
#include "transfer/ReadoutLog.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int64_t kHeaderBytes = 64;
constexpr int64_t kMarkerBytes = 20;
constexpr int64_t kMaxBufferBytes = 4294967295;
constexpr size_t kRecordBlock = 256;

uint64_t RoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint32_t MarkerWord(const void* marker) {
  // Written by the board's DMA; read once per buffer.
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(marker) + 4), __ATOMIC_ACQUIRE);
}

} // namespace

Gen4_DataTransfer::Gen4_DataTransfer(HWIF& hwif, ZYNTraceLogger& logger, Gen4_P2pPacker& packer,
                                     Gen4_P2pDispatcher& dispatcher, Gen4_DramFlowController& dram)
    : m_hwif(hwif), m_logger(logger), m_packer(packer), m_dispatcher(dispatcher),
      m_dram(dram), m_configuration{}, m_buckets{}, m_state(kNofChannels) {
  InitializeDataTransferParameters(m_transfer);
  InitializeDataReadoutParameters(m_readout);
  m_configurations.Clear();
  m_configurations.Start();
  m_started.create();
  m_stop.create();
}

Gen4_DataTransfer::~Gen4_DataTransfer() {
  m_stop.setEvent();
  m_thread.close();
  m_configurations.Stop();
  m_configurations.Clear();
  FreeAllocatedMemory();
  for (RecordSlot* block : m_record_blocks)
    std::free(block);
  m_started.close();
  m_stop.close();
}

void Gen4_DataTransfer::LogInvalidChannel(int channel) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid channel '%d', valid values are either '%d' (any channel) or in the range [0, %d].\n",
                      channel, -1, kNofChannels - 1);
}

// --- transfer parameters ----------------------------------------------------------

int Gen4_DataTransfer::InitializeDataTransferParameters(ZYNDataTransferParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DATA_TRANSFER;
  p.common.write_lock_enabled = 1;
  p.common.transfer_records_to_host_enabled = 1;
  for (auto& c : p.channel)
    c.metadata_enabled = 1;
  p.magic = zyn::kParameterMagic;
  return kTransferParametersSize;
}

void Gen4_DataTransfer::ValidateP2pChannelRecords(const ZYNDataTransferParameters& p, int c, int& result) {
  const auto& ch = p.channel[c];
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
  if (b > kMaxBufferBytes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid record buffer size '%ld' for channel %d. The value exceeds %u bytes.\n",
                        static_cast<long>(b), c, 4294967295u);
    result = -1;
    return;
  }
  auto chunk_of = [&](uint32_t& chunk) {
    const int rc = m_packer.GetMaxChunkSize(c, chunk);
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
  auto check_multiple_of_chunk = [&](uint32_t chunk) {
    if (b % chunk != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record buffer size '%ld' must be a multiple of '%u' (channel %d).\n",
                          static_cast<long>(b), chunk, c);
      result = -1;
    }
  };
  const int64_t r = ch.record_size;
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
  if (r == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Validation is not implemented for records of variable length (channel %d).\n", c);
    result = -1;
    return;
  }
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
    if (r % b != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The record size '%ld' must be a multiple of the record buffer size '%ld' (channel %d).\n",
                          static_cast<long>(r), static_cast<long>(b), c);
      result = -1;
    }
    check_multiple_of_chunk(chunk);
  }
}

int Gen4_DataTransfer::CheckP2pRecordBuffers(const ZYNDataTransferParameters& p) {
  int result = 0;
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
  return result;
}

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
      if (m != kHeaderBytes) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The metadata buffer size for channel %d has to be exactly %ld bytes when the record "
                            "length is 'inifinite'.\n",
                            c, static_cast<long>(kHeaderBytes));
        result = -1;
      }
    } else if (ch.record_size != 0) {
      const int64_t k = ch.record_buffer_size / ch.record_size;
      if (m < kHeaderBytes * k) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The metadata buffer size for channel %d has to be at least %ld bytes when transferring "
                            "%ld fixed length records per record transfer buffer. (%ld * %ld).\n",
                            c, static_cast<long>(kHeaderBytes * k), static_cast<long>(k), static_cast<long>(k),
                            static_cast<long>(kHeaderBytes));
        result = -1;
      }
    } else {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                          "Validation is not implemented for records of variable length (channel %d).\n", c);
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
  const int records = CheckP2pRecordBuffers(p);
  const int metadata = CheckP2pMetadataBuffers(p);
  if (metadata != 0)
    return metadata;
  if (records != 0)
    return records;
  return kTransferParametersSize;
}

int Gen4_DataTransfer::SetDataTransferParameters(ZYNDataTransferParameters& p) {
  auto& common = p.common;
  // Packed sizes and offsets.
  common.record_buffer_packed_size = 0;
  common.metadata_buffer_packed_size = 0;
  for (auto& ch : p.channel) {
    if (ch.nof_buffers <= 0) {
      ch.record_buffer_size = 0;
      ch.metadata_buffer_size = 0;
      ch.record_buffer_packed_offset = 0;
      ch.metadata_buffer_packed_offset = 0;
    } else if (common.packed_buffers_enabled) {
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
  std::vector<unsigned int> sizes;
  int64_t total_buffers = 0;
  for (const auto& ch : p.channel)
    total_buffers += std::max<int64_t>(ch.nof_buffers, 0);
  if (common.transfer_records_to_host_enabled) {
    if (common.packed_buffers_enabled) {
      int64_t count = 0;
      for (const auto& ch : p.channel)
        count = std::max(count, ch.nof_buffers);
      if (count > 0) {
        for (int64_t i = 0; i < count; ++i)
          sizes.push_back(
              static_cast<unsigned>(RoundUp(static_cast<uint64_t>(common.record_buffer_packed_size), 4096)));
        if (common.metadata_buffer_packed_size != 0)
          for (int64_t i = 0; i < count; ++i)
            sizes.push_back(static_cast<unsigned>(common.metadata_buffer_packed_size));
      }
    } else {
      for (const auto& ch : p.channel) {
        if (ch.nof_buffers <= 0)
          continue;
        for (int64_t i = 0; i < ch.nof_buffers; ++i)
          sizes.push_back(static_cast<unsigned>(RoundUp(static_cast<uint64_t>(ch.record_buffer_size), 4096)));
        if (ch.metadata_enabled)
          for (int64_t i = 0; i < ch.nof_buffers; ++i)
            sizes.push_back(static_cast<unsigned>(ch.metadata_buffer_size));
      }
    }
  }
  const bool markers = common.marker_mode < ZYN_MARKER_MODE_USER_ADDR && total_buffers != 0;
  if (markers)
    sizes.push_back(static_cast<unsigned>(RoundUp(static_cast<uint64_t>(kMarkerBytes * total_buffers), 32)));

  if (!sizes.empty()) {
    if (!m_hwif.AllocP2pBuffers(static_cast<unsigned>(sizes.size()), sizes.data()))
      return -1;
    std::vector<void*> host(sizes.size());
    if (!m_hwif.GetDMABufferPtr(host.data()))
      return -9;
    std::vector<uint64_t> bus(sizes.size());
    for (unsigned i = 0; i < sizes.size(); ++i) {
      unsigned long address = 0;
      if (!m_hwif.GetDMABufferBusAddr(i, &address)) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the DMA address of buffer %u.\n", i);
        return -9;
      }
      bus[i] = address;
    }
    size_t k = 0;
    auto at = [&](size_t entry, int64_t offset) {
      return static_cast<void*>(static_cast<uint8_t*>(host[entry]) + offset);
    };
    if (common.transfer_records_to_host_enabled) {
      if (common.packed_buffers_enabled) {
        for (int pass = 0; pass < 2; ++pass) {
          const bool meta = pass == 1;
          if (meta && common.metadata_buffer_packed_size == 0)
            break;
          for (int i = 0; i < kMaxBuffers; ++i) {
            bool used = false;
            for (auto& ch : p.channel) {
              if (meta && !ch.metadata_enabled)
                continue;
              uint64_t& bus_address = meta ? ch.metadata_buffer_bus_address[i] : ch.record_buffer_bus_address[i];
              void*& host_address = meta ? ch.metadata_buffer[i] : ch.record_buffer[i];
              const int64_t offset = meta ? ch.metadata_buffer_packed_offset : ch.record_buffer_packed_offset;
              if (i < ch.nof_buffers) {
                bus_address = bus[k] + static_cast<uint64_t>(offset);
                host_address = at(k, offset);
                used = true;
              } else {
                bus_address = 0;
                host_address = nullptr;
              }
            }
            if (used)
              ++k;
          }
        }
      } else {
        for (auto& ch : p.channel) {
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
      int64_t m = 0;
      for (auto& ch : p.channel)
        for (int j = 0; j < ch.nof_buffers && j < kMaxBuffers; ++j, ++m) {
          ch.marker_buffer_bus_address[j] = bus[k] + static_cast<uint64_t>(kMarkerBytes * m);
          ch.marker_buffer[j] = at(k, kMarkerBytes * m);
        }
      std::memset(host[k], 0, static_cast<size_t>(kMarkerBytes * m));
    }
  }

  int rc;
  if ((rc = m_dispatcher.SetWriteLock(common.write_lock_enabled != 0)) ||
      (rc = m_dispatcher.SetShortMarker(common.marker_mode == ZYN_MARKER_MODE_USER_ADDR)) ||
      (rc = m_packer.DefaultSetup()) || (rc = m_packer.SetChannelMuxMode(0)))
    return rc;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = p.channel[c];
    if (ch.nof_buffers == 0)
      continue;
    if ((rc = m_packer.EnableMetadataPackets(c, ch.metadata_enabled != 0)) ||
        (rc = m_dispatcher.SetBuffers(c, ch.nof_buffers, ch.record_buffer_bus_address, ch.record_buffer_size,
                                      kHeaderBytes, ch.metadata_buffer_bus_address, ch.metadata_buffer_size,
                                      ch.marker_buffer_bus_address)))
      return rc;
  }
  if (m_hwif.P2pSetupDataTransfer(p) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to set HWIF data transfer parameters.\n");
    return -9;
  }
  m_transfer = p;
  return kTransferParametersSize;
}

int Gen4_DataTransfer::GetDataTransferParameters(ZYNDataTransferParameters& p) {
  p = m_transfer;
  bool on = false;
  int rc;
  if ((rc = m_dispatcher.GetWriteLock(on)))
    return rc;
  p.common.write_lock_enabled = on ? 1 : 0;
  if ((rc = m_dispatcher.GetShortMarker(on)))
    return rc;
  if (on)
    p.common.marker_mode = ZYN_MARKER_MODE_USER_ADDR;
  int channels = 0;
  if ((rc = m_dispatcher.GetNofChannels(channels)))
    return rc;
  if (channels > kNofChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of channels '%d' from P2P dispatcher (internal error).\n", channels);
    return -9;
  }
  for (int c = 0; c < channels; ++c) {
    auto& ch = p.channel[c];
    if ((rc = m_dispatcher.GetBuffers(c, ch.nof_buffers, ch.record_buffer_bus_address, ch.record_buffer_size,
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
    c.record_buffer_size_max = -1;
    c.record_buffer_size_increment = 0x20000;
    c.nof_record_buffers_max = m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR ? -1 : 0;
  }
  p.magic = zyn::kParameterMagic;
  return kReadoutParametersSize;
}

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
    if (ch.nof_record_buffers_in_array < -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid number of record buffers in array '%ld', the value must either be a positive "
                          "integer, zero or the value specifying that the number should follow the record transfer "
                          "buffer size '%d'.\n",
                          static_cast<long>(ch.nof_record_buffers_in_array), -1);
      result = -1;
    }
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
  m_firmware_type = type;
  return 0;
}

// --- checks before an acquisition ------------------------------------------------------

int Gen4_DataTransfer::ValidateTransitionToAcquisitionFwkla() {
  int result = 0;
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = m_transfer.channel[c];
    if (ch.nof_buffers == 0)
      continue;
    const auto& rd = m_readout.channel[c];
    const int64_t r = ch.record_size, b = ch.record_buffer_size, n = ch.nof_buffers;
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
      const int64_t capacity = (n * b) / r;
      if (rd.nof_record_buffers_in_array > capacity) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "The number of record buffers in each array for channel %d exceeds the total capacity: "
                            "%ld > %ld.\n",
                            c, static_cast<long>(rd.nof_record_buffers_in_array), static_cast<long>(capacity));
        result = -1;
      }
    }
  }
  return result;
}

int Gen4_DataTransfer::ValidateTransitionToAcquisitionFwmvr() {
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
  // Header conversion divides by bytes_per_sample and by 16 / ratio.
  for (int c = 0; c < kNofChannels; ++c) {
    const auto& ch = m_transfer.channel[c];
    if (ch.nof_buffers == 0 || !ch.metadata_enabled || Gen4_RecordHeader::IsConvertible(configuration.channel[c]))
      continue;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid configuration of channel %d: %ld bytes per sample, subsample grid ratio %ld.\n", c,
                        static_cast<long>(configuration.channel[c].bytes_per_sample),
                        static_cast<long>(configuration.channel[c].subsample_grid_ratio));
    result = -1;
  }
  return result;
}

// --- start and stop ---------------------------------------------------------------------

int Gen4_DataTransfer::SoftReset() {
  int rc;
  if ((rc = m_packer.SoftReset()))
    return rc;
  if (m_dram.IsEnumerated() && ((rc = m_dram.ResetDramFifo()) || (rc = m_dram.ResetDramFillCounterMax())))
    return rc;
  if ((rc = m_dispatcher.Reset()))
    return rc;
  if (m_hwif.P2pSetupDataTransfer(m_transfer) != 0)
    return -9;
  return m_dispatcher.Enable(true);
}

int Gen4_DataTransfer::StartDataTransfer(const DeviceConfiguration& configuration) {
  if (int rc = ValidateTransitionToAcquisition(configuration))
    return rc;
  if (int rc = SoftReset()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reinitialize the hardware interface.\n");
    return rc;
  }
  m_exit_code = 0;
  if (m_transfer.common.marker_mode != ZYN_MARKER_MODE_HOST_AUTO) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Skipping the internal transfer thread.\n");
    return 0;
  }
  for (auto* q : {&m_records, &m_accumulators}) {
    q->Clear();
    q->Start();
  }
  m_returned_accumulators.Clear();
  m_returned_accumulators.Start();
  m_started.resetEvent();
  m_stop.resetEvent();
  m_configuration = configuration;
  FreeAllocatedMemory();
  InitializeMarkersAndHeaders();
  m_state.assign(kNofChannels, ChannelState{});
  for (int c = 0; c < kNofChannels; ++c) {
    const int64_t per_array = m_readout.channel[c].nof_record_buffers_in_array;
    const int64_t r = m_transfer.channel[c].record_size;
    m_state[c].records_per_array =
        static_cast<int32_t>(per_array == -1 ? (r > 0 ? m_transfer.channel[c].record_buffer_size / r : 0) : per_array);
    m_buckets[c].is_array = per_array != 0;
  }
  m_running = true;
  if (!m_thread.create(&Gen4_DataTransfer::ThreadEntry, this)) {
    m_records.Stop();
    m_accumulators.Stop();
    m_returned_accumulators.Stop();
    m_running = false;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to create the internal transfer thread.\n");
    return -9;
  }
  m_started.wait(0);
  return 0;
}

int Gen4_DataTransfer::Shutdown() {
  if (!m_hwif.ReceiveDataAbort() || !m_hwif.FlushBuffers())
    return -9;
  if (int rc = m_dispatcher.Enable(false))
    return rc;
  FreeAllocatedMemory();
  return 0;
}

int Gen4_DataTransfer::StopDataTransfer() {
  m_stop.setEvent();
  m_returned_accumulators.Stop();
  m_accumulators.Stop();
  m_records.Stop();
  m_thread.close();
  m_running = false;
  if (int rc = Shutdown()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to shut down the hardware interface.\n");
    return rc;
  }
  return m_exit_code;
}

void* Gen4_DataTransfer::ThreadEntry(void* self) {
  static_cast<Gen4_DataTransfer*>(self)->TransferFixed();
  return nullptr;
}

void Gen4_DataTransfer::TransferFixed() {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Initializing internal transfer thread: fixed length records.\n");
  m_started.setEvent();
  m_exit_code = TransferFixedLoop();
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Closing queues.\n");
  // Stop before freeing: a caller waiting now must not be handed a record
  // that is freed below.
  m_returned_accumulators.Stop();
  m_accumulators.Stop();
  m_records.Stop();
  FreeAllocatedMemory();
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Closing thread exit code %d.\n", m_exit_code);
}

int Gen4_DataTransfer::TransferFixedLoop() {
  while (!m_stop.isSet()) {
    sched_yield();
    for (int c = 0; c < kNofChannels; ++c) {
      if (m_transfer.channel[c].nof_buffers == 0)
        continue;
      ZYNP2pStatusChannel status;
      const int rc = m_hwif.WaitForP2pBuffers(status, c);
      if (rc == -2)
        continue;
      if (rc != 0) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Waiting for peer-to-peer markers failed, code %d.\n", rc);
        return rc;
      }
      for (int k = 0; k < status.nof_completed_buffers && k < kMaxBuffers; ++k)
        if (int prc = ProcessTransferBuffer(c, status.completed_buffers[k]))
          return prc;
    }
    if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR)
      for (int c = 0; c < kNofChannels; ++c)
        if (m_transfer.channel[c].nof_buffers != 0)
          if (int rc = RunAccumulator(c))
            return rc;
  }
  return -5;
}

// --- cutting buffers into records --------------------------------------------------------

int Gen4_DataTransfer::ProcessTransferBuffer(int channel, int index) {
  return m_readout.channel[channel].nof_record_buffers_in_array != 0 ? ProcessTransferBufferToArray(channel, index)
                                                                     : ProcessTransferBufferToSingle(channel, index);
}

Gen4_DataTransfer::RecordSlot* Gen4_DataTransfer::TakeRecordObject() {
  // First in, first out, with a reserve: a returned object is handed out
  // again only after many others, so a late second return of a record is
  // refused rather than taken for the return of a new one.
  if (m_free_records.size() < kRecordBlock) {
    auto* block = static_cast<RecordSlot*>(std::malloc(sizeof(RecordSlot) * kRecordBlock));
    if (block == nullptr && m_free_records.empty())
      return nullptr;
    if (block != nullptr) {
      m_record_blocks.insert(
          std::upper_bound(m_record_blocks.begin(), m_record_blocks.end(), block, std::less<RecordSlot*>()), block);
      for (size_t i = 0; i < kRecordBlock; ++i) {
        block[i].channel = -1;
        m_free_records.push_back(block + i);
      }
    }
  }
  RecordSlot* slot = m_free_records.front();
  m_free_records.pop_front();
  return slot;
}

Gen4_DataTransfer::RecordSlot* Gen4_DataTransfer::SlotOf(void* buffer) {
  const auto p = reinterpret_cast<uintptr_t>(buffer);
  auto it = std::upper_bound(m_record_blocks.begin(), m_record_blocks.end(), p,
                             [](uintptr_t q, RecordSlot* block) { return q < reinterpret_cast<uintptr_t>(block); });
  if (it == m_record_blocks.begin())
    return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(*(it - 1));
  const uintptr_t offset = p - start;
  if (offset >= sizeof(RecordSlot) * kRecordBlock || offset % sizeof(RecordSlot) != 0)
    return nullptr;
  return *(it - 1) + offset / sizeof(RecordSlot);
}

void Gen4_DataTransfer::InsertIntoBucket(int channel, int index, void* buffer) {
  ChannelBuckets& b = m_buckets[channel];
  auto it = std::lower_bound(b.items.begin(), b.items.end(), buffer,
                             [](const Item& item, void* p) { return item.buffer < p; });
  if (it == b.items.end() || it->buffer != buffer)
    it = b.items.insert(it, Item{buffer, 0});
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  if (!(it->buffers & bit)) {
    it->buffers = static_cast<uint16_t>(it->buffers | bit);
    ++b.count[index];
  }
}

int Gen4_DataTransfer::ProcessTransferBufferToSingle(int n, int i) {
  const auto& ch = m_transfer.channel[n];
  const int64_t b = ch.record_buffer_size;
  const int64_t s = ch.record_length_infinite_enabled ? b : std::min(ch.record_size, b);
  if (s <= 0)
    return 0;
  const uint32_t w = ch.marker_buffer[i] ? MarkerWord(ch.marker_buffer[i]) : 0;
  auto* data = static_cast<uint8_t*>(ch.record_buffer[i]);
  auto* meta = static_cast<uint8_t*>(ch.metadata_buffer[i]);
  const size_t pieces = static_cast<size_t>((b + s - 1) / s);
  // The objects are taken and bucketed under one short hold of the lock that
  // the caller's returns take; they are filled after it. Every record of the
  // buffer is bucketed before any is queued: a caller never holds a record
  // the buckets do not know.
  int rc = 0;
  size_t made = 0;
  m_batch_slots.resize(pieces);
  LockBriefly(m_bucket_lock);
  for (; made < pieces; ++made) {
    RecordSlot* slot = TakeRecordObject();
    if (slot == nullptr) {
      rc = -9;
      break;
    }
    slot->channel = static_cast<int8_t>(n);
    slot->buffer = static_cast<uint8_t>(i);
    m_batch_slots[made] = slot;
  }
  m_buckets[n].count[i] += static_cast<uint32_t>(made);
  m_bucket_lock.unlock();
  m_batch.clear();
  for (size_t k = 0; k < made; ++k) {
    ZYNGen4Record& record = m_batch_slots[k]->record;
    const int64_t offset = static_cast<int64_t>(k) * s;
    record.data = data + offset;
    record.size = std::min(s, b - offset);
    record.header = nullptr;
    QueueEntry entry{record.size, &record, ZYNDataReadoutStatus{0}};
    if (ch.metadata_enabled && w != 0 && meta != nullptr)
      record.header = ConvertHeader(n, ch.record_size, meta + static_cast<int64_t>(k) * kHeaderBytes);
    else
      entry.status.flags = w == 0 ? ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE : 0;
    m_batch.push_back(entry);
  }
  if (rc != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate a new record object for channel %d (internal error).\n", n);
  if (made != 0) {
    const int wrc = m_records.Write(n, m_batch.data(), made);
    if (wrc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to write the record object for channel %d to the outbound queue (%d).\n", n, wrc);
      return wrc;
    }
  }
  return rc;
}

int Gen4_DataTransfer::MaybeAllocateRecordArray(int n) {
  ChannelState& st = m_state[n];
  if (st.current_array != nullptr)
    return 0;
  const int32_t count = st.records_per_array;
  auto* array = static_cast<ZYNRecordArray*>(std::malloc(sizeof(ZYNRecordArray)));
  if (array == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate a new record array for channel %d (internal error).\n", n);
    return -9;
  }
  array->records = static_cast<ZYNRecord**>(std::malloc(sizeof(void*) * static_cast<size_t>(count)));
  if (array->records == nullptr) {
    std::free(array);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate new record object pointers for channel %d (internal error).\n", n);
    return -9;
  }
  auto* objects = static_cast<ZYNGen4Record*>(std::malloc(sizeof(ZYNGen4Record) * static_cast<size_t>(count)));
  if (objects == nullptr) {
    std::free(array->records);
    std::free(array);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate new record objects for channel %d (internal error).\n", n);
    return -9;
  }
  for (int32_t k = 0; k < count; ++k)
    array->records[k] = reinterpret_cast<ZYNRecord*>(objects + k);
  array->count = 0;
  st.current_array = array;
  st.record_objects = objects;
  st.next_record = objects;
  return 0;
}

int Gen4_DataTransfer::ProcessTransferBufferToArray(int n, int i) {
  const auto& ch = m_transfer.channel[n];
  ChannelState& st = m_state[n];
  const int64_t r = ch.record_size, b = ch.record_buffer_size;
  if (r <= 0 || st.records_per_array <= 0)
    return 0;
  auto* data = static_cast<uint8_t*>(ch.record_buffer[i]);
  auto* meta = static_cast<uint8_t*>(ch.metadata_buffer[i]);
  // An array enters bucket (n, i) with its first record of buffer i, before
  // any array of this buffer is queued: returning an earlier array then
  // cannot release a buffer that a partly filled array still points into.
  bool bucketed = false;
  for (int64_t k = 0; k * r < b; ++k) {
    if (int rc = MaybeAllocateRecordArray(n))
      return rc;
    ZYNRecordArray* array = st.current_array;
    if (!bucketed) {
      m_bucket_lock.lock();
      InsertIntoBucket(n, i, array);
      m_bucket_lock.unlock();
      bucketed = true;
    }
    ZYNGen4Record* record = st.next_record++;
    record->size = r;
    record->data = data + k * r;
    record->header = ch.metadata_enabled && meta ? ConvertHeader(n, r, meta + k * kHeaderBytes) : nullptr;
    if (++array->count == st.records_per_array) {
      st.current_array = nullptr;
      st.next_record = nullptr;
      bucketed = false;
      const int rc = m_records.Write(n, QueueEntry{array->count, array, ZYNDataReadoutStatus{0}});
      if (rc != 0) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Failed to write the record object for channel %d to the outbound queue (%d).\n", n, rc);
        return rc;
      }
    }
  }
  return 0;
}

// --- the caller's side ---------------------------------------------------------------------

int Gen4_DataTransfer::WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) {
  if (buffer == nullptr || channel == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (!m_started.isSet()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "No active data transfer process.\n");
    return -4;
  }
  int c = *channel;
  if (c < -1 || c >= kNofChannels) {
    LogInvalidChannel(c);
    return -1;
  }
  QueueEntry entry;
  auto& queue = m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR ? m_accumulators : m_records;
  const int rc = queue.Read(c, entry, timeout);
  if (rc == -7)
    return readout_log::SystemError(m_logger);
  if (rc != 0)
    return rc;
  *buffer = entry.buffer;
  if (status != nullptr)
    *status = entry.status;
  *channel = c;
  return static_cast<int>(entry.size);
}

int Gen4_DataTransfer::FindChannel(void* buffer, RecordSlot*& slot) {
  slot = SlotOf(buffer);
  if (slot != nullptr && slot->channel >= 0)
    return slot->channel;
  slot = nullptr;
  for (int n = 0; n < kNofChannels; ++n) {
    const auto& items = m_buckets[n].items;
    auto it =
        std::lower_bound(items.begin(), items.end(), buffer, [](const Item& item, void* p) { return item.buffer < p; });
    if (it != items.end() && it->buffer == buffer)
      return n;
  }
  return -1;
}

int Gen4_DataTransfer::ReturnRecordBuffer(int channel, void* buffer) {
  if (buffer == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (channel < -1 || channel >= kNofChannels) {
    LogInvalidChannel(channel);
    return -1;
  }
  if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR)
    return ReturnAccumulatorBuffer(channel, buffer);
  LockBriefly(m_bucket_lock);
  RecordSlot* slot = nullptr;
  const int n = FindChannel(buffer, slot);
  if (n < 0) {
    m_bucket_lock.unlock();
    return readout_log::NotGivenOut(m_logger, buffer);
  }
  // Found and removed under one hold of the lock, so a second return of
  // the same record is refused instead of racing this one.
  const int rc = slot != nullptr ? ReleaseRecord(n, *slot) : RemoveBufferFromChannelBuckets(n, buffer);
  m_bucket_lock.unlock();
  return rc;
}

int Gen4_DataTransfer::UnlockTransferBuffer(int n, int i) {
  m_interface_lock.lock();
  const int rc = m_dispatcher.UnlockBuffers(n, uint64_t{1} << i);
  m_interface_lock.unlock();
  if (rc == 0)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to unlock buffer (%d, %d).\n", n, i);
  return -9;
}

int Gen4_DataTransfer::ReleaseRecord(int n, RecordSlot& slot) {
  slot.channel = -1;
  if (--m_buckets[n].count[slot.buffer] == 0 && UnlockTransferBuffer(n, slot.buffer) != 0)
    return -9; // not freed; the pool takes it back at the next start
  m_free_records.push_back(&slot);
  return 0;
}

int Gen4_DataTransfer::RemoveBufferFromChannelBuckets(int n, void* buffer) {
  ChannelBuckets& b = m_buckets[n];
  if (!b.is_array) {
    RecordSlot* slot = SlotOf(buffer);
    return slot != nullptr && slot->channel == n ? ReleaseRecord(n, *slot) : 0;
  }
  auto it = std::lower_bound(b.items.begin(), b.items.end(), buffer,
                             [](const Item& item, void* p) { return item.buffer < p; });
  if (it == b.items.end() || it->buffer != buffer)
    return 0;
  for (int i = 0; i < kMaxBuffers; ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if (!(it->buffers & bit))
      continue;
    it->buffers = static_cast<uint16_t>(it->buffers & ~bit);
    if (--b.count[i] == 0 && UnlockTransferBuffer(n, i) != 0) {
      if (it->buffers == 0)
        b.items.erase(it);
      return -9;
    }
  }
  b.items.erase(it);
  FreeArray(buffer);
  return 0;
}

void Gen4_DataTransfer::FreeArray(void* buffer) {
  auto* array = static_cast<ZYNRecordArray*>(buffer);
  std::free(array->records[0]);
  std::free(array->records);
  std::free(array);
}

void Gen4_DataTransfer::FreeTransferBuckets() {
  m_bucket_lock.lock();
  for (int n = 0; n < kNofChannels; ++n) {
    ChannelBuckets& b = m_buckets[n];
    ChannelState& st = m_state[n];
    bool current_bucketed = false;
    for (const Item& item : b.items) {
      current_bucketed = current_bucketed || item.buffer == st.current_array;
      FreeArray(item.buffer);
    }
    if (st.current_array != nullptr && !current_bucketed)
      FreeArray(st.current_array);
    b.items.clear();
    std::fill(std::begin(b.count), std::end(b.count), 0u);
    st.current_array = nullptr;
    st.next_record = nullptr;
    st.record_objects = nullptr;
  }
  // Every record object goes back to the pool, also those the caller still
  // holds (returning them now is refused) or whose release failed.
  m_free_records.clear();
  for (RecordSlot* block : m_record_blocks)
    for (size_t k = 0; k < kRecordBlock; ++k) {
      block[k].channel = -1;
      m_free_records.push_back(block + k);
    }
  m_bucket_lock.unlock();
}

void Gen4_DataTransfer::FreeAllocatedMemory() {
  FreeTransferBuckets();
  FreeAccumulatorBuckets();
  for (ChannelState& st : m_state) {
    FreeRecord(st.accumulator.record);
    FreeRecord(st.staging.record);
    st.accumulator = GrowingRecord{nullptr, 0};
    st.staging = GrowingRecord{nullptr, 0};
  }
}

int Gen4_DataTransfer::Lock() {
  if (!m_started.isSet())
    return -4;
  m_interface_lock.lock();
  return 0;
}

int Gen4_DataTransfer::Unlock() {
  if (!m_started.isSet())
    return -4;
  m_interface_lock.unlock();
  return 0;
}

int Gen4_DataTransfer::TryLock() {
  if (!m_started.isSet())
    return -4;
  return m_interface_lock.try_lock() ? 0 : -2;
}

// --- headers -----------------------------------------------------------------------------

int Gen4_DataTransfer::InitializeMarkersAndHeaders() {
  for (int n = 0; n < kNofChannels; ++n) {
    const auto& ch = m_transfer.channel[n];
    for (int i = 0; i < ch.nof_buffers && i < kMaxBuffers; ++i) {
      if (ch.marker_buffer[i] != nullptr)
        std::memset(ch.marker_buffer[i], 0, kMarkerBytes);
      if (ch.metadata_buffer[i] != nullptr && ch.metadata_enabled)
        Gen4_RecordHeader::Prefill(ch.metadata_buffer[i], ch.metadata_buffer_size, n, m_configuration);
    }
  }
  return 0;
}

ZYNGen4RecordHeader* Gen4_DataTransfer::ConvertHeader(int channel, int64_t record_size, void* raw) {
  ChannelState& st = m_state[channel];
  return Gen4_RecordHeader::Convert(m_configuration.channel[channel], record_size, raw, st.last_record_number,
                                    st.record_number_wraps);
}

// --- the averaging readout --------------------------------------------------------------

namespace {

auto LentLess = [](const auto& item, const void* p) { return item.buffer < p; };

} // namespace

void Gen4_DataTransfer::FreeRecord(ZYNGen4Record* record) {
  if (record == nullptr)
    return;
  std::free(record->data);
  std::free(record->header);
  std::free(record);
}

void Gen4_DataTransfer::FreeAccumulatorBuckets() {
  m_accumulator_bucket_lock.lock();
  for (auto& bucket : m_accumulator_buckets) {
    for (const Lent& item : bucket)
      FreeRecord(static_cast<ZYNGen4Record*>(item.buffer));
    bucket.clear();
  }
  m_accumulator_bucket_lock.unlock();
}

int Gen4_DataTransfer::ClearHardwareAccumulatorConfiguration() { return m_configurations.Clear(); }

int Gen4_DataTransfer::PushHardwareAccumulatorConfiguration(const std::vector<int>& configuration) {
  for (int c = 0; c < kNofChannels; ++c)
    if (int rc = m_configurations.Write(c, configuration))
      return rc;
  return 0;
}

int Gen4_DataTransfer::ReturnAccumulatorBuffer(int, void* buffer) {
  m_accumulator_bucket_lock.lock();
  for (int n = 0; n < kNofChannels; ++n) {
    auto& bucket = m_accumulator_buckets[n];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), buffer, LentLess);
    if (it == bucket.end() || it->buffer != buffer)
      continue;
    if (!it->lent) {
      m_accumulator_bucket_lock.unlock();
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The buffer %p has already been returned.\n", buffer);
      return -1;
    }
    it->lent = false;
    // Queued under the bucket lock: a concurrent free either frees it
    // before it is found or after it is queued, never in between.
    const int rc = m_returned_accumulators.Write(n, buffer);
    m_accumulator_bucket_lock.unlock();
    return rc;
  }
  m_accumulator_bucket_lock.unlock();
  return readout_log::NotGivenOut(m_logger, buffer);
}

int Gen4_DataTransfer::ReuseOrAllocateAccumulatorBuffer(int n, ZYNGen4Record*& out) {
  ChannelState& st = m_state[n];
  void* p = nullptr;
  int c = n;
  const int rc = m_returned_accumulators.Read(c, p, 0);
  if (rc != -2) {
    st.starving_signalled = false;
    if (rc != 0)
      return rc;
    m_accumulator_bucket_lock.lock();
    auto& bucket = m_accumulator_buckets[n];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), p, LentLess);
    if (it != bucket.end() && it->buffer == p)
      bucket.erase(it);
    m_accumulator_bucket_lock.unlock();
    out = static_cast<ZYNGen4Record*>(p);
    return 0;
  }
  const auto& rd = m_readout.channel[n];
  if (rd.nof_record_buffers_max != -1 && st.nof_accumulator_buffers >= rd.nof_record_buffers_max) {
    if (st.starving_signalled)
      return -2;
    if (int wrc = m_accumulators.Write(
            n, QueueEntry{0, nullptr, ZYNDataReadoutStatus{ZYN_DATA_READOUT_STATUS_FLAGS_STARVING}}))
      return wrc;
    st.starving_signalled = true;
    return -2;
  }
  auto* record = static_cast<ZYNGen4Record*>(std::calloc(1, sizeof(ZYNGen4Record)));
  if (record == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate a new accumulator for channel %d.\n", n);
    return -9;
  }
  const size_t increment = static_cast<size_t>(rd.record_buffer_size_increment);
  record->data = std::malloc(increment);
  if (record->data == nullptr && increment != 0) {
    std::free(record);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate accumulator data buffer for channel %d.\n", n);
    return -9;
  }
  if (m_transfer.channel[n].metadata_enabled) {
    record->header = static_cast<ZYNGen4RecordHeader*>(std::calloc(1, sizeof(ZYNGen4RecordHeader)));
    if (record->header == nullptr) {
      std::free(record->data);
      std::free(record);
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate accumulator header for channel %d.\n", n);
      return -9;
    }
  }
  record->size = static_cast<int64_t>(increment);
  ++st.nof_accumulator_buffers;
  st.starving_signalled = false;
  out = record;
  return 0;
}

void Gen4_DataTransfer::CopyData(int n, GrowingRecord& g, const void* source, uint64_t count) {
  const auto& rd = m_readout.channel[n];
  uint64_t capacity = static_cast<uint64_t>(g.record->size);
  if (capacity - g.filled < count) {
    uint64_t grown = capacity + std::max<uint64_t>(g.filled + count - capacity,
                                                   static_cast<uint64_t>(rd.record_buffer_size_increment));
    bool grow = true;
    if (rd.record_buffer_size_max > 0) {
      const uint64_t max = static_cast<uint64_t>(rd.record_buffer_size_max);
      grow = capacity < max;
      grown = std::min(grown, max);
    }
    if (grow) {
      void* data = std::realloc(g.record->data, grown);
      if (data == nullptr) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Failed to reallocate a larger staging buffer for channel %d (new size %zu B).\n", n,
                            static_cast<size_t>(grown));
      } else {
        g.record->data = data;
        g.record->size = static_cast<int64_t>(grown);
        capacity = grown;
      }
    }
  }
  const uint64_t copied = std::min(count, capacity - g.filled);
  if (copied != 0)
    std::memcpy(static_cast<uint8_t*>(g.record->data) + g.filled, source, copied);
  g.filled += copied;
}

void Gen4_DataTransfer::TakeHeader(int n, ZYNGen4Record* target, const ZYNGen4RecordHeader* h) {
  if (!m_transfer.channel[n].metadata_enabled || target->header == nullptr || h == nullptr)
    return;
  std::memcpy(target->header, h, sizeof(ZYNGen4RecordHeader));
  target->header->GeneralPurposeStart = 0;
  target->header->GeneralPurposeStop = 0;
  target->header->NofAccumulations = 0;
}

int Gen4_DataTransfer::ProcessMaybePartialData(int n, ZYNGen4Record* r, int64_t size, uint32_t status) {
  GrowingRecord& staging = m_state[n].staging;
  if (status & ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE) {
    if (staging.record == nullptr) {
      if (int rc = ReuseOrAllocateAccumulatorBuffer(n, staging.record))
        return rc;
      staging.filled = 0;
    }
    CopyData(n, staging, r->data, static_cast<uint64_t>(size));
    return 0;
  }
  if (staging.record != nullptr) {
    CopyData(n, staging, r->data, static_cast<uint64_t>(size));
    TakeHeader(n, staging.record, r->header);
  }
  return status == 0 ? IngestToAccumulator(n, r, size) : 0;
}

int Gen4_DataTransfer::IngestToAccumulator(int n, ZYNGen4Record* r, int64_t size) {
  ChannelState& st = m_state[n];
  GrowingRecord& a = st.accumulator;
  GrowingRecord& staging = st.staging;
  const ZYNGen4RecordHeader* h = r->header;
  bool overflow = Gen4_Mvr::IsArithmeticOverflow(h);
  if (a.record != nullptr) {
    const int32_t* source;
    uint64_t words;
    if (staging.record != nullptr) {
      source = static_cast<const int32_t*>(staging.record->data);
      words = staging.filled / 4;
      staging.filled = 0;
    } else {
      source = static_cast<const int32_t*>(r->data);
      words = static_cast<uint64_t>(size) / 4;
    }
    // Records of unequal length: only the words both have are summed.
    words = std::min(words, a.filled / 4);
    auto* sum = static_cast<int32_t*>(a.record->data);
    for (uint64_t i = 0; i < words; ++i) {
      int32_t out;
      if (__builtin_add_overflow(sum[i], source[i], &out)) {
        out = source[i] > 0 ? INT32_MAX : INT32_MIN;
        overflow = true;
      }
      sum[i] = out;
    }
  } else if (staging.record != nullptr) {
    a = staging;
    staging = GrowingRecord{nullptr, 0};
    st.accumulator_status = 0;
  } else {
    if (int rc = ReuseOrAllocateAccumulatorBuffer(n, a.record))
      return rc;
    a.filled = 0;
    st.accumulator_status = 0;
    CopyData(n, a, r->data, static_cast<uint64_t>(size));
    TakeHeader(n, a.record, h);
  }
  if (overflow && a.record->header != nullptr)
    a.record->header->RecordStatus = static_cast<uint16_t>(a.record->header->RecordStatus | 4);
  return IncrementNofAccumulations(n, h, a.record->header);
}

int Gen4_DataTransfer::IncrementNofAccumulations(int n, const ZYNGen4RecordHeader* h,
                                                 ZYNGen4RecordHeader* accumulated) {
  ChannelState& st = m_state[n];
  if (Gen4_Mvr::IsNewConfiguration(h)) {
    int c = n;
    const int rc = m_configurations.Read(c, st.accumulator_configuration, 0);
    if (rc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "New accumulation configuration signalled by the hardware in record %u but the read "
                          "operation failed with '%d' for channel %d (internal error).\n",
                          h->RecordNumber, rc, n);
      return -9;
    }
  }
  int part = 0;
  if (int rc = Gen4_Mvr::GetDbatchPart(h, part)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Gen4_Mvr::GetDbatchPart(in, part) failed with code %d\n", rc);
    return rc;
  }
  if (part < static_cast<int>(st.accumulator_configuration.size())) {
    if (accumulated != nullptr)
      accumulated->NofAccumulations += static_cast<uint32_t>(st.accumulator_configuration[part]);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid D-batch part '%d' for channel %d, configuration contains %zu entries (internal "
                      "error).\n",
                      part, n, st.accumulator_configuration.size());
  return -9;
}

int Gen4_DataTransfer::EjectAccumulatorBuffer(int n) {
  ChannelState& st = m_state[n];
  GrowingRecord& a = st.accumulator;
  if (a.record == nullptr)
    return 0;
  m_accumulator_bucket_lock.lock();
  auto& bucket = m_accumulator_buckets[n];
  auto it = std::lower_bound(bucket.begin(), bucket.end(), static_cast<void*>(a.record), LentLess);
  if (it == bucket.end() || it->buffer != a.record)
    bucket.insert(it, Lent{a.record, true});
  else
    it->lent = true;
  m_accumulator_bucket_lock.unlock();
  const int rc = m_accumulators.Write(
      n, QueueEntry{static_cast<int64_t>(a.filled), a.record, ZYNDataReadoutStatus{st.accumulator_status}});
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to write the accumulator object for channel %d to the outbound queue (%d).\n", n, rc);
    return rc;
  }
  a = GrowingRecord{nullptr, 0};
  st.accumulator_status = 0;
  return 0;
}

int Gen4_DataTransfer::RunAccumulator(int n) {
  if (n < 0 || n >= kNofChannels)
    return -1;
  ChannelState& st = m_state[n];
  while (m_records.IsRunning(n)) {
    QueueEntry e;
    if (m_records.Peek(n, e) != 0)
      return 0;
    auto* r = static_cast<ZYNGen4Record*>(e.buffer);
    const uint32_t s = e.status.flags;
    int rc;
    if (r == nullptr) {
      rc = 0; // nothing to sum in an entry without a record
    } else {
      if (st.accumulator.record != nullptr && s == 0 && Gen4_Mvr::IsSbatchStart(r->header))
        if ((rc = EjectAccumulatorBuffer(n)))
          return rc;
      rc = ProcessMaybePartialData(n, r, e.size, s);
      if (rc == -2)
        return 0; // no accumulator buffer yet: the entry waits at the front
      if (rc != 0)
        return rc;
      if (s == 0 && Gen4_Mvr::IsSbatchStop(r->header))
        if ((rc = EjectAccumulatorBuffer(n)))
          return rc;
    }
    if ((rc = m_records.DropFront(n)))
      return rc;
    if (r != nullptr) {
      m_bucket_lock.lock();
      rc = RemoveBufferFromChannelBuckets(n, r);
      m_bucket_lock.unlock();
      if (rc != 0)
        return rc;
    }
  }
  return m_records.IsStopped() ? -5 : -4;
}
