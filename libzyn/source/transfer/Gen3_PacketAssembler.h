// Assembles the packets of a packet-stream device into records: walks one
// transfer buffer at a time and fills each channel's record buffer, which
// the readout channels supply and take. Used by the transfer thread only.
#pragma once

#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_DataReadoutChannels.h"
#include "transfer/Gen3_Packets.h"
#include "transfer/RecordNumber.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Snapshot of the device's configuration the device class hands to a start.
struct Gen3_DeviceConfiguration {
  struct Channel {
    uint64_t timestamp_offset;
    uint32_t serial_number;
    bool barrel_shift_enabled;
    int64_t record_start_offset; // trigger delay minus pretrigger, samples
    uint64_t ticks_per_sample;
    uint64_t sample_period; // timestamp ticks per sample, sample skip included
    uint64_t bytes_per_sample;
  };
  uint32_t channel_mask;
  Channel channel[8];
};

// The readout defaults of the packet-stream devices; returns the set's size.
inline int Gen3_InitializeDataReadoutParameters(ZYNDataReadoutParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DATA_READOUT;
  p.common.memory_owner = ZYN_MEMORY_OWNER_API;
  for (auto& c : p.channel) {
    c.nof_record_buffers_max = 32;
    c.nof_record_buffers_in_array = 0;
    c.record_buffer_size_max = 0x100000;
    c.record_buffer_size_increment = 0x10000;
    c.incomplete_records_enabled = 0;
  }
  p.magic = zyn::kParameterMagic;
  return static_cast<int>(sizeof p);
}

template <class StartPacket, class ContinuePacket, class FlushPacket>
class Gen3_PacketAssembler {
public:
  static constexpr int kNofChannels = 8;

  struct LostData {
    uint8_t start_missing;
    uint8_t packets_lost;
    uint8_t incomplete;
    uint8_t record_number_gap;
  };

  struct ChannelState {
    LostData lost;
    bool open;
    uint32_t wraps;
    uint32_t last_record_number;
    ZYNRecord* record;
    uint64_t capacity;
    uint64_t filled;
    bool discard;
    ZYNDataReadoutStatus status;
    ZYNRecordHeader header;
  };

  Gen3_PacketAssembler(ZYNTraceLogger& logger, const ZYNDataReadoutParameters& parameters,
                       Gen3_DataReadoutChannels& channels)
      : m_logger(logger), m_parameters(parameters), m_channels(channels), m_configuration{}, m_state{} {}
  ~Gen3_PacketAssembler() { ResetState(); }
  Gen3_PacketAssembler(const Gen3_PacketAssembler&) = delete;
  Gen3_PacketAssembler& operator=(const Gen3_PacketAssembler&) = delete;

  // Whether the configuration can time the records: 0 or -1 (logged).
  int CheckConfiguration(const Gen3_DeviceConfiguration& configuration) {
    int rc = 0;
    for (int c = 0; c < kNofChannels; ++c) {
      if (!(configuration.channel_mask & (1u << c)))
        continue;
      const auto& ch = configuration.channel[c];
      if (StartPacket::kUsesTicksPerSample && ch.ticks_per_sample == 0) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Invalid number of ticks per sample '%lu' for channel %d, expected a value > 0.\n",
                            static_cast<unsigned long>(ch.ticks_per_sample), c);
        rc = -1;
        continue;
      }
      // The time stamp adds up to the largest trigger fraction of a sample
      // period; it must stay a 64-bit unsigned integer.
      if (!gen3_detail::FitsTimestampCorrection(ch.sample_period,
                                                StartPacket::MaxTriggerFraction(ch.ticks_per_sample))) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Invalid sample period '%lu' for channel %d, too large for the record time stamp.\n",
                            static_cast<unsigned long>(ch.sample_period), c);
        rc = -1;
      }
    }
    return rc;
  }

  // Zeroes the channel states and takes the configuration of a new transfer.
  void Begin(const Gen3_DeviceConfiguration& configuration) {
    std::memset(m_state, 0, sizeof m_state);
    m_configuration = configuration;
  }

  // Frees the record buffers being filled (library memory only).
  void ResetState() {
    for (ChannelState& st : m_state) {
      if (m_parameters.common.memory_owner != ZYN_MEMORY_OWNER_USER)
        Gen3_DataReadoutChannels::FreeRecord(st.record);
      st.record = nullptr;
    }
  }

  static uint32_t CalculateRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps) {
    return WidenRecordNumber(raw, last, wraps);
  }

  static uint32_t CalculateRecordNumberNoUpdate(uint16_t raw, uint32_t last, uint32_t wraps) {
    return CalculateRecordNumber(raw, last, wraps);
  }

  // Walks one transfer buffer; the records cut from it reach the caller
  // together when the walk ends, also when it fails.
  int ParseTransferBufferWithCopy(const uint8_t* buffer, size_t size) {
    m_channels.BeginTransferBuffer();
    const int rc = WalkTransferBuffer(buffer, size);
    const int handed = m_channels.HandOver();
    return rc != 0 ? rc : handed;
  }

private:
  // Lengths read from the stream are bounded by the buffer: a packet that
  // would reach past its end is a damaged stream.
  int WalkTransferBuffer(const uint8_t* buffer, size_t size) {
    size_t pos = 0;
    StartPacket start;
    ContinuePacket cont;
    FlushPacket flush;
    while (pos < size) {
      const uint8_t* p = buffer + pos;
      const size_t remaining = size - pos;
      if (remaining < StartPacket::kMinPacketBytes)
        return ParseTail(p, pos, size);
      uint32_t packet_size;
      int rc;
      if (start.Init(p)) {
        packet_size = start.GetSize();
        if ((rc = CheckPacket(start, pos, size, packet_size)) != 0)
          return rc;
        // The next packet's header is read right after this packet's data
        // is copied; asked for now, it arrives during the copy. (A prefetch
        // past the buffer's end does not fault.)
        __builtin_prefetch(p + packet_size);
        rc = ParsePacket(start);
      } else if (cont.Init(p)) {
        packet_size = cont.GetSize();
        if ((rc = CheckPacket(cont, pos, size, packet_size)) != 0)
          return rc;
        __builtin_prefetch(p + packet_size);
        rc = ParsePacket(cont);
      } else if (flush.Init(p)) {
        packet_size = flush.GetSize();
        if (packet_size > remaining)
          return DamagedStream(pos, size, packet_size);
        rc = 0;
      } else {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown packet type 0x%02X.\n",
                            static_cast<unsigned>(StartPacket::GetPacketType(p)));
        return -9;
      }
      if (rc != 0)
        return rc;
      pos += packet_size;
    }
    return 0;
  }

  // No packet fits into a tail this short: the board pads it as a flush
  // packet. Anything else there is a packet cut off by the buffer's end.
  int ParseTail(const uint8_t* p, size_t pos, size_t size) {
    uint8_t type_field[2] = {}; // holds the type of every family
    std::memcpy(type_field, p, std::min(size - pos, sizeof type_field));
    if (FlushPacket::IsFlushPacket(type_field))
      return 0;
    m_logger.LogMessage(
        ZYN_TRACE_LEVEL_ERROR,
        "Damaged packet stream: the last %zu bytes of the transfer buffer, from byte %zu, are too short "
        "for a packet and are not flush padding.\n",
        size - pos, pos);
    return -9;
  }

  int DamagedStream(size_t pos, size_t size, uint32_t needed) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Damaged packet stream: the packet at byte %zu needs %u bytes, the transfer buffer ends at "
                        "%zu.\n",
                        pos, needed, size);
    return -9;
  }

  template <class Packet>
  int CheckPacket(const Packet& packet, size_t pos, size_t size, uint32_t packet_size) {
    if (packet_size > size - pos)
      return DamagedStream(pos, size, packet_size);
    if (packet.GetHeaderLengthBytes() + packet.GetDataLengthBytes() > packet_size) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Damaged packet stream: data length %u at byte %zu exceeds the packet size %u.\n",
                          packet.GetDataLengthBytes(), pos, packet_size);
      return -9;
    }
    const uint32_t channel = packet.GetChannel();
    if (channel >= kNofChannels) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Got a packet for a channel outside of the supported range: %u not in [0, %d] .\n", channel,
                          kNofChannels - 1);
      return -9;
    }
    return 0;
  }

  int ParsePacket(const StartPacket& packet) {
    const int c = static_cast<int>(packet.GetChannel());
    if (!(m_configuration.channel_mask & (1u << c)))
      return 0;
    ChannelState& st = m_state[c];
    const auto& cfg = m_configuration.channel[c];
    int rc;
    if (st.open) {
      st.lost.incomplete = 1;
      if (packet.GetLostPackets() & 2)
        st.lost.packets_lost = 1;
      if ((rc = EjectRecordBuffer(c, true)) != 0)
        return rc;
    }
    if ((rc = NextRecordBuffer(c)) != 0)
      return rc;
    // Most records are one packet: nothing is carried from packet to
    // packet, so the header goes straight into the record's.
    if (packet.IsLastPacket() && packet.GetDataLengthBytes() <= st.capacity)
      return WholeRecord(c, packet);
    st.open = true;
    const uint32_t previous = st.last_record_number;
    st.discard = false;
    ZYNRecordHeader& h = st.header;
    h.RecordNumber = CalculateRecordNumber(packet.GetRecordNumber(), st.last_record_number, st.wraps);
    if (h.RecordNumber - previous > 1)
      st.lost.record_number_gap = 1;
    h.Channel = static_cast<uint8_t>(c);
    h.RecordStatus = static_cast<uint8_t>((packet.IsOverrange() ? 128 : 0) + packet.GetFifoFillFactor() * 16);
    packet.GetTimestampRecordStart(cfg.ticks_per_sample, cfg.sample_period, cfg.timestamp_offset,
                                   cfg.record_start_offset, cfg.barrel_shift_enabled, h.Timestamp, h.RecordStart);
    h.UserId = static_cast<uint8_t>(packet.GetUserId());
    h.GeneralPurposeStart = packet.GetGeneralPurposeStart();
    h.TimestampSyncCounter = packet.GetTimestampSyncCounter();
    h.DataFormat = static_cast<uint8_t>(packet.GetDataFormat());
    h.SamplePeriod = static_cast<uint32_t>(cfg.sample_period);
    h.SerialNumber = cfg.serial_number;
    return CopyData(c, packet.GetData(), packet.GetDataLengthBytes(), packet.IsLastPacket());
  }

  // A record that starts and ends in this packet and fits its buffer. The
  // channel's state is as a completed record leaves it (no losses, no
  // status, an empty header), so the header is that of the general path.
  int WholeRecord(int c, const StartPacket& packet) {
    ChannelState& st = m_state[c];
    const auto& cfg = m_configuration.channel[c];
    ZYNRecord* const record = st.record;
    st.discard = false;
    const uint32_t n = packet.GetDataLengthBytes();
    const uint32_t previous = st.last_record_number;
    const uint32_t number = CalculateRecordNumber(packet.GetRecordNumber(), st.last_record_number, st.wraps);
    uint64_t timestamp;
    int64_t record_start;
    packet.GetTimestampRecordStart(cfg.ticks_per_sample, cfg.sample_period, cfg.timestamp_offset,
                                   cfg.record_start_offset, cfg.barrel_shift_enabled, timestamp, record_start);
    ZYNRecordHeader* const out = record->header;
    out->RecordStatus = static_cast<uint8_t>(((packet.IsOverrange() ? 128 : 0) + packet.GetFifoFillFactor() * 16) |
                                             (number - previous > 1 ? 1 : 0));
    out->UserId = static_cast<uint8_t>(packet.GetUserId());
    out->Channel = static_cast<uint8_t>(c);
    out->DataFormat = static_cast<uint8_t>(packet.GetDataFormat());
    out->SerialNumber = cfg.serial_number;
    out->RecordNumber = number;
    out->SamplePeriod = static_cast<uint32_t>(cfg.sample_period);
    out->Timestamp = timestamp;
    out->RecordStart = record_start;
    out->RecordLength = SamplesIn(c, n);
    out->GeneralPurposeStart = packet.GetGeneralPurposeStart();
    out->TimestampSyncCounter = packet.GetTimestampSyncCounter();
    // In one call, so that the C library's copy picks its method for the
    // whole length: split in two around the header, to overlap the two,
    // the second call cost more than the overlap won.
    std::memcpy(record->data, packet.GetData(), n);
    const int rc = m_channels.EjectRecordBuffer(c, record, n, ZYNDataReadoutStatus{0});
    if (rc != 0)
      return rc;
    st.record = nullptr;
    return 0;
  }

  int ParsePacket(const ContinuePacket& packet) {
    const int c = static_cast<int>(packet.GetChannel());
    if (!(m_configuration.channel_mask & (1u << c)))
      return 0;
    ChannelState& st = m_state[c];
    if (st.discard)
      return 0;
    int rc;
    const uint32_t n = CalculateRecordNumberNoUpdate(packet.GetRecordNumber(), st.last_record_number, st.wraps);
    if (n != st.last_record_number) {
      if (st.open) {
        st.lost.incomplete = 1;
        if ((rc = EjectRecordBuffer(c, true)) != 0)
          return rc;
      }
      if (n - st.last_record_number > 1)
        st.lost.record_number_gap = 1;
    }
    if (!st.open) {
      if ((rc = NextRecordBuffer(c)) != 0)
        return rc;
      st.open = true;
      // Also with the channel's last number (first packet of a transfer, or
      // one after a completed record): the record's start was not seen.
      st.lost.start_missing = 1;
      const auto& cfg = m_configuration.channel[c];
      ZYNRecordHeader& h = st.header;
      h.RecordNumber = CalculateRecordNumber(packet.GetRecordNumber(), st.last_record_number, st.wraps);
      h.Channel = static_cast<uint8_t>(c);
      h.DataFormat = static_cast<uint8_t>(packet.GetDataFormat());
      h.SamplePeriod = static_cast<uint32_t>(cfg.sample_period);
      h.SerialNumber = cfg.serial_number;
    }
    if (packet.GetLostPackets() & 2)
      st.lost.packets_lost = 1;
    return CopyData(c, packet.GetData(), packet.GetDataLengthBytes(), packet.IsLastPacket());
  }

  void PrepareCopy(int c, uint64_t n) {
    ChannelState& st = m_state[c];
    const auto& ch = m_parameters.channel[c];
    const uint64_t max = static_cast<uint64_t>(ch.record_buffer_size_max);
    if (!(st.capacity < max && st.capacity - st.filled < n))
      return;
    const uint64_t step = std::max<uint64_t>(n, static_cast<uint64_t>(ch.record_buffer_size_increment));
    const uint64_t grown = std::min(st.capacity + step, max);
    void* data = std::realloc(st.record->data, grown);
    if (data == nullptr) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to reallocate a larger buffer for channel %d (new size %zu B).\n", c,
                          static_cast<size_t>(grown));
      return;
    }
    st.record->data = data;
    st.record->size = grown;
    st.capacity = grown;
  }

  void Append(int c, const uint8_t* source, uint64_t n) {
    ChannelState& st = m_state[c];
    if (n != 0)
      std::memcpy(static_cast<uint8_t*>(st.record->data) + st.filled, source, n);
    st.filled += n;
    st.header.RecordLength += SamplesIn(c, n);
  }

  uint32_t SamplesIn(int c, uint64_t n) const {
    const uint64_t bps = m_configuration.channel[c].bytes_per_sample;
    // A division per packet shows next to the copy of a small record; the
    // sizes in use are powers of two.
    if (bps != 0 && (bps & (bps - 1)) == 0)
      return static_cast<uint32_t>(n >> __builtin_ctzll(bps));
    return bps != 0 ? static_cast<uint32_t>(n / bps) : 0;
  }

  int CopyData(int c, const uint8_t* source, uint64_t n, bool last) {
    ChannelState& st = m_state[c];
    // Most packets fit the record buffer as it is: no growth to consider.
    if (st.capacity - st.filled >= n) {
      Append(c, source, n);
      return last ? EjectRecordBuffer(c, true) : 0;
    }
    return CopyDataGrowingOrSplitting(c, source, n, last);
  }

  __attribute__((noinline)) int CopyDataGrowingOrSplitting(int c, const uint8_t* source, uint64_t n, bool last) {
    ChannelState& st = m_state[c];
    for (;;) {
      PrepareCopy(c, n);
      const uint64_t room = st.capacity - st.filled;
      if (room >= n) {
        Append(c, source, n);
        return last ? EjectRecordBuffer(c, true) : 0;
      }
      Append(c, source, room);
      source += room;
      n -= room;
      // A buffer without any room cannot take a piece; truncate instead.
      if (m_parameters.channel[c].incomplete_records_enabled && st.capacity != 0) {
        st.status.flags |= ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE;
        int rc = EjectRecordBuffer(c, false);
        if (rc == 0)
          rc = NextRecordBuffer(c);
        if (rc != 0)
          return rc;
        continue;
      }
      st.lost.incomplete = 1;
      st.discard = true;
      return EjectRecordBuffer(c, true);
    }
  }

  int EjectRecordBuffer(int c, bool final) {
    ChannelState& st = m_state[c];
    if (st.record != nullptr) {
      ZYNRecordHeader& h = st.header;
      const uint8_t status = static_cast<uint8_t>(h.RecordStatus | (st.lost.record_number_gap ? 1 : 0) |
                                                  (st.lost.start_missing ? 2 : 0) | (st.lost.packets_lost ? 4 : 0) |
                                                  (st.lost.incomplete ? 8 : 0));
      st.record->size = st.capacity;
      // The fields written last (the status, the length counted behind the
      // data copy) go out one by one: a wide load over a narrow store still
      // queued behind the copy would wait for the whole copy to drain.
      ZYNRecordHeader* out = st.record->header;
      std::memcpy(out, &h, offsetof(ZYNRecordHeader, RecordLength));
      out->RecordStatus = status;
      out->RecordLength = h.RecordLength;
      out->GeneralPurposeStart = h.GeneralPurposeStart;
      out->TimestampSyncCounter = h.TimestampSyncCounter;
      h.RecordStatus = status;
    }
    const int rc = m_channels.EjectRecordBuffer(c, st.record, st.filled, st.status);
    if (rc != 0)
      return rc;
    if (final) {
      st.lost = LostData{};
      st.open = false;
      st.header = ZYNRecordHeader{};
    }
    st.status = ZYNDataReadoutStatus{0};
    st.filled = 0;
    st.record = nullptr;
    return 0;
  }

  int NextRecordBuffer(int c) {
    ChannelState& st = m_state[c];
    const int owner = m_parameters.common.memory_owner;
    if (owner != ZYN_MEMORY_OWNER_API && owner != ZYN_MEMORY_OWNER_USER) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid memory mode %d.\n", owner);
      return -1;
    }
    ZYNRecord* record = nullptr;
    const int rc = m_channels.ReuseOrAllocateMemory(c, &record, owner == ZYN_MEMORY_OWNER_API);
    if (rc != 0) {
      if (rc != -5)
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Unexpected error when retrieving a record for channel %d, status %d.\n", c, rc);
      return rc;
    }
    st.record = record;
    st.capacity = record->size;
    st.filled = 0;
    // The header is written when the record ends; a returned record's
    // header has gone cold in the caller's hands, and asking for it now
    // hides that miss behind the copy of the data.
    if (record->header != nullptr)
      PrefetchForWrite(record->header);
    return 0;
  }

  ZYNTraceLogger& m_logger;
  const ZYNDataReadoutParameters& m_parameters;
  Gen3_DataReadoutChannels& m_channels;
  Gen3_DeviceConfiguration m_configuration;
  ChannelState m_state[kNofChannels];
};
