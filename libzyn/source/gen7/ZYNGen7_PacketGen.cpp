#include "gen7/ZYNGen7_PacketGen.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen7_StreamingParser.h"

#include <cstring>

using namespace packetgen;

constexpr std::array<unsigned int, 7> ZYNGen7_PacketGen::kHeaderLength;

ZYNGen7_PacketGen::ZYNGen7_PacketGen(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : PacketGenModule(reg, logger, packetgen::kGen7), m_device(device) {}

int ZYNGen7_PacketGen::SetTimestampCalculationEnabled(bool on) {
  m_timestamp_calculation = on;
  return 1;
}

int ZYNGen7_PacketGen::SetHeaderlessRecordModeEnabled(bool enabled) {
  if (!ControlBit("SetHeaderlessRecordModeEnabled", __LINE__, 7, enabled))
    return 0;
  m_headerless = enabled;
  return 1;
}

int ZYNGen7_PacketGen::GetHeaderlessRecordModeEnabled(bool* enabled) const {
  if (enabled == nullptr)
    return 0;
  *enabled = m_headerless;
  return 1;
}

int ZYNGen7_PacketGen::SetDataFormat(unsigned int bytes_in, unsigned int bytes_out) {
  unsigned int code = 0;
  if (!DataFormatCode(bytes_in, bytes_out, code))
    return 0;
  GENMOD_BOUND_OR_FAIL("SetDataFormat");
  if (!WriteField(kControl, 8, 9, code))
    return 0;
  m_bytes_in = bytes_in;
  m_bytes_out = bytes_out;
  return 1;
}

int ZYNGen7_PacketGen::GetDataFormat(unsigned int* bytes_in, unsigned int* bytes_out) const {
  if (bytes_in)
    *bytes_in = m_bytes_in;
  if (bytes_out)
    *bytes_out = m_bytes_out;
  return 1;
}

int ZYNGen7_PacketGen::ResetNondestructive() {
  GENMOD_BOUND_OR_FAIL("ResetNondestructive");
  for (unsigned int c = 0; c < zyn::kGen7ModuleChannels; ++c) {
    m_record_open[c] = false;
    m_samples[c] = m_samples_second[c] = 0;
    m_previous_record[c] = m_current_record[c] = m_record_wraps[c] = 0;
    m_saved[c].length = m_saved[c].record_number = 0;
  }
  return WriteBit(kControl, 0, false) && WriteBit(kControl, 0, true);
}

int ZYNGen7_PacketGen::ResetStickyBits() {
  if (!VersionGreaterOrEqual(1, 2))
    return 0;
  return ControlBit("ResetStickyBits", __LINE__, 10, true) && WriteBit(kControl, 10, false);
}

int ZYNGen7_PacketGen::SelectChannel(unsigned int channel) {
  if (!VersionGreaterOrEqual(1, 2))
    return 0;
  if (channel < 1 || channel > m_nof_channels) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SelectChannel", __LINE__, "Invalid channel ID '%u'. Valid channels [1, %u]\n", channel,
        m_nof_channels);
    return 0;
  }
  GENMOD_BOUND_OR_FAIL("SelectChannel");
  return WriteField(kControl, 11, 14, channel - 1);
}

int ZYNGen7_PacketGen::GetErrors(unsigned int channel, unsigned int* errors) {
  if (!VersionGreaterOrEqual(1, 2)) {
    Error("GetErrors", __LINE__, "Function not supported by firmware. Requires module v1.2 or higher.\n");
    return 0;
  }
  if (errors == nullptr) {
    Error("GetErrors", __LINE__, "Invalid reference to memory.\n");
    return 0;
  }
  return SelectChannel(channel) && Read(kErrorStatus, errors);
}

int ZYNGen7_PacketGen::GetTransferSizePacketMode(unsigned int payload_bytes, unsigned int bus_width_bits,
                                                 unsigned int* size) const {
  const uint64_t w = bus_width_bits;
  const uint64_t c = m_chunk_size;
  if (w == 0 || size == nullptr || c < kMinChunk)
    return 0;
  const uint64_t hs = (w * ((w + kStartHeaderBits - 1) / w)) / 8;
  const uint64_t hc = (w * ((w + kContinueHeaderBits - 1) / w)) / 8;
  const int64_t n = payload_bytes;
  const int64_t e = int64_t(c) - int64_t(hs);
  uint64_t out = 0;
  if (n <= e) {
    out = (uint64_t(n) + kTransferAlign - 1) / kTransferAlign * kTransferAlign;
  } else {
    // A continue header that fills the chunk leaves no room for payload.
    if (c <= hc)
      return 0;
    const uint64_t r = uint64_t(n - e);
    const uint64_t room = c - hc;
    const uint64_t rest = r % room;
    out = kTransferAlign *
          ((r / room + 1) * (c / kTransferAlign) + (rest > 0 ? (hc + rest + kTransferAlign - 1) / kTransferAlign : 0));
  }
  if (out > 0xFFFFFFFFu)
    return 0;
  *size = unsigned(out);
  return 1;
}

uint64_t ZYNGen7_PacketGen::CalcTimestamp(uint64_t raw, uint64_t offset, unsigned int multiplier,
                                          uint64_t reference) const {
  if (!m_timestamp_calculation)
    return raw;
  if (VersionGreaterOrEqual(1, 0))
    return raw + offset - reference;
  return offset + raw * multiplier - reference;
}
