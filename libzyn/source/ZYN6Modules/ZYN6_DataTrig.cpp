#include "ZYN6Modules/ZYN6_DataTrig.h"

#include "ZYNConstants.h"

#include <cmath>

using zyn56::kAbsent;

const unsigned int ZYN6_DataTrig::m_rf_addr[37][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent},
    {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}, {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent},
    {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent}, {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent},
    {0x64, kAbsent}, {0x68, kAbsent}, {0x6C, kAbsent}, {0x70, kAbsent}, {0x74, kAbsent}, {0x78, kAbsent},
    {0x7C, kAbsent}, {0x80, kAbsent}, {0x84, kAbsent}, {0x88, kAbsent}, {0x8C, kAbsent}, {0x90, kAbsent},
    {0x94, kAbsent}};

namespace {
constexpr unsigned int R(unsigned int offset) { return offset < 0x0C ? offset / 4 : 2 + (offset - 0x0C) / 4; }
constexpr unsigned int kIdelay = R(0x0C), kControl = R(0x10), kIntHigh = R(0x14), kIntLow = R(0x18), kSw = R(0x1C),
                       kSources = R(0x20), kTrigout = R(0x24), kPulseLen = R(0x28), kEdges = R(0x30),
                       kWindowLow = R(0x34), kGateCount = R(0x38), kCal = R(0x3C), kCalResult = R(0x40),
                       kExtDelay = R(0x44), kIntSync = R(0x48), kCounter = R(0x4C), kCountLimit = R(0x50),
                       kAux = R(0x60), kSyncOut = R(0x64), kDaisy = R(0x68), kDaisyStrobes = R(0x6C),
                       kDaisyLevel = R(0x70), kDaisyHysteresis = R(0x74), kDaisyPulse = R(0x78), kDaisyStatus = R(0x7C),
                       kWindowHigh = R(0x80), kPortEnables = R(0x88), kMasks = R(0x8C), kSeedLow = R(0x90),
                       kSeedHigh = R(0x94);
constexpr unsigned int kBlockSource = kMasks;
constexpr unsigned int kEdgeCodes[3] = {3, 0, 2};
constexpr unsigned int kIdelayMaxTap = 31;

unsigned int IdelayTap(unsigned int line, double step) {
  const double v = line * step + 0.5;
  // Limited before the conversion, which a slow clock would overflow.
  return v >= kIdelayMaxTap ? kIdelayMaxTap : unsigned(v);
}
} // namespace

ZYN6_DataTrig::ZYN6_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN6DataTrig, m_rf_addr, 37) {}

int ZYN6_DataTrig::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

int ZYN6_DataTrig::ValidateInit() {
  if (m_nof_channels != 0 && m_parallel_samples != 0)
    return 1;
  ZYN56_ERROR("ValidateInit", "Internal error, the module is not initialized correctly.\n");
  return 0;
}

int ZYN6_DataTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  if (!DisableOutputBuffer(2, true) || !EnableSYNCGPIOControl(1, false) || !Enable10MRefSYNCOut(false))
    return 0;
  return VersionGreaterOrEqual(3, 5) ? DaisyChainEnableOutput(false) : 1;
}

// The source register holds a 4-bit field for each of a ZYN6's up to eight channels.
constexpr unsigned int kSourceFields = 8;

int ZYN6_DataTrig::SelectChannelTrigger(unsigned int channel, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectChannelTrigger");
  if (channel < 1 || channel > kSourceFields) {
    ZYN56_ERROR("SelectChannelTrigger", "Channel %u is outside the range 1 to %u.\n", channel, kSourceFields);
    return 0;
  }
  const unsigned int first = 4 * (channel - 1);
  return WriteField(kSources, first, first + 3, source);
}

int ZYN6_DataTrig::GetChannelTrigger(unsigned int channel, unsigned int& source) {
  GENMOD_BOUND_OR_FAIL("GetChannelTrigger");
  if (channel < 1 || channel > kSourceFields)
    return 0;
  if (!Read(kSources, &source))
    return 0;
  source = (source >> (4 * (channel - 1))) & 0xF;
  return 1;
}

int ZYN6_DataTrig::SelectAuxTrigger(unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectAuxTrigger");
  return WriteField(kAux, 0, 3, source);
}

int ZYN6_DataTrig::GetAuxTrigger(unsigned int& source) {
  GENMOD_BOUND_OR_FAIL("GetAuxTrigger");
  if (!Read(kAux, &source))
    return 0;
  source &= 0xF;
  return 1;
}

int ZYN6_DataTrig::SetTriggerEdge(unsigned int slot, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetTriggerEdge");
  if (slot >= kNofEdgeSlots || edge > 2)
    return 0;
  if (!WriteField(kEdges, 2 * slot, 2 * slot + 1, kEdgeCodes[edge]))
    return 0;
  m_edge[slot] = edge;
  return 1;
}

int ZYN6_DataTrig::GetTriggerEdge(unsigned int slot, unsigned int* edge) const {
  if (slot >= kNofEdgeSlots)
    return 0;
  if (edge)
    *edge = m_edge[slot];
  return 1;
}

int ZYN6_DataTrig::ExttrigToDataMux(bool on) {
  GENMOD_BOUND_OR_FAIL("ExttrigToDataMux");
  return WriteBit(kSw, 30, on);
}

int ZYN6_DataTrig::SetTriggerMaskMLVDS(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskMLVDS");
  return WriteField(kMasks, 0, 7, mask);
}

int ZYN6_DataTrig::SetTriggerMaskPXI(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskPXI");
  return WriteField(kMasks, 16, 19, mask & 0xFu);
}

int ZYN6_DataTrig::SetSoftwareTriggerValue(float value) {
  GENMOD_BOUND_OR_FAIL("SetSoftwareTriggerValue");
  if (!(value >= 0.0f))
    return 0;
  const double scaled = std::trunc(double(value) * 4.0);
  const unsigned int v = unsigned(std::fmod(scaled, 256.0));
  if (scaled > 255.0)
    ZYN56_WARN("SetSoftwareTriggerValue", "Software trigger value (%.5f) outside allowed range.\n", double(value));
  return WriteField(kSw, 0, 7, v);
}

int ZYN6_DataTrig::SoftwareTrigger() {
  GENMOD_BOUND_OR_FAIL("SoftwareTrigger");
  return Pulse(kSw, 15);
}

int ZYN6_DataTrig::ResetInternalTrigger(bool reset) {
  GENMOD_BOUND_OR_FAIL("ResetInternalTrigger");
  return WriteBit(kSw, 31, reset);
}

int ZYN6_DataTrig::SetInternalTriggerDutyCycle(unsigned int high, unsigned int low) {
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

int ZYN6_DataTrig::SetInternalTriggerResetMode(unsigned int mode) { return WriteBit(kSw, 29, (mode & 1) != 0); }

int ZYN6_DataTrig::EnableInternalTriggerToTrigout(bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInternalTriggerToTrigout");
  return WriteBit(kSw, 29, on);
}

int ZYN6_DataTrig::OutputGroup(int trignum) {
  if (trignum == 0 || trignum == 12)
    return 1;
  return trignum >= 1 && trignum <= 11 ? 2 : 0;
}

int ZYN6_DataTrig::SetTrigoutSource(int trignum, int source) {
  GENMOD_BOUND_OR_FAIL("SetTrigoutSource");
  const int group = OutputGroup(trignum);
  if (group == 0)
    return 0;
  return group == 1 ? WriteField(kTrigout, 0, 3, unsigned(source)) : WriteField(kTrigout, 19, 22, unsigned(source));
}

int ZYN6_DataTrig::InvertTrigout(int trignum, bool invert) {
  GENMOD_BOUND_OR_FAIL("InvertTrigout");
  const int group = OutputGroup(trignum);
  return group == 0 ? 0 : WriteBit(kTrigout, group == 1 ? 7 : 23, invert);
}

int ZYN6_DataTrig::SetupTrigoutPulser(int trignum, bool enable, unsigned int length) {
  GENMOD_BOUND_OR_FAIL("SetupTrigoutPulser");
  const int group = OutputGroup(trignum);
  if (group == 0 || !WriteBit(kTrigout, group == 1 ? 8 : 24, enable))
    return 0;
  if (!enable)
    return 1;
  return group == 1 ? WriteField(kPulseLen, 0, 15, length) : WriteField(kPulseLen, 16, 31, length);
}

int ZYN6_DataTrig::SetTrigoutEdgeMask(int trignum, bool first, bool second) {
  GENMOD_BOUND_OR_FAIL("SetTrigoutEdgeMask");
  const int group = OutputGroup(trignum);
  if (group == 0)
    return 0;
  const unsigned int b = group == 1 ? 11 : 26;
  return WriteField(kTrigout, b, b + 1, unsigned(first) | unsigned(second) << 1);
}

int ZYN6_DataTrig::TrigoutEnable(int port, bool on) {
  GENMOD_BOUND_OR_FAIL("TrigoutEnable");
  if (port == 0)
    return WriteBit(kTrigout, 10, on);
  if (port >= 1 && port <= 11)
    return WriteBit(kTrigout, 25, on) && WriteBit(kPortEnables, port <= 8 ? unsigned(port) + 7 : 8, on);
  if (port == 12) {
    if (!VersionGreaterOrEqual(3, 10)) {
      ZYN56_ERROR("TrigoutEnable", "Using SYNC as trigger output is supported from trigger module v3.10 and up.\n");
      return 0;
    }
    // The SYNC output and its buffer switch together.
    return Write(kTrigout, 0x7FFEFFFF, on ? 0x80010000u : 0u);
  }
  return 0;
}

int ZYN6_DataTrig::WriteTrig(unsigned int level) {
  GENMOD_BOUND_OR_FAIL("WriteTrig");
  return WriteBit(kTrigout, 9, level != 0);
}

int ZYN6_DataTrig::DisableOutputBuffer(unsigned int buffer, bool disable) {
  GENMOD_BOUND_OR_FAIL("DisableOutputBuffer");
  if (buffer == 1)
    return WriteBit(kTrigout, 13, disable);
  return buffer == 2 ? WriteBit(kTrigout, 16, !disable) : 0;
}

int ZYN6_DataTrig::GetOutputBufferState(unsigned int buffer, unsigned int* disabled) {
  GENMOD_BOUND_OR_FAIL("GetOutputBufferState");
  if (buffer != 1 && buffer != 2)
    return 0;
  unsigned int v = 0;
  if (!Read(kTrigout, &v))
    return 0;
  if (disabled)
    *disabled = buffer == 1 ? (v >> 13) & 1u : ((v >> 16) & 1u) ^ 1u;
  return 1;
}

int ZYN6_DataTrig::EnableTriggerGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableTriggerGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 14, on) : 0;
}

int ZYN6_DataTrig::EnableSYNCGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableSYNCGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 15, on) : 0;
}

int ZYN6_DataTrig::Enable10MRefSYNCOut(bool on) {
  if (on && !EnableSYNCGPIOControl(1, false))
    return 0;
  return WriteBit(kSyncOut, 0, on);
}

int ZYN6_DataTrig::ResetTimestamp() {
  GENMOD_BOUND_OR_FAIL("ResetTimestamp");
  return Pulse(kControl, 31);
}

int ZYN6_DataTrig::SetupTimestampSync(unsigned int mode, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SetupTimestampSync");
  if (mode > 1) {
    ZYN56_ERROR("SetupTimestampSync", "Unknown timestamp synchronization mode %u.\n", mode);
    return 0;
  }
  return WriteBit(kControl, 29, mode == 1) && WriteField(kControl, 24, 27, source);
}

int ZYN6_DataTrig::ArmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("ArmTimestampSync");
  return WriteBit(kControl, 30, true);
}

int ZYN6_DataTrig::DisarmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("DisarmTimestampSync");
  return WriteBit(kControl, 30, false);
}

int ZYN6_DataTrig::GetTimestampSyncState(unsigned int* state) {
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

int ZYN6_DataTrig::SetTimestampSyncSeed(unsigned long long seed) {
  GENMOD_BOUND_OR_FAIL("SetTimestampSyncSeed");
  if (!VersionGreaterOrEqual(3, 9)) {
    ZYN56_ERROR("SetTimestampSyncSeed",
                "Seeding the timestamp synchronization mechanism is not supported by the current firmware.\n");
    return 0;
  }
  if (seed % 10 != 0) {
    ZYN56_ERROR("SetTimestampSyncSeed", "The timestamp synchronization seed value '%llu' must be divisible by 10.\n",
                seed);
    return 0;
  }
  const unsigned long long word = seed / 10;
  return Write(kSeedLow, 0, unsigned(word & 0xFFFFFFFFu)) && Write(kSeedHigh, 0, unsigned(word >> 32));
}

int ZYN6_DataTrig::WriteTriggerBlockingWindowLength(unsigned long long length) {
  if (!ValidateInit())
    return 0;
  const unsigned int p = m_parallel_samples;
  if (length % p != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength", "Invalid window length %llu. The value must be a multiple of %u.\n",
                length, p);
    return 0;
  }
  const unsigned long long q = length / p;
  const bool wide = VersionGreaterOrEqual(3, 8);
  if (!wide && (q >> 32) != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength",
                "Window length %llu not supported by the current firmware, needs v4.4.\n", length);
    return 0;
  }
  if (!Write(kWindowLow, 0, unsigned(q & 0xFFFFFFFFu)))
    return 0;
  return wide ? Write(kWindowHigh, 0, unsigned(q >> 32)) : 1;
}

int ZYN6_DataTrig::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned int counter_mode,
                                        unsigned long long window_length, unsigned int tcount_limit) {
  static const char* const fn = "SetupTriggerBlocking";
  GENMOD_BOUND_OR_FAIL(fn);
  if (!ValidateInit())
    return 0;
  int ok = 1;
  if (VersionGreaterOrEqual(3, 8)) {
    if (mode == 4)
      return WriteBit(kControl, 28, false) && DisarmTriggerBlocking();
    if (mode > 4) {
      ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
      ok = 0;
    } else {
      ok = WriteBit(kControl, 28, true);
    }
  } else if (mode == 4) {
    ZYN56_ERROR(fn,
                "Unsupported trigger blocking mode %u. The disable trigger blocking function requires v3.8 of the "
                "trigger module.\n",
                mode);
    ok = 0;
  } else if (mode > 4) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
    ok = 0;
  }
  unsigned int field = source;
  if (counter_mode != 0) {
    field = 3;
  } else if (!(source <= 3 || source == 6 || source == 7)) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking source.\n");
    return 0;
  }
  if (!ok)
    return 0;
  if (!WriteField(kBlockSource, 0, 3, field) || !WriteField(kControl, 22, 23, mode & 3))
    return 0;
  if ((mode == 1 || mode == 3) && !WriteTriggerBlockingWindowLength(window_length))
    return 0;
  if (counter_mode != 0 && !(WriteField(kCounter, 0, 3, source) && WriteField(kCounter, 4, 7, counter_mode - 1) &&
                             Write(kCountLimit, 0, tcount_limit)))
    return 0;
  ZYN56_TRACE(fn, "SetupTriggerBlocking(%u, %u, %llu).\n", mode, field, window_length);
  return 1;
}

int ZYN6_DataTrig::ArmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("ArmTriggerBlocking");
  return Pulse(kCounter, 8) && WriteBit(kControl, 19, true);
}

int ZYN6_DataTrig::DisarmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("DisarmTriggerBlocking");
  return WriteBit(kCounter, 8, true) && WriteBit(kControl, 19, false);
}

unsigned int ZYN6_DataTrig::GetTriggerBlockingGateCount() {
  GENMOD_BOUND_OR_FAIL("GetTriggerBlockingGateCount");
  unsigned int v = 0;
  return Read(kGateCount, &v) ? v : 0;
}

int ZYN6_DataTrig::SetExternalTriggerDelay(unsigned char cycles) {
  if (cycles < 1 || cycles > 63)
    return 0;
  if (!WriteField(kExtDelay, 0, 5, cycles - 1u))
    return 0;
  m_delay_compensation = cycles - 1u;
  return 1;
}

bool ZYN6_DataTrig::InternalTriggerSyncAllowed(const char* function, int line) {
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

int ZYN6_DataTrig::ArmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("ArmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, true);
}

int ZYN6_DataTrig::DisarmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("DisarmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, false);
}

int ZYN6_DataTrig::SetInternalTriggerSyncMode(unsigned int mode) {
  if (!InternalTriggerSyncAllowed("SetInternalTriggerSyncMode", __LINE__))
    return 0;
  if (mode > 1) {
    ZYN56_ERROR("SetInternalTriggerSyncMode", "Invalid mode '%u', expected value in set {0,1}.\n", mode);
    return 0;
  }
  const int ok = WriteBit(kIntSync, 1, mode == 1);
  unsigned int value = m_delay_compensation;
  if (mode == 1) {
    if (value == 0)
      ZYN56_WARN("SetInternalTriggerSyncMode", "External trigger delay compensation is zero. Unable to reduce futher, "
                                               "will remain at zero.\n");
    else
      --value;
  }
  return ok && WriteField(kExtDelay, 0, 5, value);
}

int ZYN6_DataTrig::SetupTriggerIdelays(double sample_rate) {
  GENMOD_BOUND_OR_FAIL("SetupTriggerIdelays");
  if (m_parallel_samples == 0)
    ZYN56_ERROR("SetupTriggerIdelays", "Number of parallel samples is set to zero when setup TriggerIdelays.\n");
  if (!(sample_rate > 0.0) || !std::isfinite(sample_rate)) {
    ZYN56_ERROR("SetupTriggerIdelays", "Invalid sample rate %f when setup TriggerIdelays.\n", sample_rate);
    return 0;
  }
  const double t = double(m_parallel_samples) / sample_rate / 16.0;
  const double step = t / 50e-12;
  if (!Pulse(kIdelay, 31))
    return 0;
  unsigned int word = 0;
  for (unsigned int i = 0; i < 4; ++i)
    word |= IdelayTap(i, step) << (5 * i);
  if (!WriteField(kIdelay, 0, 19, word) || !Pulse(kIdelay, 24))
    return 0;
  return WriteField(kIdelay, 0, 19, word) && Pulse(kIdelay, 26);
}

int ZYN6_DataTrig::StartCalMeasurement(unsigned int selection) {
  GENMOD_BOUND_OR_FAIL("StartCalMeasurement");
  return WriteField(kCal, 0, 7, selection) && WriteBit(kCal, 30, false) && WriteBit(kCal, 30, true);
}

int ZYN6_DataTrig::IsCalMeasurementDone(unsigned int* done) {
  unsigned int v = 0;
  if (!Read(kCal, &v))
    return 0;
  if (done)
    *done = ((v >> 31) & 1u) == 0 ? 1 : 0;
  return 1;
}

int ZYN6_DataTrig::ReadCalMeasurementResult(unsigned int index, unsigned int* result) {
  return WriteField(kCal, 8, 15, index) && Read(kCalResult, result);
}

bool ZYN6_DataTrig::DaisyChainSupported(const char* function, int line) {
  if (VersionGreaterOrEqual(3, 5))
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                             "This version of the firmware does not support the daisy chain trigger.\n");
  return false;
}

#define ZYN6_DAISY_CHAIN_OR_FAIL(fn)        \
  do {                                      \
    if (!DaisyChainSupported(fn, __LINE__)) \
      return 0;                             \
  } while (0)

int ZYN6_DataTrig::DaisyChainSetMode(unsigned int mode) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainSetMode");
  if (mode > 1) {
    ZYN56_ERROR("DaisyChainSetMode", "Invalid daisy chain mode %u.\n", mode);
    return 0;
  }
  return WriteBit(kDaisy, 2, mode == 1);
}

int ZYN6_DataTrig::DaisyChainEnable(bool on) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainEnable");
  return WriteBit(kDaisy, 1, on);
}

int ZYN6_DataTrig::DaisyChainReset() {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainReset");
  return Pulse(kDaisy, 0);
}

int ZYN6_DataTrig::DaisyChainSetupLevelTrigger(unsigned int channel, int level, int hysteresis, unsigned int edge) {
  static const char* const fn = "DaisyChainSetupLevelTrigger";
  ZYN6_DAISY_CHAIN_OR_FAIL(fn);
  if (channel < 1 || channel > m_nof_channels || channel > 16) {
    ZYN56_ERROR(fn, "Invalid target channel %u.\n", channel);
    return 0;
  }
  if (level < -32768 || level > 32767) {
    ZYN56_ERROR(fn, "Daisy chain trigger level (%d) out of range [-32768, 32767]\n.", level);
    return 0;
  }
  if (hysteresis < -32768 || hysteresis > 32767) {
    ZYN56_ERROR(fn, "Daisy chain trigger arm hysteresis (%d) out of range [-32768, 32767]\n.", hysteresis);
    return 0;
  }
  // Levels round toward the edge's side of the 64-code unit.
  const int level_code = edge != 0 ? (level + 63) >> 6 : level >> 6;
  const int hysteresis_code = (hysteresis + 63) / 64;
  return WriteField(kDaisy, 9, 12, channel - 1) && Write(kDaisyLevel, 0, unsigned(level_code)) &&
         Write(kDaisyHysteresis, 0, unsigned(hysteresis_code)) && WriteBit(kDaisy, 5, edge == 0) &&
         Strobe(kDaisyStrobes, 4) && Strobe(kDaisyStrobes, 0) && Strobe(kDaisyStrobes, 1);
}

int ZYN6_DataTrig::DaisyChainSetupOutput(unsigned int first, unsigned int second, unsigned int third,
                                         unsigned int pulse_length) {
  static const char* const fn = "DaisyChainSetupOutput";
  ZYN6_DAISY_CHAIN_OR_FAIL(fn);
  const unsigned int p = m_parallel_samples;
  if (p == 0) {
    ZYN56_ERROR(fn, "Validation failed, module not set up correctly.\n");
    return 0;
  }
  if (pulse_length % p != 0) {
    ZYN56_ERROR(fn, "The daisy chain SYNC output pulse length (%u) has to be a multiple of %u.\n", pulse_length, p);
    return 0;
  }
  if (pulse_length > 10ull * p)
    ZYN56_ERROR(fn, "The daisy chain SYNC output pulse length should not exceed %u.\n", 10 * p);
  unsigned int readback = 0;
  return WriteBit(kDaisy, 6, first == 0) && WriteBit(kDaisy, 7, second == 0) && WriteBit(kDaisy, 8, third != 0) &&
         Read(kDaisy, &readback) && Write(kDaisyPulse, 0, pulse_length / p) && Read(kDaisyPulse, &readback) &&
         Strobe(kDaisyStrobes, 2);
}

int ZYN6_DataTrig::DaisyChainSetOutputState(unsigned int state) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainSetOutputState");
  return WriteBit(kDaisy, 4, state != 0);
}

int ZYN6_DataTrig::DaisyChainEnableOutput(bool on) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainEnableOutput");
  return WriteBit(kSyncOut, 1, on) && DisableOutputBuffer(2, !on);
}

int ZYN6_DataTrig::SetDaisyChainAlternativeTriggerSource(unsigned int source) {
  ZYN6_DAISY_CHAIN_OR_FAIL("SetDaisyChainAlternativeTriggerSource");
  if (source > 7) {
    ZYN56_ERROR("SetDaisyChainAlternativeTriggerSource", "Unsupported daisy chain master trigger source %u.\n", source);
    return 0;
  }
  return WriteField(kDaisy, 13, 16, source) && Strobe(kDaisyStrobes, 5);
}

int ZYN6_DataTrig::EnableDaisyChainAlternativeTriggerSource(bool on) {
  ZYN6_DAISY_CHAIN_OR_FAIL("EnableDaisyChainAlternativeTriggerSource");
  return WriteBit(kDaisy, 3, on);
}

int ZYN6_DataTrig::DaisyChainGetStatus(unsigned int* status) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainGetStatus");
  if (!status) {
    ZYN56_ERROR("DaisyChainGetStatus", "Invalid reference to memory.\n");
    return 0;
  }
  if (!Strobe(kDaisyStrobes, 3) || !Read(kDaisyStatus, status)) {
    ZYN56_ERROR("DaisyChainGetStatus", "Failed to read daisy chain status register.\n");
    return 0;
  }
  return 1;
}

int ZYN6_DataTrig::DaisyChainGetInputState(unsigned int* state) {
  ZYN6_DAISY_CHAIN_OR_FAIL("DaisyChainGetInputState");
  if (!state) {
    ZYN56_ERROR("DaisyChainGetInputState", "Invalid reference to memory.\n");
    return 0;
  }
  unsigned int status = 0;
  if (!DaisyChainGetStatus(&status))
    return 0;
  *state = status & 1u;
  return 1;
}
#undef ZYN6_DAISY_CHAIN_OR_FAIL
