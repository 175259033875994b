// The records a trace logger receives from a monitor: the acknowledgement
// of its hello, then the settings record. Each decodes to fields that
// encode back to the same bytes, and the hello a monitor decodes keeps its
// texts terminated.
#include "FuzzInput.h"
#include "ZYNMonitorProtocol.h"
#include "ZYNTraceLogger.h"

#include <cstring>

using namespace zynfuzz;
namespace mon = zyn::monitor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t ack[mon::kAckSize];
  in.Copy(ack, sizeof ack);
  uint8_t again[mon::kAckSize];
  mon::EncodeAck(mon::DecodeAck(ack), again);
  if (std::memcmp(ack, again, sizeof ack) != 0)
    Violated();

  uint8_t settings[mon::kSettingsSize];
  in.Copy(settings, sizeof settings);
  const mon::Settings s = mon::DecodeSettings(settings);
  uint8_t encoded[mon::kSettingsSize];
  mon::EncodeSettings(s, encoded);
  if (std::memcmp(settings, encoded, sizeof settings) != 0)
    Violated();
  // As the logger applies them: a level and a device bit of any value.
  volatile bool sends = s.level >= ZYN_TRACE_LEVEL_ERROR && (s.device_mask & (1u << (in.Byte() & 31))) != 0;
  (void)sends;

  uint8_t hello[mon::kHelloSize];
  in.Copy(hello, sizeof hello);
  const mon::Hello h = mon::DecodeHello(hello);
  if (h.type[mon::kHelloTextSize] != '\0' || h.interface[mon::kHelloTextSize] != '\0')
    Violated();
  uint8_t back[mon::kHelloSize];
  mon::EncodeHello(h, back);
  if (std::memcmp(back, hello, 36) != 0)
    Violated();
  return 0;
}
