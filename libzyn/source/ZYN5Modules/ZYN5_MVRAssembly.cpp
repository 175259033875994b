/*
 * AddTransfer walks one channel's values and headers side by side and keeps its place in a
 * per-channel state, so a record cut off by the end of a transfer resumes in the next call. A
 * header that marks a batch start makes Begin fetch a target through Run and fill in its
 * descriptor. Records are then summed into that target until the D-batch count is reached, when
 * Close sets the flags and hands it back. Transfers of a channel must therefore come in stream
 * order.
 */
#include "ZYN5Modules/ZYN5_MVRAssembly.h"

#include "ZYNTraceLogger.h"
#include "transfer/HostSums.h"

#include <algorithm>
#include <cstring>

using namespace zyn5mvr;

namespace {
const char* const kThreadName = "WFAStreamInternal";
}

ZYN5_MVRAssembly::ZYN5_MVRAssembly(ZYNTraceLogger* logger, uint32_t record_length, const ZYN5_MVRCounts& counts)
    : m_logger(logger), m_length(record_length), m_counts(counts) {}

void ZYN5_MVRAssembly::Close(Run& run, unsigned int channel, Channel& s, uint32_t flags) {
  if (s.host_overflow || s.firmware_overflow)
    flags |= kOverflow;
  s.target->Status |= flags;
  s.host_overflow = s.firmware_overflow = false;
  ++s.index;
  s.summed = 0;
  run.Hand(channel, s.target);
  s.target = nullptr;
}

bool ZYN5_MVRAssembly::Begin(Run& run, unsigned int channel, Channel& s, const ZYNRecordHeader& header) {
  if (s.target != nullptr && s.summed > 0)
    Close(run, channel, s, kIncomplete);
  // A target still current has nothing summed (its data were dropped on a
  // stop): it begins again rather than being lost to the caller.
  bool waited = false;
  if (s.target == nullptr && !s.no_room && !run.StopRequested()) {
    s.target = run.TakeTarget(channel, s.index, waited);
    s.no_room = s.target == nullptr && !run.StopRequested();
  }
  if (s.target == nullptr)
    return true;
  if (s.target->Data == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kThreadName, __LINE__, "Expected valid memory reference.\n");
    return false;
  }
  MvrWfaRecord& t = *s.target;
  t.Timestamp = header.Timestamp;
  t.RecordNumber = header.RecordNumber;
  t.RecordsAccumulated = 0;
  t.Channel = uint8_t(channel);
  // The gap is measured between first batches of consecutive waveforms: after 4, a 5 differs by 1
  // and sets nothing, while a 7 differs by 3 and sets the gap flag.
  t.Status = (header.RecordNumber - s.last_first > 1 ? kRecordNumberGap : 0) | (waited ? kStarving : 0);
  s.last_first = header.RecordNumber;
  s.write = 0;
  return true;
}

bool ZYN5_MVRAssembly::AddTransfer(Run& run, unsigned int channel, const int32_t* data, uint32_t values,
                                   const ZYNRecordHeader* headers, uint32_t nof_headers) {
  if (channel < 1 || channel > kChannels)
    return false;
  Channel& s = m_channel[channel - 1];
  uint32_t at = 0, h = 0;
  while (values > 0) {
    if (h >= nof_headers) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kThreadName, __LINE__,
                                 "Batch data without a record header.\n");
      return false;
    }
    const ZYNRecordHeader& hdr = headers[h];
    const uint16_t batch = hdr.GeneralPurposeStart & 0xFFu;
    // A continued record shows the same header again, batch flags included. Without this test its
    // second part would begin a new waveform or read the counts twice.
    const bool starts = s.missing == 0;
    if ((batch & kBatchStart) && starts && !Begin(run, channel, s, hdr))
      return false;
    if (run.StopRequested() || s.no_room)
      return true; // the rest of this transfer for the channel is dropped
    if (s.target == nullptr) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kThreadName, __LINE__, "Expected valid memory reference.\n");
      return false;
    }
    if ((batch & kNewPartition) && starts) {
      if (!run.ReadCounts(m_counts))
        return false;
    }
    // With a length of 1000 and 600 values left, k is 600 and missing becomes 400. The next
    // transfer then needs 400, writes from 600 on, and the position wraps to 0.
    const uint32_t need = s.missing != 0 ? s.missing : m_length;
    const uint32_t k = std::min(values, need);
    int32_t* to = s.target->Data + s.write;
    // summed stays 0 until the first record is whole, so its later parts are copied too and old
    // contents of the target never enter the sum.
    if (s.summed == 0)
      std::memcpy(to, data + at, size_t(k) * sizeof(int32_t));
    else if (zyn::SaturatingSum(to, data + at, k))
      s.host_overflow = true;
    if (k < need) {
      s.missing = need - k;
    } else {
      s.missing = 0;
      ++s.summed;
      s.target->RecordsAccumulated += m_counts.accumulations[(batch & kPartitionSet1) ? 1 : 0];
      if (hdr.TimestampSyncCounter & kFirmwareOverflow)
        s.firmware_overflow = true;
      ++h;
      if (s.summed == m_counts.batches)
        Close(run, channel, s, 0);
    }
    at += k;
    s.write = (s.write + k) % m_length;
    values -= k;
  }
  return true;
}
