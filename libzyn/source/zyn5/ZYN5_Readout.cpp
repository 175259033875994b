// ZYN5 multi-record readout: the records stream out of the DRAM FIFO as
// packets that the host collects in transfers sized from the record volume
// and parses into the caller's per-channel buffers; without packet headers
// the transfers are copied round robin in chunks. The page-wise access of
// older callers reads one transfer buffer at a time.
#include "ZYNClock.h"
#include "hwif/HWIF.h"
#include "transfer/BoundedWriter.h"
#include "zyn5/ZYN5.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The three GetData variants run through one routine that checks the request, replays a packet
// kept from the last readout, estimates the bytes to move and then loops over Ethernet or DMA
// transfers. Both loops feed the same two helpers, which keep the per-channel offsets and the
// running sample count, and that count decides when the readout is done. CollectDataNextPage and
// GetPtrData stand apart and hand out transfer buffers without parsing them. The routines that
// start transfers enter the read gate first, and the readout loops stop once that gate has ended.
constexpr unsigned int kEthPolls = 100;
constexpr unsigned int kEthPollMs = 1;
constexpr unsigned int kEthFlushPolls = 10;
constexpr unsigned int kEthFlushPollMs = 200;

} // namespace

// Headers and timestamps are passed as null here; GetDataWH adds the headers and GetDataWHTS both.
int ZYN5::GetData(void** targets, unsigned int target_size, unsigned char bytes_per_sample,
                  unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                  unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, nullptr, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYN5::GetDataWH(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                    unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                    unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, nullptr, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYN5::GetDataWHTS(void** targets, void* headers, void* timestamps, unsigned int target_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode) {
  return GetDataInternal(targets, headers, timestamps, target_size, bytes_per_sample, start_record, nof_records,
                         channel_mask, start_sample, nof_samples, transfer_mode);
}

int ZYN5::GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                          unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                          unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                          unsigned char transfer_mode) {
  static const char* const kName = "GetDataInternal";
  // The scope object stays alive until the function returns, so the whole readout, including
  // restoring the buffers, happens inside the gate.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  // The first entry is required even when channel 1 is not read.
  if (targets == nullptr || targets[0] == nullptr)
    return 0;
  if (m_hwif == nullptr || m_packet_gen == nullptr || m_acquisition == nullptr)
    return 0;
  ZYN5_PacketGen& pg = *m_packet_gen;
  const unsigned int n = std::min(m_nof_processed, kRecordChannels);
  const unsigned int max_transfer = m_hwif->GetMaxTransferSize();
  const bool ethernet = m_hwif->IsEthernetDevice() != 0;
  // A negative buffer count is raised to 0 first; converted directly to unsigned it would become a
  // huge number.
  const unsigned int nof_buffers = unsigned(std::max(m_hwif->GetNofBuffers(), 0));

  bool header = false;
  unsigned int chunk = 0, length = 0;
  bool healthy = pg.GetPacketHeaderEnabled(&header) != 0;
  // The module call stands left of the && so that it runs even after an earlier query failed. The
  // record length is read from channel 1 and used for every channel in the request.
  healthy = pg.GetChunkSize(&chunk) != 0 && healthy;
  healthy = m_acquisition->GetRecordLength(1, &length) != 0 && healthy;
  // Only mask bits of processed channels count. With 4 channels, mask 0x25 gives 2, because bit 5
  // is beyond them.
  unsigned int m = 0;
  for (unsigned int k = 0; k < n; ++k)
    m += (channel_mask >> k) & 1u;

  // The window [start_sample, nof_samples) of each record is what the parser
  // takes; counting whole records would never complete a narrower window.
  const uint64_t window_end = std::min<uint64_t>(nof_samples, length);
  // nof_samples acts as the end index of the window, not as its size. With start 100, nof_samples
  // 300 and records of 1024 samples, the window is 200 samples. A start at or past the end gives 0
  // instead of wrapping, and is refused below.
  const uint64_t window = window_end > start_sample ? window_end - start_sample : 0;
  const uint64_t expected = uint64_t(nof_records) * window * m;
  if (healthy && bytes_per_sample == 0) {
    Error("The number of bytes per sample must be a nonzero value.\n");
    healthy = false;
  }
  if (healthy && max_transfer == 0) {
    Error("Maximum transfer size is 0 (Internal Error)\n");
    healthy = false;
  }
  // A read that asks for no sample would answer 1 with nothing written.
  if (healthy && length == 0) {
    Error("GetData: no records are set up.\n");
    healthy = false;
  }
  if (healthy && expected == 0) {
    Error("GetData: %u records from %u, samples %u to %u of the %u-sample records on channels 0x%02X, hold no "
          "samples.\n",
          nof_records, start_record, start_sample, nof_samples, length, unsigned(channel_mask));
    healthy = false;
  }
  // The parser and the raw copy stop at the target's end; a target too short
  // for the request is refused before anything is moved.
  const uint64_t per_channel = header ? uint64_t(nof_records) * window : uint64_t(nof_records) * length;
  zyn::transfer::BoundedWriter writer(target_size, bytes_per_sample);
  if (healthy && !writer.Admit(per_channel)) {
    Error("%s", writer.Refusal());
    healthy = false;
  }
  // Only channels chosen by the mask need a target. The index shown in the message starts at 0, so
  // channel 1 is entry 0.
  for (unsigned int k = 0; healthy && k < n; ++k)
    if (((channel_mask >> k) & 1u) && targets[k] == nullptr) {
      Error("Invalid reference to memory for parameter 'target_buffers[%u]'.\n", k);
      healthy = false;
    }

  std::array<uint32_t, kRecordChannels> offsets{};
  uint64_t parsed = 0, consumed = 0;
  // The offsets and the parsed count live outside the lambda, so a record split over two transfers
  // continues where the last one stopped. The count is in samples, summed over the channels, to
  // match the expected total.
  auto parse = [&](const unsigned char* data, unsigned int bytes) {
    uint32_t added = 0;
    const int ok = pg.ParsePacketData(data, bytes, targets, static_cast<ZYNRecordHeader*>(headers),
                                      static_cast<uint64_t*>(timestamps), target_size, bytes_per_sample,
                                      start_record, nof_records, channel_mask, start_sample, nof_samples,
                                      offsets.data(), &added);
    parsed += added;
    return ok != 0;
  };
  // Raw data: chunks go to the processed channels in turn, each at its own
  // offset, and the copy ends at the expected bytes.
  const uint64_t capacity = uint64_t(target_size) * bytes_per_sample;
  const uint64_t raw_expected = uint64_t(nof_records) * length * m * bytes_per_sample;
  uint64_t raw_copied = 0;
  unsigned int raw_channel = 0;
  auto copy_raw = [&](const unsigned char* data, uint64_t bytes) {
    // A chunk size of 0 would keep the loop from advancing, and a channel count of 0 would divide
    // by zero in the turn taking; both are stopped in the condition.
    for (uint64_t at = 0; chunk != 0 && n != 0 && at < bytes && raw_copied < raw_expected; at += chunk) {
      const unsigned int c = raw_channel;
      raw_channel = (raw_channel + 1) % n;
      // The last piece can be shorter than a chunk, cut off by the end of this transfer or by the
      // end of the expected data.
      const uint64_t piece = std::min<uint64_t>({chunk, bytes - at, raw_expected - raw_copied});
      raw_copied += piece;
      if (!((channel_mask >> c) & 1u) || targets[c] == nullptr)
        continue;
      // In raw mode the offsets count bytes. The room left is held at 0 once a target is full, so
      // the copy shrinks to nothing and does not run past the buffer.
      const uint64_t room = capacity > offsets[c] ? capacity - offsets[c] : 0;
      const uint64_t copy = std::min(piece, room);
      std::memcpy(static_cast<uint8_t*>(targets[c]) + offsets[c], data + at, copy);
      offsets[c] += uint32_t(copy);
    }
    parsed = raw_copied / bytes_per_sample;
  };
  // This is computed even when the request has already been refused, possibly because
  // bytes_per_sample is 0, so the divisor is raised to at least 1.
  const uint64_t goal = header ? expected : raw_expected / std::max<unsigned>(bytes_per_sample, 1);

  // A packet the last readout kept for this first record is parsed first.
  for (unsigned int k = 1; healthy && k <= n; ++k) {
    const unsigned char* kept = nullptr;
    unsigned int bytes = 0, number = 0;
    // A kept packet is used only if it belongs to the first record asked for; others stay in the
    // store.
    if (!pg.GetRemainingPacket(k, &kept, &bytes, &number) || bytes == 0 || number != start_record)
      continue;
    // The parse may keep new bytes in the same store.
    const std::vector<unsigned char> copy(kept, kept + bytes);
    // The store is cleared before the parse, not after it, since clearing afterwards could drop
    // bytes that the parse has just kept there.
    pg.ClearRemainingPacket(k);
    if (header)
      healthy = parse(copy.data(), bytes);
    else
      copy_raw(copy.data(), bytes);
    consumed += bytes;
  }

  uint64_t record_bytes = uint64_t(length) * bytes_per_sample;
  if (healthy && header) {
    // The bus word in bits is the parallel sample count times 16. The record header of 192 bits
    // and the continue header of 64 bits are each rounded up to whole words. With 8 parallel
    // samples the word is 128 bits, so h1 is 32 bytes and h2 is 16 bytes.
    const uint64_t w = uint64_t(m_parallel_samples[0]) * 16;
    const uint64_t h1 = w == 0 ? 0 : ((w + 191) / w) * w / 8;
    const uint64_t h2 = w == 0 ? 0 : ((w + 63) / w) * w / 8;
    record_bytes += h1;
    if (chunk < record_bytes) {
      // A chunk no larger than a continue header carries no data.
      if (chunk <= h2) {
        // Going on would divide by zero or by a wrapped difference in the branch below.
        Error("Chunk size %u does not exceed the continue-packet header of %u bytes.\n", chunk, unsigned(h2));
        healthy = false;
      } else {
        // For each full stretch of chunk - h2 bytes past the first chunk, one more continue header
        // is added. With 1024 samples of 2 bytes, h1 of 32, h2 of 16 and a chunk of 1024, 2080
        // bytes exceed the chunk by 1056, which holds one stretch of 1008, giving 2096.
        record_bytes += ((record_bytes - chunk) / (chunk - h2)) * h2;
      }
    }
  }
  const uint64_t total_records = uint64_t(nof_records) * m;
  uint64_t volume = record_bytes * total_records;
  // Bytes replayed from the store need not be transferred again. The subtraction stops at 0, as a
  // kept packet may hold more than this request needs.
  volume = volume > consumed ? volume - consumed : 0;
  // Data is moved in whole chunks, so the volume is rounded up: 5000 bytes with a chunk of 1024
  // become 5120.
  if (chunk != 0)
    volume = (volume + chunk - 1) / chunk * chunk;

  if (healthy && ethernet) {
    if (!header) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Raw mode is not supported for Ethernet\n");
      healthy = false;
    }
    // The volume estimate plays no part over Ethernet; the loop goes on until the parser has
    // counted enough samples, the gate ends or a transfer fails.
    while (healthy && parsed < goal && !m_read_gate.ended()) {
      m_hwif->ReceiveDataInit(int(max_transfer), nof_buffers);
      unsigned int filled = 0;
      bool status = true;
      // The first wait is short, up to 100 polls with 1 ms between them, and ends early on a
      // filled buffer or a failed status call.
      for (unsigned int i = 0; i < kEthPolls && status && filled == 0; ++i) {
        status = GetTransferBufferStatus(&filled) != 0;
        if (status && filled == 0)
          zyn::clock().SleepMs(kEthPollMs);
      }
      if (filled == 0) {
        // With nothing filled, the Ethernet buffers are flushed and then polled for up to about 2
        // more seconds. A failed status call skips that second wait and falls through to the error
        // below.
        m_hwif->FlushETHBuffers();
        for (unsigned int i = 0; i < kEthFlushPolls && status && filled == 0; ++i) {
          status = GetTransferBufferStatus(&filled) != 0;
          if (status && filled == 0)
            zyn::clock().SleepMs(kEthFlushPollMs);
        }
      }
      if (filled == 0) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Data transfer failed %u buffers filled.\n",
                                   0u);
        // This completion call is made on the failure path as well as after a normal parse, so
        // each ReceiveDataInit in this loop is matched by one.
        m_hwif->TransferBufferParsingComplete();
        healthy = false;
        break;
      }
      unsigned char* data = nullptr;
      unsigned int got = 0;
      if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(0, &data, &got))) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Data transfer failed.\n");
        healthy = false;
      } else {
        // The parser gets the byte count actually received here, while the DMA path below passes
        // the full transfer size.
        healthy = data != nullptr && parse(data, got);
      }
      m_hwif->TransferBufferParsingComplete();
    }
  } else if (max_transfer != 0 && !ethernet) {
    // Each row is a transfer size and a count: full-size transfers, one for the remainder, then
    // single chunks. With a maximum of 1048576 and a volume of 2500608 this gives 2 full transfers
    // and one of 403456 bytes. The volume is an estimate, so the last row ignores its count and
    // goes on chunk by chunk until the goal is met.
    const uint64_t steps[3][2] = {{max_transfer, volume / max_transfer}, {volume % max_transfer, 1}, {chunk, 1}};
    for (int i = 0; i < 3 && healthy; ++i) {
      const uint64_t size = steps[i][0], count = steps[i][1];
      if (size == 0 || count == 0)
        continue;
      // Transfers below the maximum need the buffers resized first. If that fails, the break still
      // leads to the call after the loop that restores the full size.
      if (size < max_transfer && !SetTransferBuffers(nof_buffers, unsigned(size))) {
        healthy = false;
        break;
      }
      const bool last = i == 2;
      // The goal is tested before each transfer, so a readout that completes early starts no
      // further one, which would have to wait for data that may not come.
      for (uint64_t done = 0; healthy && parsed < goal && (last || done < count) && !m_read_gate.ended(); ++done) {
        if (!zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(size), 1))) {
          healthy = false;
          break;
        }
        unsigned char* data = nullptr;
        if (!zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(size), &data))) {
          m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Data transfer failed.\n");
          healthy = false;
        } else if (data == nullptr) {
          healthy = false;
        } else if (header) {
          healthy = parse(data, unsigned(size));
        } else {
          copy_raw(data, size);
        }
      }
    }
    // The transfer buffers are always set back to the full size.
    SetTransferBuffers(nof_buffers, max_transfer);
  }

  // A readout cut short by an error or by the end of the gate answers 0, even though part of the
  // data may already be in the caller's buffers.
  const int result = healthy && parsed >= goal ? 1 : 0;
  Trace("GetDataInternal(ptr, ptr, ptr, %d, %d, %d, %d, 0x%02X, %d, %d, %d) -> %d\n", int(target_size),
        int(bytes_per_sample), int(start_record), int(nof_records), channel_mask, int(start_sample),
        int(nof_samples), int(transfer_mode), result);
  return result;
}

int ZYN5::CollectDataNextPage() {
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
  // After a failed start the finish call is skipped by the ||, but its message is logged too, so
  // one failure can leave two lines.
  if (result == 0 || !zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(size, &data))) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "ReceiveDataFinish failed!\n");
    result = 0;
  } else {
    // The page is the pointer from the transfer, not a copy of the data. On failure the earlier
    // m_page value stays as it was.
    m_page = data;
  }
  return result;
}

void* ZYN5::GetPtrData(unsigned int index) {
  if (m_hwif == nullptr)
    return nullptr;
  const int count = m_hwif->GetNofBuffers();
  // A negative count is treated as 0, so that every index is refused instead of passing against a
  // huge unsigned limit.
  const unsigned int n = count > 0 ? unsigned(count) : 0;
  if (index >= n) {
    Error("GetPtrData: Buffer index %u out of range, %u buffers set\n", index, n);
    return nullptr;
  }
  // The interface fills in pointers for the whole set of buffers, so the table needs one entry per
  // buffer even though a single one is wanted. The entries start as null, and a failed allocation
  // gives a null table instead of an exception.
  std::unique_ptr<void*[]> table(new (std::nothrow) void*[n]());
  if (!table) {
    Error("GetPtrData: Failed to alloc struct for pointers\n");
    return nullptr;
  }
  if (!zyn::HwifSucceeded(m_hwif->GetDMABufferPtr(table.get()))) {
    Error("GetPtrData: Failed to fetch buffer pointers\n");
    return nullptr;
  }
  // The table is freed on return, but the entry is copied out first; the buffer it points to is
  // not released here.
  return table[index];
}
