/*
 * Drives the packet generator through a small register map and keeps the host-side values the
 * packet parsers need. A row of the family table, chosen at construction, settles chunk rules,
 * overflow layout and saved-packet size. Setters that touch hardware first check that the module
 * is bound, write the register and update the host copy only once the write succeeded, so the
 * matching getters answer from memory. Timeout and overflow are read back from the hardware
 * instead. Reset strings the setters together and switches on control bit 0 last.
 */
#include "GenericModules/GenMod_PacketGen.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen7_StreamingParser.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace packetgen;

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Rows are addressed by index, not by offset: 0x08 is left out, so row 2 (control) is 0x0C and row
// 7 (error status) is 0x20. Families with 7 map rows stop before that last one.
const unsigned int kPacketGenMap[8][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                          {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}};
constexpr unsigned int kSerialPrefix = 4;
// The flush timeout counts 4 ns ticks of the 250 MHz clock in 32 bits.
constexpr double kTimeoutTicksPerSecond = 2.5e8;
// 2^32 ticks of 4 ns; a timeout this long or longer no longer fits the register and is clamped.
constexpr double kTimeoutMaxSeconds = 17.179869184;
} // namespace

namespace packetgen {
// clang-format off
const Family kFamilies[3] = {
    // frame, rows, chunk multiple, size - 1, v0.0 flush inverted, Reset chunk, overflow group, saved bytes,
    // data format, error status, overflow group from 2.0
    {gen7::kFrame_ZYNGen7_PacketGen, 8, 1024, true, true, 1024, 4, 1024, true, true, 0},
    {{"PacketGen", 0, 0, 2, 1}, 7, 1024, true, true, 0, 4, 1024, true, false, 8},
    {{"PacketGen", 0, 0, 1, 2}, 7, 2880, false, false, 0, 8, 4608, false, false, 0},
};
// clang-format on
} // namespace packetgen

// m_family refers to the row inside kFamilies and is no copy; GetPacketOverflow relies on this
// when it compares addresses.
PacketGenModule::PacketGenModule(GenMod_Register* reg, ZYNTraceLogger* logger, packetgen::FamilyId family)
    : GenMod_MappedFrame(reg, logger, packetgen::kFamilies[family].frame, kPacketGenMap,
                         packetgen::kFamilies[family].map_rows),
      m_family(packetgen::kFamilies[family]) {
  for (SavedPacket& p : m_saved)
    p.data.assign(m_family.saved_packet_bytes, 0);
}

// Formats into 256 bytes first, so longer messages are cut. The result goes on through "%s", which
// keeps a percent sign in it from being read as a format again.
void PacketGenModule::Log(unsigned int level, const char* function, int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  m_logger->LogMessageAtLine(level, function, line, "%s", text);
}

// On an unsupported pair, such as 2 bytes in and 4 out, code is left as the caller had it.
bool PacketGenModule::DataFormatCode(unsigned int bytes_in, unsigned int bytes_out, unsigned int& code) {
  if (bytes_in == 2 && bytes_out == 2)
    code = 0;
  else if (bytes_in == 4 && bytes_out == 4)
    code = 1;
  else if (bytes_in == 4 && bytes_out == 2)
    code = 2;
  else {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetDataFormat", __LINE__,
        "Unsupported PacketGen data format (%d bytes in, %d bytes out).\n", int(bytes_in), int(bytes_out));
    return false;
  }
  return true;
}

// The caller passes its own name and line, so that an unbound module is reported against the
// public method.
int PacketGenModule::ControlBit(const char* function, int line, unsigned int bit, bool on) {
  if (Unbound(function, line))
    return 0;
  return WriteBit(kControl, bit, on);
}

int PacketGenModule::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

// The four prefix characters are skipped without being compared: "ABCD1234" gives 1234. A text of
// exactly four characters is accepted and gives 0.
int PacketGenModule::SetSerialNumber(const char* serial) {
  // The number follows the prefix; a shorter text has none to read.
  if (serial == nullptr || std::strlen(serial) < kSerialPrefix)
    return 0;
  m_serial_number = unsigned(std::strtol(serial + kSerialPrefix, nullptr, 10));
  return 1;
}

int PacketGenModule::SetTimestampReference(uint64_t reference) {
  m_timestamp_reference = reference;
  return 1;
}

int PacketGenModule::GetTimestampReference(uint64_t* reference) const {
  if (reference == nullptr)
    return 0;
  *reference = m_timestamp_reference;
  return 1;
}

// Control bit 1 is inverted: set means packets without headers.
int PacketGenModule::SetPacketHeaderEnabled(bool enabled) {
  if (!ControlBit("SetPacketHeaderEnabled", __LINE__, 1, !enabled))
    return 0;
  m_header_enabled = enabled;
  return 1;
}

int PacketGenModule::GetPacketHeaderEnabled(bool* enabled) const {
  if (enabled == nullptr)
    return 0;
  *enabled = m_header_enabled;
  return 1;
}

int PacketGenModule::PacketHeaderID(uint8_t id) {
  GENMOD_BOUND_OR_FAIL("PacketHeaderID");
  return WriteField(kControl, 24, 31, id);
}

int PacketGenModule::EnableUserHeaderID(bool on) { return ControlBit("EnableUserHeaderID", __LINE__, 6, on); }

int PacketGenModule::EnableContinuousWrite(bool on) { return ControlBit("EnableContinuousWrite", __LINE__, 3, on); }

int PacketGenModule::ContinuousWriteArm(bool on) { return ControlBit("ContinuousWriteArm", __LINE__, 4, on); }

// On version 0.0 of the families marked for it, flushing shares control bit 2 with the timeout
// enable, so the later of this call and SetTimeout decides that bit. Other versions have bit 5 for
// it.
int PacketGenModule::ForceFlushOnRecordStop(bool on) {
  if (m_family.v00_flush_inverted && m_version_major == 0 && m_version_minor == 0)
    return ControlBit("ForceFlushOnRecordStop", __LINE__, 2, !on);
  return ControlBit("ForceFlushOnRecordStop", __LINE__, 5, on);
}

int PacketGenModule::SetChunkSize(unsigned int size) {
  if (size % m_family.chunk_multiple != 0)
    return 0;
  GENMOD_BOUND_OR_FAIL("SetChunkSize");
  // A size of 1024 goes out as 1023 in the minus-one families, which lets 65536 fit the 16-bit
  // field as 65535; ZYN6 takes 2880 as 2880. The host copy holds the real size in both cases, as
  // the streaming parser uses it.
  if (!WriteField(kChunk, 0, 15, m_family.chunk_minus_one ? size - 1 : size))
    return 0;
  m_chunk_size = size;
  return 1;
}

int PacketGenModule::GetChunkSize(unsigned int* size) const {
  if (size == nullptr)
    return 0;
  *size = m_chunk_size;
  return 1;
}

// Turns the timeout off before changing the count and on again only after the count is written, so
// a failed write leaves it off. Zero, negative and NaN values clear the count and keep it off.
int PacketGenModule::SetTimeout(float ms) {
  if (!ControlBit("SetTimeout", __LINE__, 2, false))
    return 0;
  if (!(ms > 0))
    return Write(kTimeout, 0, 0);
  const double s = double(ms) / 1000.0;
  unsigned int ticks = 0xFFFFFFFF;
  if (s < kTimeoutMaxSeconds) {
    // The register holds the ticks minus one: 1 ms is 250000 ticks, written as 249999. Anything
    // shorter than a tick becomes 0 rather than a negative number.
    const double t = s * kTimeoutTicksPerSecond - 1;
    ticks = t > 0 ? unsigned(t) : 0;
  }
  return Write(kTimeout, 0, ticks) && WriteBit(kControl, 2, true);
}

// Undoes the minus one, so 249999 reads as 1 ms, and reports a count of 0 as no timeout. The
// enable bit is not consulted.
int PacketGenModule::GetTimeout(float* ms) {
  if (ms == nullptr)
    return 0;
  GENMOD_BOUND_OR_FAIL("GetTimeout");
  unsigned int v = 0;
  const int rc = Read(kTimeout, &v);
  *ms = v == 0 ? 0.0f : float((double(v) + 1) * 1000.0 / kTimeoutTicksPerSecond);
  return rc;
}

int PacketGenModule::SetMuxChannelsEnabled(unsigned int mask) {
  GENMOD_BOUND_OR_FAIL("SetMuxChannelsEnabled");
  if (!WriteField(kMux, 0, 15, mask & 0xFFFF))
    return 0;
  m_mux_mask = mask;
  return 1;
}

int PacketGenModule::GetMuxChannelsEnabled(unsigned int* mask) const {
  if (mask == nullptr)
    return 0;
  *mask = m_mux_mask;
  return 1;
}

// The order flag is bit 31 of the same register that carries the channel mask in bits 0 to 15.
int PacketGenModule::SetMuxChannelsStrictOrder(bool on) {
  GENMOD_BOUND_OR_FAIL("SetMuxChannelsStrictOrder");
  if (!WriteBit(kMux, 31, on))
    return 0;
  m_strict_order = on;
  return 1;
}

int PacketGenModule::GetMuxChannelsStrictOrder(bool* on) const {
  if (on == nullptr)
    return 0;
  *on = m_strict_order;
  return 1;
}

// Folds three adjacent groups of overflow bits into one bit per channel. With 4 channels per
// group, 0x120 has channel 2 in the second group and channel 1 in the third, giving mask 0x3. An
// all-ones register counts as a failed read; the mask is already filled by then, so check the
// result first.
int PacketGenModule::GetPacketOverflow(unsigned int* mask, bool log) {
  if (mask == nullptr)
    return 0;
  GENMOD_BOUND_OR_FAIL("GetPacketOverflow");
  *mask = 0;
  unsigned int v = 0;
  const int rc = Read(kOverflow, &v);
  // ZYN5 widens from 4 to 8 channels per group at module version 2.0; a 0 in the table keeps the
  // old width.
  const unsigned int width =
      m_family.overflow_bits_v2 != 0 && VersionGreaterOrEqual(2, 0) ? m_family.overflow_bits_v2 : m_family.overflow_bits;
  const unsigned int group = (1u << width) - 1;
  *mask = (v & group) | ((v >> width) & group) | ((v >> (2 * width)) & group);
  if (!rc || v == 0xFFFFFFFF)
    return 0;
  if (log && *mask != 0) {
    if (&m_family == &packetgen::kFamilies[packetgen::kZYN6])
      Log(ZYN_TRACE_LEVEL_WARNING, "GetPacketOverflow", __LINE__, "PacketGen overflow, register value: 0x%X\n", v);
    else
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "PacketGen overflow, register value: 0x%X\n", v);
  }
  return 1;
}

// The chain stops at the first failure, which leaves control bit 0 clear. ZYN5 and ZYN6 have no
// reset chunk and keep the size they had. Saved packets, serial number and timestamp reference are
// not touched.
int PacketGenModule::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  if (!Write(kControl, 0, 0) || !SetPacketHeaderEnabled(true) || !PacketHeaderID(0) ||
      (m_family.reset_chunk != 0 && !SetChunkSize(m_family.reset_chunk)) || !SetTimeout(0) ||
      !SetMuxChannelsStrictOrder(false) || !SetMuxChannelsEnabled(0xFFFF))
    return 0;
  return WriteBit(kControl, 0, true);
}

// Channels count from 1. The packet pointer leads into the module's own buffer, so the caller must
// not free it, and only the first length bytes count. Null outputs are skipped.
int PacketGenModule::GetRemainingPacket(unsigned int channel, const unsigned char** packet, unsigned int* length,
                                        unsigned int* record_number) const {
  if (channel < 1 || channel > kSavedPacketChannels)
    return 0;
  const SavedPacket& p = m_saved[channel - 1];
  if (packet)
    *packet = p.data.data();
  if (length)
    *length = p.length;
  if (record_number)
    *record_number = p.record_number;
  return 1;
}

// Length 0 marks the slot as empty; the buffer keeps its size and old bytes.
int PacketGenModule::ClearRemainingPacket(unsigned int channel) {
  if (channel < 1 || channel > kSavedPacketChannels)
    return 0;
  m_saved[channel - 1].length = 0;
  m_saved[channel - 1].record_number = 0;
  return 1;
}

int64_t PacketGenModule::CalculateRecordStart(double fraction, unsigned int period, unsigned int pretrigger,
                                              unsigned int delay, bool flag) {
  return Gen7RecordStart(fraction, period, pretrigger, delay, flag);
}
