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

/* One found device, as listed by the control unit (92 bytes, packed). */
#pragma pack(push, 1)
typedef struct ZYNInfoListEntry {
  uint32_t interface_type;   /* transport kind */
  uint32_t product_id;       /* determines the device class */
  uint32_t vendor_id;        /* USB or PCI vendor id; 0 where none */
  uint32_t address_word1;    /* first transport address */
  uint32_t address_word2;    /* second transport address */
  char device_node[64];      /* PCIe character device path, NUL-terminated */
  uint32_t interface_opened; /* 1 while an opened device belongs to it */
  uint32_t setup_done;       /* 1 once the device's open sequence succeeded */
} ZYNInfoListEntry;
#pragma pack(pop)

#define ZYN_INFO_LIST_SLOTS 40

/* Caller-allocated block filled by ZYNControlUnit_GetDevicesInfoList. */
typedef struct ZYNInfoListPreAlloArray {
  ZYNInfoListEntry entries[ZYN_INFO_LIST_SLOTS];
} ZYNInfoListPreAlloArray;

#ifdef __cplusplus
static_assert(sizeof(ZYNInfoListEntry) == 92, "ZYNInfoListEntry is 92 bytes");
static_assert(sizeof(ZYNInfoListPreAlloArray) == 3680, "ZYNInfoListPreAlloArray holds 40 entries");
#endif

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

/* ==== Exported functions: control unit ==================================== */

ZYN_EXTERN_C_BEGIN

/* The control unit handle is the address of the control unit. */
ZYN_EXPORT void* CreateZYNControlUnit(void);
ZYN_EXPORT void DeleteZYNControlUnit(void* cu);

ZYN_EXPORT int ZYNAPI_GetRevision(void);
/* 0: compatible; -1: other major or newer minor; -2: older minor. */
ZYN_EXPORT int ZYNAPI_ValidateVersion(int major, int minor);
/* Size in bytes of object kind 1 to 8; -1 for other indexes. */
ZYN_EXPORT int64_t ZYNAPI_GetObjectSize(unsigned int index);

ZYN_EXPORT int ZYNControlUnit_FindDevices(void* cu);
ZYN_EXPORT int ZYNControlUnit_SetGeneralParameter(void* cu, int id, int value);
ZYN_EXPORT int ZYNControlUnit_EnableEthernetScan(void* cu, int flags);
ZYN_EXPORT int ZYNControlUnit_ListDevices(void* cu, ZYNInfoListEntry** list, unsigned int* count);
ZYN_EXPORT int ZYNControlUnit_OpenDeviceInterface(void* cu, int index);
ZYN_EXPORT int ZYNControlUnit_SetupDevice(void* cu, int index);
ZYN_EXPORT int ZYNControlUnit_CloseDevice(void* cu, int index);
ZYN_EXPORT int ZYNControlUnit_ResetDevice(void* cu, int index, int resetType);
ZYN_EXPORT int ZYNControlUnit_GetFailedDeviceCount(void* cu);
ZYN_EXPORT unsigned int ZYNControlUnit_GetLastFailedDeviceError(void* cu);
/* text must hold the longest error text (64 bytes with its NUL). */
ZYN_EXPORT unsigned int ZYNControlUnit_GetLastFailedDeviceErrorWithText(void* cu, char* text);
ZYN_EXPORT int ZYNControlUnit_ClearLastFailedDeviceError(void* cu);
ZYN_EXPORT int ZYNControlUnit_EnableErrorTrace(void* cu, int level, char const* directory);
ZYN_EXPORT int ZYNControlUnit_EnableErrorTraceAppend(void* cu, int level, char const* directory);
ZYN_EXPORT int ZYNControlUnit_UserLogMessage(void* cu, int level, char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
ZYN_EXPORT int ZYNControlUnit_UserLogMessageAtLine(void* cu, int level, char const* loc1, char const* loc2,
                                                   int line, char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;
ZYN_EXPORT int ZYNControlUnit_PlotAssist(void* cu, char const* name, void* address, unsigned int a,
                                         unsigned int b, char const* text);
ZYN_EXPORT int ZYNControlUnit_GetDevicesInfoList(void* cu, ZYNInfoListPreAlloArray* list, unsigned int* count);
ZYN_EXPORT int ZYNControlUnit_NofZYN(void* cu);
/* The device object of device number n (1-based); null when not open. */
ZYN_EXPORT void* ZYNControlUnit_GetZYN(void* cu, int n);
ZYN_EXPORT void ZYNControlUnit_DeleteZYN(void* cu, int n);

#define ZYN_CU_COUNTER(model, ...) ZYN_EXPORT int ZYNControlUnit_Nof##model(void* cu);
#define ZYN_CU_DELETER_1(model) ZYN_EXPORT void ZYNControlUnit_Delete##model(void* cu, int n);
#define ZYN_CU_DELETER_0(model)
#define ZYN_CU_ACCESS(model, pid, exported) ZYN_CU_DELETER_##exported(model)
#include "zyn/ZYNControlUnitModels.def"
#undef ZYN_CU_DELETER_1
#undef ZYN_CU_DELETER_0

ZYN_EXTERN_C_END

/* ==== Exported functions: device operations =============================== */

#endif /* ZYN_API_H */
