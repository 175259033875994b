// The RXT23's two waveform generators: the segment map in the AWG area of the
// DRAM, segment and playlist uploads through the data endpoint, and each
// generator's control and trigger-output registers.
#include "special/RXT23.h"

#include "ZYNConstants.h"
#include "gen56/Gen5Log.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr unsigned kSegmentsRevision = 7748;
constexpr unsigned kManySegmentsRevision = 9257;
constexpr unsigned kTrigoutRevision = 9775;
constexpr unsigned kBatchRevision = 15314;
constexpr unsigned kHostTrigRevision = 19387;
constexpr unsigned kBankStride = 13;
constexpr uint32_t kDescriptorTag = 0xAFF0DAF0;
constexpr uint32_t kPlaylistTag = 0xADDF00D0;
} // namespace

bool RXT23::UsbRefusal() {
  if (m_is_usb == 0)
    return false;
  G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_OVER_USB);
  return true;
}

unsigned RXT23::SegmentLimit() const { return Revision() <= kManySegmentsRevision - 1 ? 1024 : kMaxSegments; }

int RXT23::AwgWrite(unsigned dac, char const* name, unsigned keep, unsigned value, unsigned offset) {
  unsigned address = 0;
  if (!DacOk(dac) || !RegisterNameLookup(name, &address, 1) || address == 0xFFFFFFFF)
    return 0;
  return WriteRegister(address + kBankStride * (dac - 1) + offset, keep, value);
}

int RXT23::AwgBit(unsigned dac, unsigned bit, bool on) {
  return AwgWrite(dac, "AWG_CTRL_REG_A", ~(1u << bit), on ? 1u << bit : 0);
}

int RXT23::AWGReset(unsigned int dac) {
  if (!AwgBit(dac, 0, false))
    return 0;
  Pause(1);
  return AwgBit(dac, 0, true);
}

int RXT23::AWGArm(unsigned int dac) {
  if (UsbRefusal())
    return 0;
  const int first = AwgBit(dac, 0, true);
  if (first && Revision() >= kSegmentsRevision)
    return AwgBit(dac, 1, true);
  return first;
}

int RXT23::AWGDisarm(unsigned int dac) { return AwgBit(dac, Revision() >= kSegmentsRevision ? 1 : 0, false); }

// A segment must lie in the AWG area (units of four DRAM words); a
// reallocation that would move a later one out of it changes nothing.
int RXT23::AWGSegmentMalloc(unsigned int dac, unsigned int segment, unsigned int length, unsigned char reallocate) {
  if (UsbRefusal())
    return 0;
  if (Revision() < kSegmentsRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  const unsigned limit = SegmentLimit();
  if (!DacOk(dac) || length == 0 || segment == 0 || segment > limit)
    return 0;
  unsigned* start = m_segment_start[dac - 1];
  unsigned* end = m_segment_end[dac - 1];
  const uint64_t first_unit = m_awg_base / 4, last_unit = m_awg_end / 4;
  if (segment > 1 && end[segment - 2] == 0)
    return 0; // its predecessor was never allocated
  const uint64_t s = segment == 1 ? first_unit : uint64_t(end[segment - 2]) + 1;
  const uint64_t e = s + length / 16;
  if (s < first_unit || e > last_unit)
    return 0;
  if (reallocate != 0 && segment < limit) {
    std::vector<uint32_t> moved_start, moved_end;
    uint64_t previous_end = e;
    for (unsigned k = segment; k < limit && end[k] != 0; ++k) {
      const uint64_t span = uint64_t(end[k]) - start[k];
      const uint64_t ns = previous_end + 1, ne = ns + span;
      if (ne > last_unit)
        return 0;
      moved_start.push_back(uint32_t(ns));
      moved_end.push_back(uint32_t(ne));
      previous_end = ne;
    }
    for (size_t i = 0; i < moved_start.size(); ++i) {
      start[segment + i] = moved_start[i];
      end[segment + i] = moved_end[i];
    }
  }
  start[segment - 1] = unsigned(s);
  end[segment - 1] = unsigned(e);
  return 1;
}

int RXT23::AWGmalloc(unsigned int dac, unsigned int l1, unsigned int l2, unsigned int l3, unsigned int l4) {
  G56_LOG(kLogWarning, "This function is deprecated. Consult API user guide for replacement.\n");
  if (UsbRefusal())
    return 0;
  if (!DacOk(dac))
    return 0;
  if (Revision() >= kSegmentsRevision)
    return AWGSegmentMalloc(dac, 1, l1, 0) && AWGSegmentMalloc(dac, 2, l2, 0) && AWGSegmentMalloc(dac, 3, l3, 0) &&
                   AWGSegmentMalloc(dac, 4, l4, 1)
               ? 1
               : 0;
  // The four fixed segments must end within the AWG area too, or uploads
  // would land past it; a refused map is left as it was.
  const uint64_t s1 = m_awg_base / 4, s2 = s1 + l1 / 16, s3 = s2 + l2 / 16, s4 = s3 + l3 / 16;
  const uint64_t next = s4 + l4 / 16;
  if (next > uint64_t(m_awg_end / 4) + 1)
    return 0;
  unsigned* start = m_segment_start[dac - 1];
  unsigned* end = m_segment_end[dac - 1];
  start[0] = unsigned(s1);
  start[1] = unsigned(s2);
  start[2] = unsigned(s3);
  start[3] = unsigned(s4);
  end[0] = start[1] - 1;
  end[1] = start[2] - 1;
  end[2] = start[3] - 1;
  end[3] = unsigned(next - 1);
  return 1;
}

int RXT23::AWGWriteSegment(unsigned int dac, unsigned int segment, unsigned int enable, unsigned int nof_laps,
                           unsigned int length, int* data) {
  if (enable != 0)
    G56_LOG(kLogWarning, "The enable parameter is deprecated, use AWGEnableSegments instead.\n");
  if (UsbRefusal())
    return 0;
  if (!DacOk(dac) || segment == 0 || segment > SegmentLimit())
    return 0;
  const unsigned start = m_segment_start[dac - 1][segment - 1];
  if (data != nullptr) {
    std::vector<uint16_t> samples;
    try {
      samples.resize(size_t(length) + 1);
    } catch (...) {
      return 0; // nothing uploaded is not a success
    }
    for (unsigned i = 0; i < length; ++i)
      samples[i] = uint16_t(uint32_t(data[i]) & 0xFFFF);
    const bool ok =
        WriteField("STREAM_EN_ADDR", 4, 2, ~(1u << (dac + 3)) >> 4) && PulseBit("DATA_CTRL_ADDR", 2) &&
        WriteNamed("DRAM_WRITE_START_ADDR", 0, start) &&
        WriteNamed("DRAM_WRITE_END_ADDR", 0, m_segment_end[dac - 1][segment - 1]) && PulseBit("PCIEDMA_CTRL_ADDR", 6) &&
        WriteToDataEP(reinterpret_cast<unsigned*>(samples.data()), length / 2) && WriteField("STREAM_EN_ADDR", 4, 2, 0);
    if (!ok)
      return 0;
  }
  const unsigned last = start + length / 16 - 1;
  if (Revision() < kSegmentsRevision) {
    if (segment > 4)
      return 0;
    const unsigned s = segment - 1;
    return AwgWrite(dac, "AWG_START_ADDR_A", 0, start, s) && AwgWrite(dac, "AWG_END_ADDR_A", 0, last, s) &&
                   AwgWrite(dac, "AWG_NROFLAPS_A", 0, nof_laps, s) && AwgBit(dac, 7 + segment, enable != 0)
               ? 1
               : 0;
  }
  return AwgWrite(dac, "AWG_SEGID_A", 0, segment - 1) && AwgWrite(dac, "AWG_START_ADDR_A", 0, start) &&
                 AwgWrite(dac, "AWG_END_ADDR_A", 0, last) && AwgWrite(dac, "AWG_NROFLAPS_A", 0, nof_laps) &&
                 AwgBit(dac, 5, true) && AwgBit(dac, 5, false)
             ? 1
             : 0;
}

int RXT23::AWGWriteSegments(unsigned int dac, unsigned int count, unsigned int* segments, unsigned int* nof_laps,
                            unsigned int* lengths, short** data) {
  if (UsbRefusal())
    return 0;
  if (Revision() < kBatchRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION);
    return 0;
  }
  if (lengths == nullptr || data == nullptr || segments == nullptr || nof_laps == nullptr || !DacOk(dac)) {
    G56_ERROR(ERROR_CODE_AWG_WRITESEGMENTS_BAD_ARGUMENTS);
    return 0;
  }
  for (unsigned i = 0; i < count; ++i)
    if (segments[i] == 0 || segments[i] > SegmentLimit()) {
      G56_ERROR(ERROR_CODE_AWG_WRITESEGMENTS_BAD_ARGUMENTS);
      return 0;
    }
  if (!PulseBit("DATA_CTRL_ADDR", 2) || !AwgBit(1, 16, true))
    return 0;
  bool ok = true;
  for (unsigned i = 0; i < count; ++i) {
    if (data[i] == nullptr) {
      G56_ERROR(ERROR_CODE_AWG_WRITESEGMENTS_NULL_IN_DATA_TABLE);
      return 0;
    }
    if (!ok)
      continue;
    const unsigned s = m_segment_start[dac - 1][segments[i] - 1];
    uint32_t d[16] = {kDescriptorTag | (dac - 1),
                      segments[i] - 1,
                      s,
                      m_segment_end[dac - 1][segments[i] - 1],
                      nof_laps[i],
                      lengths[i] >> 3,
                      s,
                      s + lengths[i] / 16 - 1};
    ok = WriteToDataEP(d, 16) && WriteToDataEP(reinterpret_cast<unsigned*>(data[i]), lengths[i] / 2);
  }
  return ok ? AwgBit(1, 16, false) : 0;
}

int RXT23::PlaylistItem(unsigned dac, const unsigned* v, bool& sent) {
  const unsigned segment = v[0], flags = v[1], count_a = v[2], value_b = v[3], count_c = v[4];
  const unsigned choice = v[5], time = v[6], bit4 = v[7], length_e = v[8], bit5 = v[9];
  if (segment == 0 || ((flags & 8) && choice == 0)) {
    G56_ERROR(ERROR_CODE_AWG_PLAYLIST_BAD_ARGUMENTS);
    return 0;
  }
  if (!sent)
    return 1;
  uint32_t w6 = (bit5 & 1) << 5 | (bit4 & 1) << 4;
  if (flags & 8) {
    const unsigned t = time < 5 ? 1 : time > 0x4FFFF ? 0xFFFF : time / 5;
    w6 |= ((choice - 1) & 3) | t << 16;
  }
  auto less_one = [](unsigned x) { return x == 0 ? 0 : x - 1; };
  uint32_t item[8] = {kPlaylistTag | (dac - 1),
                      (flags & 1) ? less_one(count_a) : 0,
                      segment - 1,
                      (flags & 2) ? less_one(count_c) : 0,
                      (flags & 4) ? value_b : 0,
                      flags,
                      w6,
                      (flags & 8) ? length_e >> 3 : 0};
  sent = WriteToDataEP(item, 8) != 0;
  return 1;
}

int RXT23::AWGWritePlaylist(unsigned int dac, unsigned int count, unsigned int* segment, unsigned int* flags,
                            unsigned int* count_a, unsigned int* value_b, unsigned int* count_c,
                            unsigned int* trigger_choice, unsigned int* trigger_time, unsigned int* bit4_flag,
                            unsigned int* length_e, unsigned int* bit5_flag) {
  if (UsbRefusal())
    return 0;
  unsigned* const tables[10] = {segment,        flags,        count_a,   value_b,  count_c,
                                trigger_choice, trigger_time, bit4_flag, length_e, bit5_flag};
  for (unsigned* t : tables)
    if (t == nullptr && count > 0) {
      G56_ERROR(ERROR_CODE_AWG_PLAYLIST_BAD_ARGUMENTS);
      return 0;
    }
  if (!DacOk(dac) || !AwgBit(1, 17, true))
    return 0;
  bool sent = true;
  for (unsigned i = 0; i < count; ++i) {
    unsigned v[10];
    for (unsigned k = 0; k < 10; ++k)
      v[k] = tables[k][i];
    if (!PlaylistItem(dac, v, sent))
      return 0;
  }
  return sent ? AwgBit(1, 17, false) : 0;
}

int RXT23::AWGWritePlaylistItem(unsigned int dac, unsigned int segment, unsigned int flags, unsigned int count_a,
                                unsigned int value_b, unsigned int count_c, unsigned int trigger_choice,
                                unsigned int trigger_time, unsigned int bit4_flag, unsigned int length_e,
                                unsigned int bit5_flag) {
  return AWGWritePlaylist(dac, 1, &segment, &flags, &count_a, &value_b, &count_c, &trigger_choice, &trigger_time,
                          &bit4_flag, &length_e, &bit5_flag);
}

int RXT23::AWGPlaylistMode(unsigned int dac, unsigned int mode) { return UsbRefusal() ? 0 : AwgBit(dac, 18, mode & 1); }

int RXT23::AWGAutoRearm(unsigned int dac, unsigned int on) { return UsbRefusal() ? 0 : AwgBit(dac, 2, on != 0); }

int RXT23::AWGContinuous(unsigned int dac, unsigned int on) { return UsbRefusal() ? 0 : AwgBit(dac, 3, on != 0); }

int RXT23::AWGEnableSegments(unsigned int dac, unsigned int segments) {
  if (UsbRefusal())
    return 0;
  if (Revision() >= kSegmentsRevision)
    return AwgWrite(dac, "AWG_SEGSENABLED_A", 0, segments);
  if (segments < 1 || segments > 4) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return AwgWrite(dac, "AWG_CTRL_REG_A", ~(0xFu << 8), (((segments ^ 2) - 1) & 0xF) << 8);
}

int RXT23::AWGTrigMode(unsigned int dac, unsigned int mode) {
  if (Revision() < kSegmentsRevision || mode > 2) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return AwgBit(dac, 6, mode == 1) && AwgBit(dac, 7, mode == 2) ? 1 : 0;
}

int RXT23::AWGTrig(unsigned int which) {
  if (Revision() < kHostTrigRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION);
    return 0;
  }
  if (which < 1 || which > 3)
    return 0;
  return WriteField("HOST_TRIG_ADDR", 1, 2, which) && WriteField("HOST_TRIG_ADDR", 1, 2, 0) ? 1 : 0;
}

int RXT23::AWGSetupTrigout(unsigned int dac, unsigned int p1, unsigned int p2, unsigned int p3, unsigned int p4) {
  if (Revision() < kTrigoutRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return AwgWrite(dac, "AWG_TRIGOUTCTRL_A", 0xFF008000,
                  (p1 & 0xFF) | (p3 & 0xF) << 8 | (p4 & 1) << 14 | (p2 & 0xFF) << 16);
}

int RXT23::AWGTrigoutArm(unsigned int dac) {
  if (Revision() < kTrigoutRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return AwgWrite(dac, "AWG_TRIGOUTCTRL_A", ~(1u << 15), 1u << 15);
}

int RXT23::AWGTrigoutDisarm(unsigned int dac) {
  if (Revision() < kTrigoutRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return AwgWrite(dac, "AWG_TRIGOUTCTRL_A", ~(1u << 15), 0);
}

int RXT23::AWGSetTriggerEnable(unsigned int dac, unsigned int mask) {
  if (Revision() < kHostTrigRevision && (mask & 0x10))
    G56_LOG(kLogWarning, "RXT23 FW r%d does not support AWGTrig.\n", int(Revision()));
  return AwgWrite(dac, "AWG_CTRL_REG_A", 0x00FFFFFF, (~mask & 0xFF) << 24);
}

int RXT23::AWGSetInterpolationFilter(unsigned int dac, unsigned char mode) {
  if (m_variant != 2 || !DacOk(dac))
    return 0;
  const unsigned low = dac - 1, high = dac + 7;
  if (mode == 4)
    return SetBit("DATA_PATH_MUXES_ADDR", low) && SetBit("DATA_PATH_MUXES_ADDR", high) ? 1 : 0;
  if (mode == 0)
    return ClearBit("DATA_PATH_MUXES_ADDR", low) && ClearBit("DATA_PATH_MUXES_ADDR", high) ? 1 : 0;
  return 0;
}
