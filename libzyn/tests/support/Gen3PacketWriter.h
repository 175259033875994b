// Writes the packet streams of the ZYN5, ZYN6 and ZYN21 boards, as their
// firmware does: the exact inverse of the readers in transfer/Gen3_Packets.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "transfer/Gen3_PacketAssembler.h"

namespace zyntest {

enum class Gen3Family { ZYN5, ZYN6, ZYN21 };

// Header fields of one packet, as the readers report them. Fields a packet
// type does not carry are not written.
struct Gen3PacketFields {
  uint8_t type = 0; // ZYN5/ZYN21 type; 0 picks start type 1 or continue type 2
  uint8_t channel = 0;
  uint8_t user_id = 0;
  uint8_t lost_packets = 0;
  uint8_t fifo_fill_factor = 0;
  bool overrange = false;
  bool last = false;
  uint8_t data_format = 0;
  uint16_t record_number = 0;
  uint32_t trigger = 0;
  uint16_t timestamp_sync_counter = 0;
  uint16_t general_purpose_start = 0;
  uint16_t general_purpose_stop = 0;
  uint64_t timestamp = 0; // ZYN6: a multiple of 10
};

// Packets back to back into one caller-owned transfer buffer.
class Gen3PacketWriter {
public:
  Gen3PacketWriter(Gen3Family family, void* buffer, size_t size);

  // Largest data length one packet of that kind can carry.
  static size_t MaxDataBytes(Gen3Family family, uint8_t type);
  // Bytes a packet with n data bytes occupies.
  static size_t PacketSize(Gen3Family family, uint8_t type, size_t n);
  static uint8_t StartType(uint8_t type) { return type ? type : 1; }
  static uint8_t ContinueType(uint8_t type) { return type ? type : 2; }

  // Each returns false, writing nothing, when the packet does not fit.
  bool Start(const Gen3PacketFields& fields, const void* data, size_t n);
  bool Continue(const Gen3PacketFields& fields, const void* data, size_t n);
  // One flush packet; length is the ZYN5/ZYN21 length field (ignored on ZYN6).
  bool Flush(uint16_t length = 0);
  // Flush packets up to the end of the buffer.
  void FlushToEnd();
  // Writes raw bytes at the current position (for damaged streams).
  bool Raw(const void* bytes, size_t n);

  size_t Used() const { return m_used; }
  size_t Remaining() const { return m_size - m_used; }
  uint8_t* Buffer() const { return m_buffer; }

  // ZYN6 header bits 0-5 of every word are ignored by the readers; the
  // writer fills them with this pattern so tests see they are.
  void SetZyn6Filler(uint8_t filler) { m_zyn6_filler = filler & 0x3F; }

private:
  bool Write(bool start, const Gen3PacketFields& fields, const void* data, size_t n);

  Gen3Family m_family;
  uint8_t* m_buffer;
  size_t m_size;
  size_t m_used = 0;
  uint8_t m_zyn6_filler = 0x15;
};

// A stream of fixed-size transfer buffers: records are cut into a start
// packet and continue packets of at most max_packet_data bytes; a packet
// that does not fit ends the buffer with flush packets.
class Gen3StreamWriter {
public:
  Gen3StreamWriter(Gen3Family family, size_t buffer_size, size_t max_packet_data);

  // One whole record; fields.type picks the start type (continue type is
  // start type + 1). The last packet carries the last-packet bit.
  void WriteRecord(const Gen3PacketFields& fields, const void* data, size_t n);
  // A single packet, for streams the test shapes itself.
  void WritePacket(bool start, const Gen3PacketFields& fields, const void* data, size_t n);
  // Ends the current buffer (flush packets to its end).
  void EndBuffer();
  // All buffers, the last one flushed to its end.
  std::vector<std::vector<uint8_t>>& Finish();

private:
  Gen3PacketWriter& Current();

  Gen3Family m_family;
  size_t m_buffer_size;
  size_t m_max_packet_data;
  std::vector<std::vector<uint8_t>> m_buffers;
  std::vector<Gen3PacketWriter> m_writers;
};

// The board's side of a stream: each transfer the board completes carries
// the next buffer, then zeros (flush packets) once the stream is used up:
// it always sends whole transfers, and Fill answers the bytes it wrote.
// The simulated boards call Fill from their own threads.
class Gen3BoardStream {
public:
  // Replaces the stream; the next transfer carries its first buffer.
  void Load(std::vector<std::vector<uint8_t>> buffers);
  size_t Fill(uint8_t* data, size_t bytes);
  bool UsedUp() const;
  size_t Delivered() const; // transfers filled from the current stream

private:
  mutable std::mutex m_mutex;
  std::vector<std::vector<uint8_t>> m_buffers;
  size_t m_next = 0;
};

// The classic multi-record stream of a strict-order multiplexer: each
// channel's packets in chunks of `chunk` bytes (a packet never crosses a
// chunk boundary, a chunk's tail is flush packets), one chunk of each
// channel in turn. records(channel, writer) writes a channel's records.
std::vector<uint8_t> MultiplexedRecordStream(const std::vector<unsigned>& channels, size_t chunk,
                                             size_t max_packet_data,
                                             const std::function<void(unsigned, Gen3StreamWriter&)>& records);

// Every channel on, two bytes a sample, one tick a sample.
Gen3_DeviceConfiguration Gen3Configuration(uint32_t serial_number, uint64_t sample_period);

} // namespace zyntest
