/*
 * Builds packet streams of three board families in memory and hands them out as transfers. A
 * packet writer lays packets back to back in a caller's buffer and answers false when one does not
 * fit. The stream writer on top of it then flushes the rest of that buffer, opens a new one and
 * tries again, after cutting records into packets. Finished buffers are either interleaved across
 * channels into one byte stream or loaded into a board stream, which gives out one buffer per Fill
 * under a mutex.
 */
#include "Gen3PacketWriter.h"

#include "transfer/Gen3_Packets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zyntest {

namespace {

using gen3_detail::PacketKind;

const gen3_detail::TypeTable& TypesOf(Gen3Family family) {
  return family == Gen3Family::ZYN21 ? gen3_detail::Zyn21Family::kTypes : gen3_detail::Zyn5Family::kTypes;
}

void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void StoreU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Inverse of gen3_detail::Zyn6Bits.
void SetZyn6Bits(uint8_t* p, unsigned lo, unsigned width, uint64_t value) {
  // Each 16-bit word carries ten header bits, in its bits 6 to 15, lowest bit first. Header bit 22
  // is therefore word 2, mask 1 << 8. Fields may cross words: a 16-bit field at 38 touches words
  // 3, 4 and 5.
  for (unsigned i = 0; i < width; ++i) {
    const unsigned bit = lo + i;
    uint16_t word = gen3_detail::LoadU16(p + 2 * (bit / 10));
    const uint16_t mask = static_cast<uint16_t>(1u << (6 + bit % 10));
    word = static_cast<uint16_t>(((value >> i) & 1u) ? (word | mask) : (word & ~mask));
    StoreU16(p + 2 * (bit / 10), word);
  }
}

// ZYN6 data length code for n bytes (floor(16 L / 10) == n); -1 when none.
long Zyn6LengthCode(size_t n) {
  // Takes the smallest code whose length reaches n, then checks that it is exact. n = 4 gives 55 /
  // 16 = 3, and 48 / 10 = 4 fits; n = 2 gives code 2, which means 3 bytes, so the answer is -1.
  const long code = static_cast<long>((10 * n + 15) / 16);
  return static_cast<size_t>(16 * code / 10) == n && code < (1 << 13) ? code : -1;
}

} // namespace

Gen3PacketWriter::Gen3PacketWriter(Gen3Family family, void* buffer, size_t size)
    : m_family(family), m_buffer(static_cast<uint8_t*>(buffer)), m_size(size) {}

size_t Gen3PacketWriter::MaxDataBytes(Gen3Family family, uint8_t type) {
  if (family == Gen3Family::ZYN6)
    return gen3_detail::kZyn6PacketSize - gen3_detail::kZyn6HeaderLength;
  (void)type;
  // The length field of these families has 16 bits, whatever the type.
  return 0xFFFF;
}

size_t Gen3PacketWriter::PacketSize(Gen3Family family, uint8_t type, size_t n) {
  if (family == Gen3Family::ZYN6)
    return gen3_detail::kZyn6PacketSize;
  // Header and data together are rounded up to a multiple of 128: 130 bytes occupy 256.
  return (n + TypesOf(family).header_length[type] + 127) & ~size_t{127};
}

bool Gen3PacketWriter::Start(const Gen3PacketFields& fields, const void* data, size_t n) {
  return Write(true, fields, data, n);
}

bool Gen3PacketWriter::Continue(const Gen3PacketFields& fields, const void* data, size_t n) {
  return Write(false, fields, data, n);
}

bool Gen3PacketWriter::Write(bool start, const Gen3PacketFields& f, const void* data, size_t n) {
  if (m_family == Gen3Family::ZYN6) {
    const long code = Zyn6LengthCode(n);
    // Checked before the space test, so a length without a code throws even when the buffer is
    // already full.
    if (code < 0 || n > MaxDataBytes(m_family, 0))
      throw std::invalid_argument("ZYN6 packet data length not representable");
    if (Remaining() < gen3_detail::kZyn6PacketSize)
      return false;
    uint8_t* p = m_buffer + m_used;
    std::memset(p, 0, gen3_detail::kZyn6PacketSize);
    // The filler goes in first; SetZyn6Bits changes only bits 6 to 15 of a word and so leaves it
    // in place.
    for (unsigned k = 0; k < 16; ++k)
      StoreU16(p + 2 * k, m_zyn6_filler);
    SetZyn6Bits(p, 0, 4, start ? 1 : 2);
    SetZyn6Bits(p, 4, 4, f.lost_packets);
    SetZyn6Bits(p, 8, 1, f.last);
    SetZyn6Bits(p, 9, 13, static_cast<uint64_t>(code));
    SetZyn6Bits(p, 22, 8, f.user_id);
    SetZyn6Bits(p, 30, 4, f.channel);
    SetZyn6Bits(p, 38, 16, f.record_number);
    // Continue packets leave these positions zero. m_used has not moved yet, so after the throw
    // below the next packet starts at the same place.
    if (start) {
      if (f.timestamp % 10 != 0)
        throw std::invalid_argument("ZYN6 timestamps are multiples of 10");
      SetZyn6Bits(p, 34, 1, f.overrange);
      SetZyn6Bits(p, 35, 3, f.fifo_fill_factor);
      SetZyn6Bits(p, 54, 23, f.trigger);
      SetZyn6Bits(p, 88, 6, f.general_purpose_start);
      SetZyn6Bits(p, 94, 8, f.timestamp_sync_counter);
      // Stored in tenths, hence the check above: 1230 is written as 123.
      SetZyn6Bits(p, 110, 50, f.timestamp / 10);
    }
    if (n != 0)
      std::memcpy(p + gen3_detail::kZyn6HeaderLength, data, n);
    m_used += gen3_detail::kZyn6PacketSize;
    return true;
  }

  const uint8_t type = start ? StartType(f.type) : ContinueType(f.type);
  const auto& types = TypesOf(m_family);
  // Catches a start type passed to Continue and the reverse, as well as types of another family.
  if (types.kind[type] != (start ? PacketKind::Start : PacketKind::Continue))
    throw std::invalid_argument("packet type not of this family");
  if (n > 0xFFFF)
    throw std::invalid_argument("packet data length above 65535");
  const size_t header = types.header_length[type];
  const size_t size = PacketSize(m_family, type, n);
  if (Remaining() < size)
    return false;
  uint8_t* p = m_buffer + m_used;
  std::memset(p, 0, size);
  p[0] = type;
  // Bits 0 to 2 and, in start packets only, 3 to 5: 2 lost packets and a fill factor of 5 give
  // 0x2A.
  p[1] = static_cast<uint8_t>((f.lost_packets & 0x7) | (start ? (f.fifo_fill_factor & 0x7) << 3 : 0));
  StoreU16(p + 2, static_cast<uint16_t>(n));
  p[4] = f.user_id;
  p[5] = static_cast<uint8_t>((f.channel & 0xF) | (f.overrange ? 0x10 : 0) | (f.last ? 0x20 : 0) |
                              ((f.data_format & 0x3) << 6));
  StoreU16(p + 6, f.record_number);
  if (start) {
    StoreU32(p + 8, f.trigger);
    StoreU16(p + 12, f.timestamp_sync_counter);
    StoreU16(p + 14, f.general_purpose_start);
    StoreU64(p + 16, f.timestamp);
    // Wide types have one more field, behind the timestamp in a start packet but at byte 8 in a
    // continue packet.
    if (types.wide[type])
      StoreU16(p + 24, f.general_purpose_stop);
  } else if (types.wide[type]) {
    StoreU16(p + 8, f.general_purpose_stop);
  }
  // An empty packet may come with a null data pointer, which memcpy must not get even for zero
  // bytes.
  if (n != 0)
    std::memcpy(p + header, data, n);
  m_used += size;
  return true;
}

bool Gen3PacketWriter::Flush(uint16_t length) {
  // The length excludes the 4 header bytes: 124 fills one 128-byte packet, 125 already takes 256.
  // The type byte stays 0 from the memset.
  const size_t size = m_family == Gen3Family::ZYN6 ? gen3_detail::kZyn6PacketSize : ((length + 4u + 127u) & ~127u);
  if (Remaining() < size)
    return false;
  uint8_t* p = m_buffer + m_used;
  std::memset(p, 0, size);
  if (m_family == Gen3Family::ZYN6) {
    for (unsigned k = 0; k < 16; ++k)
      StoreU16(p + 2 * k, m_zyn6_filler);
  } else {
    StoreU16(p + 2, length);
  }
  m_used += size;
  return true;
}

void Gen3PacketWriter::FlushToEnd() {
  if (m_family == Gen3Family::ZYN6) {
    while (Flush()) {}
    return;
  }
  // Large flush packets first, then 128-byte ones; a tail below 128 bytes
  // cannot hold a packet and is left zero.
  while (Remaining() >= 128) {
    // 0x10000 is the largest multiple of 128 whose length, 65532, still fits the 16-bit field.
    const size_t chunk = std::min<size_t>(Remaining() & ~size_t{127}, 0x10000);
    Flush(static_cast<uint16_t>(chunk - 4));
  }
  std::memset(m_buffer + m_used, 0, Remaining());
}

bool Gen3PacketWriter::Raw(const void* bytes, size_t n) {
  if (Remaining() < n)
    return false;
  std::memcpy(m_buffer + m_used, bytes, n);
  m_used += n;
  return true;
}

Gen3StreamWriter::Gen3StreamWriter(Gen3Family family, size_t buffer_size, size_t max_packet_data)
    : m_family(family), m_buffer_size(buffer_size), m_max_packet_data(max_packet_data) {}

Gen3PacketWriter& Gen3StreamWriter::Current() {
  // The first buffer is made on demand, so Finish on an unused stream still returns one buffer of
  // flush packets.
  if (m_writers.empty()) {
    m_buffers.emplace_back(m_buffer_size);
    m_writers.emplace_back(m_family, m_buffers.back().data(), m_buffer_size);
  }
  return m_writers.back();
}

void Gen3StreamWriter::EndBuffer() {
  Current().FlushToEnd();
  // The byte blocks of the buffers stay where they are when m_buffers grows.
  m_buffers.emplace_back(m_buffer_size);
  m_writers.emplace_back(m_family, m_buffers.back().data(), m_buffer_size);
}

void Gen3StreamWriter::WritePacket(bool start, const Gen3PacketFields& fields, const void* data, size_t n) {
  Gen3PacketWriter* w = &Current();
  if (!(start ? w->Start(fields, data, n) : w->Continue(fields, data, n))) {
    EndBuffer();
    // The writer is fetched again because EndBuffer grows m_writers, which can move its elements.
    w = &Current();
    if (!(start ? w->Start(fields, data, n) : w->Continue(fields, data, n)))
      throw std::invalid_argument("packet larger than a transfer buffer");
  }
}

void Gen3StreamWriter::WriteRecord(const Gen3PacketFields& fields, const void* data, size_t n) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool start = true;
  do {
    // With a limit of 100, 250 bytes become 100, 100 and 50. The limit must be above zero for done
    // to advance, and on ZYN6 each piece needs a length code. An empty record still gets one start
    // packet.
    const size_t piece = std::min(n - done, m_max_packet_data);
    Gen3PacketFields f = fields;
    // Type 0 stays 0, so that ContinueType picks its default.
    if (!start && f.type != 0)
      f.type = static_cast<uint8_t>(f.type + 1);
    f.last = done + piece == n;
    WritePacket(start, f, bytes + done, piece);
    done += piece;
    start = false;
  } while (done < n);
}

std::vector<std::vector<uint8_t>>& Gen3StreamWriter::Finish() {
  Current().FlushToEnd();
  return m_buffers;
}

std::vector<uint8_t> MultiplexedRecordStream(const std::vector<unsigned>& channels, size_t chunk,
                                             size_t max_packet_data,
                                             const std::function<void(unsigned, Gen3StreamWriter&)>& records) {
  std::vector<std::vector<std::vector<uint8_t>>> chunks;
  size_t most = 0;
  for (unsigned c : channels) {
    Gen3StreamWriter w(Gen3Family::ZYN21, chunk, max_packet_data);
    records(c, w);
    // Copies the buffers, since Finish returns a reference into w, which ends with this turn.
    chunks.push_back(w.Finish());
    most = std::max(most, chunks.back().size());
  }
  std::vector<uint8_t> out;
  // Channels that run out are skipped: with three chunks for A and one for B the order is A0, B0,
  // A1, A2.
  for (size_t i = 0; i < most; ++i)
    for (auto& channel : chunks)
      if (i < channel.size())
        out.insert(out.end(), channel[i].begin(), channel[i].end());
  return out;
}

void Gen3BoardStream::Load(std::vector<std::vector<uint8_t>> buffers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffers = std::move(buffers);
  m_next = 0;
}

size_t Gen3BoardStream::Fill(uint8_t* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_next < m_buffers.size()) {
    // Each call uses up one buffer whatever its size; bytes beyond the transfer are not carried
    // over to the next call.
    const auto& b = m_buffers[m_next++];
    const size_t n = std::min(bytes, b.size());
    std::memcpy(data, b.data(), n);
    std::memset(data + n, 0, bytes - n);
  } else {
    std::memset(data, 0, bytes);
  }
  return bytes;
}

bool Gen3BoardStream::UsedUp() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_next >= m_buffers.size();
}

size_t Gen3BoardStream::Delivered() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::min(m_next, m_buffers.size());
}

Gen3_DeviceConfiguration Gen3Configuration(uint32_t serial_number, uint64_t sample_period) {
  Gen3_DeviceConfiguration config{};
  config.channel_mask = 0xFF;
  for (auto& c : config.channel) {
    c.serial_number = serial_number;
    c.sample_period = sample_period;
    c.ticks_per_sample = 1;
    c.bytes_per_sample = 2;
  }
  return config;
}

} // namespace zyntest
