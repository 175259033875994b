/*
 * Programs the trigger module by changing bits and fields of its mapped registers. Several
 * features share a word, so updates go through WriteBit, WriteField or a Write whose mask names
 * the bits to keep. SetParameters supplies the parallel sample count, on which the internal
 * trigger's minimum, the blocking window and the input delays depend, so it belongs before those
 * calls. Several functions compare the module version first and refuse a feature it lacks with a
 * logged error and a 0 return. Setup and arming are separate steps for timestamp synchronisation
 * and trigger blocking.
 */
#include "Gen7Modules/ZYNGen7_DataTrig.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cmath>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Byte offset of each register in layout 0 and layout 1 (all absent).
const unsigned int m_rf_addr[41][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent},
    {0x38, kAbsent}, {0x3C, kAbsent}, {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent}, {0x4C, kAbsent},
    {0x50, kAbsent}, {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent}, {0x64, kAbsent}, {0x68, kAbsent},
    {0x6C, kAbsent}, {0x70, kAbsent}, {0x74, kAbsent}, {0x78, kAbsent}, {0x7C, kAbsent}, {0x80, kAbsent},
    {0x84, kAbsent}, {0x88, kAbsent}, {0x8C, kAbsent}, {0x90, kAbsent}, {0x94, kAbsent}, {0x98, kAbsent},
    {0x9C, kAbsent}, {0xA0, kAbsent}, {0xA4, kAbsent}, {0xA8, kAbsent}, {0xAC, kAbsent},
};
// Row numbers of m_rf_addr, not byte offsets: kMasks is row 18, which lies at 0x50. Inserting a
// table row shifts the meaning of the later constants.
constexpr unsigned int kIdelay = 2, kTsControl = 3, kIntHigh = 4, kIntLow = 5, kSwTrig = 6, kSources = 7, kTrigout = 8,
                       kPulseLen = 9, kEdges = 10, kWindow = 11, kGateCount = 12, kFrameSync1 = 13, kFrameSync2 = 14,
                       kCounter = 15, kCountLimit = 16, kExtDelay = 17, kMasks = 18, kTsLow = 38, kTsHigh = 39,
                       kBlockSource = 40;
constexpr double kIdelayTapUnitS = 4.1666666666666665e-11;
constexpr unsigned int kIdelayTapMax = 31;

// Converts i steps of delay, in seconds, to the nearest tap by adding 0.5 and truncating. With a
// step of 100 ps, i = 1 gives 2.4 + 0.5, so tap 2, and i = 7 gives 16.8 + 0.5, so tap 17. The
// limit of 31 also keeps the result within its 5-bit field.
unsigned int Tap(unsigned int i, double step) {
  const double v = i * step / kIdelayTapUnitS + 0.5;
  // Limited before the conversion, which a slow clock would overflow.
  return v >= kIdelayTapMax ? kIdelayTapMax : unsigned(v);
}
bool ValidPort(int port) { return port >= 0 && port <= 12; }
// Ports 0 and 12 share one set of fields in the kTrigout register and ports 1 to 11 share another,
// so source, inversion, pulser and edge mask apply to a whole group, not to a single port.
bool Port0Group(int port) { return port == 0 || port == 12; }
} // namespace

ZYNGen7_DataTrig::ZYNGen7_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_DataTrig, m_rf_addr, 41) {}

// Stores the values without checking or writing anything. While the parallel sample count is 0,
// the duty cycle has no minimum, the blocking window is left unwritten and the input delays come
// out as 0.
int ZYNGen7_DataTrig::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

// Changes no register and leaves the cached trigger edges as they are.
int ZYNGen7_DataTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

int ZYNGen7_DataTrig::SelectChannelTrigger(unsigned int channel, unsigned int code) {
  GENMOD_BOUND_OR_FAIL("SelectChannelTrigger");
  // Channel 0 would shift by a negative count, channels above 4 reach the
  // auxiliary source field.
  if (channel < 1 || channel > zyn::kGen7ModuleChannels) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectChannelTrigger", __LINE__,
                               "Channel %u is outside the range 1 to %u.\n", channel, zyn::kGen7ModuleChannels);
    return 0;
  }
  if (code == 8 && !VersionGreaterOrEqual(3, 1)) {
    Error("SelectChannelTrigger", __LINE__, "This firmware is too old to support MLVDS trigger.\n");
    return 0;
  }
  if (code == 10 && !VersionGreaterOrEqual(3, 9)) {
    Error("SelectChannelTrigger", __LINE__, "This firmware is too old to support MLVDS trigger in resync mode.\n");
    return 0;
  }
  // Each channel owns four bits: channel 3 uses bits 8 to 11. Channels 1 to 4 fill bits 0 to 15,
  // directly below the auxiliary field.
  const unsigned int first = 4 * (channel - 1);
  return WriteField(kSources, first, first + 3, code);
}

int ZYNGen7_DataTrig::GetChannelTrigger(unsigned int channel, unsigned int& code) {
  GENMOD_BOUND_OR_FAIL("GetChannelTrigger");
  if (channel < 1 || channel > zyn::kGen7ModuleChannels) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetChannelTrigger", __LINE__,
                               "Channel %u is outside the range 1 to %u.\n", channel, zyn::kGen7ModuleChannels);
    return 0;
  }
  unsigned int v = 0;
  const int rc = Read(kSources, &v);
  // The code is assigned even when the read fails, so it counts only with a non-zero return. A
  // refused channel leaves it untouched.
  code = (v >> (4 * (channel - 1))) & 0xF;
  return rc;
}

int ZYNGen7_DataTrig::SelectAuxTrigger(unsigned int code) {
  GENMOD_BOUND_OR_FAIL("SelectAuxTrigger");
  if ((code == 8 || code == 10) && !VersionGreaterOrEqual(3, 1)) {
    Error("SelectAuxTrigger", __LINE__, "This firmware is too old to support MLVDS trigger.\n");
    return 0;
  }
  // The auxiliary source shares its register with the channel sources, hence a field write and not
  // a whole-word write.
  return WriteField(kSources, 16, 19, code);
}

// Translates a public trigger mode and hands the code on, so the version check of SelectAuxTrigger
// still applies: mode 10 becomes code 8, which needs version 3.1. A mode without a code is refused
// without a message.
int ZYNGen7_DataTrig::SelectAuxTriggerFromTriggerMode(unsigned int mode) {
  GENMOD_BOUND_OR_FAIL("SelectAuxTriggerFromTriggerMode");
  const unsigned int code = gen7::TriggerModeCode(mode);
  if (code == gen7::kTrigNone)
    return 0;
  return SelectAuxTrigger(code);
}

// From version 4.0 the blocking source uses the common mode table. Older modules have a 2-bit
// field with its own codes, where mode 2 is 0 and mode 9 is 1; other modes give kTrigNone.
unsigned int ZYNGen7_DataTrig::GetTriggerBlockingSourceFromTrigSource(unsigned int mode) const {
  if (VersionGreaterOrEqual(4, 0))
    return gen7::TriggerModeCode(mode);
  return mode == 2 ? 0 : mode == 9 ? 1 : gen7::kTrigNone;
}

int ZYNGen7_DataTrig::SetSoftwareTriggerValue(float value) {
  GENMOD_BOUND_OR_FAIL("SetSoftwareTriggerValue");
  // No level is infinite, nor NaN: refused rather than clipped.
  if (!std::isfinite(value)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetSoftwareTriggerValue", __LINE__,
                               "Invalid software trigger value %f.\n", double(value));
    return 0;
  }
  // Negative levels are refused without a message; NaN has already been stopped above.
  if (!(value >= 0.0f))
    return 0;
  // The register holds the level in steps of 1/256, so 1.5 is written as 384. Fractions below one
  // step are dropped.
  const float scaled = value * 256.0f;
  // Held in range before the conversion; the warning tells of the clip.
  const unsigned int v = scaled >= 4294967040.0f ? 0xFFFFFFFFu : unsigned(scaled);
  // A bit above the 15-bit field means the level is 128 or more.
  if (v & 0xFFFF8000u)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "SetSoftwareTriggerValue", __LINE__,
                               "Software trigger value (%.5f) outside allowed range.\n", double(value));
  return WriteField(kSwTrig, 0, 14, v & 0x7FFF);
}

int ZYNGen7_DataTrig::SoftwareTrigger() {
  GENMOD_BOUND_OR_FAIL("SoftwareTrigger");
  // The strobe bit sits directly above the level field in the same register, so the level should
  // be set beforehand.
  return Pulse(kSwTrig, 15);
}

int ZYNGen7_DataTrig::ExttrigToDataMux(bool on) {
  GENMOD_BOUND_OR_FAIL("ExttrigToDataMux");
  return WriteBit(kSwTrig, 30, on);
}

// Versions from 2.0 keep two bits per trigger in a register of their own, so trigger 3 uses bits 6
// and 7. Older ones support triggers 1 and 2 alone, in spare bits of the source register.
int ZYNGen7_DataTrig::SetTriggerEdge(unsigned int trigger, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetTriggerEdge");
  if (edge >= gen7::kTriggerEdgeCodes.size() || trigger >= kNofTriggerEdges)
    return 0;
  const unsigned int code = gen7::kTriggerEdgeCodes[edge];
  int rc = 0;
  if (VersionGreaterOrEqual(2, 0)) {
    rc = WriteField(kEdges, 2 * trigger, 2 * trigger + 1, code);
  } else if (trigger == 1 || trigger == 2) {
    const unsigned int first = trigger == 1 ? 20 : 22;
    // The older field has the upper code bit inverted: edges 0, 1 and 2, with codes 3, 0 and 2,
    // are written as 1, 2 and 0.
    rc = WriteField(kSources, first, first + 1, code ^ 2);
  } else {
    m_logger->LogMessageAtLine(
        ZYN_TRACE_LEVEL_ERROR, "SetTriggerEdge", __LINE__,
        "Trigger edge selection for trigger %d is only supported for DataTrig version 2.0 or greater.\n", int(trigger));
    return 0;
  }
  // Remembered after a successful write, so GetTriggerEdge does not report an edge the module
  // refused.
  if (rc)
    m_trigger_edge[trigger] = edge;
  return rc;
}

// Reports the cached edge and reads no register; a trigger that was not set reads as 0. A null
// pointer merely tests whether the trigger number is valid.
int ZYNGen7_DataTrig::GetTriggerEdge(unsigned int trigger, unsigned int* edge) const {
  if (trigger >= kNofTriggerEdges)
    return 0;
  if (edge)
    *edge = m_trigger_edge[trigger];
  return 1;
}

int ZYNGen7_DataTrig::SetTriggerMaskMLVDS(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskMLVDS");
  // The mask register is shared: bits 0 to 7 here, the output enables from bit 8 to 15, and the
  // PXI mask and direction above them.
  return WriteField(kMasks, 0, 7, mask);
}

int ZYNGen7_DataTrig::SetTriggerMaskPXI(unsigned char mask) {
  GENMOD_BOUND_OR_FAIL("SetTriggerMaskPXI");
  return WriteField(kMasks, 16, 18, mask & 7u);
}

int ZYNGen7_DataTrig::SetDirectionPXI(unsigned char direction) {
  GENMOD_BOUND_OR_FAIL("SetDirectionPXI");
  return WriteField(kMasks, 20, 21, direction & 3u);
}

int ZYNGen7_DataTrig::SetExternalTriggerDelay(unsigned char delay) {
  GENMOD_BOUND_OR_FAIL("SetExternalTriggerDelay");
  if (delay != 0 && delay != 37) {
    Error("SetExternalTriggerDelay", __LINE__, "SetExternalTriggerDelay: The only supported values are 0 and 37.\n");
    return 0;
  }
  // The module has a single on/off bit for this delay, which is why no values between 0 and 37 are
  // accepted.
  return WriteBit(kExtDelay, 0, delay != 0);
}

// Sets a level, not a pulse: after true the internal trigger stays in reset until a call with
// false.
int ZYNGen7_DataTrig::ResetInternalTrigger(bool reset) {
  GENMOD_BOUND_OR_FAIL("ResetInternalTrigger");
  return WriteBit(kSwTrig, 31, reset);
}

// Two zero counts switch the generator off by leaving it in reset. Otherwise the smaller count
// must reach the parallel sample count: with 16 parallel samples, 16 and 10 are refused.
int ZYNGen7_DataTrig::SetInternalTriggerDutyCycle(unsigned int high, unsigned int low) {
  GENMOD_BOUND_OR_FAIL("SetInternalTriggerDutyCycle");
  if (high == 0 && low == 0)
    return ResetInternalTrigger(true);
  if ((high < low ? high : low) < m_parallel_samples) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetInternalTriggerDutyCycle", __LINE__,
                               "Internal trigger high and low counts must be at least %d samples.\n",
                               int(m_parallel_samples));
    return 0;
  }
  // Both counts change while the generator is in reset, so it does not run with a new high and an
  // old low count. If a write fails, it stays in reset.
  return ResetInternalTrigger(true) && Write(kIntHigh, 0, high) && Write(kIntLow, 0, low) &&
         ResetInternalTrigger(false);
}

int ZYNGen7_DataTrig::EnableInternalTriggerToTrigout(bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInternalTriggerToTrigout");
  return WriteBit(kSwTrig, 29, on);
}

int ZYNGen7_DataTrig::TrigoutEnable(int port, bool on) {
  GENMOD_BOUND_OR_FAIL("TrigoutEnable");
  if (!ValidPort(port))
    return 0;
  if (port == 0)
    return WriteBit(kTrigout, 10, on);
  if (port == 12) {
    if (!VersionGreaterOrEqual(3, 7)) {
      Error("TrigoutEnable", __LINE__, "Using SYNC as trigger output is supported from trigger module v3.7 and up.\n");
      return 0;
    }
    // The mask keeps everything but bits 31 and 16, which are set or cleared in one write. Bit 16
    // is also the output buffer bit that DisableOutputBuffer handles for type 2.
    return Write(kTrigout, 0x7FFEFFFF, on ? 0x80010000 : 0);
  }
  // Bit 25 belongs to ports 1 to 11 together, so switching one of them on or off affects the group
  // enable as well.
  if (!WriteBit(kTrigout, 25, on))
    return 0;
  // Ports 1 to 8 map to bits 8 to 15, for example port 3 to bit 10; ports 9 to 11 use bit 8.
  return WriteBit(kMasks, port <= 8 ? unsigned(port) + 7 : 8, on);
}

int ZYNGen7_DataTrig::SetTrigoutSource(int port, int source) {
  GENMOD_BOUND_OR_FAIL("SetTrigoutSource");
  if (!ValidPort(port))
    return 0;
  return Port0Group(port) ? WriteField(kTrigout, 0, 3, unsigned(source) & 0xF)
                          : WriteField(kTrigout, 19, 22, unsigned(source) & 0xF);
}

int ZYNGen7_DataTrig::InvertTrigout(int port, bool invert) {
  GENMOD_BOUND_OR_FAIL("InvertTrigout");
  if (!ValidPort(port))
    return 0;
  return WriteBit(kTrigout, Port0Group(port) ? 7 : 23, invert);
}

int ZYNGen7_DataTrig::SetupTrigoutPulser(int port, bool on, unsigned int length) {
  GENMOD_BOUND_OR_FAIL("SetupTrigoutPulser");
  if (!ValidPort(port))
    return 0;
  const bool group0 = Port0Group(port);
  if (!WriteBit(kTrigout, group0 ? 8 : 24, on))
    return 0;
  // The length is ignored when the pulser is switched off, and the old one stays in the register.
  if (!on)
    return 1;
  return group0 ? WriteField(kPulseLen, 0, 15, length) : WriteField(kPulseLen, 16, 31, length);
}

int ZYNGen7_DataTrig::SetTrigoutEdgeMask(int port, bool first, bool second) {
  GENMOD_BOUND_OR_FAIL("SetTrigoutEdgeMask");
  if (!ValidPort(port))
    return 0;
  const unsigned int bit = Port0Group(port) ? 11 : 26;
  // Replaces two adjacent bits and keeps the rest: port 3 with just the second edge writes 2 <<
  // 26, or 0x08000000.
  return Write(kTrigout, ~(3u << bit), (unsigned(first) | unsigned(second) << 1) << bit);
}

int ZYNGen7_DataTrig::WriteTrig(unsigned int level) {
  GENMOD_BOUND_OR_FAIL("WriteTrig");
  return WriteBit(kTrigout, 9, level != 0);
}

int ZYNGen7_DataTrig::DisableOutputBuffer(unsigned int type, bool disable) {
  GENMOD_BOUND_OR_FAIL("DisableOutputBuffer");
  if (type == 1)
    return WriteBit(kTrigout, 13, disable);
  // The two buffers have opposite polarity: bit 13 set disables type 1, whereas bit 16 set enables
  // type 2. GetOutputBufferState undoes this, so 1 means disabled for both.
  if (type == 2)
    return WriteBit(kTrigout, 16, !disable);
  return 0;
}

int ZYNGen7_DataTrig::GetOutputBufferState(unsigned int type, unsigned int* disabled) {
  GENMOD_BOUND_OR_FAIL("GetOutputBufferState");
  unsigned int v = 0;
  if (!Read(kTrigout, &v))
    return 0;
  if (type != 1 && type != 2)
    return 0;
  if (disabled)
    *disabled = type == 1 ? (v >> 13) & 1 : ((v >> 16) & 1) ^ 1;
  return 1;
}

int ZYNGen7_DataTrig::EnableTriggerGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableTriggerGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 14, on) : 0;
}

int ZYNGen7_DataTrig::EnableSYNCGPIOControl(unsigned int port, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableSYNCGPIOControl");
  return port == 1 ? WriteBit(kTrigout, 15, on) : 0;
}

// Bit 0 of the mode drives bit 17, and bit 1 drives bits 16 and 18. Since bit 16 enables the type
// 2 buffer, modes 0 and 1 switch that buffer off, while mode 2 switches it on.
int ZYNGen7_DataTrig::EnableTestPatternOutput(unsigned int mode) {
  GENMOD_BOUND_OR_FAIL("EnableTestPatternOutput");
  const bool high = (mode >> 1) & 1;
  return WriteBit(kTrigout, 13, false) && WriteBit(kTrigout, 17, mode & 1) && WriteBit(kTrigout, 16, high) &&
         WriteBit(kTrigout, 18, high);
}

int ZYNGen7_DataTrig::EnableFrameSync(int on) {
  GENMOD_BOUND_OR_FAIL("EnableFrameSync");
  if (!on)
    return WriteBit(kTrigout, 28, false);
  // The output buffer is enabled first, as the sync could not leave the device otherwise.
  // Switching frame sync off leaves the buffer enabled.
  return DisableOutputBuffer(2, false) && WriteBit(kTrigout, 28, true);
}

int ZYNGen7_DataTrig::SetupFrameSync(unsigned int first, unsigned int second, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetupFrameSync");
  // Frame sync has its own edge codes, which differ from gen7::kTriggerEdgeCodes for the same edge
  // number.
  static constexpr unsigned int kFrameSyncEdgeCodes[3] = {2, 1, 3};
  if (!Write(kFrameSync1, 0, first) || !Write(kFrameSync2, 0, second))
    return 0;
  if (edge > 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupFrameSync", __LINE__,
                               "SetupFrameSync: Unrecognised edge %u\n", edge);
    return 0;
  }
  return WriteField(kTrigout, 29, 30, kFrameSyncEdgeCodes[edge]);
}

int ZYNGen7_DataTrig::ResetTimestamp() {
  GENMOD_BOUND_OR_FAIL("ResetTimestamp");
  return Pulse(kTsControl, 31);
}

int ZYNGen7_DataTrig::GetTimestampValue(unsigned long long* value) {
  GENMOD_BOUND_OR_FAIL("GetTimestampValue");
  if (!VersionGreaterOrEqual(3, 10)) {
    Error("GetTimestampValue", __LINE__, "Module version does not support GetTimestampValue.\n");
    return 0;
  }
  if (value == nullptr)
    return 0;
  unsigned int high = 0, low = 0, word = 0;
  // Bit 17 is driven low first so that the following write makes a rising edge whatever state it
  // was left in. Both halves are read after this strobe.
  int rc = WriteBit(kTsControl, 17, false) && WriteBit(kTsControl, 17, true) && WriteBit(kTsControl, 17, false);
  if (rc && (rc = Read(kTsHigh, &word)) != 0)
    high = word;
  if (rc && (rc = Read(kTsLow, &word)) != 0)
    low = word;
  *value = (static_cast<unsigned long long>(high) << 32) | low;
  return rc;
}

// The checks run to the end before anything is written, so one call can report both a bad source
// and a bad mode and leaves the register unchanged. Arming is left to ArmTimestampSync.
int ZYNGen7_DataTrig::SetupTimestampSync(unsigned int mode, unsigned int source) {
  GENMOD_BOUND_OR_FAIL("SetupTimestampSync");
  bool ok = true;
  if (source == 8 && !VersionGreaterOrEqual(3, 1)) {
    Error("SetupTimestampSync", __LINE__, "This firmware is too old to support MLVDS trigger.\n");
    ok = false;
  } else if (source == 10 && !VersionGreaterOrEqual(3, 9)) {
    Error("SetupTimestampSync", __LINE__, "This firmware is too old to support MLVDS trigger in resync mode.\n");
    ok = false;
  }
  if (mode > 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupTimestampSync", __LINE__,
                               "Unknown timestamp synchronization mode %u.\n", mode);
    ok = false;
  }
  if (!ok)
    return 0;
  return WriteBit(kTsControl, 29, mode != 0) && WriteField(kTsControl, 24, 27, source);
}

int ZYNGen7_DataTrig::ArmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("ArmTimestampSync");
  return WriteBit(kTsControl, 30, true);
}

int ZYNGen7_DataTrig::DisarmTimestampSync() {
  GENMOD_BOUND_OR_FAIL("DisarmTimestampSync");
  return WriteBit(kTsControl, 30, false);
}

int ZYNGen7_DataTrig::GetTimestampSyncState(unsigned int* state) {
  GENMOD_BOUND_OR_FAIL("GetTimestampSyncState");
  if (!VersionGreaterOrEqual(3, 5)) {
    Error("GetTimestampSyncState", __LINE__, "Module version does not support GetTimestampSync.\n");
    return 0;
  }
  if (state == nullptr)
    return 0;
  unsigned int v = 0;
  const int rc = Read(kTsControl, &v);
  *state = (v >> 18) & 1;
  return rc;
}

// The low byte of trig_source is a public trigger mode and bits 8 to 11 are the counter mode:
// 0x109 means mode 9 with counter mode 1. Registers are written as the checks proceed, so a
// failure leaves the earlier writes in place.
int ZYNGen7_DataTrig::SetupTriggerBlocking(unsigned int mode, unsigned int trig_source, unsigned int window_length,
                                           unsigned int tcount_limit) {
  GENMOD_BOUND_OR_FAIL("SetupTriggerBlocking");
  const char* fn = "SetupTriggerBlocking";
  const unsigned int src = trig_source & 0xFF;
  const unsigned int cmode = (trig_source >> 8) & 0xF;
  const unsigned int bsrc = GetTriggerBlockingSourceFromTrigSource(src);
  const unsigned int csrc = GetTriggerCountSourceFromTrigSource(src);
  const unsigned int P = m_parallel_samples;
  const bool v36 = VersionGreaterOrEqual(3, 6), v40 = VersionGreaterOrEqual(4, 0);
  // Rounding the window up to whole clock cycles must stay within 32 bits, so a window within P of
  // the limit is rejected.
  const bool window_too_wide = P != 0 && window_length > 0xFFFFFFFFu - P;
  // Common exit for the later failures, so that a window that is too wide is reported even when
  // another argument fails first.
  auto fail = [&]() {
    if (window_too_wide)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__,
                                 "Requested window_length=%u is to wide. Maximum supported window length is %u.\n",
                                 window_length, 0xFFFFFFFFu - P);
    return 0;
  };
  bool ok = true;
  if (v36) {
    // From version 3.6, mode 4 turns blocking off and ignores the other arguments. Modes 0 to 3
    // set the enable bit 28 and go into bits 22 and 23.
    if (mode == 4) {
      const int rc = WriteBit(kTsControl, 28, false) && DisarmTriggerBlocking();
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_TRACE, fn, __LINE__, "SetupTriggerBlocking(%u, X, X, X).\n", 4u);
      return rc;
    }
    ok = WriteBit(kTsControl, 28, true) != 0;
    if (mode > 4) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unknown trigger blocking mode %u.\n", mode);
      ok = false;
    } else if (ok) {
      ok = WriteField(kTsControl, 22, 23, mode) != 0;
    }
  } else if (mode > 4) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unknown trigger blocking mode %u.\n", mode);
    ok = false;
  } else {
    ok = WriteField(kTsControl, 22, 23, mode) != 0;
  }
  if (mode == 2 && cmode != 0) {
    Error(fn, __LINE__,
          "The trigger blocking mode GATE is not supported in combination with the trigger counter as the blocking "
          "source.\n");
    ok = false;
  }
  if (VersionGreaterOrEqual(3, 4)) {
    if (v36 && mode > 4) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unsupported trigger blocking mode %u.\n", mode);
      ok = false;
    } else if (!v36 && mode == 4) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__,
                                 "Unsupported trigger blocking mode %u. The disable trigger blocking function "
                                 "requires v4.1 of the trigger module.\n",
                                 mode);
      ok = false;
    }
    if (cmode >= 3) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unsupported trigger counter mode %u.\n", cmode);
      return fail();
    }
  } else if (trig_source & 0xE00) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unsupported trigger counter mode %u.\n", cmode);
    ok = false;
  }
  // A non-zero counter mode makes the trigger counter the blocking source, and the mode is stored
  // less one. In this case bsrc is not looked at.
  if (cmode != 0) {
    if (ok)
      ok = (v40 ? Write(kBlockSource, 0xFFFFFFF0, 0x15) : WriteField(kTsControl, 20, 21, 2)) &&
           WriteField(kCounter, 4, 7, cmode - 1);
  } else {
    if (bsrc == gen7::kTrigNone) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unknown trigger blocking trig_source %u.\n",
                                 4294967295u);
      return fail();
    }
    if (ok)
      ok = (v40 ? WriteField(kBlockSource, 0, 3, bsrc) : WriteField(kTsControl, 20, 21, bsrc)) != 0;
  }
  // The counter needs a valid source even when it does not do the blocking. Testing the marker as
  // well refuses mode 0.
  if (csrc == gen7::kTrigNone || csrc == gen7::kTrigMarker) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Unknown trigger blocking trig_source %u.\n", csrc);
    return fail();
  }
  // A step refused or failed above is a failure, not a success.
  if (!ok || !WriteField(kCounter, 0, 3, csrc) || !Write(kCountLimit, 0, tcount_limit))
    return fail();
  if (window_too_wide)
    return fail();
  // The register counts clock cycles of P samples, rounded up: 100 samples with P = 16 give 7.
  // Without a parallel sample count the write is skipped, which also avoids a division by zero.
  if (P != 0 && !Write(kWindow, 0, window_length / P + (window_length % P != 0)))
    return 0;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_TRACE, fn, __LINE__, "SetupTriggerBlocking(%u, %u, %u, %u).\n", mode,
                             trig_source, window_length, tcount_limit);
  return 1;
}

int ZYNGen7_DataTrig::ArmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("ArmTriggerBlocking");
  // The counter bit is pulsed before the arm bit is set, so the order matters.
  // DisarmTriggerBlocking goes the other way: it clears the arm bit, then leaves the counter bit
  // set.
  return Pulse(kCounter, 8) && WriteBit(kTsControl, 19, true);
}

int ZYNGen7_DataTrig::DisarmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("DisarmTriggerBlocking");
  return WriteBit(kTsControl, 19, false) && WriteBit(kCounter, 8, true);
}

// The count itself is the return value, so a caller cannot tell a failed read from a count.
unsigned int ZYNGen7_DataTrig::GetTriggerBlockingGateCount() {
  GENMOD_BOUND_OR_FAIL("GetTriggerBlockingGateCount");
  unsigned int v = 0;
  Read(kGateCount, &v);
  return v;
}

// Loads three groups of four taps through one 20-bit field, with strobes on bits 24, 25 and 26.
// The first two groups step by 1/32 of the clock period and the third by 1/16. Each strobe must
// follow its own field write, because the next group overwrites the same bits.
int ZYNGen7_DataTrig::SetupTriggerIdelays(double sample_rate) {
  GENMOD_BOUND_OR_FAIL("SetupTriggerIdelays");
  if (!std::isfinite(sample_rate) || sample_rate <= 0.0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupTriggerIdelays", __LINE__,
                               "Sample rate %g is not a finite positive number.\n", sample_rate);
    return 0;
  }
  if (m_parallel_samples == 0)
    Error("SetupTriggerIdelays", __LINE__, "Number of parallel samples is set to zero when setup TriggerIdelays.\n");
  // No parallel samples: a clock period of 0, every tap 0.
  const double T = m_parallel_samples == 0 ? 0.0 : 1.0 / (sample_rate / m_parallel_samples);
  const double step_a = T * 0.03125, step_b = T * 0.0625;
  if (!Pulse(kIdelay, 31))
    return 0;
  auto word = [](unsigned int a, unsigned int b, unsigned int c, unsigned int d) {
    // Packs four 5-bit taps, the first lowest: taps 0, 2, 5 and 7 give 234560.
    return a | b << 5 | c << 10 | d << 15;
  };
  if (!WriteField(kIdelay, 0, 19, word(Tap(0, step_a), Tap(1, step_a), Tap(2, step_a), Tap(3, step_a))) ||
      !Pulse(kIdelay, 24) ||
      !WriteField(kIdelay, 0, 19, word(Tap(4, step_a), Tap(5, step_a), Tap(6, step_a), Tap(7, step_a))) ||
      !Pulse(kIdelay, 25))
    return 0;
  return WriteField(kIdelay, 0, 19, word(Tap(0, step_b), Tap(1, step_b), Tap(2, step_b), Tap(3, step_b))) &&
         Pulse(kIdelay, 26);
}
