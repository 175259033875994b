/* Compiled as C: the public header must give C programs the same layout. */
#include "ZYNApi.h"

#include <stddef.h>

#if !defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L || defined(__cplusplus)
#error "this file checks the header as C11"
#endif

_Static_assert(sizeof(ZYNEdge) == 4, "enumerations are 32-bit");
_Static_assert(ZYN_CLOCK_SOURCE_INVALID < 0, "enumerations are signed");

size_t zyn_c_parameter_set_size(int id);
size_t zyn_c_status_set_size(int id);
size_t zyn_c_transfer_channel_host_address_offset(void);

size_t zyn_c_parameter_set_size(int id) {
  switch (id) {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  case name:                                                 \
    return sizeof(structure);
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  default:
    return 0;
  }
}

size_t zyn_c_status_set_size(int id) {
  switch (id) {
#define ZYN_STATUS_SET(name, value, structure, size) \
  case name:                                         \
    return sizeof(structure);
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  default:
    return 0;
  }
}

size_t zyn_c_transfer_channel_host_address_offset(void) {
  return offsetof(ZYNDataTransferParametersChannel, record_buffer);
}
