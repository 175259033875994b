#include "GenericModules/GenMod_McuReading.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

namespace zyn {

int ReadMicrocontrollerWord(ZYN& device, unsigned int channel, unsigned int* word) {
  HWIF* transport = device.GetHWIF();
  if (transport == nullptr || !device.SendProcessorCommand(kMcuReadingCommand, 0u, 0u, channel))
    return 0;
  Clock& clk = clock();
  clk.SleepMs(kMcuReadingSettleMs);
  const uint64_t deadline = clk.NowMs() + kMcuReadingTimeoutMs;
  unsigned int available = 0;
  for (;;) {
    if (!zyn::HwifSucceeded(transport->GetFifoOutAvailWords(&available)))
      return 0;
    if (available != 0)
      break;
    if (clk.NowMs() >= deadline) {
      device.GetTraceLogger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadMicrocontrollerWord", __LINE__,
                                                "Microcontroller reading of channel 0x%X timed out.\n", channel);
      return 0;
    }
    clk.SleepMs(1);
  }
  unsigned int answer = 0;
  if (!zyn::HwifSucceeded(transport->ReadFifoOut(&answer, 1)))
    return 0;
  if (word != nullptr)
    *word = answer;
  return 1;
}

} // namespace zyn
