/*
 * Emits the one explicit instantiation per device packet set that the header's extern template
 * declarations rely on.
 */
#include "transfer/Gen3_DataTransfer.h"

template class Gen3_DataTransfer<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
template class Gen3_DataTransfer<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>;
template class Gen3_DataTransfer<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;
