#include "ZYN5Modules/ZYN5_DataTrig.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cmath>
#include <cstdint>
#include <limits>

using zyn56::kAbsent;

const unsigned int ZYN5_DataTrig::m_rf_addr[49][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent},
    {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}, {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent},
    {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent}, {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent},
    {0x64, kAbsent}, {0x68, kAbsent}, {0x6C, kAbsent}, {0x70, kAbsent}, {0x74, kAbsent}, {0x78, kAbsent},
    {0x7C, kAbsent}, {0x80, kAbsent}, {0x84, kAbsent}, {0x88, kAbsent}, {0x8C, kAbsent}, {0x90, kAbsent},
    {0x94, kAbsent}, {0x98, kAbsent}, {0x9C, kAbsent}, {0xA0, kAbsent}, {0xA4, kAbsent}, {0xA8, kAbsent},
    {0xAC, kAbsent}, {0xB0, kAbsent}, {0xB4, kAbsent}, {0xB8, kAbsent}, {0xBC, kAbsent}, {0xC0, kAbsent},
    {0xC4, kAbsent}};

namespace {
// Register index of a layout-0 offset: 0x00, 0x04, then every word from 0x0C.
constexpr unsigned int R(unsigned int offset) { return offset < 0x0C ? offset / 4 : 2 + (offset - 0x0C) / 4; }
constexpr unsigned int kIdelay = R(0x0C), kControl = R(0x10), kIntHigh = R(0x14), kIntLow = R(0x18), kSw = R(0x1C),
                       kSources = R(0x20), kTrigout = R(0x24), kPulseLen = R(0x28), kClockRef = R(0x2C),
                       kEdges = R(0x30), kWindowLow = R(0x34), kCount = R(0x38), kCal = R(0x3C), kCalResult = R(0x40),
                       kExtDelay = R(0x44), kIntSync = R(0x48), kCounter = R(0x4C), kCountValue = R(0x50),
                       kFrameLen = R(0x54), kFrameSetting = R(0x58), kSyncDelay = R(0x5C), kMasks = R(0x60),
                       kExtSyncLow = R(0x68), kExtSyncHigh = R(0x6C), kWindowHigh = R(0x70), kBlockSource = R(0x74),
                       kDtpEntry0 = R(0x78), kDtpEnable = R(0x98), kDtpPending = R(0x9C), kDtpReset = R(0xA0),
                       kDtpSourceUpdate = R(0xA4), kDtpSource = R(0xA8), kDtpAverages = R(0xAC), kTsLow = R(0xB0),
                       kTsHigh = R(0xB4), kRefPhase = R(0xB8), kRefInteger = R(0xBC), kRefFraction = R(0xC0),
                       kRefWidths = R(0xC4);
constexpr unsigned int kEdgeCodes[3] = {3, 0, 2};
constexpr unsigned int kFrameSyncEdgeCodes[3] = {2, 1, 3};
constexpr unsigned int kMaxIdelayTap = 511;
constexpr unsigned int kIdelayStep = 8;

unsigned long long LowMask(unsigned int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
unsigned int Gcd(unsigned int a, unsigned int b) {
  while (b != 0) {
    const unsigned int t = a % b;
    a = b;
    b = t;
  }
  return a;
}
} // namespace

ZYN5_DataTrig::ZYN5_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5DataTrig, m_rf_addr, 49, 24) {}

int ZYN5_DataTrig::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

int ZYN5_DataTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

int ZYN5_DataTrig::ValidateInit() {
  if (m_nof_channels != 0 && m_parallel_samples != 0)
    return 1;
  ZYN56_ERROR("ValidateInit", "Internal error, the module is not initialized correctly.\n");
  return 0;
}

int ZYN5_DataTrig::SelectChannelTrigger(unsigned int channel, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectChannelTrigger");
  // Channel 0 would shift by a negative count, channels above 4 reach the
  // auxiliary source field.
  if (channel < 1 || channel > zyn::kGen7ModuleChannels) {
    ZYN56_ERROR("SelectChannelTrigger", "Channel %u is outside the range 1 to %u.\n", channel,
                zyn::kGen7ModuleChannels);
    return 0;
  }
  if ((source == 14 || source == 15) && !VersionGreaterOrEqual(5, 0))
    return 0;
  const unsigned int first = 4 * (channel - 1);
  return WriteField(kSources, first, first + 3, source);
}

int ZYN5_DataTrig::GetChannelTrigger(unsigned int channel, unsigned int& source) {
  GENMOD_BOUND_OR_FAIL("GetChannelTrigger");
  if (channel < 1 || channel > zyn::kGen7ModuleChannels)
    return 0;
  unsigned int v = 0;
  if (!Read(kSources, &v))
    return 0;
  source = (v >> (4 * (channel - 1))) & 0xF;
  return 1;
}

int ZYN5_DataTrig::SelectAuxTrigger(unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectAuxTrigger");
  return WriteField(kSources, 16, 19, source);
}

int ZYN5_DataTrig::SetTriggerEdge(unsigned int slot, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetTriggerEdge");
  if (slot >= kNofEdgeSlots || edge > 2)
    return 0;
  if ((slot == 7 || slot == 8) && !VersionGreaterOrEqual(5, 0))
    return 0;
  if (!WriteField(kEdges, 2 * slot, 2 * slot + 1, kEdgeCodes[edge]))
    return 0;
  m_edge[slot] = edge;
  return 1;
}

int ZYN5_DataTrig::GetTriggerEdge(unsigned int slot, unsigned int* edge) const {
  if (slot >= kNofEdgeSlots)
    return 0;
  if (edge)
    *edge = m_edge[slot];
  return 1;
}

int ZYN5_DataTrig::ExttrigToDataMux(bool on) {
  GENMOD_BOUND_OR_FAIL("ExttrigToDataMux");
  return WriteBit(kSw, 30, on);
}

int ZYN5_DataTrig::SetTriggerMaskMLVDS(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskMLVDS");
  return WriteField(kMasks, 0, 7, mask);
}

int ZYN5_DataTrig::SetTriggerMaskPXI(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskPXI");
  return WriteField(kMasks, 16, 19, mask & 0xFu);
}

int ZYN5_DataTrig::SetSoftwareTriggerValue(float value) {
  GENMOD_BOUND_OR_FAIL("SetSoftwareTriggerValue");
  if (!(value >= 0.0f))
    return 0;
  // Only the low 8 bits reach the register; reduced in double so a large
  // value does not overflow the conversion.
  const double scaled = std::trunc(double(value) * 8.0);
  const unsigned int v = unsigned(std::fmod(scaled, 256.0));
  if (scaled > 255.0)
    ZYN56_WARN("SetSoftwareTriggerValue", "Software trigger value (%.5f) outside allowed range.\n", double(value));
  return WriteField(kSw, 0, 7, v);
}

int ZYN5_DataTrig::SoftwareTrigger() {
  GENMOD_BOUND_OR_FAIL("SoftwareTrigger");
  return Pulse(kSw, 15);
}

int ZYN5_DataTrig::ResetInternalTrigger(bool reset) {
  GENMOD_BOUND_OR_FAIL("ResetInternalTrigger");
  return WriteBit(kSw, 31, reset);
}

int ZYN5_DataTrig::SetInternalTriggerDutyCycle(unsigned int high, unsigned int low) {
  GENMOD_BOUND_OR_FAIL("SetInternalTriggerDutyCycle");
  if (high == 0 && low == 0)
    return ResetInternalTrigger(true);
  if ((high < low ? high : low) < m_parallel_samples) {
    ZYN56_ERROR("SetInternalTriggerDutyCycle", "Internal trigger high and low counts must be at least %d samples.\n",
                int(m_parallel_samples));
    return 0;
  }
  return ResetInternalTrigger(true) && Write(kIntHigh, 0, high) && Write(kIntLow, 0, low) &&
         ResetInternalTrigger(false);
}

int ZYN5_DataTrig::SetInternalTriggerResetMode(unsigned int mode) { return WriteBit(kSw, 29, (mode & 1) != 0); }

int ZYN5_DataTrig::EnableInternalTriggerToTrigout(bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInternalTriggerToTrigout");
  return WriteBit(kSw, 29, on);
}

int ZYN5_DataTrig::OutputGroup(const char* function, int line, int trignum) {
  if (trignum == 13 && !VersionGreaterOrEqual(5, 0)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                               "Trigger number %d not supported by the current firmware, needs v5.0.\n", trignum);
    return -1;
  }
  if (trignum == 0 || trignum == 12 || trignum == 13)
    return 1;
  if (trignum >= 1 && trignum <= 11)
    return 2;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Unsupported trignum: %d\n", trignum);
  // Numbers above 13 are passed over as done; a negative one has no meaning.
  return trignum < 0 ? -1 : 0;
}

#define ZYN5_OUTPUT_GROUP(fn, trignum)                  \
  GENMOD_BOUND_OR_FAIL(fn);                             \
  const int group = OutputGroup(fn, __LINE__, trignum); \
  if (group <= 0)                                       \
    return group == 0 ? 1 : 0;                          \
  const bool low = group == 1

int ZYN5_DataTrig::SetTrigoutSource(int trignum, int source) {
  ZYN5_OUTPUT_GROUP("SetTrigoutSource", trignum);
  return low ? WriteField(kTrigout, 0, 3, unsigned(source)) : WriteField(kTrigout, 19, 22, unsigned(source));
}

int ZYN5_DataTrig::InvertTrigout(int trignum, bool invert) {
  ZYN5_OUTPUT_GROUP("InvertTrigout", trignum);
  return WriteBit(kTrigout, low ? 7 : 23, invert);
}

int ZYN5_DataTrig::SetupTrigoutPulser(int trignum, bool enable, unsigned int length) {
  ZYN5_OUTPUT_GROUP("SetupTrigoutPulser", trignum);
  if (!WriteBit(kTrigout, low ? 8 : 24, enable))
    return 0;
  if (!enable)
    return 1;
  return low ? WriteField(kPulseLen, 0, 15, length) : WriteField(kPulseLen, 16, 31, length);
}

int ZYN5_DataTrig::SetTrigoutEdgeMask(int trignum, bool first, bool second) {
  ZYN5_OUTPUT_GROUP("SetTrigoutEdgeMask", trignum);
  const unsigned int b = low ? 11 : 26;
  return WriteField(kTrigout, b, b + 1, unsigned(first) | unsigned(second) << 1);
}
#undef ZYN5_OUTPUT_GROUP

int ZYN5_DataTrig::TrigoutEnable(int trignum, bool enable) {
  GENMOD_BOUND_OR_FAIL("TrigoutEnable");
  if (trignum == 13) {
    if (!VersionGreaterOrEqual(5, 0)) {
      ZYN56_ERROR("TrigoutEnable", "Trigger number %d not supported by the current firmware, needs v5.0.\n", trignum);
      return 0;
    }
    return WriteBit(kTrigout, 10, enable);
  }
  if (trignum == 0)
    return DisableOutputBuffer(1, !enable) && WriteBit(kTrigout, 10, enable);
  if (trignum == 12) {
    if (!VersionGreaterOrEqual(4, 3)) {
      ZYN56_ERROR("TrigoutEnable", "Using SYNC as trigger output is supported from trigger module v4.3 and up.\n");
      return 0;
    }
    return DisableOutputBuffer(2, !enable) && WriteBit(kTrigout, 6, enable);
  }
  if (trignum < 0 || trignum > 13) {
    ZYN56_ERROR("TrigoutEnable", "Unsupported trignum: %d\n", trignum);
    return trignum < 0 ? 0 : 1;
  }
  if (!WriteBit(kTrigout, 25, enable))
    return 0;
  return WriteBit(kMasks, trignum <= 8 ? unsigned(trignum) + 7 : 8, enable);
}

int ZYN5_DataTrig::WriteTrig(unsigned int level) {
  GENMOD_BOUND_OR_FAIL("WriteTrig");
  return WriteBit(kTrigout, 9, level != 0);
}

int ZYN5_DataTrig::DisableOutputBuffer(unsigned int buffer, bool disable) {
  GENMOD_BOUND_OR_FAIL("DisableOutputBuffer");
  if (buffer != 1 && buffer != 2)
    return 0;
  return WriteBit(kTrigout, buffer == 1 ? 13 : 16, !disable);
}

int ZYN5_DataTrig::GetOutputBufferState(unsigned int buffer, unsigned int* disabled) {
  GENMOD_BOUND_OR_FAIL("GetOutputBufferState");
  if (buffer != 1 && buffer != 2)
    return 0;
  unsigned int v = 0;
  if (!Read(kTrigout, &v))
    return 0;
  if (disabled)
    *disabled = ((v >> (buffer == 1 ? 13 : 16)) & 1u) ^ 1u;
  return 1;
}

int ZYN5_DataTrig::EnableTriggerGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableTriggerGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 14, on) : 0;
}

int ZYN5_DataTrig::EnableSYNCGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableSYNCGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 15, on) : 0;
}

int ZYN5_DataTrig::EnablePPSOut(unsigned int trignum, bool on) {
  GENMOD_BOUND_OR_FAIL("EnablePPSOut");
  if (!VersionGreaterOrEqual(4, 5)) {
    ZYN56_ERROR("EnablePPSOut", "PPS output is supported from trigger module v4.4 and up.\n");
    return 0;
  }
  if (trignum == 0)
    return WriteBit(kTrigout, 5, on);
  if (!on)
    return 1;
  ZYN56_ERROR("EnablePPSOut", "PPS output is only supported on TRIG connector.\n");
  return 0;
}

int ZYN5_DataTrig::ResetTimestamp() {
  GENMOD_BOUND_OR_FAIL("ResetTimestamp");
  return Pulse(kControl, 31);
}

int ZYN5_DataTrig::SetupTimestampSync(unsigned int mode, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SetupTimestampSync");
  if ((source == 14 || source == 15) && !VersionGreaterOrEqual(5, 0))
    return 0;
  if (mode > 1) {
    ZYN56_ERROR("SetupTimestampSync", "Unknown timestamp synchronization mode %u.\n", mode);
    return 0;
  }
  return WriteBit(kControl, 29, mode == 1) && WriteField(kControl, 24, 27, source);
}

int ZYN5_DataTrig::ArmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("ArmTimestampSync");
  return WriteBit(kControl, 30, true);
}

int ZYN5_DataTrig::DisarmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("DisarmTimestampSync");
  return WriteBit(kControl, 30, false);
}

int ZYN5_DataTrig::GetTimestampSyncState(unsigned int* state) {
  GENMOD_BOUND_OR_FAIL("GetTimestampSyncState");
  if (!VersionGreaterOrEqual(3, 2)) {
    ZYN56_ERROR("GetTimestampSyncState", "Module version does not support GetTimestampSync.\n");
    return 0;
  }
  unsigned int v = 0;
  if (!state || !Read(kControl, &v))
    return 0;
  *state = (v >> 18) & 1u;
  return 1;
}

int ZYN5_DataTrig::GetTimestampSyncCount(unsigned int* count) {
  GENMOD_BOUND_OR_FAIL("GetTimestampSyncCount");
  if (!VersionGreaterOrEqual(4, 6)) {
    ZYN56_ERROR("GetTimestampSyncCount", "GetTimestampSyncCount() is not supported by the current firmware.\n");
    return 0;
  }
  if (!count) {
    ZYN56_ERROR("GetTimestampSyncCount", "Invalid reference to memory\n");
    return 0;
  }
  return Read(kCount, count);
}

int ZYN5_DataTrig::GetTimestampValue(unsigned long long* value) {
  GENMOD_BOUND_OR_FAIL("GetTimestampValue");
  if (!VersionGreaterOrEqual(5, 3)) {
    ZYN56_ERROR("GetTimestampValue", "Module version does not support GetTimestampValue.\n");
    return 0;
  }
  if (!value)
    return 0;
  unsigned int high = 0, low = 0;
  const int ok = Strobe(kControl, 17) && Read(kTsHigh, &high) && Read(kTsLow, &low);
  *value = (unsigned long long)high << 32 | low;
  return ok;
}

int ZYN5_DataTrig::GetExtSyncTime(unsigned long long* time) {
  GENMOD_BOUND_OR_FAIL("GetExtSyncTime");
  if (!VersionGreaterOrEqual(4, 5)) {
    ZYN56_ERROR("GetExtSyncTime", "Get external timestamp is supported from DataTrig v4.4 and up.\n");
    return 0;
  }
  if (!time)
    return 0;
  unsigned int low = 0, high = 0;
  if (!Read(kExtSyncLow, &low) || !Read(kExtSyncHigh, &high)) {
    ZYN56_ERROR("GetExtSyncTime", "Failed to read timestamp value.\n");
    return 0;
  }
  *time = (unsigned long long)high << 32 | low;
  return 1;
}

int ZYN5_DataTrig::WriteTriggerBlockingWindowLength(unsigned long length) {
  if (!ValidateInit())
    return 0;
  const unsigned int p = m_parallel_samples;
  if (length % p != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength", "Invalid window length %lu. The value must be a multiple of %u.\n",
                length, p);
    return 0;
  }
  const unsigned long long w = length / p;
  const bool wide = VersionGreaterOrEqual(4, 4);
  if (!wide && (w >> 32) != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength",
                "Window length %lu not supported by the current firmware, needs v4.4.\n", length);
    return 0;
  }
  if (!Write(kWindowLow, 0, unsigned(w & 0xFFFFFFFFu)))
    return 0;
  return wide ? Write(kWindowHigh, 0, unsigned(w >> 32)) : 1;
}

int ZYN5_DataTrig::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window_length,
                                        unsigned int count_value) {
  static const char* const fn = "SetupTriggerBlocking";
  GENMOD_BOUND_OR_FAIL(fn);
  if (!ValidateInit())
    return 0;
  int ok = 1;
  if (!VersionGreaterOrEqual(3, 4)) {
    if (mode == 3) {
      ZYN56_ERROR(fn,
                  "Unsupported trigger blocking mode %u. The inverse window mode requires v3.4 of the trigger "
                  "module.\n",
                  mode);
      ok = 0;
    } else if (mode > 3) {
      ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
      ok = 0;
    }
  } else if (!VersionGreaterOrEqual(4, 1)) {
    if (mode == 4) {
      ZYN56_ERROR(fn,
                  "Unsupported trigger blocking mode %u. The disable trigger blocking function requires v4.1 of "
                  "the trigger module.\n",
                  mode);
      ok = 0;
    } else if (mode > 4) {
      ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
      ok = 0;
    }
  } else if (mode > 4) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
    ok = 0;
  } else if (mode == 4) {
    return WriteBit(kControl, 28, false) && DisarmTriggerBlocking();
  } else {
    ok = WriteBit(kControl, 28, true);
  }

  const unsigned int count_setting = (source >> 8) & 0xFF;
  const unsigned int low_source = source & 0xFF;
  unsigned int field = low_source;
  if (count_setting != 0) {
    if (!VersionGreaterOrEqual(3, 4)) {
      ZYN56_ERROR(fn, "The digitizer firmware does not support the trigger count blocking feature. Version >= 3.4 of "
                      "the trigger module is required.\n");
      return 0;
    }
    field = 3;
  } else if (low_source > 10) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking source.\n");
    return 0;
  } else if (low_source > 2 && !VersionGreaterOrEqual(5, 0)) {
    ZYN56_ERROR(fn, "Trigger blocking source not supported by firmware. Requires DataTrig IP v5.0 or later.\n");
    return 0;
  }
  if (!ok)
    return 0;
  if (!WriteField(kControl, 22, 23, mode & 3))
    return 0;
  if (!(VersionGreaterOrEqual(5, 0) ? WriteField(kBlockSource, 0, 3, field) : WriteField(kControl, 20, 21, field)))
    return 0;
  if ((mode == 1 || mode == 3) && !WriteTriggerBlockingWindowLength(window_length))
    return 0;
  if (count_setting != 0 && !(WriteField(kCounter, 0, 3, low_source) && WriteField(kCounter, 4, 7, count_setting - 1) &&
                              Write(kCountValue, 0, count_value)))
    return 0;
  ZYN56_TRACE(fn, "SetupTriggerBlocking(%u, %u, %lu, %u).\n", mode, source, window_length, count_value);
  return 1;
}

int ZYN5_DataTrig::ArmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("ArmTriggerBlocking");
  return Pulse(kCounter, 8) && WriteBit(kControl, 19, true);
}

int ZYN5_DataTrig::DisarmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("DisarmTriggerBlocking");
  return WriteBit(kControl, 19, false) && WriteBit(kCounter, 8, true);
}

unsigned int ZYN5_DataTrig::GetTriggerBlockingGateCount() {
  GENMOD_BOUND_OR_FAIL("GetTriggerBlockingGateCount");
  if (VersionGreaterOrEqual(4, 6)) {
    ZYN56_ERROR("GetTriggerBlockingGateCount", "GetTriggerBlockingGateCount() is deprecated in the current firmware. "
                                               "Please use GetTimestampSyncCount() instead.\n");
    return 0;
  }
  unsigned int v = 0;
  return Read(kCount, &v) ? v : 0;
}

int ZYN5_DataTrig::SetExternalTriggerDelay(unsigned int cycles) {
  const unsigned int max = VersionGreaterOrEqual(4, 0) ? 256 : 63;
  if (cycles > max) {
    ZYN56_ERROR("SetExternalTriggerDelay", "SetExternalTriggerBlocking does not support %u number of cycles.\n",
                cycles);
    return 0;
  }
  const unsigned int value = cycles == 0 ? 0 : cycles - 1;
  // A failed write keeps the compensation of the delay still in the module.
  if (!WriteField(kExtDelay, 0, 7, value))
    return 0;
  m_delay_compensation = value;
  return 1;
}

int ZYN5_DataTrig::SetSyncTriggerDelay(unsigned int cycles) {
  if (!AssertInitialized()) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "SetSyncTriggerDelay", __LINE__);
    return 0;
  }
  if (!VersionGreaterOrEqual(4, 0)) {
    ZYN56_ERROR("SetSyncTriggerDelay", "Setting sync delay not supported in this firmware revision.\n");
    return 0;
  }
  if (cycles > 256) {
    ZYN56_ERROR("SetSyncTriggerDelay", "SetSyncTriggerBlocking does not support %u number of cycles.\n", cycles);
    return 0;
  }
  return WriteField(kSyncDelay, 0, 7, cycles >= 2 ? cycles - 1 : cycles);
}

bool ZYN5_DataTrig::InternalTriggerSyncAllowed(const char* function, int line) {
  if (!AssertInitialized()) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, function, line);
    return false;
  }
  if (VersionGreaterOrEqual(3, 3))
    return true;
  m_logger->LogMessageAtLine(
      ZYN_TRACE_LEVEL_ERROR, function, line,
      "Internal trigger syncronization functionality is not supported in this firmware revision.\n");
  return false;
}

int ZYN5_DataTrig::ArmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("ArmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, true);
}

int ZYN5_DataTrig::DisarmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("DisarmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, false);
}

int ZYN5_DataTrig::SetInternalTriggerSyncMode(unsigned int mode) {
  if (!InternalTriggerSyncAllowed("SetInternalTriggerSyncMode", __LINE__))
    return 0;
  if (mode > 1) {
    ZYN56_ERROR("SetInternalTriggerSyncMode", "Invalid mode '%u', expected value in set {0,1}.\n", mode);
    return 0;
  }
  const int ok = WriteBit(kIntSync, 1, mode == 1);
  if (!ok && mode == 0)
    return 0;
  unsigned int value = m_delay_compensation;
  if (mode == 1) {
    if (value == 0)
      ZYN56_WARN("SetInternalTriggerSyncMode", "External trigger delay compensation is zero. Unable to reduce futher, "
                                               "will remain at zero.\n");
    else
      --value;
  }
  return WriteField(kExtDelay, 0, 5, value) && ok;
}

int ZYN5_DataTrig::ResetTriggerIO(int port) {
  if (port != 1)
    return 0;
  int ok = 1;
  if (!VersionGreaterOrEqual(5, 5))
    ok = Pulse(kClockRef, 31);
  if (ok)
    ok = Pulse(kIdelay, 31);
  unsigned int v = 0;
  for (unsigned int round = 0; round < zyn::kZyn5IdelayCtrlReadyPolls; ++round) {
    if (ok)
      ok = Read(kIdelay, &v);
    if ((v >> 28) & 1u)
      break;
    zyn::clock().SleepMs(zyn::kZyn5IdelayCtrlReadyPollMs);
  }
  if (!((v >> 28) & 1u)) {
    ZYN56_ERROR("ResetTriggerIO", "Idelayctrl not RDY.\n");
    ok = 0;
  }
  float taps_per_ps = 0.0f;
  for (int k = 0; k < 16; ++k) {
    unsigned int a = 0, b = 0;
    ReadTriggerIdelayTap(1, 2 * k, &a);
    ReadTriggerIdelayTap(1, 2 * k + 1, &b);
    taps_per_ps += float(int(a) - int(b)) / 1200.0f / 16.0f;
  }
  m_taps_per_ps = taps_per_ps;
  ZYN56_INFO("ResetTriggerIO", "Taps per picosecond: %.2f\n", double(taps_per_ps));
  // Lines that read alike measure no taps at all.
  const double ps_per_tap = taps_per_ps != 0.0f ? 1.0 / double(taps_per_ps) : std::numeric_limits<double>::infinity();
  ZYN56_INFO("ResetTriggerIO", "Picoseconds per tap: %.2f\n", ps_per_tap);
  return ok;
}

int ZYN5_DataTrig::ReadTriggerIdelayTap(int port, int line, unsigned int* tap) {
  if (port != 1)
    return 0;
  unsigned int v = 0;
  bool read = false;
  int ok = WriteField(kIdelay, 0, 4, unsigned(line)) && WriteBit(kIdelay, 30, true);
  if (ok)
    ok = read = Read(kIdelay, &v) != 0;
  if (ok)
    ok = WriteBit(kIdelay, 30, false);
  if (tap)
    *tap = read ? (v >> 14) & 0x1FF : 0;
  return ok;
}

int ZYN5_DataTrig::WriteTriggerIdelayTap(int port, int line, unsigned int target) {
  if (port != 1)
    return 0;
  unsigned int v = 0;
  if (!WriteField(kIdelay, 0, 4, unsigned(line)) || !WriteBit(kIdelay, 30, true) || !Read(kIdelay, &v))
    return 0;
  if (target > kMaxIdelayTap)
    return 0;
  unsigned int current = (v >> 14) & 0x1FF;
  for (unsigned int loads = 0; current != target; ++loads) {
    // A tap that has not arrived after enough loads to cross the whole line
    // does not move.
    if (loads == zyn::kZyn5IdelayMaxLoads) {
      ZYN56_ERROR("WriteTriggerIdelayTap", "Timeout while moving IDELAY tap of line %d to %u, the tap stays at %u.\n",
                  line, target, current);
      WriteBit(kIdelay, 30, false);
      return 0;
    }
    const int diff = int(target) - int(current);
    const unsigned int next = diff > int(kIdelayStep)    ? current + kIdelayStep
                              : diff < -int(kIdelayStep) ? current - kIdelayStep
                                                         : target;
    if (!WriteField(kIdelay, 5, 13, next) || !WriteBit(kIdelay, 29, true) || !WriteBit(kIdelay, 29, false))
      return 0;
    if (!Read(kIdelay, &v))
      return 0;
    current = (v >> 14) & 0x1FF;
  }
  return WriteBit(kIdelay, 30, false);
}

int ZYN5_DataTrig::WriteTriggerIdelayValue(int port, int line, float picoseconds) {
  if (port != 1)
    return 0;
  const float t = picoseconds * m_taps_per_ps + 0.5f;
  // Outside the line's taps (or not a number) the tap write refuses it.
  const unsigned int tap = t >= 0.0f && t < 4096.0f ? unsigned(t) : kMaxIdelayTap + 1;
  return WriteTriggerIdelayTap(1, line, tap);
}

int ZYN5_DataTrig::SetupTriggerIdelays(double) {
  GENMOD_BOUND_OR_FAIL("SetupTriggerIdelays");
  ResetTriggerIO(1);
  for (int i = 0; i < 32; ++i)
    WriteTriggerIdelayValue(1, i, 25.0f * float(i));
  return 1;
}

int ZYN5_DataTrig::Enable50psMode(bool on) {
  GENMOD_BOUND_OR_FAIL("Enable50psMode");
  if (on && !Supports50psMode()) {
    ZYN56_ERROR("Enable50psMode", "The 50ps external trigger sampling mode is not supported with this firmware.\n");
    return 0;
  }
  return WriteBit(kCal, 29, on);
}

int ZYN5_DataTrig::DisableClockReferenceGenerator() {
  GENMOD_BOUND_OR_FAIL("DisableClockReferenceGenerator");
  return VersionGreaterOrEqual(5, 5) ? WriteBit(kClockRef, 31, true) : 0;
}

int ZYN5_DataTrig::EnableClockReferenceGenerator() {
  GENMOD_BOUND_OR_FAIL("EnableClockReferenceGenerator");
  return VersionGreaterOrEqual(5, 5) ? WriteBit(kClockRef, 31, false) : 0;
}

int ZYN5_DataTrig::IsClockReferenceSynchronized(bool& synced) {
  GENMOD_BOUND_OR_FAIL("IsClockReferenceSynchronized");
  unsigned int v = 0;
  if (!VersionGreaterOrEqual(5, 5) || !Read(kClockRef, &v))
    return 0;
  synced = ((v >> 30) & 1u) != 0;
  return 1;
}

int ZYN5_DataTrig::GetClockReferenceCounterWidths(int& fraction_bits, int& integer_bits, int& phase_bits) {
  GENMOD_BOUND_OR_FAIL("GetClockReferenceCounterWidths");
  unsigned int v = 0;
  if (!VersionGreaterOrEqual(5, 5) || !Read(kRefWidths, &v))
    return 0;
  integer_bits = int(v & 0xFF);
  fraction_bits = int((v >> 8) & 0xFF);
  phase_bits = int((v >> 16) & 0xFF);
  return 1;
}

int ZYN5_DataTrig::SetupClockReferenceGenerator(int ref_div, int clock_div) {
  static const char* const fn = "SetupClockReferenceGenerator";
  GENMOD_BOUND_OR_FAIL(fn);
  if (!VersionGreaterOrEqual(5, 5))
    return 0;
  // Negative dividers are refused with the zero ones: they have no ratio.
  if (ref_div <= 0 || clock_div <= 0 || ref_div < 2 * clock_div) {
    ZYN56_ERROR(fn, "Invalid clock reference dividers: ref_div = %d, clock_div = %d (internal error).\n", ref_div,
                clock_div);
    return 0;
  }
  int f = 0, i = 0, p = 0;
  if (!GetClockReferenceCounterWidths(f, i, p)) {
    ZYN56_ERROR(fn, "Failed to read clock reference counter widths (internal error).\n");
    return 0;
  }
  const double ratio = (double(ref_div) / clock_div - 1.0) * std::ldexp(1.0, f);
  const unsigned long long reset = ratio >= 18446744073709551615.0 ? ~0ull : (unsigned long long)ratio;
  const unsigned int g = Gcd(unsigned(ref_div), unsigned(clock_div));
  const unsigned int phase = unsigned(ref_div) / g - 1;
  ZYN56_INFO(fn, "Clock reference ratio: (%d/%d - 1) * 2**%d = 0x%llx (gcd %d).\n", ref_div, clock_div, f, reset,
             int(g));
  ZYN56_INFO(fn, "Clock reference phase counter: %u.\n", phase);
  const unsigned long long max_reset = LowMask(unsigned(f + i));
  if (reset > max_reset || ratio >= 18446744073709551616.0) {
    ZYN56_ERROR(fn, "Invalid cycle_counter_reset_value = %llu. Maximum supported: %llu (internal error).\n", reset,
                max_reset);
    return 0;
  }
  const unsigned long long max_phase = LowMask(unsigned(p));
  if (phase > max_phase) {
    ZYN56_ERROR(fn, "Invalid phase_reset_cycles = %u. Maximum supported: %u (internal error).\n", phase,
                unsigned(max_phase));
    return 0;
  }
  const unsigned long long integer = f >= 64 ? 0 : reset >> f;
  const unsigned int fraction = unsigned(reset & LowMask(unsigned(f)));
  ZYN56_TRACE(fn, "Clock reference values: cycle counters: %u, %u, phase counter: %u.\n", unsigned(integer), fraction,
              phase);
  return DisableClockReferenceGenerator() && Write(kRefFraction, 0, fraction) &&
         Write(kRefInteger, 0, unsigned(integer & 0xFFFFFFFFu)) && Write(kRefPhase, 0, phase) &&
         EnableClockReferenceGenerator();
}

int ZYN5_DataTrig::SetupFrameSync(unsigned int length, unsigned int setting, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetupFrameSync");
  if (!Write(kFrameLen, 0, length) || !Write(kFrameSetting, 0, setting))
    return 0;
  if (edge > 2) {
    ZYN56_ERROR("SetupFrameSync", "SetupFrameSync: Unrecognised edge %u\n", edge);
    return 0;
  }
  return WriteField(kTrigout, 29, 30, kFrameSyncEdgeCodes[edge]);
}

int ZYN5_DataTrig::EnableFrameSync(int enable) {
  GENMOD_BOUND_OR_FAIL("EnableFrameSync");
  if (enable == 0)
    return WriteBit(kTrigout, 28, false);
  return DisableOutputBuffer(2, false) && WriteBit(kTrigout, 28, true);
}

int ZYN5_DataTrig::StartCalMeasurement(unsigned int selection) {
  GENMOD_BOUND_OR_FAIL("StartCalMeasurement");
  return WriteField(kCal, 0, 7, selection) && WriteBit(kCal, 30, false) && WriteBit(kCal, 30, true);
}

int ZYN5_DataTrig::IsCalMeasurementDone(unsigned int* done) {
  unsigned int v = 0;
  if (!Read(kCal, &v))
    return 0;
  if (done)
    *done = ((v >> 31) & 1u) == 0 ? 1 : 0;
  return 1;
}

int ZYN5_DataTrig::ReadCalMeasurementResult(unsigned int index, unsigned int* result) {
  return WriteField(kCal, 8, 15, index) && Read(kCalResult, result);
}

int ZYN5_DataTrig::SetDTPEnable(bool enable) {
  if (!WriteBit(kDtpEnable, 0, enable))
    return 0;
  return enable ? 1 : Pulse(kDtpReset, 0);
}

int ZYN5_DataTrig::UpdateEntriesAndSetPending(unsigned int* entries) {
  if (!entries)
    return 0;
  for (unsigned int i = 0; i < 8; ++i)
    if (!Write(kDtpEntry0 + i, 0, entries[i]))
      return 0;
  return WriteBit(kDtpPending, 0, true);
}

int ZYN5_DataTrig::SetDTPNumAvg(unsigned int count) { return Write(kDtpAverages, 0, count); }

int ZYN5_DataTrig::SetDTPInputSource(unsigned int source) {
  return Write(kDtpSourceUpdate, 0, 1) && Write(kDtpSource, 0, source);
}

int ZYN5_DataTrig::ReadDTPPendingReg(unsigned int* value) { return value ? Read(kDtpPending, value) : 0; }
