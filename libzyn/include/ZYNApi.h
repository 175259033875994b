/*
 * Public interface of the device library libzyn (interface version 7.0).
 *
 * Usable from C and C++. Every exported function has C linkage. Structures
 * crossing the boundary have natural alignment unless stated; enumerations
 * are 32-bit.
 *
 * Link with -lzyn.
 */
#ifndef ZYN_API_H
#define ZYN_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZYN_BUILDING_LIBRARY)
#define ZYN_EXPORT __attribute__((visibility("default")))
#else
#define ZYN_EXPORT
#endif

#ifdef __cplusplus
#define ZYN_EXTERN_C_BEGIN extern "C" {
#define ZYN_EXTERN_C_END }
#else
#define ZYN_EXTERN_C_BEGIN
#define ZYN_EXTERN_C_END
#endif

/* The X-macro tables this header expands live beside it in zyn/. */

/* ==== Control unit: records and constants ================================ */

/* ==== Parameter and status model: enumerations =========================== */

/* ==== Parameter and status model: structures ============================= */

/* ==== Device operation types: records, transport records ================= */

#ifdef __cplusplus
#define ZYN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZYN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Status handed out with every record-buffer entry. */
enum ZYNDataReadoutStatusFlags {
  ZYN_DATA_READOUT_STATUS_FLAGS_STARVING = 1,
  ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE = 2
};

typedef struct ZYNDataReadoutStatus {
  uint32_t flags;
} ZYNDataReadoutStatus;

/* Completed peer-to-peer transfer buffers of one channel. */
typedef struct ZYNP2pStatusChannel {
  uint32_t reserved; /* zeroed by the transport */
  int32_t nof_completed_buffers;
  int16_t completed_buffers[16]; /* buffer indices in completion order */
} ZYNP2pStatusChannel;

typedef struct ZYNP2pStatus {
  ZYNP2pStatusChannel channel[8];
  uint64_t reserved; /* zeroed by the transport */
} ZYNP2pStatus;

typedef enum MVRWFABufferFormat {
  MVR_WFA_BUFFER_FORMAT_INT32 = 0,
  MVR_WFA_BUFFER_FORMAT_STRUCT = 1
} MVRWFABufferFormat;

/* Sector 0 of an SD-card backup: the acquisition the backup belongs to. */
typedef struct SDCardConfiguration {
  uint32_t version;
  uint32_t magic;
  uint32_t size;
  char serial_number[16];
  char timestamp[32];
  uint32_t nof_channels;
  uint32_t channel_mask;
  uint32_t parallel_samples;
  uint32_t multirecord_enabled;
  uint32_t chunk_size;
  uint32_t trigger_mode;
  uint32_t additional_data;
  uint32_t circular_buffer_size;
  uint32_t circular_buffer_memory_area;
  uint32_t record_length[8];
  uint32_t nof_records[8];
  uint32_t sample_skip[8];
  uint32_t pretrigger[8];
  uint32_t trigger_delay[8];
} SDCardConfiguration;

/* One board of a daisy chain, filled by the caller. */
typedef struct ZYNDaisyChainDeviceInformation {
  int64_t sample_rate;
  int64_t position;
  int64_t pretrigger;
  int64_t sample_offset;
} ZYNDaisyChainDeviceInformation;

/* Timing of one record; both arrays hold one element per board. */
typedef struct ZYNDaisyChainTriggerInformation {
  int64_t timestamp;
  int64_t* record_start;
  double* extended_precision;
} ZYNDaisyChainTriggerInformation;

/* Command packet to the on-board processor of the Gen5/6 boards: a head of
 * length, 0x0E and the big-endian command code, then the bytes of the form
 * (for the standard form address, keep-mask and data, little-endian). The
 * longest form, the flash block, is 264 bytes. */
typedef struct ProcessorCommandPacket {
  uint8_t length;
  uint8_t marker;
  uint8_t command_high;
  uint8_t command_low;
  union {
    struct {
      uint32_t address;
      uint32_t keep_mask;
      uint32_t data;
    } standard;
    uint8_t bytes[260];
  } body;
} ProcessorCommandPacket;

ZYN_STATIC_ASSERT(sizeof(ZYNDataReadoutStatus) == 4, "ZYNDataReadoutStatus layout");
ZYN_STATIC_ASSERT(sizeof(ZYNP2pStatusChannel) == 40, "ZYNP2pStatusChannel layout");
ZYN_STATIC_ASSERT(sizeof(ZYNP2pStatus) == 328, "ZYNP2pStatus layout");
ZYN_STATIC_ASSERT(sizeof(SDCardConfiguration) == 256, "SDCardConfiguration layout");
ZYN_STATIC_ASSERT(sizeof(ZYNDaisyChainDeviceInformation) == 32, "ZYNDaisyChainDeviceInformation layout");
ZYN_STATIC_ASSERT(sizeof(ZYNDaisyChainTriggerInformation) == 24, "ZYNDaisyChainTriggerInformation layout");
ZYN_STATIC_ASSERT(sizeof(ProcessorCommandPacket) == 264, "ProcessorCommandPacket layout");

/* ==== Record readout types ================================================ */

/* Header of a record of the packet-stream devices (ZYN5, ZYN6, ZYN21). */
typedef struct ZYNRecordHeader {
  uint8_t RecordStatus;   /* bit 0 number gap, 1 start missing, 2 lost packets,
                             3 incomplete, 4-6 FIFO fill factor, 7 overrange */
  uint8_t UserId;
  uint8_t Channel;
  uint8_t DataFormat;
  uint32_t SerialNumber;
  uint32_t RecordNumber;
  uint32_t SamplePeriod;
  uint64_t Timestamp;
  int64_t RecordStart;
  uint32_t RecordLength;
  uint16_t GeneralPurposeStart;
  uint16_t TimestampSyncCounter;
} ZYNRecordHeader;

/* A record lent to the caller; size is the allocated size of data. The
   number of valid data bytes is returned beside the record. */
typedef struct ZYNRecord {
  ZYNRecordHeader *header;
  void *data;
  uint64_t size;
} ZYNRecord;

/* Records handed out together as one entry. Gen4 devices store
   ZYNGen4Record pointers in records. */
typedef struct ZYNRecordArray {
  ZYNRecord **records;
  int32_t count;
} ZYNRecordArray;

/* Header of a record of the Gen4 devices (64 bytes, in the metadata buffer). */
typedef struct ZYNGen4RecordHeader {
  uint8_t VersionMajor;
  uint8_t VersionMinor;
  uint16_t FirmwareWord0;
  uint16_t GeneralPurposeStart;
  uint16_t GeneralPurposeStop;
  uint64_t Timestamp;
  int64_t RecordStart;
  uint32_t RecordLength;
  uint16_t FirmwareWord1;
  uint16_t RecordStatus;
  uint32_t RecordNumber;
  uint8_t Channel;
  uint8_t DataFormat;
  char SerialNumber[10];
  uint64_t SamplePeriod;
  float TimeUnit;
  uint32_t NofAccumulations;
} ZYNGen4RecordHeader;

/* A Gen4 record: data points into the transfer buffer; header is null when
   the channel has no metadata or the piece ends no record. */
typedef struct ZYNGen4Record {
  ZYNGen4RecordHeader *header;
  void *data;
  int64_t size;
} ZYNGen4Record;

#ifdef __cplusplus
static_assert(sizeof(ZYNRecordHeader) == 40, "ZYNRecordHeader layout");
static_assert(sizeof(ZYNRecord) == 24, "ZYNRecord layout");
static_assert(sizeof(ZYNRecordArray) == 16, "ZYNRecordArray layout");
static_assert(sizeof(ZYNGen4RecordHeader) == 64, "ZYNGen4RecordHeader layout");
static_assert(sizeof(ZYNGen4Record) == 24, "ZYNGen4Record layout");
#endif

/* ==== Exported functions: control unit ==================================== */

/* ==== Exported functions: device operations =============================== */

#endif /* ZYN_API_H */
