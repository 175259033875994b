// ZYN6 multi-record readout: each record lies in its slot of the circular
// buffer in DRAM; the host read port streams the requested slots, one
// record is parsed at a time into per-channel intermediate buffers and
// rotated into the caller's buffers so that it starts its pretrigger before
// the trigger. The page-wise access of older callers reads one transfer.
#include "transfer/BoundedWriter.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn6/ZYN6.h"

#include <array>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kLastRecordNumber = 0xFFFFFFFFull;

} // namespace

// The three public variants share one implementation. A null for headers or timestamps tells it
// that the caller does not want them.
int ZYN6::GetData(void** targets, unsigned int target_size, unsigned char bytes_per_sample, unsigned int start_record,
                  unsigned int nof_records, unsigned char channel_mask, unsigned int start_sample,
                  unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, nullptr, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYN6::GetDataWH(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                    unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                    unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYN6::GetDataWHTS(void** targets, void* headers, void* timestamps, unsigned int target_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, timestamps, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

// Returns 1 on success and 0 on failure. The request is checked first, then the host read port is
// set up for the slot range, and then each record is received, parsed and sorted before the next
// one begins.
int ZYN6::GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                          unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                          unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                          unsigned char transfer_mode) {
  static const char* const kName = "GetDataInternal";
  // The scope holds the read gate until the method returns, and a read that is not let in ends at
  // once. The transfer loop asks the same gate whether it should stop early.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  const unsigned int unit = m_transfer_unit_bytes;
  if (unit == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transfer unit size is 0 (Internal Error)\n");
    return 0;
  }
  if (!m_circular_mode)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Support missing for non-circular multi record acquisition.\n");
  if (targets == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'target_buffers'.\n");
    return 0;
  }
  // The bound for every loop over targets and the per-channel arrays; mask bits above it are not
  // looked at in these loops.
  const unsigned int channels = m_nof_channels < kMaxChannels ? m_nof_channels : kMaxChannels;
  unsigned int enabled = 0;
  for (unsigned int i = 0; i < channels; ++i) {
    if (!((channel_mask >> i) & 1u))
      continue;
    // Only channels selected in the mask need a target, so entries of the others may be null.
    if (targets[i] == nullptr) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'target_buffers[%u]'.\n",
                           i);
      return 0;
    }
    ++enabled;
  }
  if (enabled == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "No channels enabled. Number of avilable channels %d. Channel mask: 0x%X\n",
                         int(m_nof_channels), unsigned(channel_mask));
    return 0;
  }
  // A missing transport yields 0 and so ends in the error just below, which is why the later uses
  // of m_hwif need no check.
  const unsigned int max_transfer = m_hwif ? m_hwif->GetMaxTransferSize() : 0;
  // The largest whole number of transfer units within the transport's limit. A limit of 1000000
  // and a unit of 1024 give 976 * 1024 = 999424.
  const uint64_t o = uint64_t(max_transfer / unit) * unit;
  if (o == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Maximum transfer size is 0 (Internal Error)\n");
    return 0;
  }
  unsigned int w = 0;
  // Outside circular mode w stays 0, so the request that was logged above as unsupported ends at
  // the next check.
  if (m_circular_mode)
    m_mem_manager->WritePortGetCircularBufferSize(&w);
  if (w == 0 || uint64_t(w) * 16 < 10) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Circular buffer size is 0 (Internal Error)\n");
    return 0;
  }

  ZYN6_MemManager& mm = *m_mem_manager;
  const uint64_t record_bytes = uint64_t(w) * 16 / 10;
  // A record arrives as full transfers of o bytes plus one shorter transfer. With o = 1048576 and
  // 2500608 record bytes that is 2 full ones and a rest of 403456, which is 394 units of 1024.
  const uint64_t full = record_bytes / o, rest = record_bytes % o;
  // The stored record is shared evenly among the channels in the mask, so this is also the size of
  // each intermediate buffer.
  const uint64_t per_channel = record_bytes / enabled;
  const uint64_t area = mm.GetCircularBufferMemoryArea();
  const uint64_t width = ZYN6_MemManager::GetMemWidthBytes();
  // From here on failures are collected in two flags instead of returning: ready guards the port
  // set-up, and result is what the caller gets after the closing trace line.
  int result = 1;
  bool ready = true;
  if (rest % unit != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Unsupported transfer size.\n");
    ready = false;
    result = 0;
  }
  // The slots hold record numbers up to 2^32 - 1; a range beyond them has no
  // settled meaning, so it is refused rather than shifting later requests.
  if (uint64_t(start_record) + nof_records > kLastRecordNumber) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The record range %u + %u exceeds record number 4294967295.\n",
                         start_record, nof_records);
    ready = false;
    result = 0;
  }
  // The sort writes record i of each channel at i * nof_samples from the
  // stored record's bytes: both must hold what the request names.
  zyn::transfer::BoundedWriter writer(target_size, bytes_per_sample);
  if (result && !writer.Admit(uint64_t(nof_records) * nof_samples)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", writer.Refusal());
    ready = false;
    result = 0;
  }
  // With 4096 bytes per channel and 2 bytes per sample, 2048 samples fit; 2049 would need 4098
  // bytes and are refused.
  if (result && uint64_t(nof_samples) * bytes_per_sample > per_channel) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Records of %u samples of %u bytes do not fit the %llu-byte stored records.\n", nof_samples,
                         unsigned(bytes_per_sample), static_cast<unsigned long long>(per_channel));
    ready = false;
    result = 0;
  }
  // An area smaller than one memory word would make area / width - 1 wrap around in the port's
  // high address.
  if (ready && area < width) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Circular buffer memory area of %llu bytes is too small.\n",
                         static_cast<unsigned long long>(area));
    ready = false;
    result = 0;
  }
  // The FIFO controller is switched off and the port reset before the transport is flushed, so
  // that old data does not mix with the new stream. The high address is the last word: 1048576
  // bytes of 64-byte words end at 16383.
  if (ready)
    ready = mm.EnableFIFOController(false) && mm.ResetHostReadPort() && zyn::HwifSucceeded(m_hwif->FlushBuffers()) &&
            mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0) &&
            mm.HostReadPortHighAddress(unsigned(area / width - 1));

  // storage owns the buffers and frees them on each way out; intermediates is the plain pointer
  // array for the parser and the sort, null for channels outside the mask.
  std::array<std::unique_ptr<uint8_t[]>, kMaxChannels> storage;
  std::array<void*, kMaxChannels> intermediates{};
  for (unsigned int c = 0; c < channels; ++c) {
    if (!((channel_mask >> c) & 1u))
      continue;
    // Allocation without exceptions lets a failure be logged and answered with 0. The buffers
    // start out zeroed.
    storage[c].reset(new (std::nothrow) uint8_t[per_channel ? per_channel : 1]());
    if (!storage[c]) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                                 "Failed to allocated %d byte buffer for intermediate processing storage.\n",
                                 int(record_bytes));
      return 0;
    }
    intermediates[c] = storage[c].get();
  }

  if (ready) {
    // Slots wrap around at the end of the area. With w = 1024, an area of 4096 and no record
    // offset, records 3 and 4 begin at 3072 and end at 5119 % 4096 = 1023, so the last address may
    // lie below the first.
    const uint64_t first = (uint64_t(start_record) * w + m_record_offset) % area;
    const uint64_t last = ((uint64_t(start_record) + nof_records) * w + m_record_offset - 1) % area;
    // The port starts only after both addresses have been accepted. They are given in memory
    // words, hence the division by width.
    result = mm.HostReadPortFirstAddress(unsigned(first / width)) &&
                     mm.HostReadPortLastAddress(unsigned(last / width)) && mm.HostReadPortStart()
                 ? result
                 : 0;
  } else {
    result = 0;
  }

  // Channel 1's skip factor is used for the whole request; without the sample skip module it stays
  // 1.
  unsigned int skip = 1;
  if (result && m_sample_skip->IsInitialized() && !m_sample_skip->GetSampleSkip(1, &skip))
    result = 0;
  const uint32_t serial = gen3::SerialNumberOf(m_ee_main->GetBoardSerialNumber());
  unsigned int chunk = 0;
  if (result && !m_packet_gen->GetChunkSize(&chunk))
    result = 0;

  ZYN6_PacketGen& pg = *m_packet_gen;
  auto* const header_array = static_cast<ZYNRecordHeader*>(headers);
  auto* const timestamp_array = static_cast<uint64_t*>(timestamps);
  // The parser fills these for each channel and the sort reads them, to know how much arrived and
  // where the trigger lies.
  std::array<uint32_t, kMaxChannels> written{};
  std::array<int32_t, kMaxChannels> trigger{};
  auto parse = [&](const unsigned char* data, uint64_t bytes, uint32_t record) {
    return data != nullptr && pg.ParsePacketDataCircularBuffer(
                                  data, uint32_t(bytes), intermediates.data(), header_array, timestamp_array,
                                  uint32_t(per_channel), bytes_per_sample, record, channel_mask, written.data(),
                                  trigger.data(), m_nof_channels, m_parallel_samples, skip, m_pretrigger[0],
                                  m_trigger_delay[0], m_requested_record_length, serial, chunk) != 0;
  };
  // One step of a record's transfers: `count` transfers of `size` bytes. A
  // failed transfer is reported here, a failed parse by the parser.
  auto transfer = [&](uint64_t size, uint64_t count, uint32_t record) {
    if (count == 0)
      return true;
    // All transfers of the step are announced at once and then collected one by one.
    bool received = zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(size), unsigned(count)));
    for (uint64_t k = 0; k < count && received; ++k) {
      // Checked before each wait, so that ending the reads stops a long request between two
      // transfers; the request then returns 0.
      if (m_read_gate.ended())
        return false;
      unsigned char* data = nullptr;
      unsigned int length = 0;
      received = zyn::HwifSucceeded(size == o ? m_hwif->ReceiveDataFinish(int(size), &data, &length)
                                              : m_hwif->ReceiveDataFinish(int(size), &data));
      if (received && !parse(data, size, record))
        return false;
    }
    if (!received)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Data transfer failed.\n");
    return received;
  };
  // i counts from 0 within the request, not from start_record, as it also gives the record's place
  // in the caller's buffers. The first failure ends the loop, and records already sorted stay in
  // the targets.
  for (uint32_t i = 0; i < nof_records && result; ++i) {
    // The counts belong to one record; left over, they would add the previous record's data to
    // this one.
    written.fill(0);
    const bool ok =
        transfer(o, full, i) && transfer(rest, rest != 0 ? 1 : 0, i) &&
        pg.SortCircularBufferData(targets, intermediates.data(), trigger.data(), written.data(), i, m_pretrigger[0],
                                  bytes_per_sample, nof_samples, m_nof_channels, channel_mask);
    // The sort runs only after every byte of the record has been received and parsed, so a broken
    // record is not rotated into the targets.
    if (!ok)
      result = 0;
  }

  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE,
                       "GetDataInternal(ptr, ptr, ptr, %d, %d, %d, %d, 0x%02X, %d, %d, %d) -> %d\n", int(target_size),
                       int(bytes_per_sample), int(start_record), int(nof_records), unsigned(channel_mask),
                       int(start_sample), int(nof_samples), int(transfer_mode), result);
  return result;
}

// Fetches a single transfer of the transport's maximum size and keeps a pointer to it in m_page.
// It shares the read gate with GetDataInternal.
int ZYN6::CollectDataNextPage() {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  if (m_hwif == nullptr)
    return 0;
  static const char* const kName = "CollectDataNextPage";
  const int size = int(m_hwif->GetMaxTransferSize());
  int result = 1;
  if (!zyn::HwifSucceeded(m_hwif->ReceiveDataInit(size, 1))) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "ReceiveDataInit failed!\n");
    result = 0;
  }
  unsigned char* data = nullptr;
  // The finish call is skipped when no transfer could be announced, yet its message is still
  // logged, so a failed init shows up as two errors.
  if (result == 0 || !zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(size, &data))) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "ReceiveDataFinish failed!\n");
    result = 0;
  } else {
    // Only the pointer is kept, with no copy made here; after a failure m_page still holds its
    // earlier value.
    m_page = data;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "CollectDataNextPage() -> %d\n", result);
  return result;
}
