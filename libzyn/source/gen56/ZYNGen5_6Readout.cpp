// DRAM page readout, GetData, multi-record acquisition and streaming of the
// Gen5/6 devices. Every size from the board, the caller or the transport is
// checked before it divides, indexes or sizes a copy.
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"
#include "transfer/PortDump.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Moves sample data from the board's DRAM into host memory and sets up the record layout it is
// read by. Paged reads meet in CollectDataPage, which keeps one window of DRAM words cached and
// leaves m_data_pointer on the requested word for the parser; raw dumps and streaming talk to
// m_hwif directly. GetDataInternal walks the requested records through
// MultiRecordGetRecordInternal, which keeps its place between calls in m_page_count,
// m_read_pointer and m_last_record. Page count, record size and slot length come from a record
// set-up, so that has to run before records are read. Paged reads and dumps book what they ask of
// the board in m_owed, so that leftovers of a failed read can be taken before the next one.
constexpr unsigned int kLastDramAddress = 0xFFFFFF;
// Stands in m_cache_first for a cache that holds no window. It lies above the 24-bit address
// space, so it cannot be mistaken for a real first address.
constexpr unsigned int kEmpty = 0xFFFFFFFF;
// Marks m_mrinfo[9] once MultiRecordSetupGP has filled the table. SetTransferBuffers zeroes the
// table, and MemoryDumpRecords refuses to run without the mark.
constexpr unsigned int kInfoValid = 0x01010101;
constexpr uint64_t kMaxDataEPBytes = 0x100000;
constexpr unsigned int kMaxChannels = 8;
constexpr char kDeprecated[] = "This function is deprecated. Consult API user guide for replacement.\n";

// Rounds up, so CeilDiv(1000, 128) is 8. The divisor must not be 0; callers check it or choose
// another path first.
inline uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
// The % operator takes the sign of its left operand; this brings the result into 0..m-1, so
// PositiveMod(-1, 8) is 7. Ring addresses are stepped backwards with it.
inline int64_t PositiveMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }
} // namespace

// ---- Page cache ----

int ZYNGen5_6::CollectDataPage(unsigned int first, unsigned int last) {
  // Makes the words first..last (both inclusive, in DRAM words) readable at m_data_pointer. A
  // request inside the cached window costs no transfer; otherwise a larger window is fetched,
  // because the neighbouring pages are usually asked for next. A return of 0 means m_data_pointer
  // must not be parsed.
  const unsigned int bpw = BytesPerWord();
  // A window covers the whole request: nothing lies past the 24-bit space.
  if (bpw == 0 || last < first || last > kLastDramAddress) {
    G56_ERROR(ERROR_CODE_COLLECT_DP_BAD_PAGESIZE);
    G56_LOG(kLogError, "CollectDataPage failed has bad page size.\n");
    return 0;
  }
  // The whole request has to lie inside the window. One that straddles its end is fetched anew
  // rather than pieced together from two windows.
  if (m_cache_first != kEmpty && m_cache_first <= first && last <= m_cache_last) {
    m_data_pointer = m_stream_buffer + size_t(bpw) * (first - m_cache_first);
    return 1;
  }
  if (m_shadow_mode) {
    // An m_cache_last of 0 is taken as a shadow that has no DRAM address yet. The first request
    // then fixes which address the shadow's first byte stands for, and later requests must fall
    // inside that window, so a shadowed read has to begin at its lowest address.
    if (m_cache_last == 0) {
      // The request must be smaller than the shadow; one of exactly the shadow's size is refused
      // too.
      if ((uint64_t(last) + 1 - first) * bpw >= m_shadow_size) {
        G56_LOG(kLogError, "Memory shadow too small for request (addr range %08X:%08X) (mssize = %d bytes)", first,
                last, m_shadow_size);
        G56_ERROR(ERROR_CODE_COLLECT_MEMORY_SHADOW_FAILED);
        return 0;
      }
      // With a 4096-byte shadow, 16-byte words and a first address of 0x100, the window becomes
      // 0x100..0x1FF.
      m_cache_first = first;
      m_stream_buffer = m_data_pointer = m_shadow_buffer;
      m_stream_bytes = 0;
      // The window ends at the shadow's last whole word.
      m_cache_last = first + m_shadow_size / bpw - 1;
      return 1;
    }
    G56_LOG(kLogError, "Address request outside of memory shadow (addr range %08X:%08X) (ms addr range %08X:%08X)",
            first, last, m_cache_first, m_cache_last);
    G56_ERROR(ERROR_CODE_COLLECT_MEMORY_SHADOW_FAILED);
    return 0;
  }
  // The last address worth fetching.
  int64_t lim;
  if (m_multirecord_mode == 0) {
    // With 1000 words in the record and 128 to a page there are 8 pages; after 3 of them the fetch
    // may reach 8 - 3 + 1 = 6 pages ahead. The extra page is needed because a read that starts
    // inside a page runs on into the next one.
    const uint64_t pages =
        m_words_per_page == 0 ? 0 : CeilDiv(uint64_t(m_words_after_trig) + m_pretrig_words, m_words_per_page);
    lim = std::min<int64_t>(m_dram_end,
                            int64_t(first) + int64_t(m_dram_words_per_page) * (int64_t(pages) - m_page_count + 1));
  } else {
    // In multi-record mode the limit is the end of the acquired records, since slots beyond them
    // hold nothing worth caching. Once an acquisition with mode bit 2 has looped, a current record
    // past the acquired count is valid too, so the limit moves to the end of the last configured
    // record.
    uint64_t n = m_acquired_records;
    if ((m_multirecord_mode & 2) && m_looped && m_current_record >= n)
      n = m_nof_records;
    // A record slot is its pages plus two header words, the same length that
    // MultiRecordGetRecordInternal computes.
    lim = int64_t(m_dram_start) + int64_t(n * (uint64_t(m_PagesPerRecord) * m_dram_words_per_page + 2));
  }
  const uint64_t need = uint64_t(last) - first + 1;
  // Without a transport max_words is 0. As need is at least 1, the test below then fails before
  // m_hwif is used.
  const uint64_t max_words = m_hwif != nullptr ? m_hwif->GetMaxTransferSize() / bpw : 0;
  const int64_t span = lim - int64_t(first);
  uint64_t count = 0;
  uint64_t window_last = 0;
  unsigned int shift = 0;
  bool fails = m_cache_size == 0 || need > max_words;
  if (!fails) {
    // Near the limit the window is cut to what is left, in blocks of 32 words: a span of 40 gives
    // (40 + 32) / 32 * 32 = 64 words. Further away, or when the limit lies before the request, it
    // is the request rounded up to whole cache sizes.
    if (span >= 0 && uint64_t(span) < m_cache_size)
      count = std::max<uint64_t>((uint64_t(span) + 32) / 32 * 32, CeilDiv(need, 32) * 32);
    else
      count = CeilDiv(need, m_cache_size) * m_cache_size;
    // A window covers the request and fits one transfer.
    if (count > max_words)
      count = max_words;
    window_last = uint64_t(first) - 1 + count;
    // A window running past the top of the address space is slid down instead of shortened. For
    // first 0xFFFFF0 and 32 words the end would be 0x100000F, which is 0x10 too far, so the fetch
    // starts at 0xFFFFE0 and shift remembers the 0x10 words now lying before the request.
    if (window_last > kLastDramAddress) {
      const uint64_t over = window_last - kLastDramAddress;
      if (over > first) {
        fails = true;
      } else {
        shift = unsigned(over);
        first -= shift;
        window_last = kLastDramAddress;
      }
    }
  }
  if (fails || count == 0) {
    G56_ERROR(ERROR_CODE_COLLECT_DP_BAD_PAGESIZE);
    G56_LOG(kLogError, "CollectDataPage failed has bad page size.\n");
    InvalidateCache();
    m_data_pointer = m_stream_buffer;
    return 0;
  }
  const int bytes = int(count * bpw);
  int result = 0;
  // The old count goes before the buffer is handed over, so that a failed read does not leave a
  // size that CopyStream would believe.
  m_stream_bytes = 0;
  // A closing device takes no further transfer: the read fails as one
  // that could not start.
  if (ReadsCancelled()) {
    G56_ERROR(ERROR_CODE_COLLECT_DP_FAILED_RDI);
    G56_LOG(kLogError, "CollectDataPage failed in ReceiveDataInit.\n");
  } else if (!TakeOwedOrRefuse("CollectDataPage")) {
    G56_ERROR(ERROR_CODE_COLLECT_DP_FAILED_RDI);
  } else if (!zyn::HwifSucceeded(m_hwif->ReceiveDataInit(bytes, 1))) {
    // The receive is set up before the board is told to send, so the transport is ready when the
    // data comes.
    G56_ERROR(ERROR_CODE_COLLECT_DP_FAILED_RDI);
    G56_LOG(kLogError, "CollectDataPage failed in ReceiveDataInit.\n");
  } else {
    // The debt is booked before the command goes out. Should the read fail after that, the bytes
    // still on their way are already accounted for.
    m_owed.Asked(uint64_t(bytes));
    if (!SendProcessorCommand(PCC_READ_MEMORY, first, unsigned(window_last), 0)) {
      G56_ERROR(ERROR_CODE_COLLECT_DP_FAILED_SPC);
      G56_LOG(kLogError, "CollectDataPage failed in SendProcessorCommand.\n");
      // The command was not accepted, so the prepared receive is withdrawn and the booking closed
      // as dropped.
      m_hwif->ReceiveDataAbort();
      m_owed.CountDropped();
    } else if ((result = m_owed.Receive(bytes, &m_stream_buffer)) == 0) {
      G56_ERROR(ERROR_CODE_COLLECT_DP_FAILED_RDF);
      G56_LOG(kLogError, "CollectDataPage failed in ReceiveDataFinish.\n");
    }
  }
  if (!result) {
    // What the board still owes stays the device's, however the read
    // ended: the next read or the close takes it first.
    InvalidateCache();
    m_data_pointer = m_stream_buffer;
    return 0;
  }
  m_cache_first = first;
  // Rounding to blocks may fetch words beyond the limit, which can belong to records still to be
  // acquired. They are kept out of the cached range, so a later request for them goes to the board
  // again. The requested words are included even when the limit lies before them.
  m_cache_last = unsigned(
      std::min<int64_t>(int64_t(window_last), std::max<int64_t>(lim, int64_t(first) + int64_t(need) - 1 + shift)));
  // Skips the words that were put before the request when the window was slid down.
  m_data_pointer = m_stream_buffer + size_t(bpw) * shift;
  return result;
}

// Makes page reads take their data from a caller's copy of the DRAM instead of the board; a null
// buffer goes back to the board. The buffer is not copied, so it must outlive its use as a shadow.
int ZYNGen5_6::MemoryShadow(void* buffer, unsigned int bytes) {
  if (buffer != nullptr) {
    m_shadow_mode = 1;
    m_shadow_buffer = static_cast<uint8_t*>(buffer);
    m_shadow_size = bytes;
    G56_LOG(kLogInfo, "Memory Shadow enabled. On memory location 0x%016llX sized %d bytes.\n",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)), bytes);
  } else {
    m_shadow_mode = 0;
    m_shadow_buffer = nullptr;
    m_shadow_size = 0;
    G56_LOG(kLogInfo, "Memory Shadow disabled.\n");
  }
  // The cached window points into the previous source, so it goes in both cases. This also lets
  // the next request place a new shadow.
  InvalidateCache();
  return 1;
}

// ---- Single-record readout ----

int ZYNGen5_6::CollectDataNextPage() {
  // This call, the prefetch variant and the internal one nest, and each takes its own ReadTurn, so
  // the turn has to admit a read started from inside another.
  const ReadTurn read(*this, "CollectDataNextPage");
  if (!read.entered())
    return 0;
  return CollectDataNextPageWithPrefetch(0x10000);
}

// The size counts transfer buffers and matters when streaming is active; a paged read ignores it.
// Records of a multi-record set-up are not read this way and give 0.
int ZYNGen5_6::CollectDataNextPageWithPrefetch(unsigned int size) {
  const ReadTurn read(*this, "CollectDataNextPageWithPrefetch");
  if (!read.entered())
    return 0;
  m_samples_to_deliver = m_words_per_page * m_samples_per_word;
  if (m_stream_status != 0)
    return CollectDataStream(size);
  if (m_multirecord_mode != 0)
    return 0;
  // Paged reads without caller buffers unpack the first two channels into the device's own
  // buffers, as 4-byte samples. GetDataInternal points the same entries elsewhere while it runs,
  // so they are set anew here.
  m_channel32[0] = static_cast<uint32_t*>(GetPtrData(1));
  m_channel32[1] = static_cast<uint32_t*>(GetPtrData(2));
  m_output_width = 4;
  m_channel_mask = 3;
  return CollectDataNextPageInternal(0, 0);
}

// Reads the next page of a single record. The first call, or a restart, works out from the trigger
// registers where the record begins in the DRAM ring; later calls go on from m_page_address with
// the same offset inside the page. Trigger delay, word offset and pre-trigger length are turned
// into cycles, each rounded up.
int ZYNGen5_6::CollectDataNextPageInternal(unsigned int word_offset, unsigned char restart) {
  const ReadTurn read(*this, "CollectDataNextPageInternal");
  if (!read.entered())
    return 0;
  const unsigned int g = m_words_per_cycle, d = m_dram_words_per_page;
  // Ensures that a page holds at least one whole cycle, so per_page below cannot be 0.
  if (g == 0 || d == 0 || m_words_per_page < g)
    return 0;
  const int64_t ring = int64_t(m_dram_end) - int64_t(m_dram_start);
  if (ring <= 0)
    return 0;
  if (m_page_count == 0 || restart) {
    m_overflow = 0;
    int64_t cycle = int64_t(CeilDiv(m_trigger_delay_words, g)) + int64_t(CeilDiv(word_offset, g)) -
                    int64_t(CeilDiv(m_pretrig_words, g)) + int64_t(unsigned(ReadNamed("TRIG_INFO_0_ADDR")));
    // Up to the point where m_dram_start is added, page is relative to the start of the ring,
    // which lets it be wrapped with a plain modulus.
    int64_t page = int64_t(unsigned(ReadNamed("TRIG_INFO_1_ADDR"))) * d;
    LatchTriggerTime(unsigned(ReadNamed("TRIG_INFO_6_ADDR")), unsigned(ReadNamed("TRIG_INFO_7_ADDR")));
    // Whole pages of cycles at once rather than one page per round.
    const int64_t per_page = m_words_per_page / g;
    // A start before the trigger page moves back by whole pages until the cycle is no longer
    // negative. With 64 cycles to a page and cycle -70, back is (70 + 63) / 64 = 2, so the page
    // moves back by two and cycle becomes 58.
    if (cycle < 0) {
      const int64_t back = (-cycle + per_page - 1) / per_page;
      page = PositiveMod(PositiveMod(page, ring) - back * int64_t(d), ring);
      cycle += back * per_page;
    }
    page += m_dram_start;
    // The same in the other direction: with 64 cycles to a page, cycle 130 moves on two pages and
    // leaves 2. Afterwards cycle lies in 0..per_page-1, as ParseSampleData needs for an offset
    // inside one page.
    if (cycle >= per_page) {
      const int64_t forward = cycle / per_page;
      page = m_dram_start + PositiveMod(page - m_dram_start + forward * int64_t(d), ring);
      cycle -= forward * per_page;
    }
    m_cycle_offset = cycle;
    m_page_address = unsigned(page);
    const unsigned int v = unsigned(ReadNamed("TRIG_INFO_2_ADDR")) & 0xFF;
    m_triggered_channel = (v & 0xA) != 0 ? 2 : 1;
    // The low four bits of TRIG_INFO_2 place the trigger inside a cycle. With two words per cycle
    // and more than one sample per word, the values 2, 4 and 8 give positions 1, 2 and 3, and
    // anything else gives 0.
    const unsigned int r = v & 0xF;
    if (g == 1) {
      m_sub_position = m_samples_per_word == 1 ? 0 : (r > 2 ? 1 : 0);
    } else if (g == 2) {
      if (m_samples_per_word == 1)
        m_sub_position = (v & 0xA) != 0 ? 1 : 0;
      else
        m_sub_position = r == 4 ? 2 : r == 8 ? 3 : r == 2 ? 1 : 0;
    }
    // The trigger's sample index in the record: 100 pre-trigger words of 2 samples put it at
    // sample 200.
    m_trig_point = m_samples_per_word * m_pretrig_words;
  }
  if (!CollectDataPage(m_page_address, m_page_address + d - 1))
    return 0;
  const unsigned int page_samples = m_words_per_page * m_samples_per_word;
  const unsigned int limit = std::min(page_samples, m_samples_to_deliver);
  const int done = ParseSampleData(unsigned(m_cycle_offset), m_sub_position, 0, limit);
  ++m_page_count;
  m_page_address += d;
  if (m_page_address > m_dram_end)
    m_page_address = m_dram_start;
  // A record that begins inside a page leaves that page short, so the rest comes from the start of
  // the next one, written behind the samples already unpacked. m_page_address stays on that next
  // page, because the following call reads its remainder.
  if (done >= 0 && unsigned(done) < page_samples) {
    if (!CollectDataPage(m_page_address, m_page_address + d - 1))
      return 0;
    ParseSampleData(0, 0, unsigned(done), limit);
    return 1;
  }
  return 1;
}

void* ZYNGen5_6::GetPtrStream() { return m_stream_buffer; }

// The transfer buffers may have changed since an averaging set-up sized the
// record, and a transfer may end early: never read past the bytes that arrived.
bool ZYNGen5_6::CopyStream(void* out, uint64_t bytes) {
  // Copies out the last received transfer, but only as far as it is known to have arrived; on
  // refusal the target is left untouched.
  const void* stream = GetPtrStream();
  if (stream == nullptr || bytes > StreamBytes()) {
    G56_LOG(kLogError,
            "The transfer holds fewer bytes than the averaged waveform. It holds %u bytes, the waveform %llu.\n",
            StreamBytes(), static_cast<unsigned long long>(bytes));
    return false;
  }
  std::memcpy(out, stream, size_t(bytes));
  return true;
}

// ---- GetData ----

int ZYNGen5_6::GetData(void** buffers, unsigned int buffer_size, unsigned char bytes_per_sample,
                       unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                       unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  // The three public forms differ in which side outputs they pass on; a null header or timestamp
  // pointer switches that output off.
  return GetDataInternal(buffers, nullptr, nullptr, buffer_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYNGen5_6::GetDataWH(void** buffers, void* headers, unsigned int buffer_size, unsigned char bytes_per_sample,
                         unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                         unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(buffers, headers, nullptr, buffer_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYNGen5_6::GetDataWHTS(void** buffers, void* headers, void* timestamps, unsigned int buffer_size,
                           unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                           unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                           unsigned char transfer_mode) {
  return GetDataInternal(buffers, headers, timestamps, buffer_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

// Copies a range of records into one buffer per channel, record after record without gaps. The
// buffers table is indexed by channel, and entries outside channel_mask are not read. buffer_size
// counts samples per channel, not bytes; headers take 32 bytes and timestamps 8 bytes per record,
// and their sizes are not checked here.
int ZYNGen5_6::GetDataInternal(void** buffers, void* headers, void* timestamps, unsigned int buffer_size,
                               unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                               unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                               unsigned char transfer_mode) {
  const ReadTurn read(*this, "GetData");
  if (!read.entered())
    return 0;
  const int nch = GetNofChannels();
  // The pointer tables hold eight channels.
  if (nch < 0 || unsigned(nch) > kMaxChannels || buffers == nullptr)
    return 0;
  // A read of no channel of the device delivers nothing.
  if ((channel_mask & ((1u << unsigned(nch)) - 1)) == 0) {
    G56_LOG(kLogError, "GetData channel mask 0x%02X names no channel of the device.\n", unsigned(channel_mask));
    return 0;
  }
  // m_parser_widths has one bit for each sample size in bytes that the parser can write, so a size
  // of 2 needs bit 2. The bound keeps the shift within the type.
  if (bytes_per_sample >= 8 || !(m_parser_widths & (1u << bytes_per_sample))) {
    G56_ERROR(ERROR_CODE_GETDATA_TRANSFER_SETTINGS_BAD);
    G56_LOG(kLogError, "GetData bad transfer setting.\n");
    return 0;
  }
  if (transfer_mode == 1)
    nof_samples = 1;
  // Every record read lands after the previous one in each channel buffer.
  zyn::transfer::BoundedWriter writer(buffer_size, bytes_per_sample);
  // The whole call is measured before anything is read: 10 records of 1000 samples need a
  // buffer_size of 10000. Outside multi-record mode one record is delivered, whatever nof_records
  // says.
  const uint64_t records_written = m_multirecord_mode != 0 ? nof_records : 1;
  if (!writer.Admit(records_written * nof_samples)) {
    G56_LOG(kLogError, "%s", writer.Refusal());
    G56_ERROR(ERROR_CODE_GETDATA_TARGET_BUFFER_SIZE_SPEC_TOO_SMALL);
    return 0;
  }
  // Computed in 64 bits, so that a start record near the top of the range cannot wrap round to a
  // small end record.
  const uint64_t end_record = uint64_t(start_record) + nof_records;
  if (m_multirecord_mode != 0 && (nof_records == 0 || end_record > 0xFFFFFFFFull)) {
    G56_ERROR(ERROR_CODE_GETDATA_ENDRECORDNUMBER_TOO_HIGH);
    G56_LOG(kLogError, "GetData end record number too high.\n");
    return 0;
  }
  m_samples_to_deliver = nof_samples;
  // The board is asked again when the known count is too small. A shadow has no board state to ask
  // for, and in a looped acquisition the count does not tell which slots are valid.
  if (!m_shadow_mode && !((m_multirecord_mode & 2) && m_looped) && end_record > m_acquired_records) {
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
    if (end_record > m_acquired_records) {
      G56_LOG(kLogError, "Failed to verify triggered status of desired records: %d to %d (m_acquired_records = %d)\n",
              start_record, unsigned(end_record), m_acquired_records);
      G56_ERROR(ERROR_CODE_GETDATA_FAILED_VERIFY_TRIGGERED_RECORD_STATUS);
      return 0;
    }
  }
  if (m_shadow_mode)
    G56_LOG(kLogInfo,
            "Called GetData in MemoryShadow mode to get records: %d -> %d (%d samples per record with offset %d)\n",
            start_record, unsigned(end_record - 1), nof_samples, start_sample);
  // CollectDataPage uses this to decide how far a looped acquisition may be cached.
  m_current_record = start_record;
  int result = 1;
  if (transfer_mode == 0) {
    if (m_multirecord_mode != 0) {
      if (uint64_t(start_sample) + nof_samples > m_record_size) {
        G56_ERROR(ERROR_CODE_GETDATA_SAMPLE_SETTING_GT_RECORDSIZE);
        G56_LOG(kLogError, "GetData attempting to read data outside of record.\n");
        result = 0;
      }
    } else if (m_samples_per_word == 0 || CeilDiv(nof_samples, m_samples_per_word) > m_buffer_words) {
      G56_ERROR(ERROR_CODE_GETDATA_TRANSFER_SETTINGS_BAD);
      G56_LOG(kLogError, "GetData bad transfer setting.\n");
      result = 0;
    }
  }
  if (m_samples_per_word == 0)
    result = 0;
  const unsigned int saved_width = m_output_width;
  m_channel_mask = channel_mask;
  m_output_width = bytes_per_sample;
  unsigned char order[kMaxChannels] = {0, 1, 2, 3, 4, 5, 6, 7};
  void* pointers[kMaxChannels] = {};
  // Keeps the device's own buffers, to put them back in the parser's entries after the loop.
  void* own[kMaxChannels] = {};
  for (int i = 0; i < nch; ++i) {
    pointers[i] = own[i] = GetPtrData(unsigned(i) + 1);
    if (channel_mask & (1u << i)) {
      if (buffers[i] == nullptr) {
        G56_ERROR(ERROR_CODE_GETDATA_BUFFERPOINTERS_NULL);
        G56_LOG(kLogError, "GetData got null buffer pointer.\n");
        return 0;
      }
      pointers[i] = buffers[i];
    }
  }
  // The parser's entries need not be in channel order: order[i] names the entry that receives
  // channel i. The advance in the loop and the clean-up at the end have to use the same mapping.
  GetChannelOrder(order);
  m_span_missed = false;
  for (int i = 0; i < nch; ++i) {
    const unsigned e = order[i] % kMaxChannels;
    m_channel32[e] = static_cast<uint32_t*>(pointers[i]);
    m_channel16[e] = static_cast<uint16_t*>(pointers[i]);
    m_channel8[e] = static_cast<uint8_t*>(pointers[i]);
    // A channel outside the mask gets an empty span, so no room is offered for it.
    m_channel_span[e] = (channel_mask & (1u << i)) ? writer.Span(pointers[i]) : zyn::transfer::SampleSpan();
  }
  unsigned int last_record = 0;
  bool run = result != 0;
  if (m_multirecord_mode != 0) {
    last_record = unsigned(end_record - 1);
    if (last_record >= m_nof_records) {
      G56_ERROR(ERROR_CODE_GETDATA_ENDRECORDNUMBER_TOO_HIGH);
      G56_LOG(kLogError, "GetData end record number too high.\n");
      result = 0;
      run = false;
    }
  } else {
    // Without multi-record mode the loop runs once, for record 0.
    start_record = 0;
    last_record = 0;
  }
  // This is the divisor of the page count in the loop, so a value of 0 ends the call before the
  // first round.
  const uint64_t page_samples = uint64_t(m_words_per_page) * m_samples_per_word;
  if (page_samples == 0)
    run = false, result = 0;
  unsigned int k = 0;
  // The counter is 64 bits wide, so the loop still ends when last_record is the largest 32-bit
  // value.
  for (uint64_t r = start_record; run && r <= last_record; ++r, ++k) {
    m_samples_to_deliver = nof_samples;
    unsigned int collected = 0;
    while (result && collected < nof_samples) {
      unsigned int got = 0;
      // The first round of a record passes restart, which makes its header be read again; later
      // rounds continue. The limit is the pages still needed, rounded up: for 1000 samples and 256
      // to a page it is 4 at first, and 2 once 512 have arrived.
      const int res =
          MultiRecordGetRecordInternal(int(r), start_sample / m_samples_per_word, collected == 0 ? 1 : 0,
                                       unsigned((nof_samples + page_samples - 1 - collected) / page_samples), &got);
      collected += got;
      // The parser may produce at most what the caller's buffers still take.
      m_samples_to_deliver = nof_samples - std::min(collected, nof_samples);
      if (collected > buffer_size) {
        G56_LOG(kLogError,
                "Target buffer size of size = %u too small for SamplesCollected = %u (added from last page = %u "
                "samples).\n",
                buffer_size, collected, got);
        G56_ERROR(ERROR_CODE_GETDATA_TARGET_BUFFER_SIZE_SPEC_TOO_SMALL);
        result = 0;
      } else {
        // The samples were counted before this test, so the pointers below still advance past
        // whatever a failing round delivered.
        result = res != 0;
      }
      if (got == 0 && result)
        result = 0; // no progress: the record holds no more samples
      if (m_span_missed && result) {
        G56_LOG(kLogError, "GetData: the unpacking reached past a buffer stated as %u samples.\n", buffer_size);
        G56_ERROR(ERROR_CODE_GETDATA_TARGET_BUFFER_SIZE_SPEC_TOO_SMALL);
        result = 0;
      }
      for (int i = 0; i < nch; ++i) {
        if (!(channel_mask & (1u << i)))
          continue;
        // The pointers move by samples and the span by bytes. Both have to advance by the same
        // amount, or the span would no longer describe where the parser writes next.
        const unsigned e = order[i] % kMaxChannels;
        m_channel32[e] += got;
        m_channel16[e] += got;
        m_channel8[e] += got;
        m_channel_span[e] = m_channel_span[e].Tail(uint64_t(got) * bytes_per_sample);
      }
    }
    // Runs once per record, after its last round. The header kept in m_record_header is
    // overwritten by the next record, so it has to be copied here.
    if (headers != nullptr && m_record_header != nullptr)
      std::memcpy(static_cast<uint8_t*>(headers) + 32 * size_t(k), m_record_header, 32);
    if (timestamps != nullptr) {
      const uint64_t time = GetTrigTime();
      std::memcpy(static_cast<uint8_t*>(timestamps) + 8 * size_t(k), &time, 8);
    }
    if (!result)
      run = false;
  }
  // m_cache_size counts DRAM words while SetCacheSize takes bytes, hence the product.
  if (!m_shadow_mode)
    SetCacheSize(BytesPerWord() * m_cache_size);
  // A later page read unpacks into entries it does not set itself: none may
  // still point where this call left off in the caller's buffers.
  for (int i = 0; i < nch; ++i) {
    const unsigned e = order[i] % kMaxChannels;
    m_channel32[e] = static_cast<uint32_t*>(own[i]);
    m_channel16[e] = static_cast<uint16_t*>(own[i]);
    m_channel8[e] = static_cast<uint8_t*>(own[i]);
  }
  for (auto& span : m_channel_span)
    span = zyn::transfer::SampleSpan();
  // Makes a following page read start from the trigger registers again instead of continuing at a
  // page position left by this call.
  m_page_count = 0;
  m_output_width = saved_width;
  return result;
}

// ---- Raw dump ----

bool ZYNGen5_6::TransferSizeCarried(char const* operation, uint64_t transfer_bytes) {
  // Uses m_hwif without a test, so callers check it for null first.
  const unsigned int max = m_hwif->GetMaxTransferSize();
  // The receive takes its size as int.
  if (max == 0 || max > unsigned(INT32_MAX)) {
    G56_LOG(kLogError, "%s: the transport reports no usable transfer size (%u bytes).\n", operation, max);
    return false;
  }
  if (transfer_bytes > max) {
    G56_LOG(kLogError, "%s: a transfer of %llu bytes is more than the %u bytes the transport carries in one.\n",
            operation, static_cast<unsigned long long>(transfer_bytes), max);
    return false;
  }
  return true;
}

int ZYNGen5_6::MemoryDump(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes,
                          unsigned int transfer_size) {
  // A refusal reports no bytes read, whatever the count held before.
  if (bytes != nullptr)
    *bytes = 0;
  // The largest possible limit means the caller receives the whole range it named.
  return DumpWords(first, last, buffer, bytes, transfer_size, UINT64_MAX);
}

// Reads first..last (inclusive, in DRAM words) in transfers of a fixed size and copies at most
// wanted_bytes of it. A transfer_size of 0 means the largest the transport has; 0xFFFFFFFF means
// the same but leaves out the last, partial transfer. If a transfer fails midway, the return is 0
// and *bytes tells how much was copied before it.
int ZYNGen5_6::DumpWords(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes,
                         unsigned int transfer_size, uint64_t wanted_bytes) {
  const ReadTurn read(*this, "MemoryDump");
  if (!read.entered())
    return 0;
  if (buffer == nullptr || bytes == nullptr || m_hwif == nullptr)
    return 0;
  const bool largest = transfer_size == 0 || transfer_size == 0xFFFFFFFF;
  const unsigned int t = largest ? m_hwif->GetMaxTransferSize() : transfer_size;
  const unsigned int bpw = BytesPerWord();
  // Whole DRAM words per transfer. A transfer size smaller than one word gives 0, which is refused
  // below.
  const uint64_t chunk = bpw == 0 ? 0 : t / bpw;
  // A refused dump asks the board for nothing: the whole window is checked
  // before the first request, which the board would answer all the same.
  unsigned int end = 0;
  if (chunk != 0 && first <= last && !GetDRAMPhysEndAddr(&end)) {
    G56_LOG(kLogError, "MemoryDump: the end address of the DRAM could not be read.\n");
    G56_ERROR(ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS);
    return 0;
  }
  // The transport moves whole packets: the board is asked for the range
  // widened to whole packets (past its end, or before its start at the top
  // of the DRAM) and the caller receives exactly its range, or the part of
  // it its buffer was sized for.
  zyn::PacketWindow w;
  if (chunk == 0 || last < first || end < last ||
      !zyn::WidenToPackets(bpw, m_hwif->GetTLPSize(), end, first, last, w)) {
    G56_LOG(kLogError, "MemoryDump: Tried to read address that is outside the DRAM\n");
    G56_ERROR(ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS);
    return 0;
  }
  *bytes = 0;
  const bool final_wanted = transfer_size != 0xFFFFFFFF;
  // MemoryDumpRecords reads more than its caller asked for; this limit keeps the surplus out of
  // the buffer.
  w.wanted = std::min(w.wanted, wanted_bytes);
  const uint64_t total = w.last - w.first + 1;
  // 1000 words in chunks of 256 make 3 whole chunks and a rest of 232.
  const uint64_t chunks = total / chunk, rest = total % chunk;
  // A range shorter than one chunk is checked by its own size, so a small read is not refused on
  // account of a large transfer_size.
  const uint64_t chunk_bytes = std::min(chunk, total) * bpw;
  if (!TransferSizeCarried("MemoryDump", chunk_bytes))
    return 0;
  // Nothing is asked of a board that still owes an earlier read.
  if (!TakeOwedOrRefuse("MemoryDump")) {
    G56_LOG(kLogError, "MemoryDump: Failed step 1.\n");
    return 0;
  }
  G56_LOG(kLogInfo, "MemoryDump: Scheduling read for %d chunks of %d bytes each.\n", unsigned(chunks),
          unsigned(chunk_bytes));
  if (chunks != 0 && !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(chunk_bytes), unsigned(chunks)))) {
    G56_LOG(kLogError, "MemoryDump: Failed step 1.\n");
    return 0;
  }
  const unsigned int probe = unsigned(ra("TEMPERATURE_LIMIT_0_ADDR"));
  for (int k = 0; k < 16 && ReadRegister(probe) == 0; ++k)
    G56_LOG(kLogWarning, "MemoryDump: ReadRegister failed once.\n");
  // Without the final read the board is asked for the whole chunks only: a
  // rest it sent and nobody took would go into the next read.
  const uint64_t asked_last = final_wanted || rest == 0 ? w.last : w.first + chunks * chunk - 1;
  if (final_wanted || chunks != 0) {
    // What the read takes of the window.
    m_owed.Asked(chunks * chunk_bytes + (final_wanted ? rest * bpw : 0));
    for (int k = 0; k < 16 && !SendProcessorCommand(PCC_READ_MEMORY, unsigned(w.first), unsigned(asked_last), 0); ++k)
      G56_LOG(kLogWarning, "MemoryDump: ProcCmd COLLECT_DATA (StartAddress = %08X : EndAddress = %08X)\n",
              unsigned(w.first), unsigned(asked_last));
  }
  // The window cuts off what was added by widening to packets and returns the number of bytes it
  // copied, so *bytes counts what the caller received and not what was transferred.
  auto take = [&](const unsigned char* p, uint64_t n) { *bytes += unsigned(w.Take(buffer, p, n)); };
  for (uint64_t c = 0; c < chunks; ++c) {
    unsigned char* p = nullptr;
    if (ReadsCancelled() || !m_owed.Receive(int(chunk_bytes), &p)) {
      G56_LOG(kLogError, "MemoryDump: Failed step 3. (transferred only %d chunks of a total of %d chunks)\n",
              unsigned(c), unsigned(chunks));
      return 0;
    }
    take(p, chunk_bytes);
  }
  // The rest has another size than the chunks, so it needs a receive of its own, set up once the
  // chunks are taken. The board was already asked for it by the single command above.
  if (final_wanted && rest != 0) {
    const int rest_bytes = int(rest * bpw);
    G56_LOG(kLogInfo, "MemoryDump: Scheduling last read for %d bytes.\n", rest_bytes);
    unsigned char* p = nullptr;
    if (ReadsCancelled() || !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(rest_bytes, 1)) ||
        !m_owed.Receive(rest_bytes, &p)) {
      G56_LOG(kLogError, "MemoryDump: Failed last read in step 4.\n");
      return 0;
    }
    take(p, uint64_t(rest_bytes));
  }
  return 1;
}

// Dumps whole record slots, header words included, using the layout that MultiRecordSetupGP left
// in m_mrinfo. It depends on that table and not on the current members, so a set-up has to come
// first, and again after SetTransferBuffers.
int ZYNGen5_6::MemoryDumpRecords(unsigned int start_record, unsigned int nof_records, unsigned char* buffer,
                                 unsigned int* bytes, unsigned int transfer_size) {
  // A refusal reports no bytes read, whatever the count held before.
  if (bytes != nullptr)
    *bytes = 0;
  const ReadTurn read(*this, "MemoryDumpRecords");
  if (!read.entered())
    return 0;
  if (buffer == nullptr || bytes == nullptr || m_hwif == nullptr)
    return 0;
  // Here 0xFFFFFFFF has no special meaning: it is refused as larger than the transport can carry.
  // DumpWords therefore reads the partial transfer too.
  const unsigned int t = transfer_size == 0 ? m_hwif->GetMaxTransferSize() : transfer_size;
  if (m_mrinfo[9] != kInfoValid) {
    G56_LOG(kLogError, "Valid m_mrinfo flag NOT set.\n");
    G56_ERROR(ERROR_CODE_MEMORY_DUMP_RECORDS_MRINFO_NOT_VALID);
    return 0;
  }
  // The records are read in chunks of the transfer size, which sizes the
  // read: one the transport cannot carry would ask for gigabytes.
  if (!TransferSizeCarried("MemoryDumpRecords", t))
    return 0;
  const uint64_t slot = m_mrinfo[2], base = m_mrinfo[0];
  const unsigned int bpw = BytesPerWord();
  const uint64_t chunk = bpw == 0 ? 0 : t / bpw;
  const uint64_t words = uint64_t(nof_records) * slot;
  const uint64_t first = base + uint64_t(start_record) * slot;
  if (chunk == 0 || words == 0 || first + words - 1 > 0xFFFFFFFFull) {
    G56_LOG(kLogError, "MemoryDump: Tried to read address that is outside the DRAM\n");
    G56_ERROR(ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS);
    return 0;
  }
  // The board is read in whole chunks, as the transfers need; the caller
  // receives exactly the records asked for, its buffer being sized for them.
  const uint64_t read_words = chunk * CeilDiv(words, chunk);
  // The byte count is reported in 32 bits, so a read that would not fit is refused before it
  // starts.
  if (first + read_words - 1 > 0xFFFFFFFFull || read_words * bpw > 0xFFFFFFFFull)
    return 0;
  G56_LOG(kLogInfo, "Reading %d records (from start record %d) - a total of %d bytes.\n", nof_records, start_record,
          unsigned(words * bpw));
  const int result = DumpWords(unsigned(first), unsigned(first + read_words - 1), buffer, bytes, t, words * bpw);
  G56_LOG(kLogInfo, "Read %d bytes.\n", *bytes);
  return result;
}

// ---- Multi-record set-up and status ----

unsigned int ZYNGen5_6::PagesPerRecord(unsigned int samples) const {
  // Counts the pages a record needs, with room for a start that is not at a page boundary. With
  // 128-bit DRAM words, 16-bit samples, 2 samples per word, 1 word per cycle and 128 words per
  // page, the margin is 8 + 4 = 12. For 1020 samples that gives (12 + 1020 + 256 - 2) / 256 = 5
  // pages, where the samples by themselves would fill 4. A return of 0 means no usable length.
  const uint64_t p = uint64_t(m_words_per_page) * m_samples_per_word;
  if (p == 0 || m_sample_width == 0)
    return 0;
  const uint64_t pages =
      ((CeilDiv(m_dram_word_bits, m_sample_width) + 2ull * m_samples_per_word) * m_words_per_cycle + samples + p - 2) /
      p;
  return pages > 0xFFFFFFFFull ? 0 : unsigned(pages);
}

int ZYNGen5_6::MultiRecordSetup(unsigned int records, unsigned int samples) {
  return MultiRecordSetupGP(records, samples, nullptr);
}

// On entry info[0] holds the mode bits; on return the array receives the full layout table, so it
// must be as long as m_mrinfo. Bit 0, which switches multi-record on, is added whatever the caller
// passes.
int ZYNGen5_6::MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int* info) {
  const unsigned int mode = info == nullptr ? 1 : (info[0] | 1);
  if (info != nullptr && (info[0] & ~1u) != 0) {
    const int type = GetZYNType();
    if (type == 318 || type == 326 || type == 517 || type == 509) {
      G56_ERROR(ERROR_CODE_MULTIRECORD_ACQUISITION_MODE_NOT_SUPPORTED);
      G56_LOG(kLogError, "MultiRecordSetup failed, V5 devices do not support extended modes.\n");
      return 0;
    }
  }
  if (m_samples_per_word == 0 || m_dram_words_per_page == 0)
    return 0;
  // Every check runs before the set-up is stored or written: a refused one
  // leaves the set-up in force.
  const unsigned int pages = PagesPerRecord(samples);
  if (samples == 0 || pages == 0) {
    G56_LOG(kLogError, "Setup failed, invalid record length %u.\n", samples);
    return 0;
  }
  // Two header words precede the pages of each record.
  const uint64_t slot = uint64_t(pages) * m_dram_words_per_page + 2;
  const uint64_t need = uint64_t(records) * slot;
  unsigned int end = 0;
  const bool ok = GetDRAMPhysEndAddr(&end) != 0;
  // Compares with the words from m_dram_start to the end of the DRAM. The inner minimum keeps the
  // subtraction from going below zero when the start lies beyond the end.
  if (need > uint64_t(end) + 1 - std::min<uint64_t>(m_dram_start, uint64_t(end) + 1)) {
    G56_ERROR(ERROR_CODE_MULTIRECORD_NOT_ENOUGH_MEMORY);
    G56_LOG(kLogError, "Setup failed, not enough room in memory to store all records.\n");
    return 0;
  }
  if ((mode & 2) && m_com_fpga_revision <= 13794) {
    G56_ERROR(ERROR_CODE_MULTIRECORD_AUTO_NOT_SUPPORTED);
    G56_LOG(kLogError, "Setup failed, MultiRecord auto mode not available on device.\n");
    return 0;
  }
  m_record_size = samples;
  m_nof_records = records;
  m_PagesPerRecord = pages;
  m_multirecord_mode = mode;
  bool written = false;
  if (ok)
    written = WriteNamed("MULTIRECORD_RECS_ADDR", 0, records) && WriteNamed("MULTIRECORD_EN_ADDR", 0, mode);
  bool good = false;
  if (ok && written) {
    const uint64_t words = CeilDiv(samples, m_samples_per_word);
    // The MAX_PAGES register takes the page count less one. The words after the trigger are the
    // record's words less the pre-trigger part: 1001 samples at 2 per word are 501 words, and with
    // 100 before the trigger 401 follow. A record shorter than its pre-trigger part fails here.
    good = WriteNamed("MAX_PAGES_ADDR", 0, m_PagesPerRecord - 1) && words >= m_pretrig_words &&
           SetWordsAfterTrig(unsigned(words - m_pretrig_words)) &&
           WriteNamed("MULTIRECORD_DPR_ADDR", 0, unsigned(slot - 2));
  }
  const unsigned int t = m_hwif != nullptr ? m_hwif->GetMaxTransferSize() : 0;
  if (t == 0) {
    G56_LOG(kLogError, "DMA buffers have not been setup yet.\n");
    return 0;
  }
  if (m_cache_size == 0)
    return 0;
  const uint64_t bpw = BytesPerWord();
  // The bytes needed, rounded up to whole cache windows, since reads fetch in those units. Entry 8
  // rounds this up again to whole transfers and stops at the largest 32-bit value.
  const uint64_t area = CeilDiv(need, m_cache_size) * m_cache_size * bpw;
  m_mrinfo[0] = 0;
  m_mrinfo[1] = ok ? end : 0;
  m_mrinfo[2] = unsigned(slot);
  m_mrinfo[3] = unsigned(bpw);
  m_mrinfo[4] = records;
  m_mrinfo[5] = samples;
  // The samples a record's pages can hold, which is at least the record length because of the
  // rounding and the margin.
  m_mrinfo[6] = unsigned(uint64_t(m_PagesPerRecord) * m_samples_per_word * m_words_per_page);
  m_mrinfo[7] = unsigned(end / slot);
  m_mrinfo[8] = unsigned(std::min<uint64_t>(uint64_t(t) * CeilDiv(area, t), 0xFFFFFFFFull));
  m_mrinfo[9] = kInfoValid;
  if (info != nullptr)
    std::memcpy(info, m_mrinfo, sizeof m_mrinfo);
  if (!good)
    return 0;
  m_setup_valid = 1;
  return 1;
}

// Chooses the page size itself: it starts from a large page and shrinks it until all records fit.
// It does not fill m_mrinfo, which MemoryDumpRecords reads.
int ZYNGen5_6::GetDataMultiRecordSetup(unsigned int records, unsigned int samples) {
  G56_LOG(kLogWarning, kDeprecated);
  unsigned int step = 16;
  if (GetZYNType() == 509 && GetDataFormat() == 2)
    step = 2;
  if (m_bits_per_word == 0)
    return 0;
  uint64_t w = uint64_t(m_words_per_cycle) * m_dram_word_bits * 8190 / m_bits_per_word;
  if (w == 0 || w > 0xFFFFFFFFull)
    return 0;
  const unsigned int spw = m_samples_per_word, ptw = m_pretrig_words;
  int r = SetWordsPerPage(unsigned(w));
  m_nof_records = records;
  m_record_size = samples;
  // Reads the page size from the members, so it has to be called again after each SetWordsPerPage.
  // It also leaves the matching page count in m_PagesPerRecord, which the register writes at the
  // end rely on.
  auto need_of = [&]() {
    m_PagesPerRecord = PagesPerRecord(samples);
    return uint64_t(records) * (uint64_t(m_PagesPerRecord) * m_dram_words_per_page + 2);
  };
  uint64_t need = need_of();
  unsigned int end = 0;
  bool ok = false;
  bool fits = false;
  if (r) {
    ok = GetDRAMPhysEndAddr(&end) != 0;
    fits = need <= uint64_t(end) + 1 - m_dram_start;
  } else if (need <= 1 - uint64_t(std::min(m_dram_start, 1u))) {
    m_multirecord_mode = 1;
    return 0;
  }
  while (!fits) {
    r = SetWordsPerPage(unsigned(w));
    need = need_of();
    if (need <= uint64_t(end) + 1 - std::min<uint64_t>(m_dram_start, uint64_t(end) + 1)) {
      ok = r != 0;
      break;
    }
    // The page shrinks by one step a round; below one step nothing is left.
    if (m_dram_words_per_page == 1 || w < step)
      return 0;
    w -= step;
  }
  m_multirecord_mode = 1;
  if (!ok || spw == 0)
    return 0;
  const uint64_t words = CeilDiv(samples, spw);
  // The writes run in this order and the first failure stops the rest; m_setup_valid is set when
  // they have all succeeded.
  if (!WriteNamed("MULTIRECORD_RECS_ADDR", 0, records) || !WriteNamed("MULTIRECORD_EN_ADDR", 0, 1) ||
      !WriteNamed("MAX_PAGES_ADDR", 0, m_PagesPerRecord - 1) || words < ptw ||
      !SetWordsAfterTrig(unsigned(words - ptw)) ||
      !WriteNamed("MULTIRECORD_DPR_ADDR", 0, m_PagesPerRecord * m_dram_words_per_page))
    return 0;
  m_setup_valid = 1;
  return 1;
}

int ZYNGen5_6::MultiRecordClose() {
  // The register takes the page count less one, as in the set-up.
  if (!WriteNamed("MULTIRECORD_EN_ADDR", 0, 0) || !WriteNamed("MAX_PAGES_ADDR", 0, m_max_pages - 1))
    return 0;
  return SetWordsAfterTrig(m_pretrig_words) ? 1 : 0;
}

int ZYNGen5_6::GetRecordSize() { return m_multirecord_mode == 0 ? 0 : int(m_record_size); }
int ZYNGen5_6::GetNofRecords() { return m_multirecord_mode == 0 ? 0 : int(m_nof_records); }
int ZYNGen5_6::GetPageCount() { return int(m_page_count); }

int ZYNGen5_6::GetAcquired() {
  // Bit 0 of the status tells that at least one record is there. A set bit puts the known count at
  // 1; a clear bit leaves the count as it was.
  const int bit = (unsigned(ReadNamed("COLLECT_STATUS_ADDR")) & 1) ? 1 : 0;
  if (bit)
    m_acquired_records = 1;
  return bit;
}

int ZYNGen5_6::GetAcquiredAll() {
  // Bit 1 tells that the acquisition is complete, which lets the known count jump to the
  // configured number of records.
  const int bit = (unsigned(ReadNamed("COLLECT_STATUS_ADDR")) >> 1) & 1;
  if (bit)
    m_acquired_records = m_nof_records;
  return bit;
}

int ZYNGen5_6::GetWaitingForTrigger() { return (unsigned(ReadNamed("COLLECT_STATUS_ADDR")) >> 2) & 1; }
int ZYNGen5_6::GetAcquiredRecords() { return int(m_nof_records * unsigned(GetAcquiredAll())); }

int ZYNGen5_6::GetAcquiredRecordsAndLoopCounter(unsigned int* records, unsigned int* loops) {
  m_loop_counter = 0;
  // The count is all or nothing: with 10 records configured it is 0 until the complete bit is set,
  // then 10. The loop counter reported here is 0.
  m_acquired_records = m_nof_records * unsigned(GetAcquiredAll());
  if (records != nullptr)
    *records = m_acquired_records;
  if (loops != nullptr)
    *loops = m_loop_counter;
  return 1;
}

int ZYNGen5_6::GetTrigged() {
  G56_LOG(kLogWarning, kDeprecated);
  return GetAcquired();
}

int ZYNGen5_6::GetTriggedAll() {
  G56_LOG(kLogWarning, kDeprecated);
  return GetAcquiredAll();
}

// Reads one page of a record into the device's own buffers. Calling it again with the same number
// goes on with the next page, and another number starts that record from its header.
int ZYNGen5_6::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0 || record < 0)
    return 0;
  if (unsigned(record) >= m_acquired_records)
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
  if (!((m_multirecord_mode & 2) && m_looped) && unsigned(record) >= m_acquired_records) {
    G56_LOG(kLogError, "Failed to verify triggered-status of desired record: %d (m_acquired_records = %d)\n", record,
            m_acquired_records);
    return 0;
  }
  m_channel32[0] = static_cast<uint32_t*>(GetPtrData(1));
  m_channel32[1] = static_cast<uint32_t*>(GetPtrData(2));
  m_output_width = 4;
  m_channel_mask = 3;
  // No restart and a limit of one page are what make repeated calls walk through the record.
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYNGen5_6::CollectRecord(int record) {
  const ReadTurn read(*this, "CollectRecord");
  if (!read.entered())
    return 0;
  return MultiRecordGetRecord(record);
}

void ZYNGen5_6::TakeRecordHeader() {
  // Allocated zeroed on first use and reused afterwards, so its content is that of the record read
  // last.
  if (m_record_header == nullptr)
    m_record_header = new uint8_t[32]();
  uint32_t raw[8];
  std::memcpy(raw, m_data_pointer, sizeof raw);
  uint32_t h[8];
  // The two 32-bit halves of each 64-bit group arrive swapped: raw 0, 1, 2, 3 becomes 1, 0, 3, 2.
  // The trigger time is then taken from the reordered words 6 and 7.
  for (int k = 0; k < 8; k += 2) {
    h[k] = raw[k + 1];
    h[k + 1] = raw[k];
  }
  std::memcpy(m_record_header, h, sizeof h);
  LatchTriggerTime(h[6], h[7]);
}

// Reads up to limit pages of one record and reports the samples written through out. The pages of
// a record form a ring behind its two header words, and the data may begin anywhere in it, so a
// read can run off the slot's end and go on at its first page. Since data can also begin inside a
// page, each page delivered needs the one after it as well.
int ZYNGen5_6::MultiRecordGetRecordInternal(int record, unsigned int word_offset, unsigned char restart,
                                            unsigned int limit, unsigned int* out) {
  const ReadTurn read(*this, "MultiRecordGetRecordInternal");
  unsigned int got = 0;
  auto finish = [&](int result) {
    if (out != nullptr)
      *out = got;
    return result;
  };
  const uint64_t d = m_dram_words_per_page;
  const uint64_t ppr = m_PagesPerRecord;
  const uint64_t ps = uint64_t(m_samples_per_word) * m_words_per_page;
  if (!read.entered() || record < 0 || d == 0 || ppr == 0 || ps == 0 || m_hwif == nullptr)
    return finish(0);
  const uint64_t slot = ppr * d + 2;
  // First and last DRAM word of the slot. The two header words are at s_r and s_r + 1, and the
  // ring of pages runs from s_r + 2 to l_r.
  const uint64_t s_r = m_dram_start + uint64_t(unsigned(record)) * slot;
  const uint64_t l_r = s_r + slot - 1;
  if (l_r > 0xFFFFFFFFull)
    return finish(0);
  bool header = false;
  // A new record or a restart drops the page position. The same record continues from it, and its
  // header is read again only if no page has been counted yet.
  if (restart || record != m_last_record) {
    m_last_record = record;
    m_current_record = unsigned(record);
    m_page_count = 0;
    header = true;
  } else {
    m_current_record = unsigned(record);
    if (m_page_count == 0) {
      header = true;
    } else if (m_page_count >= ppr) {
      G56_LOG(kLogError, "Page count exceeds record size (m_page_count = %u >= m_PagesPerRecord = %u", m_page_count,
              unsigned(ppr));
      G56_ERROR(ERROR_CODE_MRGRI_PAGECOUNT_OUT_OF_RANGE);
      return finish(0);
    }
  }
  if (header) {
    m_read_pointer = unsigned(s_r);
    // Fetches the two header words, which ParseHeaderData then reads. The cached window is
    // normally larger, so the pages that follow often come with it.
    if (!CollectDataPage(unsigned(s_r), unsigned(s_r + 1)))
      return finish(0);
    m_read_pointer += 2;
    if (!ParseHeaderData(word_offset))
      return finish(0);
  }
  uint64_t budget = ppr;
  if (!m_shadow_mode) {
    const uint64_t bpp =
        uint64_t(m_bits_per_word / 8) * m_words_per_cycle * m_words_per_page * unsigned(GetNofChannels());
    const uint64_t t = m_hwif->GetMaxTransferSize();
    if (bpp != 0) {
      // A transfer must hold the pages read plus the one they run into.
      if (t / bpp < 2)
        return finish(0);
      // If a transfer holds 5 pages, 4 can be delivered in one call, as the fifth is the one they
      // run into.
      if (t / bpp - 1 < ppr)
        budget = t / bpp - 1;
    }
  }
  const uint64_t n = std::min<uint64_t>({ppr - m_page_count, budget, limit});
  // The offset inside the page is the same for each page of the record, so these two values serve
  // all the parsing below.
  const unsigned int o = unsigned(m_cycle_offset);
  const unsigned int s = m_sub_position;
  const uint64_t record_size = m_record_size;
  // Samples of the record not yet covered by the pages counted so far. It depends on m_page_count,
  // so its value changes as the steps below advance that count.
  auto remaining = [&]() -> uint64_t {
    const uint64_t have = uint64_t(m_page_count) * ps;
    return have >= record_size ? 0 : record_size - have;
  };
  // What the caller's buffers still take beyond the samples of this call.
  auto deliverable = [&]() -> uint64_t { return m_samples_to_deliver > got ? m_samples_to_deliver - got : 0; };
  const uint64_t p = m_read_pointer;
  // The last word needed for n pages and the page after them. If it lies inside the slot, one
  // fetch covers the read; otherwise it is split at the end of the ring.
  const uint64_t q = p + (n + 1) * d - 1;
  if (q <= l_r) {
    if (n == 0)
      return finish(1);
    const bool fetched = CollectDataPage(unsigned(p), unsigned(q)) != 0;
    // Three limits apply: what the caller still takes, what the pages hold and what is left of the
    // record.
    const uint64_t k = std::min<uint64_t>({m_samples_to_deliver, n * ps, remaining()});
    if (fetched)
      got = unsigned(std::max(0, ParseSampleData(o, s, 0, unsigned(k))));
    m_page_count += unsigned(n);
    // This is p + n * d, the page this read ran into. It was unpacked only up to the offset, so
    // the next call begins there.
    m_read_pointer = unsigned(q + 1 - d);
    if (m_read_pointer > l_r)
      m_read_pointer = unsigned(s_r + 2);
    return finish(fetched ? 1 : 0);
  }
  // Counts the pages that lie beyond the slot. With 100-word pages, 10 pages and s_r = 0, l_r is
  // 1001; reading 4 pages from 702 needs words up to 1201, so past is 2 and the first 2 pages can
  // be read without wrapping.
  const uint64_t past = CeilDiv(q - l_r, d);
  const int64_t first = int64_t(n) - int64_t(past);
  bool ok = true;
  if (first > 0) {
    ok = CollectDataPage(unsigned(p), unsigned(l_r)) != 0;
    const uint64_t k = std::min<uint64_t>({m_samples_to_deliver, uint64_t(first) * ps, remaining()});
    if (ok)
      got = unsigned(std::max(0, ParseSampleData(o, s, 0, unsigned(k))));
    m_page_count += unsigned(first);
  }
  // The last page of the ring is delivered in two parts: its tail from the offset on, then the
  // beginning of the ring's first page. In the example it starts at 902, and its second part comes
  // from word 2.
  m_read_pointer = unsigned(l_r - d + 1);
  uint64_t t = 0;
  int64_t y = 0;
  if (ok)
    ok = CollectDataPage(m_read_pointer, unsigned(l_r)) != 0;
  if (uint64_t(m_page_count) * ps <= record_size) {
    // With 128 words of 2 samples, 1 word per cycle, offset 28 and sub-position 1, the tail holds
    // 200 - 1 = 199 samples. The second part below is then 28 * 2 + 1 = 57, which completes the
    // page's 256.
    const uint64_t in_page = (uint64_t(m_words_per_page) - uint64_t(o) * m_words_per_cycle) * m_samples_per_word;
    t = std::min<uint64_t>({in_page >= s ? in_page - s : 0, remaining(), deliverable()});
    // The third argument is the index to write at, and the result is the total reached and not the
    // samples added, so it replaces got.
    if (t > 0 && ok)
      got = unsigned(std::max(0, ParseSampleData(o, s, got, unsigned(t))));
    y = int64_t(uint64_t(o) * m_words_per_cycle * m_samples_per_word + s);
    // The tail was not yet counted in m_page_count, so t is taken off the record's rest by hand.
    // deliverable already sees it through got.
    y = std::min<int64_t>({y, int64_t(remaining()) - int64_t(t), int64_t(deliverable())});
    if (y < 0)
      y = 0;
  }
  m_read_pointer = unsigned(s_r + 2);
  if (y > 0 && ok) {
    // Fetches all the pages past the wrap at once, though the second part needs just the first.
    // The later fetch names the same range and can be served from the cache.
    ok = CollectDataPage(unsigned(s_r + 2), unsigned(s_r + 1 + past * d)) != 0;
    if (ok)
      got = unsigned(std::max(0, ParseSampleData(0, 0, got, unsigned(y))));
  }
  ++m_page_count;
  // What is left are the pages after the wrap, one fewer than past because the split page is done.
  // In the example one page is read from word 2, and the read pointer ends at 102.
  if (past > 1 && uint64_t(m_page_count) * ps + uint64_t(y) <= record_size) {
    const uint64_t already = got;
    const uint64_t k = std::min<uint64_t>(
        {m_samples_to_deliver >= already ? m_samples_to_deliver - already : 0, (past - 1) * ps, remaining()});
    if (k > 0 && ok) {
      ok = CollectDataPage(unsigned(s_r + 2), unsigned(s_r + 1 + past * d)) != 0;
      if (ok)
        got = unsigned(std::max(0, ParseSampleData(o, s, got, unsigned(k))));
    }
    m_page_count += unsigned(past - 1);
    m_read_pointer += unsigned((past - 1) * d);
  }
  if (m_read_pointer > l_r)
    m_read_pointer = unsigned(s_r + 2);
  return finish(ok ? 1 : 0);
}

// ---- Streaming ----

int ZYNGen5_6::SetStreamStatus(int status) {
  // The member decides whether CollectDataNextPageWithPrefetch streams or reads pages, and both
  // starting and stopping require it to be nonzero.
  m_stream_status = status;
  return WriteNamed("STREAM_EN_ADDR", 0, unsigned(status));
}

int ZYNGen5_6::GetStreamStatus() { return int(unsigned(ReadNamed("STREAM_EN_ADDR")) & 0xF); }
int ZYNGen5_6::GetStreamOverflow() { return int(unsigned(ReadNamed("STREAM_EN_ADDR")) >> 31); }

bool ZYNGen5_6::StartStreamReceive() {
  if (m_stream_status == 0) {
    G56_LOG(kLogError, "Start streaming requires streaming to first be activated by SetStreamStatus.\n");
    G56_ERROR(ERROR_CODE_START_STREAMING_INVALID);
    return false;
  }
  if (IsStreamType())
    WriteNamed("MCU2USB_CONF_ADDR", 0, 1);
  // Bytes still owed from an earlier read are taken first, otherwise they would arrive as the
  // beginning of the stream.
  return m_hwif != nullptr && TakeOwedOrRefuse("StartStreaming") &&
         zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), 0x10000));
}

int ZYNGen5_6::StartStreaming() {
  // The receive is ready before the trigger set-up is touched, so the stream has somewhere to go
  // from its first data. The two writes then take bit 0 of TRIG_SETUP to 0 and to 1.
  if (!StartStreamReceive())
    return 0;
  if (!WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE))
    return 0;
  return WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 1) ? 1 : 0;
}

int ZYNGen5_6::StopStreaming() {
  // As the disarm: the restart is the read inside's to do or not.
  const ReadTurn turn(*this, "StopStreaming");
  if (!turn.entered())
    return 0;
  if (m_stream_status == 0) {
    G56_LOG(kLogError, "Stop streaming requires streaming to first be activated by SetStreamStatus.\n");
    G56_ERROR(ERROR_CODE_STOP_STREAMING_INVALID);
    return 0;
  }
  // Ends the host's receive before the board is changed. A failure here does not stop the
  // remaining steps, but it does make the result 0.
  const bool aborted = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->ReceiveDataAbort());
  if (!aborted)
    G56_LOG(kLogError, "StopStreaming: the transport's receive of the stream did not end.\n");
  const bool cleared = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE) != 0;
  bool ok = aborted && cleared;
  if (IsStreamType()) {
    if (ok)
      ok = WriteNamed("MCU2USB_CONF_ADDR", 0, 0) != 0;
    // The wait applies to stream types even when the register write was skipped.
    Pause(1);
  }
  const bool flushed = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->FlushBuffers());
  // The pulses go out whatever failed before them.
  const bool restarted = RestartDataPath();
  return ok && flushed && restarted ? 1 : 0;
}

int ZYNGen5_6::CollectDataStream(unsigned int count) {
  // Takes one transfer of the stream, sized as the transport's largest, and leaves it in
  // m_stream_buffer for GetPtrStream and CopyStream. The count is passed on as the number of
  // transfers to prepare.
  const ReadTurn read(*this, "CollectDataStream");
  if (!read.entered() || ReadsCancelled() || m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), count))) {
    G56_LOG(kLogError, "ReceiveDataInit failed!\n");
    G56_ERROR(ERROR_CODE_RECEIVEDATAFINISH_FAILED);
    return 0;
  }
  // Set to 0 until the receive has succeeded, so that CopyStream refuses to copy after a failure.
  m_stream_bytes = 0;
  unsigned int received = 0;
  if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(m_hwif->GetMaxTransferSize()), &m_stream_buffer, &received))) {
    G56_LOG(kLogError, "ReceiveDataFinish failed!\n");
    G56_ERROR(ERROR_CODE_RECEIVEDATAFINISH_FAILED);
    return 0;
  }
  // A transfer that ended early still succeeds on some transports.
  m_stream_bytes = std::min(received, m_hwif->GetMaxTransferSize());
  return 1;
}

int ZYNGen5_6::SetTransferBuffers(unsigned int count, unsigned int bytes) {
  // The layout table contains a size derived from the old transfer size, so records have to be set
  // up again before MemoryDumpRecords. Table and cache are dropped even if the new size is refused
  // below.
  std::memset(m_mrinfo, 0, sizeof m_mrinfo);
  // The transport frees the buffers the cache and the stream pointer refer to.
  InvalidateCache();
  m_stream_buffer = m_data_pointer = nullptr;
  if (bytes % 512 != 0) {
    G56_LOG(kLogWarning, "The buffer size must be a multiple of 512.\n");
    return 0;
  }
  if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->SetTransferBuffers(count, bytes))) {
    G56_ERROR(ERROR_CODE_SETTRANSFERBUFFERS_FAILED);
    G56_LOG(kLogError, "Failed to set transfer buffer.\n");
    return 0;
  }
  // The cache window follows the buffer size up to 128 KiB; larger buffers do not enlarge it
  // further.
  SetCacheSize(std::min(bytes, 0x20000u));
  return 1;
}

int ZYNGen5_6::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout) {
  // Takes the read gate directly, since it waits on the transport without reading any data. The
  // status query below takes no gate, so it can be polled while a read is running.
  const read_gate_scope read(m_read_gate);
  if (!read.entered())
    return 0;
  return m_hwif ? m_hwif->WaitForTransferBuffer(filled, timeout) : 0;
}

int ZYNGen5_6::GetTransferBufferStatus(unsigned int* filled) {
  return m_hwif ? m_hwif->GetTransferBufferStatus(filled) : 0;
}

int ZYNGen5_6::SetTransferTimeout(unsigned int timeout) { return m_hwif ? m_hwif->SetTransferTimeout(timeout) : 0; }
int ZYNGen5_6::GetTransferTimeout(unsigned int* timeout) { return m_hwif ? m_hwif->GetTransferTimeout(timeout) : 0; }

int ZYNGen5_6::WriteToDataEP(unsigned int* words, unsigned int count) {
  // The count is in 4-byte words, so the limit of 0x100000 bytes allows 262144 of them. The
  // product is checked in 64 bits, which keeps the 32-bit multiplication below from overflowing.
  if (m_hwif == nullptr || (words == nullptr && count > 0) || uint64_t(count) * 4 > kMaxDataEPBytes)
    return 0;
  return m_hwif->WriteMemBlock(words, count * 4);
}

int ZYNGen5_6::SendDataDev2Dev(unsigned long address, unsigned int index, unsigned int arg) {
  // Indexes 0 to 16 are accepted here and in the other P2P methods, so m_p2p_size needs 17
  // entries.
  if (index > 16 || m_hwif == nullptr)
    return 0;
  // The length comes from an earlier SetP2pSize for the same index; it is not an argument of this
  // call.
  unsigned int size = m_p2p_size[index];
  unsigned int flag = 1;
  return m_hwif->DMADev2DevStart(size, flag, address, index, arg);
}

int ZYNGen5_6::GetP2pStatus(unsigned int* status, unsigned int index) {
  if (index > 16 || m_hwif == nullptr)
    return 0;
  return zyn::HwifSucceeded(m_hwif->DMADev2DevStatus(status, index)) ? 1 : 0;
}

int ZYNGen5_6::SetP2pSize(unsigned int bytes, unsigned int index) {
  if (index > 16)
    return 0;
  // Only remembered on the host; it takes effect with the next SendDataDev2Dev for this index.
  m_p2p_size[index] = bytes;
  return 1;
}

// A result of 0 can mean an index out of range as well as a stored size of 0.
int ZYNGen5_6::GetP2pSize(unsigned int index) { return index > 16 ? 0 : int(m_p2p_size[index]); }
