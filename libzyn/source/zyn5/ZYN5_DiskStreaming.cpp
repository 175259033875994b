// ZYN5 disk streaming: the transfer set's endpoint checks, the NVMe command
// layout computed from it, the record length cap of the acquisition set and
// the doorbell addresses. Each channel owns two buffers (records 2c,
// metadata 2c + 1); each endpoint of a buffer owns two command slots of the
// operation size in the buffer's region, the second a whole round of the
// buffer's endpoints after the first.
#include "GenericModules/GenMod_Result.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "zyn5/ZYN5.h"
#include "zyn5/ZYN5_TransferLock.h"

namespace {

// The validate and set calls report success as the byte size of their parameter struct, so a
// caller compares with that size instead of testing for nonzero. A rejected setting gives -1 and a
// failed module access -9. The doorbell and query methods further down return 1 or 0 instead.
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kTransferSize = int(sizeof(ZYNDataTransferParameters));
constexpr int kTransferChannelSize = int(sizeof(ZYNDataTransferParametersChannel));
constexpr unsigned int kEndpoints = 16;
constexpr uint32_t kEndpointMaskMax = 0xFFFF;
// Smallest operation size accepted, 512 KiB, even where the module reports a lower command
// minimum.
constexpr uint32_t kOperationSizeFloor = 0x80000;
// Cap of 2^36 cycles, written when no forced metadata interval is set.
constexpr uint64_t kUnlimitedRecordCycles = uint64_t(1) << 36;
constexpr uint64_t kRegisterMax = 0xFFFFFFFFull;

// An enabled buffer needs at least one endpoint, and bits above endpoint 15 are refused: 0 and
// 0x10000 both fail.
bool MaskInRange(uint32_t mask) { return mask >= 1 && mask <= kEndpointMaskMax; }

} // namespace

// Reads the BAR size and buffer count and fills the outputs only on success. A returned count is
// at least 1, so callers may divide by it once they have checked the result.
int ZYN5::BkuGeometry(const char* function, uint64_t& bar_bytes, uint32_t& buffers) {
  uint32_t q = 0, nb = 0;
  if (!m_nvme_dma->GetBARSize(q, nb))
    return 0;
  // Each buffer's region and the operation-size bound divide by the count;
  // the bytes-per-doorbell table has room for kBuffers.
  if (nb == 0 || nb > ZYN5_RDDMA_NVME::kBuffers) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                               "RDDMA_NVME reports %u buffers, 1 to %u are supported.\n", nb,
                               ZYN5_RDDMA_NVME::kBuffers);
    return 0;
  }
  // The module gives the BAR size in units of 2^20 bytes. Widening before the shift matters: 4096
  // units are 2^32 bytes, which a 32-bit shift would turn into 0.
  bar_bytes = uint64_t(q) << 20;
  buffers = nb;
  return 1;
}

// The default is half of one buffer's region, the same quotient ValidateBkuTransfer uses as an
// upper bound. A 64 MiB BAR with 4 buffers gives 64 / 8 = 8 MiB. On failure size is left as it
// was.
int ZYN5::BkuDefaultOperationSize(int32_t& size) {
  uint64_t bar = 0;
  uint32_t nb = 0;
  if (!BkuGeometry("InitializeDataTransferParameters", bar, nb))
    return 0;
  const uint64_t s = bar / (2 * uint64_t(nb));
  // The size is a signed 32-bit value, so a half region of 2 GiB or more is clipped to 0x7FFFFFFF
  // rather than turning negative.
  size = s > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(s);
  return 1;
}

// Checks one channel by itself; overlaps between channels are left to ValidateBkuTransfer. k
// counts from 1 and the first failed check ends the call.
int ZYN5::ValidateBkuChannel(unsigned int k, const ZYNDataTransferParametersChannel& c) {
  if (c.bku_record_enabled != 0) {
    if (!m_bku_firmware) {
      Error("BKU record is enabled for channel %u, but firmware does not support BKU.\n", k);
      return -1;
    }
    if (k > m_nof_full_rate) {
      Error("BKU is nof supported for channel %u.\n", k);
      return -1;
    }
    if (c.bku_record_enabled == 1 && !MaskInRange(c.bku_record_enabled_endpoints_mask)) {
      Error("BKU record endpoints mask 0x%x is outside valid range 0x%x - 0x%x for channel %u.\n",
            c.bku_record_enabled_endpoints_mask, 1u, kEndpointMaskMax, k);
      return -1;
    }
    if (c.bku_metadata_enabled == 1 && !MaskInRange(c.bku_metadata_enabled_endpoints_mask)) {
      Error("BKU metadata endpoints mask 0x%x is outside valid range 0x%x - 0x%x for channel %u.\n",
            c.bku_metadata_enabled_endpoints_mask, 1u, kEndpointMaskMax, k);
      return -1;
    }
  } else {
    // Without BKU firmware, a channel with record off passes here with its metadata flag and masks
    // unread.
    if (!m_bku_firmware)
      return kTransferChannelSize;
    if (c.bku_metadata_enabled != 0) {
      Error("BKU metadata is enabled, but record is disabled for channel %u.\n", k);
      return -1;
    }
  }
  // An endpoint can be mapped to one buffer only, so the two masks must be disjoint: record 0x3
  // with metadata 0x2 share endpoint 1 and give -1. The enable flags are not consulted, so masks
  // left over in a disabled channel count too.
  if ((c.bku_record_enabled_endpoints_mask & c.bku_metadata_enabled_endpoints_mask) != 0) {
    Error("BKU record endpoints mask 0x%x and metadata endpoints mask 0x%x are overlapping for channel %u.\n",
          c.bku_record_enabled_endpoints_mask, c.bku_metadata_enabled_endpoints_mask, k);
    return -1;
  }
  return kTransferChannelSize;
}

// Works in three steps: each channel alone, then masks between channels, then the common settings
// if some channel records. The first two steps carry on after a failure so that each bad channel
// is logged, and result keeps the failure until the end.
int ZYN5::ValidateBkuTransfer(const ZYNDataTransferParameters& set) {
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  int result = kTransferSize;
  for (unsigned int k = 1; k <= n; ++k) {
    const int rc = ValidateBkuChannel(k, set.channel[k - 1]);
    if (rc != kTransferChannelSize)
      result = rc;
  }
  if (!m_bku_firmware)
    return result;
  // Gathers the endpoints used by the channels already visited. Channel 1 with 0x3 and channel 2
  // with 0x6 collide on endpoint 1, since 0x6 & 0x3 is 0x2. Only masks of enabled buffers are
  // compared and added.
  uint32_t lower_masks = 0;
  bool disk = false;
  for (unsigned int k = 1; k <= n; ++k) {
    const auto& c = set.channel[k - 1];
    uint32_t used = 0;
    if (c.bku_record_enabled != 0) {
      disk = true;
      if ((c.bku_record_enabled_endpoints_mask & lower_masks) != 0) {
        Error("BKU record endpoints mask 0x%x for channel %u overlaps with masks for lower channels.\n",
              c.bku_record_enabled_endpoints_mask, k);
        result = -1;
      }
      used |= c.bku_record_enabled_endpoints_mask;
    }
    if (c.bku_metadata_enabled != 0) {
      if ((c.bku_metadata_enabled_endpoints_mask & lower_masks) != 0) {
        Error("BKU metadata endpoints mask 0x%x for channel %u overlaps with masks for lower channels.\n",
              c.bku_metadata_enabled_endpoints_mask, k);
        result = -1;
      }
      used |= c.bku_metadata_enabled_endpoints_mask;
    }
    // Merged after both tests, so a channel is not compared with its own masks.
    lower_masks |= used;
  }
  // With no channel recording, the doorbell mask and operation size are not checked and the module
  // limits are not read.
  if (!disk)
    return result;
  if (set.common.bku_doorbell_value_mask == 0) {
    Error("BKU doorbell value mask must be nonzero.\n");
    return -1;
  }
  uint64_t bar = 0;
  uint32_t nb = 0, cmd_min = 0, cmd_max = 0, depth = 0;
  if (!m_nvme_dma->GetCMDLimits(cmd_min, cmd_max, depth) || !BkuGeometry("ValidateParameters", bar, nb)) {
    Error("Failed to read limits from RDDMA_NVME\n");
    return -9;
  }
  // The lower bound is the larger of the module's minimum and the 512 KiB floor. The upper bound
  // is the smaller of its maximum and half a region. For a 64 MiB BAR, 4 buffers and a 4 MiB
  // command maximum, the range is 512 KiB to 4 MiB.
  const uint64_t lower = cmd_min <= kOperationSizeFloor - 1 ? kOperationSizeFloor : cmd_min;
  const uint64_t half_region = bar / (2 * uint64_t(nb));
  const uint64_t upper = cmd_max < half_region ? cmd_max : half_region;
  // Compared as signed 64-bit values, so a negative size falls below the lower bound instead of
  // wrapping to a large one.
  const int64_t s = set.common.bku_operation_size;
  if (s < int64_t(lower) || s > int64_t(upper)) {
    Error("BKU operation size %u is outside allowed range %u - %u.\n", unsigned(s), unsigned(lower),
          unsigned(upper));
    return -1;
  }
  return result;
}

// Programs the whole command layout with the NVMe module disabled and enables it as the last step.
// The ok flag links the steps, so the first failure stops further register writes. It relies on
// what ValidateBkuTransfer checks, above all disjoint masks, because endpoint_buffer and first
// hold one entry per endpoint.
int ZYN5::BkuSetDataTransferParameters(const ZYNDataTransferParameters& set) {
  static const char* const kName = "BkuSetDataTransferParameters";
  ZYN5_RDDMA_NVME& nvme = *m_nvme_dma;
  bool ok = nvme.Enable(false) != 0;
  const unsigned int inputs = m_nof_channels < kRecordChannels ? m_nof_channels : kRecordChannels;
  uint32_t buffers_mask = 0;
  // Channel 0 with record and metadata plus channel 1 with record alone gives bits 0, 1 and 2, a
  // mask of 0x7.
  for (unsigned int c = 0; c < inputs; ++c) {
    if (set.channel[c].bku_record_enabled != 0)
      buffers_mask |= 1u << (2 * c);
    if (set.channel[c].bku_metadata_enabled != 0)
      buffers_mask |= 1u << (2 * c + 1);
  }
  // With nothing to stream, the call succeeds and leaves the module disabled. If the disable
  // itself failed, control runs on to the -9 exit.
  if (ok && buffers_mask == 0)
    return kTransferSize;

  const uint64_t s = uint64_t(uint32_t(set.common.bku_operation_size));
  uint64_t bar = 0;
  uint32_t nb = 0;
  ok = ok && BkuGeometry(kName, bar, nb);
  // nb stays 0 when the geometry was not read, so the division is guarded; ok is false then and
  // the loops below do not run.
  const uint64_t region = nb != 0 ? bar / nb : 0;
  uint32_t count[2 * kRecordChannels] = {};
  uint32_t endpoint_buffer[kEndpoints] = {};
  uint64_t first[kEndpoints] = {}, address_bits = 0;
  uint32_t active_endpoints = 0, active_commands = 0, served = 0;
  for (unsigned int c = 0; ok && c < inputs; ++c) {
    const auto& ch = set.channel[c];
    if (ch.bku_record_enabled == 0)
      continue;
    count[2 * c] = count[2 * c + 1] = 0;
    for (unsigned int e = 0; e < kEndpoints; ++e) {
      uint32_t b = 0;
      if ((ch.bku_record_enabled_endpoints_mask >> e) & 1u) {
        b = 2 * c;
        active_endpoints |= ch.bku_record_enabled_endpoints_mask;
      } else if ((ch.bku_metadata_enabled_endpoints_mask >> e) & 1u) {
        b = 2 * c + 1;
        active_endpoints |= ch.bku_metadata_enabled_endpoints_mask;
      } else {
        continue;
      }
      endpoint_buffer[e] = b;
      // Each endpoint takes the next free slot in its buffer's region, and count ends as the
      // number of endpoints on that buffer. With s of 1 MiB and mask 0x3 on buffer 0, endpoint 0
      // starts at 0 and endpoint 1 at 1 MiB.
      first[e] = region * b + s * count[b]++;
      served |= 1u << e;
      active_commands |= 1u << (2 * e);
      // Collects every bit that is set in some slot address; the result goes to SetCmdBitmaskMask.
      address_bits |= first[e];
    }
  }
  active_endpoints &= kEndpointMaskMax;
  // A separate pass, because the second slot lies a full round after the first and the round's
  // length is known only when all endpoints of the buffer are counted.
  for (unsigned int e = 0; ok && e < kEndpoints; ++e) {
    if (!((active_endpoints >> e) & 1u) || !((served >> e) & 1u))
      continue;
    // In the example above count is 2, so the second slots are at 2 MiB and 3 MiB. The second
    // address is not below the first, so checking it against 32 bits covers both.
    const uint64_t second = first[e] + s * count[endpoint_buffer[e]];
    active_commands |= 1u << (2 * e + 1);
    address_bits |= second;
    // The command registers are 32 bits wide.
    if (second > kRegisterMax) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                                 "BKU command address 0x%llx of endpoint %u exceeds 32 bits.\n",
                                 static_cast<unsigned long long>(second), e);
      ok = false;
      break;
    }
    ok = nvme.SetEndpointBufferMap(e, endpoint_buffer[e]) && nvme.SetCmdBitmask(2 * e, uint32_t(first[e])) &&
         nvme.SetCmdBitmask(2 * e + 1, uint32_t(second));
  }
  ok = ok && nvme.SetCmdSize(uint32_t(s)) && nvme.SetCmdBitmaskMask(uint32_t(address_bits)) &&
       nvme.SetActiveCmdsMask(active_commands) && nvme.SetActiveBuffersMask(buffers_mask) &&
       nvme.SetDBValMask(set.common.bku_doorbell_value_mask) && nvme.SetActiveEndpointsMask(active_endpoints);
  // Every buffer the module reports is written. Unused ones get an empty endpoint mask, which
  // replaces what an earlier setup left there.
  for (uint32_t i = 0; ok && i < nb; ++i) {
    uint32_t mask = 0;
    if ((buffers_mask >> i) & 1u) {
      const auto& ch = set.channel[i / 2];
      mask = (i % 2 == 0) ? ch.bku_record_enabled_endpoints_mask : ch.bku_metadata_enabled_endpoints_mask;
    }
    // One doorbell increment stands for one round of the buffer's endpoints: two endpoints at 1
    // MiB each make 2 MiB.
    const uint64_t per_doorbell = s * count[i];
    ok = per_doorbell <= kRegisterMax && nvme.SetBufferEndpointMask(i, mask) &&
         nvme.SetBufferBytesPerDBIncr(i, uint32_t(per_doorbell));
  }
  // The resets follow the layout writes and Enable comes last, so the module does not start on a
  // half-written layout.
  ok = ok && m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->XdmaBkuSetup()) &&
       m_dram_dma->SetChannelMask(buffers_mask) && m_dram_dma->Reset() && nvme.Reset() && nvme.Enable(true);
  if (!ok) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "BKUSetDataAcquisitionParameters setup failed\n");
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "The NVMe command layout may be partly written; the NVMe module stays disabled.\n");
    return -9;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_TRACE, kName, __LINE__,
                             "BKUSetDataAcquisitionParameters successful with bku_channels_mask %x, "
                             "active_endpoints_mask %x, active_cmds_mask %x cmd_size %x\n",
                             buffers_mask, active_endpoints, active_commands, unsigned(s));
  return kTransferSize;
}

// Sets the record length cap from channel 0's interval. It leaves the NVMe module disabled;
// BkuSetDataTransferParameters enables it again after writing the layout.
int ZYN5::BKUSetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  const int64_t interval = set.channel[0].bku_forced_metadata_interval;
  const unsigned int g = m_parallel_samples[0];
  bool ok = m_nvme_dma->Enable(false) != 0 && (interval <= 0 || g != 0);
  // The interval is divided by the parallel sample count to get cycles: 1000000 with 8 in parallel
  // gives 125000. A positive interval with a count of 0 fails instead of dividing by zero.
  const uint64_t cycles = interval > 0 && g != 0 ? uint64_t(interval / int64_t(g)) : kUnlimitedRecordCycles;
  ok = ok && m_dram_dma->SetMaxRecordLength(cycles) && m_dram_dma->Reset() && m_nvme_dma->Reset();
  if (!ok) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BKUSetDataAcquisitionParameters", __LINE__,
                               "BKUSetDataAcquisitionParameters setup failed\n");
    return -9;
  }
  return kAcquisitionSize;
}

// Returns 1 or 0. The address and ste are checked before the transfer lock is taken, since those
// tests touch no module.
int ZYN5::BKUUpdateDoorbellAddress(unsigned int endpoint, unsigned int ste, unsigned long address) {
  static const char* const kName = "BKUUpdateDoorbellAddress";
  if (address == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "doorbell_addr is zero\n");
    return 0;
  }
  if (ste > 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "invalid STE value %u, permitted 0-1\n", ste);
    return 0;
  }
  // Held until return, so the endpoint count and the address write fall under one lock.
  zyn5::ScopedTransferLock lock(m_data_transfer.get());
  uint32_t endpoints = 0;
  // A failed read counts as no endpoints, so any endpoint is then refused.
  if (!m_nvme_dma->GetNofEndpoints(endpoints))
    endpoints = 0;
  if (endpoint >= endpoints) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "invalid endpoint value %u, permitted 0-%u\n",
                               endpoint, endpoints - 1);
    return 0;
  }
  return zyn::ModuleSucceeded(m_nvme_dma->SetEndpointDBAddr(endpoint, ste, uint64_t(address))) ? 1 : 0;
}

// All four reads go into locals first, so the caller's variables are either all written or all
// left alone. bar_size is in units of 2^20 bytes, unlike the byte count from BkuGeometry.
int ZYN5::GetBKUParameters(unsigned long* bar, unsigned int* bar_size, unsigned int* cmd_size_min,
                           unsigned int* cmd_size_max, unsigned int* nof_endpoints, unsigned int* nof_buffers) {
  if (bar == nullptr || bar_size == nullptr || cmd_size_min == nullptr || cmd_size_max == nullptr ||
      nof_endpoints == nullptr || nof_buffers == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetBKUParameters", __LINE__, "NULL input argument\n");
    return 0;
  }
  uint64_t address = 0;
  uint32_t q = 0, nb = 0, endpoints = 0, cmd_min = 0, cmd_max = 0, depth = 0;
  if (!m_nvme_dma->GetBKUBAR(address) || !m_nvme_dma->GetBARSize(q, nb) || !m_nvme_dma->GetNofEndpoints(endpoints) ||
      !m_nvme_dma->GetCMDLimits(cmd_min, cmd_max, depth))
    return 0;
  *bar = static_cast<unsigned long>(address);
  *bar_size = q;
  *cmd_size_min = cmd_min;
  *cmd_size_max = cmd_max;
  *nof_endpoints = endpoints;
  *nof_buffers = nb;
  return 1;
}
