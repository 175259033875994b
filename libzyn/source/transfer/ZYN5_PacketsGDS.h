// The ZYN5 packet readers of the caller-buffer read-outs: the Gen3 readers,
// with byte 1 read whole (the FIFO-fill modules put the lost-packets bit in
// it, older modules a counter) and predicates on the type byte.
#pragma once

#include "transfer/Gen3_Packets.h"

class ZYN5_StartPacketGDS : public ZYN5_StartPacket {
public:
  static bool IsStartPacket(uint8_t type) { return Kind(type) == gen3_detail::PacketKind::Start; }
  static bool IsContinuePacket(uint8_t type) { return Kind(type) == gen3_detail::PacketKind::Continue; }
  static bool IsFlushPacket(uint8_t type) { return type == 0; }
  bool Init(const char* p) { return ZYN5_StartPacket::Init(p); }
  uint32_t GetLostPackets() const { return Packet()[1]; }
  const uint8_t* Packet() const { return GetData() - GetHeaderLengthBytes(); }
  // Only a wide packet that closes its record carries the stop value.
  uint16_t GetGeneralPurposeStop() const { return IsLastPacket() ? ZYN5_StartPacket::GetGeneralPurposeStop() : 0; }

  static gen3_detail::PacketKind Kind(uint8_t type) { return gen3_detail::Zyn5Family::kTypes.kind[type]; }
};

class ZYN5_ContinuePacketGDS : public ZYN5_ContinuePacket {
public:
  static bool IsContinuePacket(uint8_t type) { return ZYN5_StartPacketGDS::IsContinuePacket(type); }
  bool Init(const char* p) { return ZYN5_ContinuePacket::Init(p); }
  uint32_t GetLostPackets() const { return (GetData() - GetHeaderLengthBytes())[1]; }
};

class ZYN5_FlushPacketGDS {
public:
  static bool IsFlushPacket(uint8_t type) { return type == 0; }
  bool Init(const char* p) {
    if (p == nullptr || p[0] != 0)
      return false;
    m_packet = reinterpret_cast<const uint8_t*>(p);
    return true;
  }
  uint32_t GetDataLengthBytes() const { return gen3_detail::LoadU16(m_packet + 2); }
  uint32_t GetHeaderLengthBytes() const { return 4; }
  uint32_t GetLostPackets() const { return m_packet[1]; }

private:
  const uint8_t* m_packet = nullptr;
};
