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

class ZYNGen7_PacketGen : public PacketGenModule {
public:
  // Header lengths in bytes by packet type (flush, narrow start and
  // continue, wide start and continue).
  static constexpr std::array<unsigned int, 7> kHeaderLength{4, 24, 8, 4, 32, 16, 4};

  ZYNGen7_PacketGen(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetTimestampCalculationEnabled(bool on);
  int SetHeaderlessRecordModeEnabled(bool enabled);
  int GetHeaderlessRecordModeEnabled(bool* enabled) const;
  int SetDataFormat(unsigned int bytes_in, unsigned int bytes_out);
  int GetDataFormat(unsigned int* bytes_in, unsigned int* bytes_out) const;
  int ResetNondestructive();
  int ResetStickyBits();
  int SelectChannel(unsigned int channel);
  int GetErrors(unsigned int channel, unsigned int* errors);
  int GetTransferSizePacketMode(unsigned int payload_bytes, unsigned int bus_width_bits, unsigned int* size) const;
  uint64_t CalcTimestamp(uint64_t raw, uint64_t offset, unsigned int multiplier, uint64_t reference) const;
  // One transfer buffer of the classic streaming read-out: samples and
  // record headers of the channels in the mask into the caller's buffers.
  int ParsePacketDataStreaming(const unsigned char* data, unsigned int length, void** data_buffers,
                               void** header_buffers, unsigned int* bytes_added, unsigned int* headers_added,
                               unsigned int* header_status, unsigned int channel_mask);
  // One transfer buffer of the classic multi-record read-out: a window of
  // each requested record into the targets, headers and time stamps by
  // record number; the bytes after a channel's last requested record are
  // kept as its remaining packet.
  int ParsePacketData(const unsigned char* data, unsigned int length, void* const* targets, ZYNRecordHeader* headers,
                      uint64_t* timestamps, unsigned int target_size, unsigned char bytes_per_sample,
                      unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                      unsigned int start_sample, unsigned int nof_samples, unsigned int* byte_offsets,
                      unsigned int* samples_added);
  // One record's region read back from the circular buffer: each channel's
  // bytes appended to its buffer (buffer_size samples), the trigger's byte
  // position in it noted.
  int ParsePacketDataCircularBuffer(const unsigned char* data, unsigned int length, void* const* buffers,
                                    ZYNRecordHeader* headers, uint64_t* timestamps, unsigned int buffer_size,
                                    unsigned char bytes_per_sample, unsigned int record_index,
                                    unsigned char channel_mask, unsigned int* bytes_written, int* trigger_positions);

protected:
  Gen7TimestampMode TimestampMode() const;
  Gen7RecordConfig RecordConfig() const;
  // What a parser configuration takes of the module itself.
  template <class Config>
  void FillModuleConfig(Config& config) const {
    config.chunk_size = m_chunk_size;
    config.serial_number = m_serial_number;
    config.timestamp_reference = m_timestamp_reference;
    config.timestamp_mode = TimestampMode();
  }
  void LoadRecordState(Gen7RecordState& state) const;
  void StoreRecordState(const Gen7RecordState& state);

  ZYNGen7* m_device;

private:
  bool m_headerless = false;
  bool m_timestamp_calculation = true;
  unsigned int m_bytes_in = 2;
  unsigned int m_bytes_out = 2;
  // Streaming-parser state per channel.
  std::array<bool, kSavedPacketChannels> m_record_open{};
  std::array<unsigned int, kSavedPacketChannels> m_samples{};
  std::array<unsigned int, kSavedPacketChannels> m_previous_record{};
  std::array<unsigned int, kSavedPacketChannels> m_current_record{};
  std::array<unsigned int, kSavedPacketChannels> m_record_wraps{};
  std::array<unsigned int, kSavedPacketChannels> m_samples_second{};
};
