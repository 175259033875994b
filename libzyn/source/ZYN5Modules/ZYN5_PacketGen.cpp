#include "ZYN5Modules/ZYN5_PacketGen.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kGpModes = 3;
// Only channels 1 and 2 have a general-purpose vector entry in the device structure.
constexpr unsigned int kGpReadableChannels = 2;
} // namespace

ZYN5_PacketGen::ZYN5_PacketGen(ZYN5_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : PacketGenModule(reg, logger, packetgen::kZYN5), m_device(device) {}

int ZYN5_PacketGen::SetParameters(unsigned int nof_processing_channels, const unsigned int* parallel_samples) {
  m_nof_processing = nof_processing_channels;
  m_parallel = parallel_samples;
  return 1;
}

int ZYN5_PacketGen::SetTimestampCalculationEnabled(bool on) {
  m_timestamp_calculation = on;
  return 1;
}

int ZYN5_PacketGen::GetTimestampCalculationEnabled(bool* on) const {
  if (on == nullptr)
    return 0;
  *on = m_timestamp_calculation;
  return 1;
}

int ZYN5_PacketGen::SetHeaderlessRecordModeEnabled(bool enabled) {
  if (!ControlBit("SetHeaderlessRecordModeEnabled", __LINE__, 7, enabled))
    return 0;
  m_headerless = enabled;
  return 1;
}

int ZYN5_PacketGen::GetHeaderlessRecordModeEnabled(bool* enabled) const {
  if (enabled == nullptr)
    return 0;
  *enabled = m_headerless;
  return 1;
}

int ZYN5_PacketGen::SetDataFormat(unsigned int bytes_in, unsigned int bytes_out) {
  unsigned int code = 0;
  if (!DataFormatCode(bytes_in, bytes_out, code))
    return 0;
  GENMOD_BOUND_OR_FAIL("SetDataFormat");
  if (!WriteDataFormat(code))
    return 0;
  m_bytes_in = bytes_in;
  m_bytes_out = bytes_out;
  return 1;
}

int ZYN5_PacketGen::GetDataFormat(unsigned int* bytes_in, unsigned int* bytes_out) const {
  if (bytes_in)
    *bytes_in = m_bytes_in;
  if (bytes_out)
    *bytes_out = m_bytes_out;
  return 1;
}

int ZYN5_PacketGen::SetGPVectorMode(unsigned int channel, unsigned int mode) {
  const unsigned int top = m_nof_processing < kChannels ? m_nof_processing : kChannels;
  if (channel < 1 || channel > top) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetGPVectorMode", __LINE__, "Invalid channel index: %u. Valid range is [1,%1d].\n",
        channel, int(m_nof_processing));
    return 0;
  }
  if (mode >= kGpModes) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetGPVectorMode", __LINE__, "Invalid GP vector output mode %u.\n", mode);
    return 0;
  }
  m_gp_modes[channel - 1] = mode;
  return 1;
}

int ZYN5_PacketGen::GetGPVectorMode(unsigned int channel, unsigned int* mode) {
  if (channel < 1 || channel > kGpReadableChannels) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GetGPVectorMode", __LINE__, "Invalid channel index: %u. Valid range is [1,2].\n",
        channel);
    return 0;
  }
  if (mode == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GetGPVectorMode", __LINE__, "Invalid reference to memory given (is NULL).\n");
    return 0;
  }
  *mode = m_gp_modes[channel - 1];
  return 1;
}

int ZYN5_PacketGen::ResetNondestructive() {
  GENMOD_BOUND_OR_FAIL("ResetNondestructive");
  m_previous_record.fill(0);
  m_current_record.fill(0);
  m_record_wraps.fill(0);
  for (ParserState& s : m_states)
    s = ParserState{};
  return WriteBit(2, 0, false) && WriteBit(2, 0, true);
}

bool ZYN5_PacketGen::BaseRate(double& rate, uint32_t& ticks) {
  if (m_device == nullptr)
    return false;
  if (!m_device->OverridesSampleRate()) {
    rate = Zyn5BaseSampleRate(m_device->GetNofChannels());
    ticks = Zyn5TicksPerSample(m_device->GetNofChannels());
    return true;
  }
  if (!m_device->GetSampleRate(0, &rate))
    return false;
  // A rate the tick count cannot come from is no rate.
  if (!(rate > 0))
    return false;
  const double t = 1.0 / rate / 2.5e-11 + 0.5;
  if (!(t < 4294967296.0))
    return false;
  ticks = uint32_t(t);
  return true;
}
