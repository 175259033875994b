// ZYN9000 acquisition: data formats, the unpacking of the 16-bit pages,
// record readout, the firmware's averaging engine and its block sums, and
// the KQP calibration table.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN9000.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Up to and including this revision GetAcquiredRecords works the count out from GetAcquiredAll
// instead of reading a record counter.
constexpr unsigned kLastSingleRecordRevision = 14350;
constexpr unsigned kFirstFloatSizeRevision = 12600;
// Stands outside the table's index range: as a read argument it asks for the table length, as a
// write argument it ends the commit sequence.
constexpr unsigned kAskLength = 0x40000000u;
constexpr unsigned kTableLength = ZYN9000::kKqpTableEntries;
constexpr unsigned kCommitPollLimit = 2000;
constexpr unsigned kMaxBadEntries = 10;
constexpr unsigned kReadCommand = 13, kWriteCommand = 12;

// Averaging flags.
constexpr uint32_t kShortHoldOff = 1u << 1;
constexpr uint32_t kShortWait = 1u << 2;
// kShortWait overrides both of these, and kWaitShort cancels kWaitLong, so the long wait applies
// only when kWaitLong is the one wait flag set.
constexpr uint32_t kWaitLong = 1u << 4, kWaitShort = 1u << 3;
constexpr uint32_t kSoftwareTriggered = 1u << 5;
constexpr uint32_t kStreamed = 1u << 6;
constexpr uint32_t kBlockSum = 1u << 7;
constexpr uint32_t kRefused = (1u << 8) | (1u << 9);

constexpr unsigned kMaxSampleCycles = 20480;
// Includes the 3 cycles the setups add to the pretrigger, so at most 502 whole cycles can be asked
// for, which is 4023 samples after rounding down.
constexpr unsigned kMaxPretrigCycles = 505;
constexpr unsigned kMaxHoldOffCycles = 65535;

// These codes arrive in the same word as ordinary data, so a table entry read back as 240 counts
// as an error too.
bool ErrorAnswer(unsigned answer) { return answer == 240 || answer == 241 || answer == 242 || answer == 254; }

} // namespace

// ---- Data format and unpacking ----

int ZYN9000::SetDataFormat(unsigned int format) {
  // A refused format leaves the one in force.
  if (format > 3) {
    G56_LOG(kLogError, "Data format %u does not exist.\n", format);
    return 0;
  }
  // Any accepted format, even the one already in force, marks the averaging setup as no longer
  // valid; the averaging setups set the mark again.
  m_data_format = format;
  m_setup_valid = 0;
  if (!SetNofBits(32) || !SetSampleWidth(format == 3 ? 32 : 16))
    return 0;
  // The page size is applied again after the widths have changed, and 128 words is the fallback
  // when the current size is refused.
  return SetWordsPerPage(m_words_per_page) || SetWordsPerPage(128) ? 1 : 0;
}

void* ZYN9000::GetPtrData(unsigned int channel) {
  if (channel != 1) {
    G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
    return nullptr;
  }
  return m_data;
}

// Copies 16-bit samples from the fetched pages into channel 0's output, starting at index, and
// returns the index after the last one written. A return equal to index means nothing was copied,
// so a caller can detect a short or empty copy by comparing the two.
int ZYN9000::ParseSampleData(unsigned int cycle_offset, unsigned int sub_offset, unsigned int index,
                             unsigned int count) {
  const unsigned bpw = BytesPerWord();
  if (count == 0 || bpw == 0 || m_data_pointer == nullptr || m_stream_buffer == nullptr ||
      m_cache_first == 0xFFFFFFFF || m_data_pointer < m_stream_buffer)
    return int(index);
  // Counted in samples: with 4 samples per word and 2 words per cycle, cycle offset 10 and sub
  // offset 3 give 3 + 10 * 4 * 2 = 83. The 64-bit casts keep large offsets from wrapping.
  const uint64_t first = uint64_t(sub_offset) + uint64_t(cycle_offset) * m_samples_per_word * m_words_per_cycle;
  // Only what the fetched pages hold.
  const uint64_t at = m_cache_first + uint64_t(m_data_pointer - m_stream_buffer) / bpw;
  // m_cache_last is inclusive, hence the + 1: from word 100 to last word 227 there are 128 words.
  // The comparison keeps the unsigned subtraction from wrapping when the pointer is past the
  // cached range.
  const uint64_t words = m_cache_last + 1 > at ? m_cache_last + 1 - at : 0;
  const uint64_t available = words * bpw / sizeof(int16_t);
  if (first >= available)
    return int(index);
  uint64_t n = std::min<uint64_t>(count, available - first);
  const int16_t* source = reinterpret_cast<const int16_t*>(m_data_pointer) + first;
  if (m_output_width == 4) {
    uint32_t* out = m_channel32[0];
    if (out == nullptr)
      return int(index);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(out);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(m_data);
    // When the output lies inside m_data, the copy must end with that buffer. With 4096 bytes left
    // from base and index 1000, 1024 - 1000 = 24 samples fit; an index already past the end gives
    // 0 instead of wrapping.
    if (m_data != nullptr && base >= data && base < data + kDataBufferBytes)
      n = std::min<uint64_t>(n, (kDataBufferBytes - uint64_t(base - data)) / 4 > index
                                    ? (kDataBufferBytes - uint64_t(base - data)) / 4 - index
                                    : 0);
    n = SpanFit(0, out, index, n, 4);
    for (uint64_t i = 0; i < n; ++i) {
      int16_t s;
      std::memcpy(&s, source + i, sizeof s);
      // Widening goes through int32_t to keep the sign: the sample -2 is stored as 0xFFFFFFFE, not
      // 0x0000FFFE.
      out[index + i] = uint32_t(int32_t(s));
    }
  } else {
    uint16_t* out = m_channel16[0];
    if (out == nullptr)
      return int(index);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(out);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(m_data);
    if (m_data != nullptr && base >= data && base < data + kDataBufferBytes)
      n = std::min<uint64_t>(n, (kDataBufferBytes - uint64_t(base - data)) / 2 > index
                                    ? (kDataBufferBytes - uint64_t(base - data)) / 2 - index
                                    : 0);
    n = SpanFit(0, out, index, n, 2);
    std::memcpy(out + index, source, size_t(n) * sizeof(uint16_t));
  }
  return int(index + n);
}

// ---- Records ----

int ZYN9000::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0)
    return 0;
  // The device is asked again only when the last known count does not cover the record; the test
  // below then works with the updated state.
  if (record >= 0 && unsigned(record) >= m_acquired_records)
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
  // With mode bit 1 set and m_looped true, records at or above the count are accepted too: at a
  // count of 5, record 7 passes only in that case. Negative numbers fail either way.
  const bool readable =
      record >= 0 && (unsigned(record) < m_acquired_records || ((m_multirecord_mode & 2) && m_looped));
  if (!readable) {
    G56_LOG(kLogError, "Failed to verify triggered-status of desired record: %d (m_acquired_records = %d)\n", record,
            int(m_acquired_records));
    return 0;
  }
  // ParseSampleData takes its destination and sample width from these two members, so they must be
  // set before the record is read.
  m_channel16[0] = static_cast<uint16_t*>(GetPtrData(1));
  m_output_width = 2;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYN9000::GetAcquiredRecords() {
  if (m_com_fpga_revision <= kLastSingleRecordRevision)
    return int(m_nof_records * unsigned(GetAcquiredAll()));
  // The count is kept as well as returned, because MultiRecordGetRecord checks record numbers
  // against the member.
  m_acquired_records = unsigned(ReadNamed("RECORDS_COLLECTED_ADDR"));
  return int(m_acquired_records);
}

uint64_t ZYN9000::GetTrigTime() {
  // A cycle is 8 time units: 100 cycles, start 2 and sub position 5 give 807. In mode 1 each sync
  // adds another 2^42 on top.
  uint64_t time = m_trig_time_cycles * 8 + uint64_t(m_trig_time_start) + uint64_t(m_trig_sub_position);
  if (m_trig_time_mode == 1)
    time += uint64_t(m_trig_time_syncs) << 42;
  return time;
}

int ZYN9000::ParseLevelTriggerVector() {
  if (m_trigger_vector == 0)
    return 0;
  // Channel 1 is the one channel GetPtrData accepts. A zero vector leaves the previous
  // m_triggered_channel in place.
  m_triggered_channel = 1;
  return 1;
}

int ZYN9000::GetDBSCyclesPerAcc(unsigned int* cycles) {
  if (cycles == nullptr)
    return 0;
  *cycles = 4096;
  return 1;
}

// ---- Interleaving ----

int ZYN9000::SetAlgoStatus(int status) {
  G56_LOG(kLogWarning, "This function is deprecated. Consult API user guide for replacement.\n");
  // Bypass and estimation are set to opposite values: status 1 gives bypass 0 and estimation 1,
  // while 0 or below gives the reverse. The second call is made even if the first fails.
  const int bypass = SetInterleavingIPBypassMode(0, status < 1 ? 1 : 0);
  const int estimation = SetInterleavingIPEstimationMode(0, status > 0 ? 1 : 0);
  return bypass && estimation ? 1 : 0;
}

int ZYN9000::SetAlgoNyquistBand(unsigned int band) {
  if (band > 1)
    return 0;
  WriteAlgoRegister(0x2AAE, 0, band);
  return 0;
}

// The table length the core reports: an integer on older firmware, the
// bits of a float on newer.
bool ZYN9000::KqpSize(bool* error_answer) {
  *error_answer = false;
  unsigned answer = 0;
  if (!IpCommand(0, kReadCommand, kAskLength, 0, &answer))
    return false;
  if (ErrorAnswer(answer)) {
    *error_answer = true;
    G56_ERROR(ERROR_CODE_IP_NOT_IN_CORRECT_MODE);
    return false;
  }
  int64_t size = answer;
  // The bits must be reinterpreted, not converted: the answer 0x44800000 means 1024.0, whereas
  // read as an integer it would be 1149239296 and fail the length check.
  if (m_com_fpga_revision >= kFirstFloatSizeRevision) {
    float f;
    std::memcpy(&f, &answer, sizeof f);
    // A value no integer stands for is a bad size, not a conversion.
    size = std::isfinite(f) && std::fabs(f) < 1e9f ? int64_t(f) : -1;
  }
  if (size != kTableLength) {
    G56_ERROR(ERROR_CODE_IP_REPORTS_BAD_SIZE);
    return false;
  }
  return true;
}

// Loads kTableLength entries, so the table must hold that many. Estimation is switched off and the
// reported length checked before the first entry is written; after the commit the estimation mode
// found at the start is put back.
int ZYN9000::SetInterleavingIPCalibration(unsigned char, unsigned int* table) {
  if (table == nullptr)
    return 0;
  unsigned saved = 0, answer = 0;
  bool error_answer = false;
  if (!GetInterleavingIPEstimationMode(0, &saved) || !IpCommand(0, 1, 0, 0, &answer) ||
      !SetInterleavingIPEstimationMode(0, 0) || !KqpSize(&error_answer))
    return 0;
  // Without check only the command itself has to succeed, and an error code in the reply is
  // ignored.
  auto send = [&](unsigned argument, unsigned value, bool check) {
    unsigned reply = 0;
    return IpCommand(0, kWriteCommand, argument, value, &reply) && (!check || !ErrorAnswer(reply));
  };
  bool ok = true;
  for (unsigned i = 0; ok && i < kTableLength; ++i)
    ok = send(i, table[i], true);
  if (ok) {
    // The raised poll limit covers the commit alone. It returns to 0 whether or not the commit
    // succeeds, since the reset stands outside the && chain.
    m_ip_poll_limit = kCommitPollLimit;
    // The commit writes to arguments beyond the last entry, in a fixed order with deliberate
    // repeats. Only the final write of each repeated group has its reply checked.
    ok = send(kTableLength, 0, false) && send(kTableLength + 1, 0, false) && send(kTableLength, 0, false) &&
         send(kTableLength, 0, true) && send(kAskLength, 0, false) && send(kAskLength, 0, false) &&
         send(kAskLength, 0, true);
    m_ip_poll_limit = 0;
  }
  if (!ok) {
    G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
    return 0;
  }
  return SetInterleavingIPEstimationMode(0, saved);
}

int ZYN9000::GetInterleavingIPCalibration(unsigned char, unsigned int* table) {
  if (table == nullptr)
    return 0;
  unsigned saved = 0;
  bool error_answer = false;
  if (!GetInterleavingIPEstimationMode(0, &saved) || !SetInterleavingIPEstimationMode(0, 0) ||
      !KqpSize(&error_answer))
    return 0;
  unsigned bad = 0, answer = 0;
  bool failed = false;
  for (unsigned j = 0; j < kTableLength; ++j) {
    // After a failed command the rest repeat its answer and count as bad.
    if (!failed)
      failed = IpCommand(0, kReadCommand, j, 0, &answer) == 0;
    table[j] = answer;
    // Ten bad entries are tolerated and left in the table as answered; the eleventh ends the read.
    if ((failed || ErrorAnswer(answer)) && ++bad > kMaxBadEntries) {
      G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
      return 0;
    }
  }
  // A command that fails within the last ten entries may not reach the limit above, so it has to
  // be caught here.
  if (failed)
    return 0;
  return SetInterleavingIPEstimationMode(0, saved);
}

// ---- Waveform averaging ----

void ZYN9000::ClearAveraging() {
  // Without kStreamed in the flags, WaveformAveragingGetWaveform refuses to read until a new setup
  // succeeds.
  m_wfa_flags = 0;
  m_wfa_samples = 0;
  m_setup_valid = 1;
}

int ZYN9000::WaveformAveragingSetup(unsigned int waveforms, unsigned int samples, unsigned int pretrigger,
                                    unsigned int holdoff, unsigned int flags) {
  // Hold-off is programmed in cycles of 8 samples plus a fixed extra: 80 samples become 10 + 6 =
  // 16 cycles, or 11 with kShortHoldOff.
  const uint64_t h = uint64_t(holdoff / 8) + ((flags & kShortHoldOff) ? 1 : 6);
  const bool good = waveforms >= 1 && waveforms <= 65535 && samples / 8 >= 1 && samples / 8 <= kMaxSampleCycles &&
                    pretrigger / 8 + 3 <= kMaxPretrigCycles && h <= kMaxHoldOffCycles &&
                    (flags & (kSoftwareTriggered | kBlockSum)) != (kSoftwareTriggered | kBlockSum) &&
                    (flags & kRefused) == 0;
  if (!good) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    return 0;
  }
  const unsigned wait = (flags & kShortWait) ? 1 : ((flags & kWaitLong) && !(flags & kWaitShort)) ? 500 : 10;
  // The chain stops at the first failed write. A streamed waveform needs 32 bytes per cycle, 4 per
  // sample, so 1024 samples take a 4096-byte transfer buffer.
  const bool ok = PulseBit("USB_SENDBATCH_ADDR", 1) && WriteNamed("WFA_NOFWAVEFORMS_O_ADDR", 0, waveforms) &&
                  WriteNamed("WFA_NOFSAMPLECYCLES_O_ADDR", 0, samples / 8) &&
                  WriteNamed("WFA_NOFHOLDOFFCYCLES_O_ADDR", 0, unsigned(h)) &&
                  WriteNamed("WFA_NOFPRETRIGCYCLES_O_ADDR", 0, pretrigger / 8 + 3) &&
                  WriteNamed("WFA_NOFREADOUTWAITCYCLES_O_ADDR", 0, wait) &&
                  (!(flags & kStreamed) || SetTransferBuffers(1, (samples / 8) * 32));
  if (!ok) {
    ClearAveraging();
    return 0;
  }
  m_wfa_flags = flags;
  // Whole cycles only: a request for 1027 samples is kept as 1024, matching the 128 cycles written
  // to the register.
  m_wfa_samples = samples / 8 * 8;
  m_setup_valid = 1;
  return SetBit("WFA_CONTROL_O_ADDR", 1);
}

int ZYN9000::SetupBlockSum(unsigned int samples, unsigned int pretrigger, unsigned int holdoff, unsigned int sums) {
  if (samples / 8 < 1 || samples / 8 > kMaxSampleCycles || pretrigger / 8 + 3 > kMaxPretrigCycles ||
      uint64_t(holdoff / 8) + 6 > kMaxHoldOffCycles) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    return 0;
  }
  // One register carries both lengths, cycles in the low half and sums / 4 above: 1024 samples and
  // 16 sums give 128 | 4 << 16 = 0x40080. The 20480-cycle limit keeps the low part clear of the
  // upper half.
  const bool ok = PulseBit("USB_SENDBATCH_ADDR", 1) && WriteNamed("WFA_NOFWAVEFORMS_O_ADDR", 0, 1) &&
                  WriteNamed("WFA_NOFSAMPLECYCLES_O_ADDR", 0, samples / 8 | (sums / 4) << 16) &&
                  WriteNamed("WFA_NOFHOLDOFFCYCLES_O_ADDR", 0, holdoff / 8 + 6) &&
                  WriteNamed("WFA_NOFPRETRIGCYCLES_O_ADDR", 0, pretrigger / 8 + 3) &&
                  WriteNamed("WFA_NOFREADOUTWAITCYCLES_O_ADDR", 0, 10);
  if (!ok) {
    ClearAveraging();
    return 0;
  }
  m_wfa_flags = kBlockSum;
  // Here the member counts sums, not input samples, rounded down to a multiple of four: 18 becomes
  // 16.
  m_wfa_samples = sums / 4 * 4;
  m_setup_valid = 1;
  return SetBit("WFA_CONTROL_O_ADDR", 1);
}

int ZYN9000::SetupInternal011(unsigned int samples, unsigned int pretrigger, unsigned int holdoff,
                              unsigned int sums) {
  return SetupBlockSum(samples, pretrigger, holdoff, sums);
}

int ZYN9000::WaveformAveragingArm() {
  PulseBit("USB_SENDBATCH_ADDR", 1);
  const bool software = (m_wfa_flags & kSoftwareTriggered) != 0;
  bool ok = true;
  if (IsPCIeDevice()) {
    ok = SetBit("PCIEDMA_CTRL_ADDR", 1) != 0;
    Pause(1);
    ok = ok && ClearBit("PCIEDMA_CTRL_ADDR", 1);
  }
  // The engine is stopped before its trigger bits are touched. The middle argument of WriteNamed
  // keeps the bits it has set, so the two writes raise and then drop bits 16 and 18 without
  // disturbing the others.
  ok = ok && ClearBit("WFA_CONTROL_O_ADDR", 0) && SetBit("WFA_CONTROL_O_ADDR", 1) &&
       ClearBit("TRIG_SETUP_ADDR", 16) && WriteNamed("TRIG_SETUP_ADDR", ~0x50000u, 0x50000u) &&
       WriteNamed("TRIG_SETUP_ADDR", ~0x50000u, 0);
  if (!ok) {
    if (software)
      SetDataFormat(0);
    return 0;
  }
  if (software) {
    SetDataFormat(0);
    if (!SetBit("WFA_CONTROL_O_ADDR", 5) || !SetBit("TRIG_SETUP_ADDR", 17))
      return 0;
  } else if (!ClearBit("WFA_CONTROL_O_ADDR", 5)) {
    return 0;
  }
  // Written in both directions, so a block-sum setting from an earlier arm does not carry over.
  if (!((m_wfa_flags & kBlockSum) ? SetBit("WFA_CONTROL_O_ADDR", 2) : ClearBit("WFA_CONTROL_O_ADDR", 2)))
    return 0;
  if (!WriteNamed("WFA_CONTROL_O_ADDR", ~0xC0u, 0))
    return 0;
  // Bit 0 was cleared at the start and is set last, once every other control bit is in place.
  return SetBit("WFA_CONTROL_O_ADDR", 0);
}

int ZYN9000::WaveformAveragingDisarm() {
  const bool ok = ClearBit("WFA_CONTROL_O_ADDR", 0) && ClearBit("WFA_CONTROL_O_ADDR", 1);
  const int format = SetDataFormat(0);
  return ok && format ? 1 : 0;
}

int ZYN9000::WaveformAveragingStartReadout() {
  SetDataFormat(3);
  return ClearBit("TRIG_SETUP_ADDR", 17) && PulseBit("WFA_CONTROL_O_ADDR", 3) ? 1 : 0;
}

// ready comes back as 0 or 2 and busy as 0 or 4, so test for non-zero, not for 1. A status of
// 0x00050002 gives count 5, ready 2 and busy 0. Each requested value has its own register read, so
// they can come from different moments.
int ZYN9000::WaveformAveragingGetStatus(unsigned char* ready, unsigned int* count, unsigned char* busy) {
  if (ready != nullptr)
    *ready = static_cast<unsigned char>(unsigned(ReadNamed("WFA_STATUS_ADDR")) & 2u);
  if (count != nullptr)
    *count = unsigned(ReadNamed("WFA_STATUS_ADDR")) >> 16;
  if (busy != nullptr)
    *busy = static_cast<unsigned char>(unsigned(ReadNamed("WFA_STATUS_ADDR")) & 4u);
  return 1;
}

// Needs a setup made with kStreamed and a destination with room for m_wfa_samples ints.
int ZYN9000::WaveformAveragingGetWaveform(int* destination) {
  const ReadTurn read(*this, "WaveformAveragingGetWaveform");
  if (!read.entered())
    return 0;
  if (destination == nullptr)
    return 0;
  bool ok = (m_wfa_flags & kStreamed) != 0;
  // Format, stream and trigger are prepared before the pulse on bit 3 starts the readout, and only
  // then is a page collected. The first failure skips the rest.
  ok = ok && SetDataFormat(3) && ClearBit("TRIG_SETUP_ADDR", 17) && SetStreamStatus(7) && ArmTrigger() &&
       PulseBit("WFA_CONTROL_O_ADDR", 3) && CollectDataNextPage();
  const uint8_t* stream = ok ? static_cast<const uint8_t*>(GetPtrStream()) : nullptr;
  if (stream != nullptr) {
    // No more than the transfer brought, and a record longer than that is
    // not handed out in part.
    const uint64_t bytes = uint64_t(m_wfa_samples) * sizeof(int32_t);
    if (bytes <= StreamBytes()) {
      std::memcpy(destination, stream, size_t(bytes));
    } else {
      G56_LOG(kLogError,
              "The transfer holds fewer bytes than the averaged waveform. It holds %u bytes, the waveform %llu.\n",
              StreamBytes(), static_cast<unsigned long long>(bytes));
      // Clearing the pointer makes the call return 0 while still passing through the shutdown
      // below.
      stream = nullptr;
    }
  }
  // Shutdown runs after failures too, and each step is stored separately so that one failing does
  // not skip the next.
  const bool stopped = SetStreamStatus(0) != 0;
  const bool disarmed = DisarmTrigger() != 0;
  const int format = SetDataFormat(0);
  return stream != nullptr && stopped && disarmed && format ? 1 : 0;
}

int ZYN9000::WaveformAveragingParseDataStream(unsigned int count, int* source, int** channels) {
  if (source == nullptr || channels == nullptr || channels[0] == nullptr)
    return 0;
  // memmove, because source and channels[0] may overlap or be the same buffer.
  std::memmove(channels[0], source, size_t(count) * sizeof(int));
  return 1;
}
