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

/* ==== Exported functions: control unit ==================================== */

/* ==== Exported functions: device operations =============================== */

#endif /* ZYN_API_H */
