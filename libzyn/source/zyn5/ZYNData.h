// Offline parsing of recorded ZYN5 streams and disk-stream headers with the
// values of a device structure, without a board.
#pragma once

#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNTraceLogger.h"

#include <cstdint>
#include <vector>

struct ZYNData {
public:
  static constexpr uint32_t kProductId = 35;
  static constexpr uint32_t kStructureRevision = 1;
  // Bytes of a revision 0 structure; revision 1 adds the timestamp word.
  static constexpr size_t kRevision0Bytes = 200;
  static constexpr size_t kRevision1Bytes = 208;

  ZYNData();
  ~ZYNData();
  ZYNData(const ZYNData&) = delete;
  ZYNData& operator=(const ZYNData&) = delete;

  int EnableErrorTrace(int level, const char* path, int append);
  int InitPacketStream(const void* structure, const char* path);
  static int GetDeviceStructPID(const void* structure, const char* path, uint32_t* pid);
  int ParsePacketStream(const void* data, uint32_t length, void* const* data_buffers,
                        ZYNRecordHeader* const* header_buffers, uint32_t* samples_added, uint32_t* headers_added,
                        uint32_t* header_status, uint8_t channel_mask);
  int ParseDiskStreamHeaders(const void* raw, uint32_t count, ZYNDiskStreamRecordHeader* out, uint32_t* converted,
                             uint32_t channel);
  bool IsInitialized() const { return m_initialized; }

private:
  struct Values {
    uint32_t serial_number, nof_channels, barrel_mask, chunk_size;
    uint64_t timestamp_reference;
    bool timestamp_calculation;
    uint32_t product_id, revision, fpga_revision, api_revision;
    double sample_rate;
    uint32_t bytes_per_sample, nof_processing_channels;
    uint32_t gp_vector[2], parallel[8], skip[8], pretrigger[8], holdoff[8];
  };
  // Reads the structure of `size` bytes (SIZE_MAX: in memory, length unknown).
  int Accept(const uint8_t* s, size_t size);
  bool Check(bool ok, const char* what);

  ZYNTraceLogger m_logger;
  ZYN5_PacketGen::OfflineState m_state{};
  Values m_values{};
  ZYN5_PacketGen::OfflineConfiguration m_configuration{};
  bool m_initialized = false;
};
