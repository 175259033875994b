// The steps the ZYN5 and ZYN6 opens share: the general-parameter list, the
// processor check with the output-FIFO drain, the USB 3 link, and the two
// module maps.
#pragma once

#include "hwif/ProcessorBus.h"

class HWIF;
class ZYNTraceLogger;

namespace zyn56 {

struct GeneralParameters {
  int values[3] = {30, 1000, 250};
  unsigned int transfer_buffer_count = 0;
  unsigned int transfer_buffer_size = 0;
};

// Element 0 counts the used elements, itself included; (id, value) pairs follow.
void ApplyGeneralParameters(const int* list, GeneralParameters& parameters);

// Command 1, then the output FIFO drained of at most `drain_limit` words.
int CheckProcessor(HWIF& transport, ZYNTraceLogger& logger, unsigned int drain_limit);

// The USB 3 link brought up once the checks so far are `good`; a failure is
// logged and recorded as the open's error.
int EstablishUsbLink(HWIF& transport, ZYNTraceLogger& logger, bool good);

constexpr unsigned int kMapSizeRetries = 20;
constexpr unsigned int kMapSizeRetryMs = 100;
// The two module maps of both families: the retries of a refused non-KRV size.
extern const procbus::ModuleMapReading kModuleMapReading;

} // namespace zyn56
