/*
 * Checks, fills and guards the parameter sets of the packet-stream devices, logging a reason for
 * each refusal. A set passes its header check first; the header's ValidateAcquisitionSet then
 * compares trigger edges and runs the device's check on each channel. Header checks stop at the
 * first failure, while channel and edge checks carry on, so one call reports several mistakes. The
 * remaining functions write default sets, read or set the transport's buffers, and turn a running
 * transfer or an empty channel mask into an error code. Nothing is kept between calls.
 */
#include "transfer/Gen3_ParameterSets.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <map>

namespace gen3 {

namespace {
// Signed and 64 bits wide so that -kU32Max is -4294967295; an unsigned 32-bit constant would
// negate to 1.
constexpr int64_t kU32Max = 0xFFFFFFFFll;
constexpr unsigned int kMaxChannels = 8;
} // namespace

// The logger is used without a null test, so callers must supply one.
void Error(ZYNTraceLogger* logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logger->UserLogMessage(ZYN_TRACE_LEVEL_ERROR, format, args);
  va_end(args);
}

bool ValidateAcquisitionChannel(ZYNTraceLogger* logger, unsigned int c, const ZYNDataAcquisitionParametersChannel& r,
                                const AcquisitionRules& rules) {
  // A grid of 0 means unknown: the multiple-of checks are skipped to avoid a modulo by zero, and
  // the lower bound on the record length drops to 0.
  const int64_t g = rules.parallel_samples;
  bool ok = true;
  if (r.nof_records != -1 && (r.nof_records < 0 || r.nof_records > kU32Max)) {
    Error(logger,
          "Invalid number of records '%ld' for channel %d, valid range is [0, %u] and the value specifying an "
          "infinite number of records '%d'.\n",
          long(r.nof_records), int(c), 4294967295u, -1);
    ok = false;
  }
  if (r.record_length != -1) {
    if (r.record_length < g || r.record_length > kU32Max) {
      Error(logger,
            "Invalid record length '%ld' for channel %d, valid range is [%u, %u] and the value specifying an "
            "infinite record '%d'.\n",
            long(r.record_length), int(c), unsigned(g), 4294967295u, -1);
      ok = false;
    }
    // Independent of the range test, so one value can log twice: with a grid of 16, a length of 8
    // is both too short and not a multiple, while 1000 fails only here (remainder 8).
    if (g != 0 && r.record_length % g != 0) {
      Error(logger, "Invalid record length '%ld' for channel %d, the value must be a multiple of %u.\n",
            long(r.record_length), int(c), unsigned(g));
      ok = false;
    }
  }
  if (rules.check_metadata_interval && g != 0 && r.bku_forced_metadata_interval % g != 0) {
    Error(logger, "Invalid BKU forced metadata intervall '%ld' for channel %d, the value must be a multiple of %u.\n",
          long(r.bku_forced_metadata_interval), int(c), unsigned(g));
    ok = false;
  }
  // The MVR rule wins if both firmware flags are set.
  if (rules.mvr_firmware) {
    if (r.bytes_per_sample != 4) {
      Error(logger,
            "Invalid bytes per sample value '%ld' for channel %d, the value must be %zu when using the FWMVR "
            "firmware.\n",
            long(r.bytes_per_sample), int(c), size_t(4));
      ok = false;
    }
  } else if (rules.txb_firmware) {
    if (r.bytes_per_sample != 2 && r.bytes_per_sample != 4) {
      Error(logger,
            "Invalid bytes per sample value '%ld' for channel %d, valid values are %zu or %zu when using the FWTXB "
            "firmware.\n",
            long(r.bytes_per_sample), int(c), size_t(2), size_t(4));
      ok = false;
    }
  } else if (r.bytes_per_sample != 2) {
    Error(logger, "Invalid bytes per sample value '%ld' for channel %d, the value must be %zu.\n",
          long(r.bytes_per_sample), int(c), size_t(2));
    ok = false;
  }
  if (r.horizontal_offset < 0) {
    if (!rules.pretrigger_present) {
      Error(logger, "The digitizer does not support a negative horizontal offset.\n");
      ok = false;
    }
    const unsigned int limit = rules.pretrigger_present ? rules.pretrigger_limit : 0;
    // The lower range must be tested before the narrowing cast: -4294967296 would become 0 as a
    // uint32_t and pass the limit. Without a pretrigger the limit is 0, so a negative offset logs
    // this message as well as the one above.
    if (r.horizontal_offset < -kU32Max || uint32_t(-r.horizontal_offset) > limit) {
      Error(logger, "Invalid negative horizontal offset '%ld' for channel %d, lower bound is -%u samples.\n",
            long(r.horizontal_offset), int(c), limit);
      ok = false;
    }
  } else if (r.horizontal_offset > kU32Max) {
    Error(logger, "Invalid positive horizontal offset '%ld' for channel %d, upper bound is %u.\n",
          long(r.horizontal_offset), int(c), 4294967295u);
    ok = false;
  }
  // The remainder takes the sign of the offset, so it is compared with 0 rather than tested for
  // being positive: at a grid of 16, -32 passes and -20 leaves -4.
  if (g != 0 && r.horizontal_offset % g != 0) {
    Error(logger, "Invalid horizontal offset '%ld' for channel %d, the value must be a multiple of %u.\n",
          long(r.horizontal_offset), int(c), unsigned(g));
    ok = false;
  }
  return ok;
}

bool ValidateSetHeader(ZYNTraceLogger* logger, const char* what, unsigned int channels, int id, int expected_id,
                       uint64_t magic) {
  // Checked first because callers go on to index the set's channels up to this count.
  if (channels > kMaxChannels) {
    Error(logger,
          "The data %s interface supports at most %u channels but the current configuration needs support for %u "
          "channels.\n",
          what, kMaxChannels, channels);
    return false;
  }
  if (id != expected_id) {
    Error(logger, "Unexpected id '%d' in parameter set used as data %s parameters.\n", id, what);
    return false;
  }
  if (magic != zyn::kParameterMagic) {
    Error(logger, "Invalid magic for data %s parameters '0x%016lX'.\n", what, static_cast<unsigned long>(magic));
    return false;
  }
  return true;
}

void InitializeAcquisitionSet(ZYNDataAcquisitionParameters& set, int64_t bytes_per_sample) {
  // Clearing comes first, since it would wipe the id and magic that ValidateSetHeader demands. It
  // also leaves nof_records at 0, so EdgesAgree skips the channels of a fresh set.
  std::memset(&set, 0, sizeof set);
  set.id = ZYN_PARAMETER_ID_DATA_ACQUISITION;
  set.magic = zyn::kParameterMagic;
  for (auto& c : set.channel) {
    c.bytes_per_sample = bytes_per_sample;
    c.trigger_source = ZYN_EVENT_SOURCE_SOFTWARE;
    c.trigger_edge = ZYN_EDGE_RISING;
  }
}

void InitializeTransferSet(ZYNDataTransferParameters& set, int64_t buffers, int64_t bytes) {
  std::memset(&set, 0, sizeof set);
  set.id = ZYN_PARAMETER_ID_DATA_TRANSFER;
  set.magic = zyn::kParameterMagic;
  set.common.transfer_records_to_host_enabled = 1;
  for (auto& c : set.channel)
    c.metadata_enabled = 1;
  set.channel[0].nof_buffers = buffers;
  set.channel[0].record_buffer_size = bytes;
}

void ReadTransportBuffers(HWIF* hwif, ZYNDataTransferParameters& set) {
  // Without a transport the set keeps the values it came with.
  if (hwif == nullptr)
    return;
  set.channel[0].nof_buffers = hwif->GetNofBuffers();
  set.channel[0].record_buffer_size = hwif->GetMaxTransferSize();
}

int RefuseWhileRunning(ZYNTraceLogger* logger, bool running, const char* what, int valid, int expected) {
  // A validation failure takes precedence: an invalid set returns its own code even during a run,
  // and -4 is given only to a set whose result equals `expected`.
  if (valid != expected || !running)
    return valid;
  Error(logger, "Data %s parameters can not be changed while data acquisition is running.\n", what);
  return -4;
}

int RefuseWithoutTransferChannels(ZYNTraceLogger* logger, uint32_t channels, const char* hint) {
  if (channels != 0)
    return 0;
  Error(logger, "No channel is enabled for the transfer of records to the host; %s.\n", hint);
  return -1;
}

uint32_t ReadoutChannels(const ZYNDataReadoutParameters& set, unsigned int n) {
  uint32_t mask = 0;
  // The cap of eight bounds both the channel index and the shift. With API-owned memory and n = 2,
  // a set that allows buffers on the second channel alone gives mask 2; with another owner it
  // gives 3.
  for (unsigned int k = 0; k < n && k < kMaxChannels; ++k)
    if (set.common.memory_owner != ZYN_MEMORY_OWNER_API || set.channel[k].nof_record_buffers_max != 0)
      mask |= 1u << k;
  return mask;
}

bool SetTransportBuffers(ZYNTraceLogger* logger, HWIF& hwif, unsigned int granule, unsigned int nof_buffers,
                         unsigned int size) {
  // Has to precede the modulo below, which would divide by zero.
  if (granule == 0) {
    Error(logger, "Invalid chunk size, %u.\n", 0u);
    return false;
  }
  // With a granule of 1024, a size of 1536 leaves 512 and is refused before the transport is
  // touched; a size of 0 passes this test.
  if (size % granule != 0) {
    Error(logger, "The buffer size must be a multiple of %u.\n", granule);
    return false;
  }
  if (!zyn::HwifSucceeded(hwif.SetTransferBuffers(nof_buffers, size))) {
    logger->UpdateErrorCode(ERROR_CODE_SETTRANSFERBUFFERS_FAILED, __FILE__, "SetTransferBuffers", __LINE__);
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetTransferBuffers", __LINE__,
                             "Failed to set %d buffers of size %d bytes.\n", int(nof_buffers), int(size));
    return false;
  }
  return true;
}

bool EdgesAgree(ZYNTraceLogger* logger, const ZYNDataAcquisitionParameters& set, unsigned int n) {
  bool agree = true;
  std::map<int, int> edge_of_source;
  for (unsigned int c = 1; c <= n && c <= kMaxChannels; ++c) {
    const auto& r = set.channel[c - 1];
    // A channel without records neither claims a source's edge nor conflicts with one.
    if (r.nof_records == 0)
      continue;
    // emplace inserts only when the source is new and otherwise returns the stored entry, so the
    // first recording channel sets the edge for its source. If channel 1 is rising and channels 2
    // and 3 are falling on the same source, both 2 and 3 are logged.
    const auto known = edge_of_source.emplace(int(r.trigger_source), int(r.trigger_edge));
    if (!known.second && known.first->second != int(r.trigger_edge)) {
      Error(logger, "Channels with same trigger source but different edges are not supported (channel %d).\n",
            int(c));
      agree = false;
    }
  }
  return agree;
}

} // namespace gen3
