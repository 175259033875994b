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
