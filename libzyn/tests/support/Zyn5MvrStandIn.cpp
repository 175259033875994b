/*
 * Cuts written D-batches into a queue of transfers and hands them back one per read. Stream fills
 * the queue, WaitForTransferBuffer reports its length and GetDataStreaming pops its front. Calls
 * that a test can make fail go through Call first, which counts them by name. Call takes the
 * non-recursive m_mutex itself, so its callers lock only after it returns.
 */
#include "Zyn5MvrStandIn.h"

#include "ZYNClock.h"

#include <algorithm>

namespace zyntest {

namespace {
// Byte offset from m_base of the counter GetDataStreaming advances.
constexpr uint32_t kReadoutRecords = 0x15C;
}

// Both channels are laid out from transfer 0 of this call, so their slices with the same index
// share a transfer. At 1024 values per transfer, a batch of 1500 sums puts 1024 in transfer 0 and
// 476 in transfer 1, where the channel's next batch finds room for 548. values_per_transfer must
// be above zero for the loop to advance.
void Zyn5MvrStandIn::Stream(const std::vector<MvrBatch>& batches) {
  std::vector<Transfer> out;
  for (unsigned int c = 1; c <= 2; ++c) {
    size_t t = 0, room = values_per_transfer;
    for (const MvrBatch& b : batches) {
      if (b.channel != c)
        continue;
      ZYNRecordHeader h{};
      h.Channel = uint8_t(c - 1);
      h.RecordNumber = b.record_number;
      h.Timestamp = b.timestamp;
      h.GeneralPurposeStart = b.flags;
      h.TimestampSyncCounter = b.firmware_overflow ? 1 : 0;
      h.RecordLength = uint32_t(b.sums.size());
      size_t at = 0;
      do {
        // Rolling over only when another slice is due keeps a batch that exactly fills a transfer
        // from opening an empty one.
        if (room == 0) {
          ++t;
          room = values_per_transfer;
        }
        if (out.size() <= t)
          out.resize(t + 1);
        Slice& s = out[t].channel[c - 1];
        if (at == 0)
          s.headers.push_back(h);
        else
          s.continues_from_before = true;
        const size_t k = std::min(room, b.sums.size() - at);
        s.values.insert(s.values.end(), b.sums.begin() + long(at), b.sums.begin() + long(at + k));
        at += k;
        room -= k;
        s.ends_inside = at == b.sums.size();
        // A batch split over several transfers counts once, in the one that holds its end.
        if (s.ends_inside && c == count_channel)
          ++out[t].completed;
      } while (at < b.sums.size());
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_transfers.insert(m_transfers.end(), out.begin(), out.end());
}

size_t Zyn5MvrStandIn::PendingTransfers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_transfers.size();
}

void Zyn5MvrStandIn::Fail(const std::string& call, bool fail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (fail)
    m_failing.insert(call);
  else
    m_failing.erase(call);
}

unsigned int Zyn5MvrStandIn::Calls(const std::string& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls[call];
}

// Failing calls are counted too.
int Zyn5MvrStandIn::Call(const std::string& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_calls[call];
  return m_failing.count(call) ? 0 : 1;
}

int Zyn5MvrStandIn::SetStreamConfig(unsigned int option, unsigned int value) {
  if (!Call("SetStreamConfig"))
    return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  stream_configs.push_back({option, value});
  return 1;
}

int Zyn5MvrStandIn::TriggeredStreamingSetup(unsigned int records, unsigned int samples, unsigned int pretrigger,
                                            unsigned int trigger_delay, unsigned char channel_mask) {
  if (!Call("TriggeredStreamingSetup"))
    return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  setup_records = records;
  setup_samples = samples;
  setup_pretrigger = pretrigger;
  setup_delay = trigger_delay;
  m_mask = channel_mask;
  return 1;
}

int Zyn5MvrStandIn::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) {
  if (!Call("WaitForTransferBuffer"))
    return 0;
  size_t n = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    n = m_transfers.size();
  }
  *filled = unsigned(n);
  // Sleeps without the lock so that Stream can append meanwhile; the sleep still runs its full
  // length and *filled stays 0 for this call.
  if (n == 0)
    zyn::clock().SleepMs(timeout_ms);
  return 1;
}

int Zyn5MvrStandIn::GetDataStreaming(void** data, void** headers, unsigned char channel_mask,
                                     unsigned int* samples_added, unsigned int* headers_added,
                                     unsigned int* header_status) {
  if (!Call("GetDataStreaming"))
    return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (unsigned int c = 0; c < 2; ++c) {
    samples_added[c] = headers_added[c] = 0;
    header_status[c] = 1;
  }
  if (m_transfers.empty())
    return 1;
  // The transfer leaves the queue whole, so a channel missing from channel_mask loses its slice.
  const Transfer t = m_transfers.front();
  m_transfers.pop_front();
  for (unsigned int c = 0; c < 2; ++c) {
    if (!((channel_mask >> c) & 1u))
      continue;
    const Slice& s = t.channel[c];
    if (s.values.empty())
      continue;
    std::copy(s.values.begin(), s.values.end(), static_cast<int32_t*>(data[c]));
    // New headers start at slot 1 when slot 0 belongs to a continued record; that slot is still
    // counted, so one continued and one new record report 2.
    const size_t slot = s.continues_from_before ? 1 : 0;
    std::copy(s.headers.begin(), s.headers.end(), static_cast<ZYNRecordHeader*>(headers[c]) + slot);
    // Two samples per 32-bit sum: 476 sums report 952.
    samples_added[c] = unsigned(2 * s.values.size());
    headers_added[c] = unsigned(slot + s.headers.size());
    header_status[c] = s.ends_inside ? 1 : 0;
  }
  // Advanced after the copy, so the counter does not run ahead of the data handed out.
  m_board.Poke(m_base + kReadoutRecords, m_board.Peek(m_base + kReadoutRecords) + t.completed);
  return 1;
}

int Zyn5MvrStandIn::HasDataToFlush(bool* has_data) {
  if (!Call("HasDataToFlush"))
    return 0;
  *has_data = has_data_to_flush;
  return 1;
}

int Zyn5MvrStandIn::GetInterfaceStatus(unsigned int* status, int* code) {
  if (!Call("GetInterfaceStatus"))
    return 0;
  *status = interface_status;
  *code = exit_code;
  return 1;
}

int Zyn5MvrStandIn::GetStreamOverflowInternal(unsigned int* overflow) {
  if (!Call("GetStreamOverflowInternal"))
    return 0;
  *overflow = stream_overflow;
  return 1;
}

} // namespace zyntest
