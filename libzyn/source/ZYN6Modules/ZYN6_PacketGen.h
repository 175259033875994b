// Packet-generator driver of the ZYN6 firmware and its circular-buffer
// read-out of 4608-byte packets.
#pragma once

#include "GenericModules/GenMod_PacketGen.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"

#include <cstdint>

struct ZYNRecordHeader;

class ZYN6_PacketGen : public PacketGenModule {
public:
  static constexpr unsigned int kChannels = 8;
  static constexpr unsigned int kHeaderBytes = 32;

  struct StartHeader {
    uint32_t lost_packets; // with the last-packet bit on top
    uint32_t data_length;
    uint8_t user_id;
    uint8_t fifo_fill;
    uint8_t channel;
    uint8_t overrange;
    uint16_t record_number;
    uint32_t trigger;
    uint16_t trigger_cycle;
    uint16_t timestamp_sync;
    uint16_t general_purpose_start;
    uint64_t timestamp;
  };
  struct ContinueHeader {
    uint32_t data_length;
    uint8_t channel;
  };

  ZYN6_PacketGen(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger);

  int ResetNondestructive();
  static bool ParseStartHeader(const void* packet, StartHeader& header);
  static bool ParseContinueHeader(const void* packet, ContinueHeader& header);
  // Bytes one packet of the chunk size occupies.
  static uint32_t PacketBytes(uint32_t chunk_size) { return chunk_size * 16 / 10; }

  // Not a read-out of this family: nothing is touched.
  int ParsePacketData(const void*, uint32_t, void* const*, ZYNRecordHeader*, uint64_t*, uint32_t, uint8_t, uint32_t,
                      uint32_t, uint8_t, uint32_t, uint32_t, uint32_t*, uint32_t*) {
    return 0;
  }
  int ParsePacketDataStreaming(const void*, uint32_t, void* const*, ZYNRecordHeader* const*, uint32_t*, uint32_t*,
                               uint32_t*, uint8_t) {
    return 0;
  }

  int ParsePacketDataCircularBuffer(const void* data, uint32_t length, void* const* buffers,
                                    ZYNRecordHeader* headers, uint64_t* timestamps, uint32_t capacity,
                                    uint32_t bytes_per_sample, uint32_t record_index, uint8_t channel_mask,
                                    uint32_t* bytes_written, int32_t* trigger_positions, uint32_t nof_channels,
                                    uint32_t parallel_samples, uint32_t sample_skip, uint32_t pretrigger,
                                    uint32_t trigger_delay, uint32_t record_length, uint32_t serial_number,
                                    uint32_t chunk_size);
  // Rotates each intermediate buffer so the record begins its pretrigger
  // before the trigger; target c receives record record_index at
  // record_index × nof_samples × bytes_per_sample.
  int SortCircularBufferData(void* const* targets, const void* const* intermediates, int32_t* trigger_positions,
                             const uint32_t* bytes_written, uint32_t record_index, uint32_t pretrigger,
                             uint32_t bytes_per_sample, uint32_t nof_samples, uint32_t nof_channels,
                             uint8_t channel_mask);
  static uint64_t CalcRecordStart(uint64_t offset, uint64_t period, uint64_t pretrigger, uint64_t delay, bool flag);

private:
  static constexpr unsigned int kControlRow = 2;
  ZYN6_DataPathDevice* m_device;
};
