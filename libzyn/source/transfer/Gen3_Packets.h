// Readers of the packets that ZYN5, ZYN6 and ZYN21 boards write into their
// transfer buffers. A reader is one pointer re-aimed at each packet with
// Init; every field is read in place, nothing is copied.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gen3_detail {

// The host is little-endian (x86-64), as the packets are.
inline uint16_t LoadU16(const uint8_t* p) {
  // Copying the bytes lets a field be read at whatever alignment it has in the transfer buffer;
  // dereferencing a cast pointer would need an aligned address.
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// None has to stay the zero value: the type tables start zeroed, so a type that no row names reads
// as None and is refused by the Init of each reader.
enum class PacketKind : uint8_t { None, Start, Continue, Flush };

// Packet types of the byte-headed families: type, kind, header bytes, wide
// (a wide packet carries a general-purpose stop value). Type 0 is the flush
// packet of both families.
#define ZYN5_PACKET_TYPES(X) \
  X(1, Start, 24, false)     \
  X(5, Start, 32, false)     \
  X(9, Start, 32, true)      \
  X(17, Start, 64, true)     \
  X(2, Continue, 8, false)   \
  X(6, Continue, 16, false)  \
  X(10, Continue, 32, true)  \
  X(18, Continue, 64, true)

// Without wide rows, types 9, 17, 10 and 18 remain None in this family although ZYN5 accepts them.
#define ZYN21_PACKET_TYPES(X) \
  X(1, Start, 24, false)      \
  X(5, Start, 32, false)      \
  X(2, Continue, 8, false)    \
  X(6, Continue, 16, false)

// The raw type byte is the index, and 256 entries cover all its values, so lookups need no bounds
// check.
struct TypeTable {
  PacketKind kind[256] = {};
  uint8_t header_length[256] = {};
  bool wide[256] = {};
};

// The members stand in the order of the X-macro arguments because GEN3_TYPE_ROW fills them by
// position; a reordering has to be made in both places.
struct TypeRow {
  uint8_t type;
  PacketKind kind;
  uint8_t header_length;
  bool wide;
};

template <size_t N>
constexpr TypeTable MakeTypeTable(const TypeRow (&rows)[N]) {
  TypeTable t{};
  // The flush entry gets a kind but keeps header length 0; ByteFlushPacket adds its own 4 header
  // bytes instead of using the table.
  t.kind[0] = PacketKind::Flush;
  for (size_t i = 0; i < N; ++i) {
    t.kind[rows[i].type] = rows[i].kind;
    t.header_length[rows[i].type] = rows[i].header_length;
    t.wide[rows[i].type] = rows[i].wide;
  }
  return t;
}

#define GEN3_TYPE_ROW(type, kind, length, wide) TypeRow{type, PacketKind::kind, length, wide},
constexpr TypeRow kZyn5Rows[] = {ZYN5_PACKET_TYPES(GEN3_TYPE_ROW)};
constexpr TypeRow kZyn21Rows[] = {ZYN21_PACKET_TYPES(GEN3_TYPE_ROW)};
#undef GEN3_TYPE_ROW

// The trigger is the low 24 bits of its word, with 19 of them behind the binary point: 0x80000 is
// one sample, 0xC0000 one and a half. Declaring kTriggerFractionShift is also what selects the
// integer overload of FamilyTimestampRecordStart, so removing it would silently switch this family
// to the floating-point form.
struct Zyn5Family {
  static constexpr TypeTable kTypes = MakeTypeTable(kZyn5Rows);
  static constexpr bool kUsesTicksPerSample = false;
  static constexpr uint32_t kTriggerMask = 0xFFFFFFu;
  static constexpr unsigned kTriggerFractionShift = 19;
  static double TriggerFraction(uint32_t trigger, uint64_t /*ticks_per_sample*/) {
    return static_cast<double>(trigger & kTriggerMask) / static_cast<double>(1u << kTriggerFractionShift);
  }
};

// The low 21 bits of the trigger count 1/65536 ticks, and the division by ticks_per_sample turns
// ticks into samples: 0x28000 is 2.5 ticks, which at 5 ticks a sample gives 0.5. As that divisor
// varies at run time there is no constant shift here, and the floating-point overload is taken.
struct Zyn21Family {
  static constexpr TypeTable kTypes = MakeTypeTable(kZyn21Rows);
  static constexpr bool kUsesTicksPerSample = true; // a divisor: 0 is refused
  static constexpr uint32_t kTriggerMask = 0x1FFFFFu;
  static double TriggerFraction(uint32_t trigger, uint64_t ticks_per_sample) {
    if (ticks_per_sample == 0) // refused at the start; no division by zero where it is not
      return 0.0;
    return static_cast<double>(trigger & kTriggerMask) / 65536.0 / static_cast<double>(ticks_per_sample);
  }
};

// 2^64 is exact as a double, whereas UINT64_MAX is not and would round up to it; limits are
// therefore tested as "below 2^64".
constexpr double kTwoTo64 = 18446744073709551616.0;

// Whether the time-stamp correction of up to `max_fraction` sample periods
// is a 64-bit unsigned integer.
inline bool FitsTimestampCorrection(uint64_t sample_period, double max_fraction) {
  // Rounds just as TimestampRecordStart does, so the answer holds for the value computed there.
  // With the ZYN5 maximum of just under 32 samples, a period of 2^59 still fits and 2^60 does not.
  // A NaN product compares false and counts as not fitting.
  return std::floor(static_cast<double>(sample_period) * max_fraction + 0.5) < kTwoTo64;
}

// A cast of a double outside [0, 2^64) is undefined; such a value can only
// come from a timing the start refuses, and saturates.
inline uint64_t ToU64Saturated(double v) {
  if (!(v >= 0.0)) // NaN too
    return 0;
  return v < kTwoTo64 ? static_cast<uint64_t>(v) : UINT64_MAX;
}

// Timestamp and record start of a record from its correction m (the
// trigger fraction in sample periods, rounded) and whole (the fraction in
// samples, rounded); all arithmetic wraps modulo 2^64.
inline void CorrectedTimestampRecordStart(uint64_t m, uint64_t whole, uint64_t packet_timestamp,
                                          uint64_t sample_period, uint64_t timestamp_offset,
                                          int64_t record_start_offset, bool barrel_shift_enabled,
                                          uint64_t& timestamp, int64_t& record_start) {
  // A packet time of 1000 with an offset of 100 and a correction of 30 gives 930. An offset larger
  // than the packet time wraps around instead of trapping.
  timestamp = packet_timestamp - timestamp_offset + m;
  // The signed offset is multiplied as unsigned so that overflow is defined; the cast at the end
  // recovers the sign. An offset of -16 samples, a period of 10 and m = 3 give 2^64 - 163, which
  // reads back as -163.
  uint64_t start = static_cast<uint64_t>(record_start_offset) * sample_period - m;
  // With the barrel shift on, the whole samples are added back, leaving a remainder of at most
  // about half a period on either side. For a fraction of 2.7 and a period of 100, m is 270 and
  // whole is 3, so the start moves by -270 + 300 = +30.
  if (sample_period != 0 && barrel_shift_enabled)
    start += sample_period * whole;
  record_start = static_cast<int64_t>(start);
}

// The same from the trigger fraction f (in samples).
inline void TimestampRecordStart(double f, uint64_t packet_timestamp, uint64_t sample_period, uint64_t timestamp_offset,
                                 int64_t record_start_offset, bool barrel_shift_enabled, uint64_t& timestamp,
                                 int64_t& record_start) {
  // Both values round half up through floor(x + 0.5): f = 2.5 with a period of 5 gives m = 13 and
  // whole = 3. They are rounded separately, so whole cannot be derived from m.
  CorrectedTimestampRecordStart(ToU64Saturated(std::floor(static_cast<double>(sample_period) * f + 0.5)),
                                ToU64Saturated(std::floor(f + 0.5)), packet_timestamp, sample_period,
                                timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp, record_start);
}

// The same for a trigger fraction t / 2^shift (t below 2^24): while the
// product of period and trigger stays below 2^52 every step of the
// floating-point form above is exact, and it equals the integer rounding
// below bit for bit; larger periods take the floating-point form.
inline void TimestampRecordStartFixed(uint32_t t, unsigned shift, uint64_t packet_timestamp, uint64_t sample_period,
                                      uint64_t timestamp_offset, int64_t record_start_offset,
                                      bool barrel_shift_enabled, uint64_t& timestamp, int64_t& record_start) {
  // Below these two limits the product stays under 2^28 * 2^24 = 2^52. Both callers pass triggers
  // of at most 24 bits, so for them the period alone decides which form runs.
  if (sample_period >= (uint64_t{1} << 28) || t >= (1u << 24)) {
    TimestampRecordStart(static_cast<double>(t) / static_cast<double>(uint64_t{1} << shift), packet_timestamp,
                         sample_period, timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp,
                         record_start);
    return;
  }
  // Adding half before the shift rounds to nearest, and it requires a shift of at least 1. With t
  // = 393216 and shift 18 (1.5 samples) and a period of 100, m is (39321600 + 131072) >> 18 = 150
  // and whole is (393216 + 131072) >> 18 = 2.
  const uint64_t half = uint64_t{1} << (shift - 1);
  CorrectedTimestampRecordStart((sample_period * t + half) >> shift, (t + half) >> shift, packet_timestamp,
                                sample_period, timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp,
                                record_start);
}

// Time stamp and record start by the family's fraction: the integer form
// where the family divides the trigger by a power of two.
template <class Family>
auto FamilyTimestampRecordStart(int, uint32_t trigger, uint64_t /*ticks_per_sample*/, uint64_t packet_timestamp,
                                uint64_t sample_period, uint64_t timestamp_offset, int64_t record_start_offset,
                                bool barrel_shift_enabled, uint64_t& timestamp, int64_t& record_start)
    -> decltype((void)Family::kTriggerFractionShift, void()) {
  // This path bypasses Family::TriggerFraction, so the mask has to be applied here; stray upper
  // bits of the trigger word would otherwise enter the time and push t past the 2^24 limit.
  TimestampRecordStartFixed(trigger & Family::kTriggerMask, Family::kTriggerFractionShift, packet_timestamp,
                            sample_period, timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp,
                            record_start);
}
// The fallback when Family has no kTriggerFractionShift. Callers pass a literal 0: it matches the
// int overload exactly, and this one needs a conversion to long, so it is chosen only when the
// decltype above fails to substitute.
template <class Family>
void FamilyTimestampRecordStart(long, uint32_t trigger, uint64_t ticks_per_sample, uint64_t packet_timestamp,
                                uint64_t sample_period, uint64_t timestamp_offset, int64_t record_start_offset,
                                bool barrel_shift_enabled, uint64_t& timestamp, int64_t& record_start) {
  TimestampRecordStart(Family::TriggerFraction(trigger, ticks_per_sample), packet_timestamp, sample_period,
                       timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp, record_start);
}

// ZYN5 and ZYN21: byte 0 type, u16 at byte 2 data length, packets padded to
// 128 bytes.
template <class Family>
class BytePacketBase {
public:
  // No packet of these families is shorter.
  static constexpr uint32_t kMinPacketBytes = 128;

  // These static tests classify a raw pointer before a reader is aimed at it. They dereference it
  // at once, so it must not be null.
  static uint8_t GetPacketType(const void* packet) { return *static_cast<const uint8_t*>(packet); }
  static bool IsStartPacket(const void* p) { return IsKind(p, PacketKind::Start); }
  static bool IsContinuePacket(const void* p) { return IsKind(p, PacketKind::Continue); }
  static bool IsFlushPacket(const void* p) { return IsKind(p, PacketKind::Flush); }

  // The accessors read through m_packet and are valid only after a successful Init.
  uint32_t GetHeaderLengthBytes() const { return Family::kTypes.header_length[m_packet[0]]; }
  uint32_t GetDataLengthBytes() const { return LoadU16(m_packet + 2); }
  // Rounds header plus data up to the next multiple of 128: 200 data bytes behind a 24-byte header
  // make 224, and (224 + 127) & ~127 is 256. Stepping by the unrounded length would land in the
  // padding.
  uint32_t GetSize() const { return (GetDataLengthBytes() + GetHeaderLengthBytes() + 127u) & ~127u; }
  const uint8_t* GetData() const { return m_packet + GetHeaderLengthBytes(); }
  uint32_t GetLostPackets() const { return m_packet[1] & 0x7u; }
  uint32_t GetUserId() const { return m_packet[4]; }
  // Byte 5 packs four fields: channel in bits 0-3, overrange in bit 4, last packet in bit 5, data
  // format in bits 6-7. A value of 0x61 is channel 1, no overrange, last packet, format 1.
  uint32_t GetChannel() const { return m_packet[5] & 0xFu; }
  bool IsOverrange() const { return (m_packet[5] >> 4) & 1u; }
  bool IsLastPacket() const { return (m_packet[5] >> 5) & 1u; }
  uint32_t GetDataFormat() const { return m_packet[5] >> 6; }
  uint16_t GetRecordNumber() const { return LoadU16(m_packet + 6); }
  bool IsNarrowPacket() const { return !Family::kTypes.wide[m_packet[0]]; }

protected:
  static bool IsKind(const void* packet, PacketKind kind) { return Family::kTypes.kind[GetPacketType(packet)] == kind; }
  // Null is tested first because IsKind dereferences the pointer. A refused packet leaves m_packet
  // on the previous one, so the result must be checked before fields are read.
  bool InitKind(const void* packet, PacketKind kind) {
    if (packet == nullptr || !IsKind(packet, kind))
      return false;
    m_packet = static_cast<const uint8_t*>(packet);
    return true;
  }
  const uint8_t* m_packet = nullptr;
};

// The base depends on Family, so its members are not found by plain name lookup; hence the
// using-declarations and the this-> in front of IsNarrowPacket.
template <class Family>
class ByteStartPacket : public BytePacketBase<Family> {
  using Base = BytePacketBase<Family>;
  using Base::m_packet;

public:
  // Whether GetTimestampRecordStart divides by ticks_per_sample.
  static constexpr bool kUsesTicksPerSample = Family::kUsesTicksPerSample;

  // The largest trigger fraction, in samples, that a packet can carry.
  static double MaxTriggerFraction(uint64_t ticks_per_sample) {
    // The fraction grows with the trigger, so the mask itself, with its bits all set, yields the
    // maximum: just under 32 samples for ZYN5, just under 32 / ticks_per_sample for ZYN21.
    return Family::TriggerFraction(Family::kTriggerMask, ticks_per_sample);
  }

  bool Init(const void* p) { return Base::InitKind(p, PacketKind::Start); }

  uint32_t GetFifoFillFactor() const { return (m_packet[1] >> 3) & 0x7u; }
  // Returns the whole 32-bit word; the family's mask is applied only when the time is computed.
  uint32_t GetTrigger() const { return LoadU32(m_packet + 8); }
  uint16_t GetTimestampSyncCounter() const { return LoadU16(m_packet + 12); }
  uint16_t GetGeneralPurposeStart() const { return LoadU16(m_packet + 14); }
  uint64_t GetTimestamp() const { return LoadU64(m_packet + 16); }
  // Byte 24 is the first data byte behind a 24-byte header, so a narrow packet must not be read
  // there. The wide flag decides, not the header length: type 5 has 32 header bytes and still
  // yields 0.
  uint16_t GetGeneralPurposeStop() const { return this->IsNarrowPacket() ? 0 : LoadU16(m_packet + 24); }

  void GetTimestampRecordStart(uint64_t ticks_per_sample, uint64_t sample_period, uint64_t timestamp_offset,
                               int64_t record_start_offset, bool barrel_shift_enabled, uint64_t& timestamp,
                               int64_t& record_start) const {
    FamilyTimestampRecordStart<Family>(0, GetTrigger(), ticks_per_sample, GetTimestamp(), sample_period,
                                       timestamp_offset, record_start_offset, barrel_shift_enabled, timestamp,
                                       record_start);
  }
};

template <class Family>
class ByteContinuePacket : public BytePacketBase<Family> {
  using Base = BytePacketBase<Family>;
  using Base::m_packet;

public:
  bool Init(const void* p) { return Base::InitKind(p, PacketKind::Continue); }

  // For type 2 the header ends at byte 8, so this offset would already be sample data.
  uint16_t GetGeneralPurposeStop() const { return this->IsNarrowPacket() ? 0 : LoadU16(m_packet + 8); }
};

// Does not derive from BytePacketBase, because the type table holds header length 0 for a flush
// packet and the base's size and data pointer would be off by the 4 header bytes.
template <class Family>
class ByteFlushPacket {
public:
  static uint8_t GetPacketType(const void* p) { return *static_cast<const uint8_t*>(p); }
  static bool IsStartPacket(const void* p) { return Family::kTypes.kind[GetPacketType(p)] == PacketKind::Start; }
  static bool IsContinuePacket(const void* p) { return Family::kTypes.kind[GetPacketType(p)] == PacketKind::Continue; }
  static bool IsFlushPacket(const void* p) { return GetPacketType(p) == 0; }
  bool Init(const void* p) {
    if (p == nullptr || !IsFlushPacket(p))
      return false;
    m_packet = static_cast<const uint8_t*>(p);
    return true;
  }
  // Length 0 gives 128 bytes, 124 still gives 128, and 125 gives 256.
  uint32_t GetSize() const { return (LoadU16(m_packet + 2) + 4u + 127u) & ~127u; }

private:
  const uint8_t* m_packet = nullptr;
};

// ZYN6: fixed 4608-byte packets with a 32-byte header of sixteen u16 words;
// bits 6-15 of word k are bits 10k..10k+9 of a 160-bit header stream.
constexpr uint32_t kZyn6PacketSize = 4608;
constexpr uint32_t kZyn6HeaderLength = 32;

// Gathers a field of up to 64 bits, lowest bits first, from the ten payload bits of successive
// words. The 23-bit trigger at bit 54 takes 6 bits from word 5, 10 from word 6 and 7 from word 7.
// Fields must end by bit 160, where the header stops.
inline uint64_t Zyn6Bits(const uint8_t* p, unsigned lo, unsigned width) {
  uint64_t v = 0;
  unsigned got = 0;
  while (got < width) {
    const unsigned bit = lo + got;
    const unsigned off = bit % 10;
    const unsigned word = (LoadU16(p + 2 * (bit / 10)) >> 6) & 0x3FFu;
    const unsigned take = (10 - off) < (width - got) ? (10 - off) : (width - got);
    // The piece is widened before the shift: the 50-bit timestamp reaches got = 40, which is out
    // of range for a 32-bit operand.
    v |= static_cast<uint64_t>((word >> off) & ((1u << take) - 1u)) << got;
    got += take;
  }
  return v;
}

class Zyn6PacketBase {
public:
  static constexpr uint32_t kMinPacketBytes = kZyn6PacketSize;

  // The type is the low four bits of the header stream, which sit in bits 6-9 of the first word,
  // so a start packet's first word has 0x0040 there and its first byte is not the type.
  static uint8_t GetPacketType(const void* p) {
    return static_cast<uint8_t>(Zyn6Bits(static_cast<const uint8_t*>(p), 0, 4));
  }
  static bool IsStartPacket(const void* p) { return GetPacketType(p) == 1; }
  static bool IsContinuePacket(const void* p) { return GetPacketType(p) == 2; }
  static bool IsFlushPacket(const void* p) { return GetPacketType(p) == 0; }

  uint32_t GetSize() const { return kZyn6PacketSize; }
  uint32_t GetHeaderLengthBytes() const { return kZyn6HeaderLength; }
  const uint8_t* GetData() const { return m_packet + kZyn6HeaderLength; }
  // Scales the 13-bit field by 16/10, multiplying first so that the fraction is lost only at the
  // end: 2860 gives 4576 bytes, exactly a packet less its header.
  uint32_t GetDataLengthBytes() const { return static_cast<uint32_t>(16 * Bits(9, 13) / 10); }
  uint32_t GetLostPackets() const { return static_cast<uint32_t>(Bits(4, 4)); }
  bool IsLastPacket() const { return Bits(8, 1) != 0; }
  uint32_t GetUserId() const { return static_cast<uint32_t>(Bits(22, 8)); }
  uint32_t GetChannel() const { return static_cast<uint32_t>(Bits(30, 4)); }
  uint16_t GetRecordNumber() const { return static_cast<uint16_t>(Bits(38, 16)); }
  uint32_t GetDataFormat() const { return 0; }

protected:
  uint64_t Bits(unsigned lo, unsigned width) const { return Zyn6Bits(m_packet, lo, width); }
  // As with InitKind, null is caught before the type is read, and a refusal keeps the previous
  // packet.
  bool InitType(const void* p, uint8_t type) {
    if (p == nullptr || GetPacketType(p) != type)
      return false;
    m_packet = static_cast<const uint8_t*>(p);
    return true;
  }
  const uint8_t* m_packet = nullptr;
};

} // namespace gen3_detail

using ZYN5_StartPacket = gen3_detail::ByteStartPacket<gen3_detail::Zyn5Family>;
using ZYN5_ContinuePacket = gen3_detail::ByteContinuePacket<gen3_detail::Zyn5Family>;
using ZYN5_FlushPacket = gen3_detail::ByteFlushPacket<gen3_detail::Zyn5Family>;
using ZYN21_StartPacket = gen3_detail::ByteStartPacket<gen3_detail::Zyn21Family>;
using ZYN21_ContinuePacket = gen3_detail::ByteContinuePacket<gen3_detail::Zyn21Family>;
using ZYN21_FlushPacket = gen3_detail::ByteFlushPacket<gen3_detail::Zyn21Family>;

// Offers the same start-packet calls as ByteStartPacket, so code written as a template can use
// either.
class ZYN6_StartPacket : public gen3_detail::Zyn6PacketBase {
public:
  static constexpr bool kUsesTicksPerSample = false;
  static constexpr unsigned kTriggerBits = 23;
  static constexpr unsigned kTriggerFractionShift = 18;

  static double TriggerFraction(uint32_t trigger) {
    // 18 fraction bits out of 23 leave 5 for whole samples, so the largest trigger is just under
    // 32 samples.
    return static_cast<double>(trigger) / static_cast<double>(1u << kTriggerFractionShift);
  }
  static double MaxTriggerFraction(uint64_t /*ticks_per_sample*/) { return TriggerFraction((1u << kTriggerBits) - 1); }

  bool Init(const void* p) { return InitType(p, 1); }
  bool IsOverrange() const { return Bits(34, 1) != 0; }
  uint32_t GetFifoFillFactor() const { return static_cast<uint32_t>(Bits(35, 3)); }
  uint32_t GetTrigger() const { return static_cast<uint32_t>(Bits(54, kTriggerBits)); }
  uint16_t GetGeneralPurposeStart() const { return static_cast<uint16_t>(Bits(88, 6)); }
  uint16_t GetTimestampSyncCounter() const { return static_cast<uint16_t>(Bits(94, 8)); }
  // The 50-bit count is scaled by 10, so timestamps advance in steps of 10; the product stays
  // below 2^54 and cannot overflow.
  uint64_t GetTimestamp() const { return Bits(110, 50) * 10; }
  uint16_t GetGeneralPurposeStop() const { return 0; }

  void GetTimestampRecordStart(uint64_t /*ticks_per_sample*/, uint64_t sample_period, uint64_t timestamp_offset,
                               int64_t record_start_offset, bool barrel_shift_enabled, uint64_t& timestamp,
                               int64_t& record_start) const {
    // No mask is needed, since the field is extracted at exactly 23 bits and so stays under the
    // 2^24 limit of the integer form.
    gen3_detail::TimestampRecordStartFixed(GetTrigger(), kTriggerFractionShift, GetTimestamp(), sample_period, timestamp_offset,
                                           record_start_offset, barrel_shift_enabled, timestamp, record_start);
  }
};

class ZYN6_ContinuePacket : public gen3_detail::Zyn6PacketBase {
public:
  bool Init(const void* p) { return InitType(p, 2); }
};

// Kept apart from Zyn6PacketBase so that a flush packet exposes no record fields; it borrows just
// the type decoding and the fixed size.
class ZYN6_FlushPacket {
public:
  static uint8_t GetPacketType(const void* p) { return gen3_detail::Zyn6PacketBase::GetPacketType(p); }
  static bool IsStartPacket(const void* p) { return GetPacketType(p) == 1; }
  static bool IsContinuePacket(const void* p) { return GetPacketType(p) == 2; }
  static bool IsFlushPacket(const void* p) { return GetPacketType(p) == 0; }
  bool Init(const void* p) {
    if (p == nullptr || !IsFlushPacket(p))
      return false;
    m_packet = static_cast<const uint8_t*>(p);
    return true;
  }
  uint32_t GetSize() const { return gen3_detail::kZyn6PacketSize; }

private:
  const uint8_t* m_packet = nullptr;
};
