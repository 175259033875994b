// ZYN721 triggered streaming: the averaging engine cuts fixed-length records
// around triggers and streams each behind one header (two when interleaved).
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// A header is four 32-bit words.
constexpr unsigned kHeaderBytes = 16;
constexpr unsigned kLastPretrigExtraRevision = 15678;
constexpr unsigned kMaxRecordCycles = 2048;
// The limit applies after the two extra cycles of older firmware, so there a caller can ask for at
// most 503.
constexpr unsigned kMaxPretrigCycles = 505;
constexpr unsigned kMaxHoldoffCycles = 65535;
constexpr unsigned kTriggerModeFromHeader = 3;
constexpr unsigned kSerialFrom = 4; // the serial's digits start at its fifth character

// Completed-record counters by interleaving mode: the channels each counts.
constexpr char const* kCounters[4] = {"WFA_STATUS_ADDR2", "WFA_STATUS_ADDR3", "WFA_STATUS_ADDR4",
                                      "WFA_STATUS_ADDR5"};
// Bit c stands for channel index c: mode 1 counts indexes 0 and 2, mode 2 counts 1 and 3, any
// other mode all four.
unsigned CountedChannels(unsigned mode) { return mode == 1 ? 0x5 : mode == 2 ? 0xA : 0xF; }

// Copying the bytes avoids an unaligned 32-bit read, as the caller's header pointer may have any
// alignment.
uint32_t Word(const uint8_t* p, unsigned k) {
  uint32_t w;
  std::memcpy(&w, p + 4 * k, 4);
  return w;
}
} // namespace

int ZYN721::HasTriggeredStreamingFunctionality() {
  if (unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 15 & 1)
    return 1;
  G56_LOG(kLogWarning, "This unit's firmware does not have support for triggered streaming\n");
  return 0;
}

int ZYN721::TriggeredStreamingSetup(unsigned int nof_records, unsigned int samples_per_record,
                                    unsigned int pretrig_samples, unsigned int holdoff_samples,
                                    unsigned char channel_mask) {
  if (!HasTriggeredStreamingFunctionality()) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  const bool on = Interleaved();
  const unsigned mask = (on ? AdaptChannelsMaskToInterleavingMode(channel_mask) : channel_mask) & 0xF;
  // Samples per clock cycle. The divisions below drop the remainder, so 1030 samples without
  // interleaving make 128 cycles, and fewer than 8 make none and are refused.
  const unsigned t = on ? 16 : 8;
  const unsigned cycles = samples_per_record / t;
  const uint64_t pretrig = uint64_t(pretrig_samples / t) + (m_com_fpga_revision <= kLastPretrigExtraRevision ? 2 : 0);
  const unsigned holdoff = holdoff_samples / t;
  // A mask without a channel leaves the record reader nowhere to deliver.
  if (nof_records == 0 || cycles < 1 || cycles > kMaxRecordCycles || pretrig > kMaxPretrigCycles ||
      holdoff > kMaxHoldoffCycles || mask == 0) {
    G56_ERROR(ERROR_CODE_TRIGGEREDSTREAMING_SETUP_BAD);
    return 0;
  }
  // The low four bits of TS_SETUP_O_ADDR take the inverted mask, so a selected channel is a 0:
  // mask 0x5 is written as 0xA. Header byte and serial share this register, and each write keeps
  // the bits of the others.
  if (!(WriteNamed("WFA_NOFWAVEFORMS_O_ADDR", 0, nof_records) && WriteNamed("WFA_NOFSAMPLECYCLES_O_ADDR", 0, cycles) &&
        WriteNamed("WFA_NOFHOLDOFFCYCLES_O_ADDR", 0, holdoff) &&
        WriteNamed("WFA_NOFPRETRIGCYCLES_O_ADDR", 0, unsigned(pretrig)) &&
        WriteNamed("TS_SETUP_O_ADDR", 0xFFFFFFF0, ~mask & 0xF) && SetTriggeredStreamingHeaderRegister(0)))
    return 0;
  // Digits are gathered up to the first other character, so "ABCD0123-7" gives 123. A missing or
  // short text gives 0.
  unsigned serial = 0;
  const char* text = GetBoardSerialNumber();
  if (text != nullptr && std::strlen(text) > kSerialFrom)
    for (const char* c = text + kSerialFrom; std::isdigit(static_cast<unsigned char>(*c)); ++c)
      serial = serial * 10 + unsigned(*c - '0');
  // The control register is cleared before its bits are set. Bit 0 stays low, so nothing is armed
  // until TriggeredStreamingArm.
  if (!SetTriggeredStreamingHeaderSerial(serial) || !WriteNamed("WFA_CONTROL_O_ADDR", 0, 0) || !WfaBit(1, true) ||
      !WfaBit(8, on) || !WfaBit(11, true) || !SetDataFormat(3))
    return 0;
  // The record reader relies on these three values, so they change only once the hardware has
  // accepted the whole set-up.
  m_ts_header_factor = on ? 2 : 1;
  m_ts_mask = mask;
  // Samples take two bytes and the headers come out of the record's own length: 1024 samples leave
  // 2032 bytes, or 2016 with two headers. At least one full cycle was required above, so this
  // cannot drop below zero.
  m_ts_record_bytes = 2 * samples_per_record - kHeaderBytes * m_ts_header_factor;
  return 1;
}

int ZYN721::SetTriggeredStreamingTotalNofRecords(unsigned int nof_records) {
  if (nof_records == 0)
    G56_LOG(kLogInfo, "No limit on total number of records for triggered streaming");
  // Zero is written like any other count and means no limit.
  return WriteNamed("TS_MAX_NOF_RECORDS_TOTAL_ADDR", 0, nof_records);
}

int ZYN721::SetTriggeredStreamingHeaderRegister(char value) {
  // The cast through unsigned char stops sign extension: -1 becomes 0xFF00 and does not spill into
  // the serial's bits.
  return WriteNamed("TS_SETUP_O_ADDR", 0xFFFF00FF, unsigned(static_cast<unsigned char>(value)) << 8);
}

int ZYN721::SetTriggeredStreamingHeaderSerial(unsigned int value) {
  // Only the low 16 bits of the serial survive the shift, so 70000 is stored as 4464.
  return WriteNamed("TS_SETUP_O_ADDR", 0x0000FFFF, value << 16);
}

// Clearing bit 0 first gives a change from 0 to 1 even when it was already set.
int ZYN721::TriggeredStreamingArm() { return WfaBit(0, false) && WfaBit(0, true) ? 1 : 0; }

int ZYN721::TriggeredStreamingDisarm() {
  const bool ok = WfaBit(0, false) && WriteNamed("WFA_CONTROL_O_ADDR", 0, 0);
  // The data format goes back to 0 even if the register writes failed, but success needs both.
  const int format = SetDataFormat(0);
  return ok ? format : 0;
}

int ZYN721::TriggeredStreamingGetStatus(unsigned int* channels_flagged, unsigned int* bits_11_14,
                                        unsigned int* bits_2_5) {
  if (channels_flagged != nullptr) {
    // All selected channels must be flagged: with mask 0x5, flags 0x7 give 1 and flags 0x4 give 0.
    const unsigned flagged = unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 7 & 0xF;
    *channels_flagged = (flagged & m_ts_mask) == m_ts_mask ? 1 : 0;
  }
  // Each requested output reads the register anew, so the three values may belong to slightly
  // different moments.
  if (bits_11_14 != nullptr)
    *bits_11_14 = unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 11 & 0xF;
  if (bits_2_5 != nullptr)
    *bits_2_5 = unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 2 & 0xF;
  return 1;
}

int ZYN721::TriggeredStreamingGetNofRecordsCompleted(unsigned int channel_mask, unsigned int* nof_records) {
  if (nof_records == nullptr)
    return 0;
  // Channels that the current mode does not count are dropped silently: mask 0xF in mode 1 becomes
  // 0x5 and adds two counters.
  const unsigned counted = channel_mask & CountedChannels(m_interleaving_mode);
  unsigned total = 0;
  for (unsigned c = 0; c < 4; ++c)
    if (counted >> c & 1)
      total += unsigned(ReadNamed(kCounters[c]));
  *nof_records = total;
  return 1;
}

int ZYN721::ParseTriggeredStreamingHeader(void* header, unsigned long long* timestamp, unsigned int* channel,
                                          unsigned int* bits_4_7, int* bits_8_15, unsigned int* bits_16_31,
                                          unsigned int* word0) {
  if (header == nullptr)
    return 0;
  const uint8_t* h = static_cast<const uint8_t*>(header);
  const uint32_t w1 = Word(h, 1);
  if (word0 != nullptr)
    *word0 = Word(h, 0);
  if (bits_16_31 != nullptr)
    *bits_16_31 = w1 >> 16;
  if (bits_8_15 != nullptr)
    *bits_8_15 = int(w1 >> 8 & 0xFF);
  if (bits_4_7 != nullptr)
    *bits_4_7 = w1 >> 4 & 0xF;
  // Word 3 is the upper half: word 2 = 5 and word 3 = 1 give 4294967301.
  if (timestamp != nullptr)
    *timestamp = (uint64_t(Word(h, 3)) << 32) | Word(h, 2);
  if (channel == nullptr)
    return 1;
  *channel = w1 & 0xF;
  // The channel comes as a single set bit and not as a number, so 3 is refused, though it has been
  // stored by then. A caller that passes no channel pointer skips this check.
  return *channel == 1 || *channel == 2 || *channel == 4 || *channel == 8 ? 1 : 0;
}

int ZYN721::GetTriggeredStreamingRecords(unsigned int nof_records, void** target_buffers, void* header_buffer,
                                         unsigned int* records_read) {
  const ReadTurn read(*this, "GetTriggeredStreamingRecords");
  unsigned delivered = 0;
  // Each exit goes through here, so the caller learns how many records were delivered even when
  // the call fails.
  auto finish = [&](bool ok) {
    if (records_read != nullptr)
      *records_read = delivered;
    return ok && delivered == nof_records ? 1 : 0;
  };
  if (!read.entered() || target_buffers == nullptr || header_buffer == nullptr)
    return finish(false);
  const unsigned header_total = kHeaderBytes * (Interleaved() ? 2 : 1);
  // In mode 2 the second of the two headers is the one handed out, 16 bytes into the record.
  const unsigned mode = m_interleaving_mode, header_at = mode == 2 ? kHeaderBytes : 0;
  const uint64_t slot = uint64_t(m_ts_header_factor) * kHeaderBytes + m_ts_record_bytes;
  // What one record's header and data reach from its start: an interleaving
  // change since the set-up can put the header past the stored stride.
  const uint64_t span = std::max<uint64_t>(slot, header_at + kHeaderBytes);
  // For the shadow buffer the last record counts with its span and the earlier ones with their
  // stride: three records of stride and span 2048 need 6144 bytes.
  const uint64_t needed = std::max<uint64_t>((uint64_t(header_total) + m_ts_record_bytes) * nof_records,
                                             nof_records == 0 ? 0 : (nof_records - 1) * slot + span);
  if (m_shadow_mode && uint64_t(m_shadow_size) < needed) {
    G56_ERROR(ERROR_CODE_COLLECT_MEMORY_SHADOW_FAILED);
    return finish(false);
  }
  // Local copies of the pointers are advanced, so the caller's array keeps pointing at the start
  // of each buffer. An entry may be null as long as no record falls to that channel.
  uint8_t* targets[4];
  for (unsigned c = 0; c < 4; ++c)
    targets[c] = static_cast<uint8_t*>(target_buffers[c]);
  uint8_t* headers = static_cast<uint8_t*>(header_buffer);
  const unsigned m = m_ts_mask;
  // Starting at 3 makes index 0 the first candidate, since (3 + 1) % 4 is 0.
  unsigned last = 3;
  bool ok = true;
  while (ok && delivered < nof_records) {
    if (ReadsCancelled())
      return finish(false);
    const uint8_t* start = nullptr;
    if (m_shadow_mode) {
      start = m_shadow_buffer + delivered * slot;
    } else {
      if (!CollectDataNextPage() || GetPtrStream() == nullptr || m_hwif == nullptr)
        return finish(false);
      // One record per fetched transfer buffer: it must fit in it.
      if (span > m_hwif->GetMaxTransferSize()) {
        G56_LOG(kLogError, "A triggered streaming record (%u bytes) does not fit the transfer buffer.\n",
                unsigned(span));
        return finish(false);
      }
      start = static_cast<const uint8_t*>(GetPtrStream());
    }
    const uint8_t* header = start + header_at;
    const uint8_t* data = start + m_ts_header_factor * kHeaderBytes;
    unsigned channel = 4;
    if (m_trigger_mode == int(kTriggerModeFromHeader)) {
      const unsigned field = Word(header, 1) & 0xF;
      // An unknown field falls back to index 0 and clears ok, so this record is still delivered
      // there, the loop then ends and the call returns 0.
      channel = field == 1 ? 0 : field == 2 ? 1 : field == 4 ? 2 : field == 8 ? 3 : 0;
      ok = channel != 0 || field == 1;
    } else if (mode == 1 || mode == 2) {
      const unsigned first = mode == 1 ? 0 : 1, second = first + 2;
      // Two channels take turns, with mask bits 0-1 enabling the first and bits 2-3 the second.
      // Mode 1 with mask 0x5 gives 0, 2, 0, 2; with mask 0x1 it stays on 0.
      if (last != first && (m & 3))
        channel = first;
      else if (m & 12)
        channel = second;
      else if (m & 3)
        channel = first;
    } else {
      // Round robin from the channel after the last one: mask 0xA gives 1, 3, 1, 3. An empty mask
      // leaves the channel at 4.
      for (unsigned step = 1; step <= 4 && channel == 4; ++step)
        if (m >> ((last + step) % 4) & 1)
          channel = (last + step) % 4;
    }
    // The value 4 means no channel was found and must be tested first, as targets has only four
    // entries.
    if (channel == 4 || targets[channel] == nullptr) {
      G56_LOG(kLogError, "No target buffer for triggered streaming record %u.\n", delivered);
      return finish(false);
    }
    // One header per record is handed out even when two are stored, so header_buffer needs 16
    // bytes for each requested record.
    std::memcpy(headers, header, kHeaderBytes);
    headers += kHeaderBytes;
    // No size is known for the target, so each buffer must have room for m_ts_record_bytes times
    // the records that fall to its channel.
    std::memcpy(targets[channel], data, m_ts_record_bytes);
    targets[channel] += m_ts_record_bytes;
    last = channel;
    ++delivered;
  }
  return finish(ok);
}
