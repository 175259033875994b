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

/* ==== Exported functions: control unit ==================================== */

/* ==== Exported functions: device operations =============================== */

/* ZYN_<Operation>(cu, n, ...): the operation of the n-th opened device
 * (counting from 1) of the control unit cu, with the operation's own
 * parameters and result. A device number that is not opened yields 0 (a
 * null pointer for pointer results) and one line in the control unit's
 * log. The operations, their parameters and results: zyn/ZYNOperations.def. */

/* Named parameter lists for an operation of the given arity. */
#define ZYN_OP_PARAMS_0()
#define ZYN_OP_PARAMS_1(t1) , t1 a1
#define ZYN_OP_PARAMS_2(t1, t2) , t1 a1, t2 a2
#define ZYN_OP_PARAMS_3(t1, t2, t3) , t1 a1, t2 a2, t3 a3
#define ZYN_OP_PARAMS_4(t1, t2, t3, t4) , t1 a1, t2 a2, t3 a3, t4 a4
#define ZYN_OP_PARAMS_5(t1, t2, t3, t4, t5) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5
#define ZYN_OP_PARAMS_6(t1, t2, t3, t4, t5, t6) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6
#define ZYN_OP_PARAMS_7(t1, t2, t3, t4, t5, t6, t7) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7
#define ZYN_OP_PARAMS_8(t1, t2, t3, t4, t5, t6, t7, t8) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8
#define ZYN_OP_PARAMS_9(t1, t2, t3, t4, t5, t6, t7, t8, t9) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9
#define ZYN_OP_PARAMS_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10
#define ZYN_OP_PARAMS_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10, t11 a11
#define ZYN_OP_PARAMS_12(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10, t11 a11, t12 a12

#define ZYN_OP_PROTOTYPE_EXPORTED(result, name, arity, params) \
  ZYN_EXPORT result ZYN_##name(void* cu, int n ZYN_OP_PARAMS_##arity params);
#define ZYN_OP_PROTOTYPE_INTERNAL(result, name, arity, params)
#define ZYN_OP(result, name, arity, params, def, exp) ZYN_OP_PROTOTYPE_##exp(result, name, arity, params)

ZYN_EXTERN_C_BEGIN
#include "zyn/ZYNOperations.def"
ZYN_EXTERN_C_END

#undef ZYN_OP_PROTOTYPE_EXPORTED
#undef ZYN_OP_PROTOTYPE_INTERNAL

#endif /* ZYN_API_H */
