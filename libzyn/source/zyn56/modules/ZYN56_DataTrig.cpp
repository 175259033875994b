#include "zyn56/modules/ZYN56_DataTrig.h"

#include "ZYNConstants.h"

#include <cmath>

using namespace datatrig;
using zyn56::kAbsent;

namespace datatrig {
const Family kZYN5{zyn56::kZYN5DataTrig, 49, 24, zyn::kGen7ModuleChannels, kSources, 16, R(0x60), R(0x70), 4, 4,
                   8.0, true, false, true};
const Family kZYN6{zyn56::kZYN6DataTrig, 37, 0, 8, R(0x60), 0, R(0x8C), R(0x80), 3, 8, 4.0, false, true, false};
} // namespace datatrig

// ZYN6 maps the first 37 rows (up to 0x94).
const unsigned int ZYN56_DataTrig::m_rf_addr[49][2] = {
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
constexpr unsigned int kEdgeCodes[3] = {3, 0, 2};
} // namespace

ZYN56_DataTrig::ZYN56_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger, const Family& family)
    : ZYN56_Module(reg, logger, family.frame, m_rf_addr, family.map_size, family.dump_registers), m_family(family) {}

int ZYN56_DataTrig::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

int ZYN56_DataTrig::ValidateInit() {
  if (m_nof_channels != 0 && m_parallel_samples != 0)
    return 1;
  ZYN56_ERROR("ValidateInit", "Internal error, the module is not initialized correctly.\n");
  return 0;
}

int ZYN56_DataTrig::SelectChannelTrigger(unsigned int channel, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectChannelTrigger");
  // Channel 0 would shift by a negative count, a channel past the fields
  // reaches the next field.
  if (channel < 1 || channel > m_family.source_fields) {
    ZYN56_ERROR("SelectChannelTrigger", "Channel %u is outside the range 1 to %u.\n", channel,
                m_family.source_fields);
    return 0;
  }
  if (m_family.v5_sources && (source == 14 || source == 15) && !VersionGreaterOrEqual(5, 0))
    return 0;
  const unsigned int first = 4 * (channel - 1);
  return WriteField(kSources, first, first + 3, source);
}

int ZYN56_DataTrig::GetChannelTrigger(unsigned int channel, unsigned int& source) {
  GENMOD_BOUND_OR_FAIL("GetChannelTrigger");
  if (channel < 1 || channel > m_family.source_fields)
    return 0;
  unsigned int v = 0;
  if (!Read(kSources, &v))
    return 0;
  source = (v >> (4 * (channel - 1))) & 0xF;
  return 1;
}

int ZYN56_DataTrig::SelectAuxTrigger(unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SelectAuxTrigger");
  return WriteField(m_family.aux_register, m_family.aux_first_bit, m_family.aux_first_bit + 3, source);
}

int ZYN56_DataTrig::SetTriggerEdge(unsigned int slot, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetTriggerEdge");
  if (slot >= kNofEdgeSlots || edge > 2)
    return 0;
  if (m_family.v5_sources && (slot == 7 || slot == 8) && !VersionGreaterOrEqual(5, 0))
    return 0;
  if (!WriteField(kEdges, 2 * slot, 2 * slot + 1, kEdgeCodes[edge]))
    return 0;
  m_edge[slot] = edge;
  return 1;
}

int ZYN56_DataTrig::GetTriggerEdge(unsigned int slot, unsigned int* edge) const {
  if (slot >= kNofEdgeSlots)
    return 0;
  if (edge)
    *edge = m_edge[slot];
  return 1;
}

int ZYN56_DataTrig::ExttrigToDataMux(bool on) {
  GENMOD_BOUND_OR_FAIL("ExttrigToDataMux");
  return WriteBit(kSw, 30, on);
}

int ZYN56_DataTrig::SetTriggerMaskMLVDS(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskMLVDS");
  return WriteField(m_family.masks, 0, 7, mask);
}

int ZYN56_DataTrig::SetTriggerMaskPXI(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskPXI");
  return WriteField(m_family.masks, 16, 19, mask & 0xFu);
}

int ZYN56_DataTrig::SetSoftwareTriggerValue(float value) {
  GENMOD_BOUND_OR_FAIL("SetSoftwareTriggerValue");
  // Infinity would reach the conversion below as NaN, which no integer holds.
  if (!std::isfinite(value)) {
    ZYN56_ERROR("SetSoftwareTriggerValue", "Invalid software trigger value %f.\n", double(value));
    return 0;
  }
  if (!(value >= 0.0f))
    return 0;
  // Only the low 8 bits reach the register; reduced in double so a large
  // value does not overflow the conversion.
  const double scaled = std::trunc(double(value) * m_family.sw_trigger_scale);
  const unsigned int v = unsigned(std::fmod(scaled, 256.0));
  if (scaled > 255.0)
    ZYN56_WARN("SetSoftwareTriggerValue", "Software trigger value (%.5f) outside allowed range.\n", double(value));
  return WriteField(kSw, 0, 7, v);
}

int ZYN56_DataTrig::SoftwareTrigger() {
  GENMOD_BOUND_OR_FAIL("SoftwareTrigger");
  return Pulse(kSw, 15);
}

int ZYN56_DataTrig::ResetInternalTrigger(bool reset) {
  GENMOD_BOUND_OR_FAIL("ResetInternalTrigger");
  return WriteBit(kSw, 31, reset);
}

int ZYN56_DataTrig::SetInternalTriggerDutyCycle(unsigned int high, unsigned int low) {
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

int ZYN56_DataTrig::SetInternalTriggerResetMode(unsigned int mode) { return WriteBit(kSw, 29, (mode & 1) != 0); }

int ZYN56_DataTrig::EnableInternalTriggerToTrigout(bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInternalTriggerToTrigout");
  return WriteBit(kSw, 29, on);
}

int ZYN56_DataTrig::OutputGroup(const char* function, int line, int trignum) {
  if (!m_family.v5_sources) {
    if (trignum == 0 || trignum == 12)
      return 1;
    return trignum >= 1 && trignum <= 11 ? 2 : -1;
  }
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

#define ZYN56_OUTPUT_GROUP(fn, trignum)                 \
  GENMOD_BOUND_OR_FAIL(fn);                             \
  const int group = OutputGroup(fn, __LINE__, trignum); \
  if (group <= 0)                                       \
    return group == 0 ? 1 : 0;                          \
  const bool low = group == 1

int ZYN56_DataTrig::SetTrigoutSource(int trignum, int source) {
  ZYN56_OUTPUT_GROUP("SetTrigoutSource", trignum);
  return low ? WriteField(kTrigout, 0, 3, unsigned(source)) : WriteField(kTrigout, 19, 22, unsigned(source));
}

int ZYN56_DataTrig::InvertTrigout(int trignum, bool invert) {
  ZYN56_OUTPUT_GROUP("InvertTrigout", trignum);
  return WriteBit(kTrigout, low ? 7 : 23, invert);
}

int ZYN56_DataTrig::SetupTrigoutPulser(int trignum, bool enable, unsigned int length) {
  ZYN56_OUTPUT_GROUP("SetupTrigoutPulser", trignum);
  if (!WriteBit(kTrigout, low ? 8 : 24, enable))
    return 0;
  if (!enable)
    return 1;
  return low ? WriteField(kPulseLen, 0, 15, length) : WriteField(kPulseLen, 16, 31, length);
}

int ZYN56_DataTrig::SetTrigoutEdgeMask(int trignum, bool first, bool second) {
  ZYN56_OUTPUT_GROUP("SetTrigoutEdgeMask", trignum);
  const unsigned int b = low ? 11 : 26;
  return WriteField(kTrigout, b, b + 1, unsigned(first) | unsigned(second) << 1);
}
#undef ZYN56_OUTPUT_GROUP

int ZYN56_DataTrig::WriteTrig(unsigned int level) {
  GENMOD_BOUND_OR_FAIL("WriteTrig");
  return WriteBit(kTrigout, 9, level != 0);
}

int ZYN56_DataTrig::DisableOutputBuffer(unsigned int buffer, bool disable) {
  GENMOD_BOUND_OR_FAIL("DisableOutputBuffer");
  if (buffer != 1 && buffer != 2)
    return 0;
  const bool bit_disables = buffer == 1 && m_family.buffer1_bit_disables;
  return WriteBit(kTrigout, buffer == 1 ? 13 : 16, bit_disables ? disable : !disable);
}

int ZYN56_DataTrig::GetOutputBufferState(unsigned int buffer, unsigned int* disabled) {
  GENMOD_BOUND_OR_FAIL("GetOutputBufferState");
  if (buffer != 1 && buffer != 2)
    return 0;
  unsigned int v = 0;
  if (!Read(kTrigout, &v))
    return 0;
  const unsigned int bit = (v >> (buffer == 1 ? 13 : 16)) & 1u;
  if (disabled)
    *disabled = buffer == 1 && m_family.buffer1_bit_disables ? bit : bit ^ 1u;
  return 1;
}

int ZYN56_DataTrig::EnableTriggerGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableTriggerGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 14, on) : 0;
}

int ZYN56_DataTrig::EnableSYNCGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableSYNCGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 15, on) : 0;
}

int ZYN56_DataTrig::ResetTimestamp() {
  GENMOD_BOUND_OR_FAIL("ResetTimestamp");
  return Pulse(kControl, 31);
}

int ZYN56_DataTrig::SetupTimestampSync(unsigned int mode, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SetupTimestampSync");
  if (m_family.v5_sources && (source == 14 || source == 15) && !VersionGreaterOrEqual(5, 0))
    return 0;
  if (mode > 1) {
    ZYN56_ERROR("SetupTimestampSync", "Unknown timestamp synchronization mode %u.\n", mode);
    return 0;
  }
  return WriteBit(kControl, 29, mode == 1) && WriteField(kControl, 24, 27, source);
}

int ZYN56_DataTrig::ArmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("ArmTimestampSync");
  return WriteBit(kControl, 30, true);
}

int ZYN56_DataTrig::DisarmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("DisarmTimestampSync");
  return WriteBit(kControl, 30, false);
}

int ZYN56_DataTrig::GetTimestampSyncState(unsigned int* state) {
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

int ZYN56_DataTrig::WriteTriggerBlockingWindowLength(unsigned long long length) {
  if (!ValidateInit())
    return 0;
  const unsigned int p = m_parallel_samples;
  if (length % p != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength", "Invalid window length %llu. The value must be a multiple of %u.\n",
                length, p);
    return 0;
  }
  const unsigned long long w = length / p;
  const bool wide = VersionGreaterOrEqual(m_family.wide_window_major, m_family.wide_window_minor);
  if (!wide && (w >> 32) != 0) {
    ZYN56_ERROR("WriteTriggerBlockingWindowLength",
                "Window length %llu not supported by the current firmware, needs v4.4.\n", length);
    return 0;
  }
  if (!Write(kWindowLow, 0, unsigned(w & 0xFFFFFFFFu)))
    return 0;
  return wide ? Write(m_family.window_high, 0, unsigned(w >> 32)) : 1;
}

int ZYN56_DataTrig::ArmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("ArmTriggerBlocking");
  return Pulse(kCounter, 8) && WriteBit(kControl, 19, true);
}

bool ZYN56_DataTrig::InternalTriggerSyncAllowed(const char* function, int line) {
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

int ZYN56_DataTrig::ArmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("ArmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, true);
}

int ZYN56_DataTrig::DisarmInteralTriggerSync() {
  if (!InternalTriggerSyncAllowed("DisarmInteralTriggerSync", __LINE__))
    return 0;
  return WriteBit(kIntSync, 0, false);
}

int ZYN56_DataTrig::SetInternalTriggerSyncMode(unsigned int mode) {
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
  if (!ok && !m_family.sync_mode_failure_writes_delay)
    return 0;
  return WriteField(kExtDelay, 0, 5, value) && ok;
}

int ZYN56_DataTrig::StartCalMeasurement(unsigned int selection) {
  GENMOD_BOUND_OR_FAIL("StartCalMeasurement");
  return WriteField(kCal, 0, 7, selection) && WriteBit(kCal, 30, false) && WriteBit(kCal, 30, true);
}

int ZYN56_DataTrig::IsCalMeasurementDone(unsigned int* done) {
  unsigned int v = 0;
  if (!Read(kCal, &v))
    return 0;
  if (done)
    *done = ((v >> 31) & 1u) == 0 ? 1 : 0;
  return 1;
}

int ZYN56_DataTrig::ReadCalMeasurementResult(unsigned int index, unsigned int* result) {
  return WriteField(kCal, 8, 15, index) && Read(kCalResult, result);
}
