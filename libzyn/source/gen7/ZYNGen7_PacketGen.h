// Packet-generator driver of the Gen7 firmware, with the classic streaming,
// multi-record and circular-buffer read-outs of its packets.
#pragma once

#include "GenericModules/GenMod_PacketGen.h"

class ZYNGen7;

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
