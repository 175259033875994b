// Classic multi-record acquisition of the Gen7 devices: the set-up in
// direct and circular-buffer mode, the memory limits, and the read-out of a
// range of records into the caller's buffers.
#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"
#include "transfer/BoundedWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The set-up takes the direct path up to this pretrigger and switches to circular buffers above
// it.
constexpr unsigned int kDirectPretriggerMax = 16384;
constexpr uint64_t kRecordMemory = 0x80000000ull; // the board memory area for records
constexpr unsigned int kMultiRecordTimeoutMs = 3000;
constexpr unsigned int kCircularMinPostTrigger = 64;
// Added to the pretrigger's own cycles when the rearm time of circular-buffer mode is worked out.
constexpr unsigned int kRearmCycles = 249;
constexpr unsigned int kHeaderBytes = 40;
constexpr unsigned int kReadPortWord = 16;
constexpr unsigned int kEthPolls = 100, kEthPollMs = 1;
constexpr unsigned int kEthFlushPolls = 10, kEthFlushPollMs = 200;

// Counts the set bits among the lowest n, so bits for channels that do not exist are ignored: mask
// 1101 with n = 2 gives 1. The limit of 32 keeps the shift within the width of the mask.
unsigned int CountBits(unsigned int mask, unsigned int n) {
  unsigned int k = 0;
  for (unsigned int c = 0; c < n && c < 32; ++c)
    k += (mask >> c) & 1u;
  return k;
}

} // namespace

unsigned int ZYNGen7::ActiveChannels(unsigned int mask) {
  return CountBits(mask, std::min(m_nof_processing_channels, 8u));
}

unsigned int ZYNGen7::BoardParallelSamples() { return m_ee_main->GetNofParallelSamples(); }

// Collects what a record parser needs to know about the current set-up. Only the barrel shift is
// read for each channel; the other values are channel 1's and stand for the rest, as the
// multi-record set-up gives all channels the same length.
void ZYNGen7::GetRecordParserConfig(Gen7RecordConfig& config) {
  config.parallel_samples = BoardParallelSamples();
  if (config.parallel_samples == 0)
    config.parallel_samples = m_parallel_samples;
  unsigned int skip = 1;
  uint32_t exponent = 0;
  // The sample-skip module takes precedence, and decimation is asked only when that module is
  // absent. Decimation is stored as an exponent, so 3 means a skip of 8. A failed read, a skip of
  // 0 or an exponent from 31 up falls back to 1, meaning every sample is kept.
  if (m_sample_skip->IsInitialized()) {
    if (!m_sample_skip->GetSampleSkip(1, &skip) || skip == 0)
      skip = 1;
  } else if (m_decimation->IsInitialized() && m_decimation->GetDecimation(1, &exponent) && exponent < 31) {
    skip = 1u << exponent;
  }
  config.sample_skip = skip;
  config.pretrigger = m_pretrigger[0];
  config.trigger_delay = m_trigger_delay[0];
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    config.barrel_shift[c] = m_barrel_shifter->IsChannelEnabled(c + 1);
  // If the length cannot be read, the record length in the caller's structure stays as it was.
  unsigned int length = 0;
  if (m_acquisition->GetRecordLength(1, &length))
    config.record_length = length;
}

int ZYNGen7::MultiRecordSetup(unsigned int records, unsigned int samples) {
  return MultiRecordSetupGP(records, samples, nullptr);
}

// What the parameter path refuses, and what the record memory cannot hold,
// is refused before anything is written: the set-up in force stays.
bool ZYNGen7::RecordSetupFits(unsigned int records, unsigned int samples) {
  // The circular-buffer readout cuts the record on the host, so only the
  // direct mode hands the length to the firmware as it is.
  unsigned int p = BoardParallelSamples();
  // The result divides the length below, so it must not become 0: the board's value comes first,
  // then the stored one, then 1.
  if (p == 0)
    p = m_parallel_samples == 0 ? 1 : m_parallel_samples;
  if (m_pretrigger[0] > kDirectPretriggerMax)
    p = 1;
  if (samples == 0 || samples % p != 0) {
    Error("Invalid record length %u, the value must be a nonzero multiple of %u.\n", samples, p);
    return false;
  }
  // This count is the one MultiRecordSetupInternal writes for an acquisition without end, so it
  // cannot also stand for a finite number of records.
  if (records == 0xFFFFFFFFu) {
    Error("Invalid number of records %u, valid range is [1, %u] and 0 acquires without end.\n", records,
          records - 1);
    return false;
  }
  if (records == 0)
    return true;
  // With no active channel the memory is shared out as if all channels were recording, which gives
  // the smallest answer and also keeps the division meaningful.
  unsigned int k = ActiveChannels(m_channel_mask);
  if (k == 0)
    k = m_nof_processing_channels == 0 ? 1 : m_nof_processing_channels;
  // Rounds the length up to 128 samples and adds about 5 percent. For 1000 samples that is 1024 *
  // 100 / 95 = 1077. With two channels a record takes 2 * 2 * 1077 + 40 = 4348 bytes, so 493901
  // records fit.
  const uint64_t d = (uint64_t(samples) + 127) / 128 * 128 * 100 / 95;
  const uint64_t most = kRecordMemory / (2 * k * d + kHeaderBytes);
  if (records > most) {
    Error("%u records of %u samples do not fit the digitizer memory, which holds %lu of them.\n", records, samples,
          static_cast<unsigned long>(most));
    return false;
  }
  return true;
}

// The unnamed third argument is ignored. A refused request answers 0 and keeps both the set-up and
// the armed state. Once the set-up has been tried the trigger counts as disarmed, whether or not
// the set-up succeeded.
int ZYNGen7::MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int*) {
  int result = 0;
  if (RecordSetupFits(records, samples)) {
    result = MultiRecordSetupInternal(records, samples);
    m_trigger_armed = 0;
  }
  Trace("MultiRecordSetupGP(%d, %d) -> %d\n", int(records), int(samples), result);
  return result;
}

// Writes the whole acquisition path in one of two modes, chosen by the pretrigger of channel 1. In
// both, the modules are set up and flushed first and the data gate is opened last, so that no
// samples enter a path that is half configured.
int ZYNGen7::MultiRecordSetupInternal(unsigned int records, unsigned int samples) {
  // The result is only kept here; both modes test it before their first write to the modules.
  const bool t = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->SetTransferTimeout(kMultiRecordTimeoutMs));
  m_unbounded_records = records == 0 ? 1 : 0;
  const unsigned int q = m_pretrigger[0];
  const unsigned int n_records = records == 0 ? 0xFFFFFFFFu : records;
  const unsigned int n = std::min(m_nof_processing_channels, 8u);
  // A device without a pretrigger module passes without a write. Otherwise all channels get the
  // value first, and one global reset follows.
  auto pretrigger_all = [&](unsigned int value) {
    if (!m_pretrig->IsInitialized())
      return true;
    for (unsigned int c = 1; c <= n; ++c)
      if (!m_pretrig->SetPreTrigger(c, value))
        return false;
    return zyn::ModuleSucceeded(m_pretrig->ResetGlobal());
  };
  // Writes every processing channel, not only the active ones: a channel outside the mask has its
  // acquisition logic switched off, so that it does not keep recording from an earlier set-up.
  auto channels = [&](bool barrel, unsigned int length, unsigned int rearm) {
    for (unsigned int c = 1; c <= std::min(m_nof_processing_channels, 8u); ++c)
      if (!m_barrel_shifter->EnableChannel(c, barrel) ||
          !m_acquisition->EnableAcquisitionLogic(c, (m_channel_mask >> (c - 1)) & 1u) ||
          !m_acquisition->EnableInfiniteNumberOfRecords(c, records == 0) ||
          !m_acquisition->SetNumberOfRecords(c, n_records) || !m_acquisition->SetRecordLength(c, length) ||
          !m_acquisition->EnableInfiniteRecordLength(c, false) || !m_acquisition->SetPretrigRearmCycles(c, rearm))
        return false;
    return true;
  };
  ZYNGen7_PacketGen& pg = *m_packet_gen;
  ZYNGen7_MemManager& mm = *m_mem_manager;

  // Direct mode: the pretrigger module holds the samples before the trigger, and records leave
  // through the FIFO as they are. The DRAM is part of the path unless m_dram_bypass is set.
  if (q <= kDirectPretriggerMax) {
    m_circular_buffer = 0;
    if (!t || !pretrigger_all(q))
      return 0;
    if (!pg.ContinuousWriteArm(false) || !mm.EnableFIFOController(m_dram_bypass == 0) ||
        !mm.WritePortCircularBufferMode(false) || !channels(true, samples, 0))
      return 0;
    if (!pg.SetPacketHeaderEnabled(true) || !pg.SetMuxChannelsStrictOrder(true) ||
        !pg.SetMuxChannelsEnabled(m_channel_mask) || !pg.EnableContinuousWrite(false) ||
        !pg.ForceFlushOnRecordStop(false))
      return 0;
    // Ethernet devices start with a time-out of 0, because ReadDirectEthernet raises it itself for
    // the length of a read.
    if (!pg.SetTimeout(IsEthernetDevice() ? 0.0f : 2.0f) || !pg.ResetNondestructive() || !FlushData(0))
      return 0;
    return zyn::ModuleSucceeded(m_acquisition->GateDataValidGlobal(true)) ? 1 : 0;
  }

  // Circular mode: the pretrigger is too long for the pretrigger module, which is therefore set to
  // 0. Each record is written round and round in its own memory buffer, and ReadCircular later
  // cuts the wanted samples out around the trigger.
  m_circular_buffer = 1;
  const unsigned int p = BoardParallelSamples();
  // The rearm cycles divide by it.
  if (p == 0) {
    Error("The board's number of parallel samples is unknown; circular-buffer mode is not available.\n");
    return 0;
  }
  // At least 64 samples are recorded after the trigger. A record of 20032 samples with a
  // pretrigger of 20000 leaves only 32, so 64 are taken and the total becomes 20064.
  unsigned int a = samples - q;
  unsigned int total = samples;
  if (a < kCircularMinPostTrigger) {
    a = kCircularMinPostTrigger;
    total = q + kCircularMinPostTrigger;
  }
  unsigned int chunk = 0;
  if (!t || !pg.GetChunkSize(&chunk))
    return 0;
  // Two bytes per sample plus framing, a factor of 128/127 or 64/63 by parallel samples. A total
  // of 20064 with p = 8 gives 40797 bytes. With a chunk of 1024 that rounds up to 40960, and one
  // spare chunk makes 41984 per channel, or 83968 for two.
  const uint64_t o = (uint64_t(total) + p) * 2 * 1024;
  const uint64_t d = (p == 2 || p == 4) ? o / 8 / 127 + 16 : o / 16 / 63 + 16;
  const uint64_t dd = chunk == 0 ? 1 : (d + chunk - 1) / chunk * chunk;
  const uint64_t b = (dd + chunk) * ActiveChannels(m_channel_mask);
  // The second test is needed for an acquisition without end: with 0 records the product is 0 and
  // would pass however large a single buffer is.
  if (uint64_t(records) * b > kRecordMemory || b > kRecordMemory) {
    Error("%d records of %d samples, with %lu bytes per circular buffer, exceeds the 2GByte digitizer memory area.\n",
          int(records), int(samples), static_cast<unsigned long>(b));
    return 0;
  }
  // A zero size means that no channel is active. It has to be caught here, since the memory area
  // below is worked out by dividing by it.
  if (b == 0) {
    Error("At least one channel must be active.\n");
    return 0;
  }
  // The acquisition length covers only the samples after the trigger plus one parallel group. The
  // rearm time grows with the pretrigger: 20000 samples at p = 8 give 2500 + 249 = 2749 cycles.
  if (!pretrigger_all(0) || !pg.ContinuousWriteArm(false) || !channels(false, a + p, q / p + kRearmCycles))
    return 0;
  if (!pg.SetPacketHeaderEnabled(true) || !pg.SetMuxChannelsStrictOrder(true) ||
      !pg.SetMuxChannelsEnabled(m_channel_mask) || !pg.EnableContinuousWrite(true) ||
      !pg.ForceFlushOnRecordStop(true) || !pg.SetTimeout(0.0f) || !pg.ResetNondestructive())
    return 0;
  // The memory check above keeps the size at or below 0x80000000, so it fits 32 bits.
  const unsigned int size = unsigned(b);
  // The write port is reset before its mode and size are set and started only when the area is
  // known. The area is the largest whole number of buffers in memory: 25575 * 83968 = 2147481600
  // bytes. Only an acquisition without end may wrap round it.
  if (!mm.EnableFIFOController(false) || !FlushData(0) || !mm.ResetWritePort() ||
      !mm.WritePortCircularBufferMode(true) || !mm.WritePortSetCircularBufferSize(size) ||
      !mm.CircularBufferAllowWrap(m_unbounded_records == 1) ||
      !mm.SetCircularBufferMemoryArea(unsigned(size * (kRecordMemory / size))) || !mm.WritePortStart())
    return 0;
  return zyn::ModuleSucceeded(m_acquisition->GateDataValidGlobal(true)) ? 1 : 0;
}

// Disarms the trigger, then tries all three shut-down writes even if one fails, so that as much as
// possible is stopped. The per-channel clean-up runs only if they all succeeded, and it ends at
// the first failure.
int ZYNGen7::MultiRecordClose() {
  DisarmTrigger();
  const bool gate = m_acquisition->GateDataValidGlobal(false);
  const bool mode = m_mem_manager->WritePortCircularBufferMode(false);
  int result = m_packet_gen->ContinuousWriteArm(false) && gate && mode ? 1 : 0;
  // Cleared even when a write above failed, so a later GetData takes the direct path.
  m_circular_buffer = 0;
  for (unsigned int c = 1; c <= std::min(m_nof_processing_channels, 8u) && result == 1; ++c) {
    if (!m_barrel_shifter->EnableChannel(c, false))
      result = 0;
    else
      result = m_acquisition->EnableAcquisitionLogic(c, false) ? 1 : 0;
  }
  Trace("MultiRecordClose() -> %d\n", result);
  return result;
}

int ZYNGen7::GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* samples) {
  const int channels = GetNofChannels();
  if (channels == 0 || records == 0 || samples == nullptr) {
    Error("Input argument or channel count bad.\n");
    return 0;
  }
  const unsigned int n = m_nof_processing_channels;
  if (n == 0) {
    Error("GetMaxNofSamplesFromNofRecords: Bad configuration.\n");
    return 0;
  }
  // As in RecordSetupFits, an empty mask is counted as all channels, which also avoids a division
  // by zero.
  unsigned int k = ActiveChannels(m_channel_mask);
  if (k == 0)
    k = n;
  // Takes the headers off the memory, shares the rest out at two bytes per sample, keeps 95
  // percent and rounds down to 128 samples. For 1000 records on two channels: 2147403648 bytes,
  // 536850 samples, 510007 after the margin, 509952 in the end.
  uint32_t v = uint32_t(kRecordMemory) - uint32_t(uint64_t(kHeaderBytes) * k * records);
  v = v / k / records / 2;
  v = uint32_t(uint64_t(v) * 95 / 100);
  *samples = v & ~0x7Fu;
  return 1;
}

int ZYNGen7::GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* records) {
  if (GetNofChannels() == 0 || records == nullptr) {
    Error("Input argument or channel count bad.\n");
    return 0;
  }
  // The same sum as in RecordSetupFits, so the count answered here agrees with what the set-up
  // accepts: 1000 samples on two channels give 493901 records.
  const uint32_t d = uint32_t((uint64_t(samples) + 127) / 128 * 128 * 100 / 95);
  const unsigned int n = m_nof_processing_channels;
  // With no processing channels only the headers take up space, which gives 2147483648 / 40 =
  // 53687091 records.
  if (n == 0) {
    *records = uint32_t(kRecordMemory / kHeaderBytes);
    return 1;
  }
  unsigned int k = ActiveChannels(m_channel_mask);
  if (k == 0)
    k = n;
  const uint32_t denominator = uint32_t(2u * k * d + kHeaderBytes);
  *records = uint32_t(kRecordMemory / denominator);
  return 1;
}

// Channel 1 stands for all, as the multi-record set-up writes the same length to each channel. A
// failed read answers 0.
int ZYNGen7::GetRecordSize() {
  unsigned int length = 0;
  return m_acquisition->GetRecordLength(1, &length) ? int(length) : 0;
}

int ZYNGen7::GetNofRecords() {
  unsigned int records = 0;
  return m_acquisition->GetNumberOfRecords(1, &records) ? int(records) : 0;
}

// A record is complete only when every active channel has it, so the smallest count is the answer.
// A channel whose count cannot be read is left out. If no count was read at all, the start value
// remains and is returned as -1.
int ZYNGen7::GetAcquiredRecords() {
  if (m_acquisition_pd->IsInitialized()) {
    Error("GetAcquiredRecords() is not supported for FWQN.\n");
    return 0;
  }
  unsigned int least = 0xFFFFFFFFu;
  for (unsigned int c = 1; c <= std::min(m_nof_processing_channels, 8u); ++c) {
    if (!((m_channel_mask >> (c - 1)) & 1u))
      continue;
    unsigned int acquired = 0;
    if (m_acquisition->GetAcquiredRecords(c, &acquired))
      least = std::min(least, acquired);
  }
  return int(least);
}

// Fetches one transfer of the transport's largest size and leaves its address for GetPtrStream.
// The bytes are not copied, and nothing here frees them. After a failure m_stream still points to
// the previous page.
int ZYNGen7::CollectDataNextPage() {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  int result = 1;
  if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), 1))) {
    Error("ReceiveDataInit failed!\n");
    result = 0;
  } else {
    unsigned char* data = nullptr;
    if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(m_hwif->GetMaxTransferSize()), &data))) {
      Error("ReceiveDataFinish failed!\n");
      result = 0;
    } else {
      m_stream = data;
    }
  }
  Trace("CollectDataNextPage() -> %d\n", result);
  return result;
}

void* ZYNGen7::GetPtrStream() { return m_stream; }

int ZYNGen7::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->WaitForTransferBuffer(filled, timeout)) ? 1 : 0;
}

int ZYNGen7::GetData(void** targets, unsigned int target_size, unsigned char bytes_per_sample,
                     unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                     unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, nullptr, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYNGen7::GetDataWH(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                       unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                       unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYNGen7::GetDataWHTS(void** targets, void* headers, void* timestamps, unsigned int target_size,
                         unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                         unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                         unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, timestamps, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYNGen7::GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                             unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                             unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                             unsigned char transfer_mode) {
  // Entering the gate fails once reads have been shut off, and the call then answers 0. The scope
  // is held for the whole read; the read loops ask the same gate whether they must stop early.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  RecordRead read{targets,      static_cast<ZYNRecordHeader*>(headers),
                  static_cast<uint64_t*>(timestamps),
                  target_size,  bytes_per_sample,
                  start_record, nof_records,
                  channel_mask, start_sample,
                  nof_samples};
  const int result = GetDataChecked(read);
  // The transfer mode appears in the trace only and has no influence on the read.
  Trace("GetDataInternal(ptr, ptr, ptr, %d, %d, %d, %d, 0x%02X, %d, %d, %d) -> %d\n", int(target_size),
        int(bytes_per_sample), int(start_record), int(nof_records), channel_mask, int(start_sample), int(nof_samples),
        int(transfer_mode), result);
  return result;
}

// Refuses requests that cannot be served before any data is moved, then picks the read path by the
// mode that the last set-up left in m_circular_buffer.
int ZYNGen7::GetDataChecked(const RecordRead& read) {
  if (m_acquisition_pd->IsInitialized()) {
    Error("GetData may not be used in combination with FWQN.\n");
    return 0;
  }
  const unsigned int n = std::min(m_nof_processing_channels, 8u);
  if (m_nof_processing_channels == 0) {
    Error("GetData: Bad configuration detected.\n");
    return 0;
  }
  if (read.bytes_per_sample == 0) {
    Error("The number of bytes per sample must be a nonzero value.\n");
    return 0;
  }
  if (ActiveChannels(read.channel_mask) == 0) {
    Error("At least one channel must be active.\n");
    return 0;
  }
  // The first target must be there even when channel 1 is not in the mask.
  if (read.targets == nullptr || read.targets[0] == nullptr)
    return 0;
  // Every channel read needs its target, not only the first.
  for (unsigned int c = 0; c < n; ++c)
    if (((read.channel_mask >> c) & 1u) && read.targets[c] == nullptr) {
      Error("No target buffer for channel %u.\n", c + 1);
      return 0;
    }
  // Both read paths divide by the transfer size, so a size of 0 has to stop here.
  if (m_hwif == nullptr || m_hwif->GetMaxTransferSize() == 0) {
    Error("The transport's maximum transfer size is unknown.\n");
    return 0;
  }
  return m_circular_buffer ? ReadCircular(read) : ReadDirect(read);
}

// Reads records straight from the FIFO. Packets kept from an earlier read are used first, then
// transfers are fetched until the expected number of samples has arrived. With fewer than that the
// result is 0, even though the targets may be partly filled.
int ZYNGen7::ReadDirect(const RecordRead& read) {
  const unsigned int n = std::min(m_nof_processing_channels, 8u);
  const unsigned int k = ActiveChannels(read.channel_mask);
  ZYNGen7_PacketGen& pg = *m_packet_gen;
  bool header = false;
  unsigned int chunk = 0, length = 0;
  const unsigned int m = m_hwif->GetMaxTransferSize();
  int result = 0;
  uint64_t expected = 0;
  if (pg.GetPacketHeaderEnabled(&header) && pg.GetChunkSize(&chunk) && m_acquisition->GetRecordLength(1, &length)) {
    result = 1;
    // The requested window of each record, so that a window narrower than
    // the records completes.
    const uint64_t window_end = std::min<uint64_t>(read.nof_samples, length);
    // In this path nof_samples is the end of the window and not its length. Samples 100 to 612 of
    // 1024-sample records make a window of 512, and 10 such records on two channels give 10240
    // expected samples.
    const uint64_t window = window_end > read.start_sample ? window_end - read.start_sample : 0;
    expected = uint64_t(read.nof_records) * window * k;
    // A read that asks for no sample would answer 1 with nothing written.
    if (length == 0) {
      Error("GetData: no records are set up.\n");
      return 0;
    }
    if (expected == 0) {
      Error("GetData: %u records from %u, samples %u to %u of the %u-sample records, hold no samples.\n",
            read.nof_records, read.start_record, read.start_sample, read.nof_samples, length);
      return 0;
    }
    // Raw transfers carry whole records.
    zyn::transfer::BoundedWriter writer(read.target_size, read.bytes_per_sample);
    if (!writer.Admit(uint64_t(read.nof_records) * (header ? window : length))) {
      Error("%s", writer.Refusal());
      return 0;
    }
  } else {
    chunk = 0;
  }

  std::array<uint32_t, 8> offsets{};
  uint64_t parsed = 0, consumed = 0;
  // Adds the samples of each call to the running total that ends the loops. The offsets live
  // outside the lambda, so each channel goes on where the previous call stopped.
  auto parse = [&](const unsigned char* data, unsigned int bytes) {
    uint32_t added = 0;
    const int ok = pg.ParsePacketData(data, bytes, read.targets, read.headers, read.timestamps, read.target_size,
                                      read.bytes_per_sample, read.start_record, read.nof_records, read.channel_mask,
                                      read.start_sample, read.nof_samples, offsets.data(), &added);
    parsed += added;
    return ok;
  };
  // Takes up packets that an earlier read left half parsed. The kept bytes are copied and cleared
  // before they are parsed again, because the parser may keep a remainder of its own. If 300 bytes
  // went in and 100 are kept again, 200 count as consumed.
  for (unsigned int c = 1; c <= n; ++c) {
    const unsigned char* kept = nullptr;
    unsigned int before = 0;
    pg.GetRemainingPacket(c, &kept, &before, nullptr);
    if (before == 0)
      continue;
    // The parse may keep new bytes in the same place.
    const std::vector<unsigned char> bytes(kept, kept + before);
    pg.ClearRemainingPacket(c);
    parse(bytes.data(), before);
    unsigned int after = 0;
    pg.GetRemainingPacket(c, nullptr, &after, nullptr);
    consumed += before > after ? before - after : 0;
  }

  unsigned int record_bytes = length * read.bytes_per_sample;
  if (header && !pg.GetTransferSizePacketMode(record_bytes, BoardParallelSamples() * 16, &record_bytes)) {
    Error("Unable to compute transfer size.\n");
    result = 0;
  }
  // The bytes still to fetch per channel, less those already consumed, rounded up to whole chunks
  // and then multiplied by the channels. Ten records of 2080 bytes with a chunk of 1024 become
  // 21504 bytes, or 43008 for two channels.
  uint64_t total = uint64_t(read.nof_records) * record_bytes;
  total = total > consumed ? total - consumed : 0;
  if (chunk != 0)
    total = (total + chunk - 1) / chunk * chunk;
  total *= k;

  // Ethernet transfers arrive with lengths of their own, so the fixed sizes planned below do not
  // suit them.
  if (result == 1 && IsEthernetDevice())
    return ReadDirectEthernet(header, expected, parsed, parse);
  // Full-size transfers come first, then the remainder, then single chunks for as long as samples
  // are missing. With a transfer size of 32768, 43008 bytes make one full transfer and a rest of
  // 10240.
  struct Phase {
    uint64_t size, count;
  } phases[3] = {{m, total / m}, {total % m, 1}, {chunk, 0}};
  // Without packet headers the transfers are copied round robin in chunks.
  unsigned int raw_channel = 0;
  // A piece is dropped when its channel has no target or the target has no room left, but the
  // channel still advances, as the chunks after it belong to the next channels.
  auto copy_raw = [&](const unsigned char* data, uint64_t bytes) {
    const uint64_t capacity = uint64_t(read.target_size) * read.bytes_per_sample;
    for (uint64_t at = 0; chunk != 0 && at < bytes; at += chunk) {
      const uint32_t c = raw_channel;
      raw_channel = (raw_channel + 1) % n;
      const uint64_t piece = std::min<uint64_t>(chunk, bytes - at);
      if (read.targets[c] == nullptr || offsets[c] + piece > capacity)
        continue;
      std::memcpy(static_cast<uint8_t*>(read.targets[c]) + offsets[c], data + at, piece);
      offsets[c] += uint32_t(piece);
      parsed += piece / read.bytes_per_sample;
    }
  };
  for (int i = 0; i < 3 && result == 1; ++i) {
    const Phase& phase = phases[i];
    const bool repeated = i == 2;
    if (phase.size == 0 || (!repeated && phase.count == 0) || (repeated && !header))
      continue;
    // The first two phases queue all their transfers at once. The last phase cannot know how many
    // it needs, so it queues one per turn inside the loop, and it runs only with packet headers.
    if (!repeated && !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(phase.size), unsigned(phase.count)))) {
      Error("Data transfer failed.\n");
      result = 0;
      break;
    }
    for (uint64_t done = 0; parsed < expected && result == 1 && (repeated || done < phase.count); ++done) {
      // Asked before each transfer, so that closing the gate ends a long read between two
      // transfers.
      if (m_read_gate.ended()) {
        result = 0;
        break;
      }
      if (repeated && !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(phase.size), 1))) {
        Error("Data transfer failed.\n");
        result = 0;
        break;
      }
      unsigned char* data = nullptr;
      if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(phase.size), &data))) {
        Error("Data transfer failed.\n");
        result = 0;
      } else if (data == nullptr) {
        result = 0;
      } else if (header) {
        result = parse(data, unsigned(phase.size)) ? 1 : 0;
      } else {
        copy_raw(data, phase.size);
      }
    }
  }
  return result == 1 && parsed >= expected ? 1 : 0;
}

// Fetches and parses whatever each Ethernet transfer brings until the expected samples are in. The
// packet generator's time-out is raised to 0.1 for the read and goes back to 0 when the read
// completes.
template <class Parse>
int ZYNGen7::ReadDirectEthernet(bool header, uint64_t expected, uint64_t& parsed, Parse& parse) {
  ZYNGen7_PacketGen& pg = *m_packet_gen;
  if (!pg.SetTimeout(0.1f))
    return 0;
  while (parsed < expected) {
    if (m_read_gate.ended())
      return 0;
    m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), unsigned(m_hwif->GetNofBuffers()));
    unsigned int filled = 0;
    bool status = true;
    // Waits about 100 ms for a buffer. If none fills, the Ethernet buffers are flushed once and
    // polled for up to 2 s more, so data too short to fill a buffer still comes through.
    for (unsigned int i = 0; i < kEthPolls && status && filled == 0; ++i) {
      status = GetTransferBufferStatus(&filled) != 0;
      if (status && filled == 0)
        zyn::clock().SleepMs(kEthPollMs);
    }
    if (status && filled == 0) {
      m_hwif->FlushETHBuffers();
      for (unsigned int i = 0; i < kEthFlushPolls && status && filled == 0; ++i) {
        status = GetTransferBufferStatus(&filled) != 0;
        if (status && filled == 0)
          zyn::clock().SleepMs(kEthFlushPollMs);
      }
    }
    if (!status || filled == 0) {
      Error("Data transfer failed %u buffers filled.\n", 0u);
      return 0;
    }
    unsigned char* data = nullptr;
    unsigned int length = 0;
    // No size is given beforehand; the transport reports through length how many bytes arrived,
    // and only that many are parsed.
    const bool got = zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(0, &data, &length));
    if (!got) {
      Error("Data transfer failed.\n");
      m_hwif->TransferBufferParsingComplete();
      return 0;
    }
    if (!header) {
      Error("Raw mode is not supported for Ethernet\n");
      m_hwif->TransferBufferParsingComplete();
      return 0;
    }
    const int ok = data != nullptr ? parse(data, length) : 0;
    // Told to the transport after parsing, because the data still lies in its buffer until then.
    // The error paths above report it too, so that the buffer is given back in each case.
    m_hwif->TransferBufferParsingComplete();
    if (!ok)
      return 0;
  }
  return pg.SetTimeout(0.0f) ? 1 : 0;
}

// Reads records written in circular-buffer mode. Each record is first unpacked into one
// intermediate buffer per channel, then turned so that it starts at the pretrigger, and copied to
// the caller's target.
int ZYNGen7::ReadCircular(const RecordRead& read) {
  const unsigned int n = std::min(m_nof_processing_channels, 8u);
  const unsigned int k = ActiveChannels(read.channel_mask);
  ZYNGen7_MemManager& mm = *m_mem_manager;
  // The size of one record's buffer over all channels, as MultiRecordSetupInternal stored it in
  // the memory manager.
  unsigned int b = 0;
  const unsigned int m = m_hwif->GetMaxTransferSize();
  const bool size_ok = mm.WritePortGetCircularBufferSize(&b) != 0;
  bool ready = false;
  if (size_ok)
    ready = mm.EnableFIFOController(false) && mm.ResetHostReadPort() && zyn::HwifSucceeded(m_hwif->FlushBuffers()) &&
            mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0);
  const uint64_t area = mm.GetCircularBufferMemoryArea();
  // The read port counts in 16-byte words, so the highest address is the area divided by 16, less
  // one: 2147481600 bytes give 134217599.
  if (ready)
    ready = area >= kReadPortWord && mm.HostReadPortHighAddress(unsigned(area / kReadPortWord - 1)) &&
            m_general_io->ResetPCIeDMAFIFO();
  // One channel's share of the record buffer: 83968 bytes on two channels give 41984 each, which
  // is 20992 samples of two bytes.
  const uint32_t per_channel = b / k;
  const uint32_t stored_samples = per_channel / read.bytes_per_sample;
  // The copies below stay within the caller's targets and the stored record.
  zyn::transfer::BoundedWriter writer(read.target_size, read.bytes_per_sample);
  if (!writer.Admit(uint64_t(read.nof_records) * read.nof_samples)) {
    Error("%s", writer.Refusal());
    return 0;
  }
  if (read.nof_samples > stored_samples) {
    Error("%u records of %u samples do not fit the %u-sample stored records.\n", read.nof_records, read.nof_samples,
          stored_samples);
    return 0;
  }
  // The intermediate buffers are used again for each record and freed when the function returns,
  // on error paths as well.
  std::array<std::unique_ptr<uint8_t[]>, 8> buffers;
  std::array<void*, 8> pointers{};
  for (unsigned int c = 0; c < n; ++c) {
    if (!((read.channel_mask >> c) & 1u))
      continue;
    buffers[c].reset(new (std::nothrow) uint8_t[per_channel ? per_channel : 1]);
    if (!buffers[c]) {
      Error("Failed to allocated %d byte buffer for intermediate processing storage.\n", int(b));
      return 0;
    }
    pointers[c] = buffers[c].get();
  }
  const uint64_t full = b / m, rest = b % m;
  if (ready && area != 0) {
    // Byte positions wrap round the area, as the writer does in an acquisition without end, and
    // are then turned into words. With 83968-byte buffers, three records from record 2 cover words
    // 10496 to 26239; the end is inclusive, hence the -1.
    const uint64_t first = (uint64_t(read.start_record) * b) % area / kReadPortWord;
    const uint64_t last = ((uint64_t(read.start_record) + read.nof_records) * b - 1) % area / kReadPortWord;
    ready = mm.HostReadPortFirstAddress(unsigned(first)) && mm.HostReadPortLastAddress(unsigned(last)) &&
            mm.HostReadPortStart();
  }
  const uint64_t pre = uint64_t(m_pretrigger[0]) * read.bytes_per_sample;
  const uint64_t wanted = uint64_t(read.nof_samples) * read.bytes_per_sample;
  for (uint32_t i = 0; i < read.nof_records; ++i) {
    // Both start at zero for every record, since each record fills the intermediate buffers from
    // the beginning.
    std::array<uint32_t, 8> written{};
    std::array<int32_t, 8> trigger{};
    // Queues transfers of one size and unpacks them in order. Nothing to move counts as success,
    // which covers a buffer smaller than one transfer and a buffer without a remainder.
    auto transfer = [&](uint64_t size, uint64_t count) {
      if (count == 0 || size == 0)
        return true;
      if (!zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(size), unsigned(count))))
        return false;
      for (uint64_t j = 0; j < count; ++j) {
        if (m_read_gate.ended())
          return false;
        unsigned char* data = nullptr;
        if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(size), &data)) || data == nullptr ||
            !m_packet_gen->ParsePacketDataCircularBuffer(data, unsigned(size), pointers.data(), read.headers,
                                                         read.timestamps, stored_samples, read.bytes_per_sample, i,
                                                         read.channel_mask, written.data(), trigger.data()))
          return false;
      }
      return true;
    };
    if (!transfer(m, full) || !transfer(rest, 1)) {
      Error("Data transfer failed.\n");
      return 0;
    }
    for (unsigned int c = 0; c < n; ++c) {
      if (!((read.channel_mask >> c) & 1u))
        continue;
      // The number of bytes held for this channel is also the length of the ring. A negative
      // trigger position counts back from its end.
      const int64_t lc = written[c];
      int64_t t = trigger[c];
      if (t < 0)
        t += lc;
      // These limits keep both copies below inside the ring: the trigger lies within it, and it
      // holds at least the wanted bytes and the pretrigger.
      if (lc == 0 || t < 0 || t > lc || uint64_t(lc) < wanted || uint64_t(lc) < pre) {
        Error("Record %u of channel %u holds %u bytes, too few for %u samples.\n", read.start_record + i, c + 1,
              unsigned(lc), read.nof_samples);
        return 0;
      }
      // The start lies one pretrigger before the trigger and wraps to the end of the ring when
      // needed. With 41984 bytes held, a trigger at 1000 and a pretrigger of 40000 bytes, it is
      // 1000 + 41984 - 40000 = 2984.
      const int64_t s = t >= int64_t(pre) ? t - int64_t(pre) : t + lc - int64_t(pre);
      // Records lie one after the other in the target without gaps, counted from the first one
      // requested.
      uint8_t* target = static_cast<uint8_t*>(read.targets[c]) + uint64_t(i) * wanted;
      const uint8_t* from = buffers[c].get();
      const uint64_t tail = uint64_t(lc - s);
      // When the record runs past the end of the ring it is copied in two parts. Starting at 2984,
      // 39000 bytes remain; of 40064 wanted bytes the other 1064 come from the beginning.
      if (tail / read.bytes_per_sample > read.nof_samples) {
        std::memcpy(target, from + s, wanted);
      } else {
        std::memcpy(target, from + s, tail);
        std::memcpy(target + tail, from, wanted - tail);
      }
    }
  }
  return 1;
}
