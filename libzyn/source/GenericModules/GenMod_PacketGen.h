// Packet-generator modules of the ZYN5, ZYN6 and Gen7 firmware: one design,
// the family differences as rows of one table. The driver also holds the
// host-side settings and saved packets the packet parsers work with.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"
#include "transfer/Gen7_MultiRecordParser.h"

#include <array>
#include <cstdint>
#include <vector>

namespace packetgen {
struct Family {
  genmod::FrameInfo frame;
  unsigned int map_rows;
  unsigned int chunk_multiple;
  bool chunk_minus_one;          // the chunk register holds the size minus 1
  bool v00_flush_inverted;       // version 0.0: force flush is control bit 2 inverted
  unsigned int reset_chunk;      // chunk size Reset sets, 0 for none
  unsigned int overflow_bits;    // channels per overflow group
  unsigned int saved_packet_bytes;
  bool data_format;              // headerless mode and data format
  bool error_status;             // sticky bits, channel select, error status from 1.2
  unsigned int overflow_bits_v2; // channels per overflow group from module version 2.0, 0 for no change
};
enum FamilyId { kGen7 = 0, kZYN5 = 1, kZYN6 = 2 };
extern const Family kFamilies[3];
// Register rows the family drivers reach directly.
enum Row : unsigned int { kControl = 2, kChunk = 3, kTimeout = 4, kMux = 5, kOverflow = 6, kErrorStatus = 7 };
// Transfers are whole 128-byte units; chunks at least 1024 bytes.
constexpr unsigned int kTransferAlign = 128;
constexpr unsigned int kMinChunk = 1024;
// Header sizes of start and continue packets, in bits.
constexpr unsigned int kStartHeaderBits = 192;
constexpr unsigned int kContinueHeaderBits = 64;
} // namespace packetgen

class PacketGenModule : public GenMod_MappedFrame {
public:
  static constexpr unsigned int kSavedPacketChannels = 8;

  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  // The number after the four-character serial prefix.
  int SetSerialNumber(const char* serial);
  unsigned int GetSerialNumber() const { return m_serial_number; }
  int SetTimestampReference(uint64_t reference);
  int GetTimestampReference(uint64_t* reference) const;
  int SetPacketHeaderEnabled(bool enabled);
  int GetPacketHeaderEnabled(bool* enabled) const;
  int PacketHeaderID(uint8_t id);
  int EnableUserHeaderID(bool on);
  int EnableContinuousWrite(bool on);
  int ContinuousWriteArm(bool on);
  int ForceFlushOnRecordStop(bool on);
  int SetChunkSize(unsigned int size);
  int GetChunkSize(unsigned int* size) const;
  int SetTimeout(float ms);
  int GetTimeout(float* ms);
  int SetMuxChannelsEnabled(unsigned int mask);
  int GetMuxChannelsEnabled(unsigned int* mask) const;
  int SetMuxChannelsStrictOrder(bool on);
  int GetMuxChannelsStrictOrder(bool* on) const;
  int GetPacketOverflow(unsigned int* mask, bool log);
  int Reset();
  int GetRemainingPacket(unsigned int channel, const unsigned char** packet, unsigned int* length,
                         unsigned int* record_number) const;
  int ClearRemainingPacket(unsigned int channel);
  static int64_t CalculateRecordStart(double fraction, unsigned int period, unsigned int pretrigger,
                                      unsigned int delay, bool flag);

protected:
  PacketGenModule(GenMod_Register* reg, ZYNTraceLogger* logger, packetgen::FamilyId family);
  // Data format code of a (bytes in, bytes out) pair; false (logged) for a
  // pair the module has no code for.
  bool DataFormatCode(unsigned int bytes_in, unsigned int bytes_out, unsigned int& code);
  int WriteDataFormat(unsigned int code) { return WriteField(2, 8, 9, code); }
  int ControlBit(const char* function, int line, unsigned int bit, bool on);
  void Log(unsigned int level, const char* function, int line, const char* format, ...);

  const packetgen::Family& m_family;
  bool m_header_enabled = false;
  bool m_strict_order = false;
  unsigned int m_mux_mask = 0;
  unsigned int m_chunk_size = 0;
  struct SavedPacket {
    std::vector<unsigned char> data;
    unsigned int length = 0;
    unsigned int record_number = 0;
  };
  std::array<SavedPacket, kSavedPacketChannels> m_saved;
  uint64_t m_timestamp_reference = 0;
  unsigned int m_serial_number = 0;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
};
