// Packet-generator driver of the ZYN5 firmware: the shared design of the
// family table, plus the host-side settings and parser state of the ZYN5
// read-out paths (streaming, multi-record, disk-stream headers).
#pragma once

#include "GenericModules/GenMod_PacketGen.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"

#include <array>
#include <cstdint>

struct ZYNRecordHeader;
struct ZYNDiskStreamRecordHeader;

class ZYN5_PacketGen : public PacketGenModule {
public:
  static constexpr unsigned int kChannels = 8;
  static constexpr unsigned int kPacketAlign = 128;

  struct LostData {
    uint8_t start_missing, packets_lost, incomplete, record_number_gap;
  };
  struct ParserState {
    LostData lost;
    uint32_t record_length;
    bool open;
    bool last_packet;
    uint32_t packet_size;
    uint32_t header_length;
    uint32_t bytes_copied;
    uint32_t wraps;
    uint32_t copy_length;
    uint32_t last_record_number;
    uint32_t headers_started;
    uint8_t lost_at_start;
  };
  struct ChannelConfiguration {
    uint64_t timestamp_reference;
    uint32_t serial_number;
    uint32_t parallel_samples;
    uint32_t gp_vector_mode;
    bool fifo_fill_supported;
    bool barrel_shift_enabled;
    bool timestamp_calculation_enabled;
    uint32_t bytes_per_sample;
    uint32_t pretrigger;
    uint32_t trigger_delay;
    uint32_t sample_period;
  };
  struct DeviceConfiguration {
    uint32_t nof_channels;
    uint32_t flush_size;
    ChannelConfiguration channels[kChannels];
  };

  ZYN5_PacketGen(ZYN5_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger);

  // The caller's array stays in use (one parallel-sample count per channel).
  int SetParameters(unsigned int nof_processing_channels, const unsigned int* parallel_samples);
  int SetTimestampCalculationEnabled(bool on);
  int GetTimestampCalculationEnabled(bool* on) const;
  int SetHeaderlessRecordModeEnabled(bool enabled);
  int GetHeaderlessRecordModeEnabled(bool* enabled) const;
  int SetDataFormat(unsigned int bytes_in, unsigned int bytes_out);
  int GetDataFormat(unsigned int* bytes_in, unsigned int* bytes_out) const;
  int SetGPVectorMode(unsigned int channel, unsigned int mode);
  int GetGPVectorMode(unsigned int channel, unsigned int* mode);
  int ResetNondestructive();

  // Streaming read-out of one transfer buffer into the caller's flat
  // buffers. Room that suffices: `length` data bytes and length / 128 + 1
  // headers for every channel of the mask; the walk never writes more.
  int ParsePacketDataStreaming2(const void* data, uint32_t length, void* const* data_buffers,
                                ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                uint32_t* headers_added, uint32_t* header_status, uint8_t channel_mask);
  static bool ParsePacketDataStreamingInternal2(const void* data, uint32_t length, void* const* data_buffers,
                                                ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                                uint32_t* headers_added, uint32_t* header_status,
                                                uint8_t channel_mask, ParserState* states,
                                                const DeviceConfiguration& configuration, ZYNTraceLogger* logger);
  static uint32_t CalculateRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps);
  static uint32_t CalculateRecordNumberNoUpdate(uint16_t raw, uint32_t last, uint32_t wraps);
  // Headers the streaming walk may write for `length` bytes, per channel.
  static uint32_t StreamingHeadersFor(uint32_t length) { return length / kPacketAlign + 1; }

  // The offline walk over a recorded stream, with the values of a device
  // structure; the same room suffices as for the streaming walk.
  struct OfflineConfiguration {
    uint32_t nof_processing_channels; // at most 8
    uint32_t chunk_size;
    uint32_t serial_number;
    uint32_t barrel_mask;
    uint32_t gp_vector[2]; // channels 0 and 1; the others use mode 0
    uint32_t period[kChannels];
    uint32_t pretrigger[kChannels];
    uint32_t holdoff[kChannels];
    uint64_t timestamp_reference;
    bool timestamp_calculation_enabled;
  };
  struct OfflineState {
    bool open[kChannels];
    uint32_t samples[kChannels];
    uint8_t lost_at_start;
    uint8_t difference;
    uint32_t previous[kChannels];
    uint32_t current[kChannels];
    uint32_t wraps[kChannels];
  };
  static int ParsePacketDataStreamingInternal(const void* data, uint32_t length, void* const* data_buffers,
                                              ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                              uint32_t* headers_added, uint32_t* header_status,
                                              uint8_t channel_mask, OfflineState& state,
                                              const OfflineConfiguration& configuration, ZYNTraceLogger* logger);

  // Multi-record read-out (channels 0-3 have cursors).
  int ParsePacketData(const void* data, uint32_t length, void* const* targets, ZYNRecordHeader* headers,
                      uint64_t* timestamps, uint32_t target_samples, uint8_t bytes_per_sample,
                      uint32_t start_record, uint32_t nof_records, uint8_t channel_mask, uint32_t start_sample,
                      uint32_t nof_samples, uint32_t* byte_offsets, uint32_t* samples_added);

  // Raw disk-stream headers of one channel to full headers.
  static int ParseDiskStreamHeadersInternal(const void* raw, uint32_t count, ZYNDiskStreamRecordHeader* out,
                                            uint32_t* converted, uint32_t channel, uint32_t serial_number,
                                            const uint32_t* parallel_samples, uint32_t barrel_mask,
                                            uint64_t timestamp_reference, const uint32_t* sample_skip,
                                            const uint32_t* pretrigger, const uint32_t* trigger_delay,
                                            double sample_rate, ZYNTraceLogger* logger);

  const ParserState& State(unsigned int channel) const { return m_states[channel]; }

private:
  bool BaseRate(double& rate, uint32_t& ticks);

  ZYN5_DataPathDevice* m_device;
  bool m_headerless = false;
  bool m_timestamp_calculation = true;
  std::array<uint32_t, kChannels> m_gp_modes{};
  // Multi-record counters per channel.
  std::array<uint32_t, kChannels> m_previous_record{};
  std::array<uint32_t, kChannels> m_current_record{};
  std::array<uint32_t, kChannels> m_record_wraps{};
  std::array<uint32_t, kChannels> m_record_samples{};
  unsigned int m_bytes_in = 2;
  unsigned int m_bytes_out = 2;
  unsigned int m_nof_processing = 0;
  const unsigned int* m_parallel = nullptr;
  ParserState m_states[kChannels] = {};
};
