/*
 * Programs the per-channel acquisition registers of several device families through one set of
 * helpers. A family table supplies the register map, the row of each register, the bit of each
 * control flag and the distance between channels; ChannelAddress combines these, and the setters
 * go through it or the helpers above it. The length, record count and delay setters store their
 * value after the register writes succeed, and the matching getters return that stored value
 * without reading the hardware. SetParameters must come first, as it sets the channel count and
 * parallel samples. In ZYNGen7_Acquisition, SetDataFormat must follow before delays or
 * post-trigger are set.
 */
#include "GenericModules/GenMod_Acquisition.h"

#include "ZYNTraceLogger.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
using acq::kNone;

// A register table built from runs of consecutive words; layout 1 is absent
// throughout.
template <unsigned int N>
struct Map {
  // One row per register and one column per layout, holding byte offsets from the module base.
  unsigned int m[N][2];
};
// Places rows registers, 4 bytes apart from first_offset, at consecutive rows from first_row.
struct Run {
  unsigned int first_row, first_offset, rows;
};
// Starts with each cell absent, then fills column 0 from the runs, so a row no run covers stays
// absent instead of pointing at offset 0. The run {10, 0x2C, 6} puts row 10 at 0x2C and row 15 at
// 0x40.
template <unsigned int N, unsigned int R>
constexpr Map<N> Runs(const Run (&runs)[R]) {
  Map<N> map{};
  for (unsigned int r = 0; r < N; ++r)
    map.m[r][0] = map.m[r][1] = kAbsent;
  for (const Run& run : runs)
    for (unsigned int i = 0; i < run.rows; ++i)
      map.m[run.first_row + i][0] = run.first_offset + 4 * i;
  return map;
}
// The later runs are the blocks of channels 2 to 4, 28 bytes apart. Channel 1's control is row 6
// at 0x18, and 0x18 + 28 is 0x34, the start of the second run, so the family's byte stride reaches
// the same registers.
constexpr Run kZyn5Runs[] = {{0, 0x00, 12}, {12, 0x34, 6}, {18, 0x50, 6}, {24, 0x6C, 6}};
constexpr Run kGen7Runs[] = {{0, 0x00, 36}};
// Channel blocks are six rows long and are reached by row step instead of byte stride: control is
// row 4 for channel 1, then rows 10, 16 and 22. The four blocks end at row 27, which is why the
// map has 28 rows.
constexpr Run kGen7PDRuns[] = {{0, 0x00, 10}, {10, 0x2C, 6}, {16, 0x48, 6}, {22, 0x64, 6}};
// id, version, global control, then channel 1's block at 0x40.
constexpr Run kZyn6Runs[] = {{0, 0x00, 2}, {2, 0x0C, 1}, {3, 0x40, 8}, {11, 0x74, 1}};
constexpr Map<30> kZyn5Map = Runs<30>(kZyn5Runs);
constexpr Map<36> kGen7Map = Runs<36>(kGen7Runs);
constexpr Map<28> kGen7PDMap = Runs<28>(kGen7PDRuns);
constexpr Map<12> kZyn6Map = Runs<12>(kZyn6Runs);

// Gen7 modules below 2.0 keep the post-trigger registers of channels 1-4 here.
constexpr int kGen7OldPostTriggerRow = 32;
} // namespace

namespace acq {
// clang-format off
const Family kFamilies[4] = {
    // frame, map, rows {global, control, length, records, acquired, delay, pretrig re-arm, post, strobe, status, debug},
    // bits {enable, armed, auto re-arm, edge, delay, inf records, var length, inf length, reset edge, combining, gated, pretrig re-arm},
    // row step, byte stride, channels
    {{"Acquisition", 0, 2, 0, 4}, kZyn5Map.m, 30, {3, 6, 7, 8, 10, 11, kNone, kNone, kNone, kNone, kNone},
     {0, 1, kNone, 3, 4, 5, 6, 9, kNone, 8, kNone, kNone}, 0, 28, zyn::kAcquisitionMaxChannels},
    {gen7::kFrame_ZYNGen7_Acquisition, kGen7Map.m, 36, {3, 4, 5, 6, 8, 9, 10, 11, kNone, kNone, kNone},
     {0, 1, 2, 3, 4, 5, kNone, 6, kNone, kNone, 9, kNone}, 0, 28, zyn::kAcquisitionMaxChannels},
    {gen7::kFrame_ZYNGen7_AcquisitionPD, kGen7PDMap.m, 28, {3, 4, 5, 6, 8, 9, kNone, kNone, kNone, kNone, kNone},
     {0, 1, kNone, 3, 4, 5, 6, kNone, 7, 8, kNone, kNone}, 6, 0, 4},
    {{"Acquisition", 0, 0, 0, 3}, kZyn6Map.m, 12, {2, 3, 5, 6, 8, 7, 11, kNone, 4, 9, 10},
     {0, 1, 2, kNone, 3, 4, kNone, 7, kNone, kNone, kNone, 9}, 0, 64, zyn::kAcquisitionMaxChannels},
};
// clang-format on
} // namespace acq

// The stride is copied out of the constant family table because ZYNGen7_Acquisition::Init changes
// it to suit the module version.
AcquisitionModule::AcquisitionModule(GenMod_Register* reg, ZYNTraceLogger* logger, acq::FamilyId family)
    : GenMod_MappedFrame(reg, logger, acq::kFamilies[family].frame, acq::kFamilies[family].map,
                         acq::kFamilies[family].map_rows),
      m_family(acq::kFamilies[family]), m_stride(acq::kFamilies[family].byte_stride) {}

// Channels count from 1. The family limit is tested as well as the configured count, because
// SetParameters of the pulse detection class checks against the general maximum and not against
// its family's limit of 4.
bool AcquisitionModule::ValidChannel(unsigned int channel) const {
  return channel >= 1 && channel <= m_nof_channels && channel <= m_family.max_channels;
}

// Families step between channels either by rows or by bytes, and the unused step is 0. Control of
// channel 3 in pulse detection is row 4 + 2 * 6 = 16, at 0x48; in a Gen7 2.0 module it is row 4 at
// 0x10 plus 2 * 32, at 0x50.
unsigned int AcquisitionModule::ChannelAddress(int row, unsigned int channel) const {
  if (row == kNone || channel < 1)
    return kAbsent;
  const unsigned int address = Address(unsigned(row) + (channel - 1) * m_family.row_step);
  // The absent marker is tested before the stride is added; otherwise the sum would look like a
  // real address.
  return address == kAbsent ? kAbsent : address + (channel - 1) * m_stride;
}

// Bits set in keep retain their register value and the rest come from value, so a keep of 0
// replaces the whole word.
int AcquisitionModule::WriteChannel(int row, unsigned int channel, unsigned int keep, unsigned int value) {
  return m_reg->Write(ChannelAddress(row, channel), keep, value);
}

int AcquisitionModule::ReadChannel(int row, unsigned int channel, unsigned int* value) {
  return m_reg->Read(ChannelAddress(row, channel), value);
}

// Changes one flag and preserves the other 31: bit 3 switched on gives a keep mask of 0xFFFFFFF7
// and a value of 8. A flag the family lacks is kNone, which is no bit number, so it fails before
// the shift.
int AcquisitionModule::ControlBit(unsigned int channel, int bit, bool on) {
  if (bit == kNone)
    return 0;
  return WriteChannel(m_family.rows.control, channel, ~(1u << bit), unsigned(on) << bit);
}

// On failure the caller's variable is not changed, so the return value must be checked before it
// is used.
int AcquisitionModule::ReadControlBit(unsigned int channel, int bit, bool& on) {
  unsigned int v = 0;
  if (bit == kNone || !ReadChannel(m_family.rows.control, channel, &v))
    return 0;
  on = (v >> bit) & 1;
  return 1;
}

// Common path of the simple flag setters. The function name and line are passed in so that a
// report on an unbound module names the public method; an invalid channel returns 0 without a
// message from here.
int AcquisitionModule::SetControl(const char* function, int line, unsigned int channel, int bit, bool on) {
  if (Unbound(function, line) || !ValidChannel(channel))
    return 0;
  return ControlBit(channel, bit, on);
}

// Text beyond 255 characters is cut off by vsnprintf, which still terminates the buffer.
void AcquisitionModule::Log(const char* function, int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Error(function, line, text);
}

// Bit 0 of the global control register, which belongs to the whole module and so takes no channel
// stride. GateDataValidGlobal uses bit 1 of the same register.
int AcquisitionModule::ArmGlobal(bool on) {
  GENMOD_BOUND_OR_FAIL("ArmGlobal");
  return WriteBit(unsigned(m_family.rows.global), 0, on);
}

int AcquisitionModule::GateDataValidGlobal(bool on) {
  GENMOD_BOUND_OR_FAIL("GateDataValidGlobal");
  return WriteBit(unsigned(m_family.rows.global), 1, on);
}

int AcquisitionModule::EnableAcquisitionLogic(unsigned int channel, bool on) {
  return SetControl("EnableAcquisitionLogic", __LINE__, channel, m_family.bits.enable, on);
}

int AcquisitionModule::ArmChannel(unsigned int channel, bool on) {
  return SetControl("ArmChannel", __LINE__, channel, m_family.bits.armed, on);
}

// Reads the live count from the hardware, unlike the length, record count and delay getters. The
// register is read even when records is null, so the call can still fail.
int AcquisitionModule::GetAcquiredRecords(unsigned int channel, unsigned int* records) {
  GENMOD_BOUND_OR_FAIL("GetAcquiredRecords");
  unsigned int v = 0;
  if (!ValidChannel(channel) || !ReadChannel(m_family.rows.acquired, channel, &v))
    return 0;
  if (records)
    *records = v;
  return 1;
}

// Answers from the stored length in samples, not from the register, which holds a count of
// parallel words. It therefore needs no bound module, just a valid channel.
int AcquisitionModule::GetRecordLength(unsigned int channel, unsigned int* length) const {
  if (!ValidChannel(channel))
    return 0;
  if (length)
    *length = m_record_length[channel - 1];
  return 1;
}

int AcquisitionModule::GetNumberOfRecords(unsigned int channel, unsigned int* records) const {
  if (!ValidChannel(channel))
    return 0;
  if (records)
    *records = m_records[channel - 1];
  return 1;
}

// The stored delay may differ from the one requested, since ZYNGen7_Acquisition rounds it up
// before storing it.
int AcquisitionModule::GetTriggerDelay(unsigned int channel, unsigned int* delay) {
  if (!ValidChannel(channel)) {
    Log("GetTriggerDelay", __LINE__, "Invalid channel ID: %u", channel);
    return 0;
  }
  if (delay)
    *delay = m_delay[channel - 1];
  return 1;
}

// ---- Gen7

int ZYNGen7_Acquisition::Init(unsigned int base_address) {
  if (!AcquisitionModule::Init(base_address))
    return 0;
  // Needs the version, so it follows the base Init. From 2.0 a channel block is eight registers
  // including post-trigger, which puts channel 2's control at 0x10 + 32 = 0x30. With the older 28
  // bytes it is at 0x2C, the address the map gives channel 1's post-trigger, so EnablePostTrigger
  // must pick another row for those modules.
  m_stride = VersionGreaterOrEqual(2, 0) ? 32 : 28;
  return 1;
}

// Stores the values without touching registers. A new parallel_samples reaches m_divisor only at
// the next SetDataFormat call for each channel.
int ZYNGen7_Acquisition::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  if (nof_channels > zyn::kAcquisitionMaxChannels)
    return 0;
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

int ZYNGen7_Acquisition::EnableAutoRearm(unsigned int channel, bool on) {
  return SetControl("EnableAutoRearm", __LINE__, channel, m_family.bits.auto_rearm, on);
}

int ZYNGen7_Acquisition::SetTriggerEdge(unsigned int channel, bool edge) {
  GENMOD_BOUND_OR_FAIL("SetTriggerEdge");
  if (!ValidChannel(channel)) {
    Log("SetTriggerEdge", __LINE__, "Invalid channel number (%d).\n", int(channel));
    return 0;
  }
  return ControlBit(channel, m_family.bits.edge, edge);
}

int ZYNGen7_Acquisition::GetTriggerEdge(unsigned int channel, bool& edge) {
  GENMOD_BOUND_OR_FAIL("GetTriggerEdge");
  if (!ValidChannel(channel)) {
    Log("GetTriggerEdge", __LINE__, "Invalid channel number (%d).\n", int(channel));
    return 0;
  }
  return ReadControlBit(channel, m_family.bits.edge, edge);
}

// Sets the sample size and the divisor that SetRecordLength and SetTriggerDelay use. No register
// is written unless a record length is already set and the divisor changes.
int ZYNGen7_Acquisition::SetDataFormat(unsigned int channel, unsigned int bytes_per_sample) {
  if (bytes_per_sample != 2 && bytes_per_sample != 4) {
    Log("SetDataFormat", __LINE__, "Internal error, invalid configuration for bytes per sample (%d).\n",
        int(bytes_per_sample));
    return 0;
  }
  if (!ValidChannel(channel))
    return 0;
  const unsigned int c = channel - 1;
  m_bytes_per_sample[c] = bytes_per_sample;
  // The divisor is the number of samples in one parallel word: with 16 parallel samples it is 16
  // for 2-byte samples and 8 for 4-byte samples.
  const unsigned int divisor = m_parallel / (bytes_per_sample / 2);
  const bool changed = divisor != m_divisor[c];
  m_divisor[c] = divisor;
  // The length register counts parallel words, so a new divisor makes its old value stand for a
  // different length. A length of 100 samples is 7 words at divisor 16 but 13 at divisor 8. The
  // new divisor must be stored before this call, which reads it.
  if (changed && m_record_length[c] != 0)
    return SetRecordLength(channel, m_record_length[c]);
  return 1;
}

int ZYNGen7_Acquisition::SetRecordLength(unsigned int channel, unsigned int length) {
  GENMOD_BOUND_OR_FAIL("SetRecordLength");
  if (!ValidChannel(channel))
    return 0;
  const unsigned int d = m_divisor[channel - 1];
  // Rounds up to whole words, and the 64-bit sum keeps a length near the 32-bit limit from
  // wrapping. A divisor of 0, as before SetParameters has given a sample count, writes 0 instead
  // of dividing by it.
  const unsigned int words = d == 0 ? 0 : unsigned((uint64_t(length) + d - 1) / d);
  if (!WriteChannel(m_family.rows.record_length, channel, 0, words))
    return 0;
  // Keeps the requested length and not the rounded one, so SetDataFormat can recompute the words
  // without adding up rounding.
  m_record_length[channel - 1] = length;
  return 1;
}

int ZYNGen7_Acquisition::SetTriggerDelay(unsigned int channel, unsigned int delay) {
  GENMOD_BOUND_OR_FAIL("SetTriggerDelay");
  if (!ValidChannel(channel))
    return 0;
  const unsigned int c = channel - 1;
  const unsigned int d = m_divisor[c];
  // Rounds up to a multiple of the divisor: at divisor 8 a delay of 20 becomes 24. With a divisor
  // of 0 the delay is taken as it is.
  const unsigned int rounded = d == 0 ? delay : unsigned(d * ((uint64_t(delay) + d - 1) / d));
  unsigned int value = 0;
  switch (m_bytes_per_sample[c]) {
  case 4:
    value = 2 * rounded;
    break;
  case 2:
    value = delay;
    break;
  default:
    Error("SetTriggerDelay", __LINE__, "Internal error, bytes per sample is not set to 2 or 4.\n");
    return 0;
  }
  // The value converts to bool in ControlBit, so any nonzero delay sets the flag and 0 clears it.
  // The delay is written before its flag is switched.
  if (!WriteChannel(m_family.rows.delay, channel, 0, value) || !ControlBit(channel, m_family.bits.delay_used, value))
    return 0;
  m_delay[c] = rounded;
  return 1;
}

// A count of 0xFFFFFFFF selects unlimited records and sets the flag; any other count clears it. A
// call to EnableInfiniteNumberOfRecords is therefore overridden by a later call here.
int ZYNGen7_Acquisition::SetNumberOfRecords(unsigned int channel, unsigned int records) {
  GENMOD_BOUND_OR_FAIL("SetNumberOfRecords");
  if (!ValidChannel(channel))
    return 0;
  if (!WriteChannel(m_family.rows.records, channel, 0, records) ||
      !ControlBit(channel, m_family.bits.infinite_records, records == 0xFFFFFFFFu))
    return 0;
  m_records[channel - 1] = records;
  return 1;
}

// Switches the flag alone; the count register and the value GetNumberOfRecords returns stay as
// they were.
int ZYNGen7_Acquisition::EnableInfiniteNumberOfRecords(unsigned int channel, bool on) {
  return SetControl("EnableInfiniteNumberOfRecords", __LINE__, channel, m_family.bits.infinite_records, on);
}

int ZYNGen7_Acquisition::GetInfiniteNumberOfRecordsEnabled(unsigned int channel, bool& on) {
  GENMOD_BOUND_OR_FAIL("GetInfiniteNumberOfRecordsEnabled");
  return ValidChannel(channel) ? ReadControlBit(channel, m_family.bits.infinite_records, on) : 0;
}

int ZYNGen7_Acquisition::EnableInfiniteRecordLength(unsigned int channel, bool on) {
  return SetControl("EnableInfiniteRecordLength", __LINE__, channel, m_family.bits.infinite_length, on);
}

int ZYNGen7_Acquisition::GetInfiniteRecordLengthEnabled(unsigned int channel, bool& on) {
  GENMOD_BOUND_OR_FAIL("GetInfiniteRecordLengthEnabled");
  return ValidChannel(channel) ? ReadControlBit(channel, m_family.bits.infinite_length, on) : 0;
}

// Switching on also sets the edge, auto re-arm and infinite record length. Switching off clears
// just the gated flag, leaves those other settings as they are and ignores edge.
int ZYNGen7_Acquisition::EnableGatedAcquisitionMode(unsigned int channel, bool on, bool edge) {
  if (!SetControl("EnableGatedAcquisitionMode", __LINE__, channel, m_family.bits.gated, on))
    return 0;
  if (!on)
    return 1;
  // Stops at the first failure, and the flags already set, including the gated one, are not rolled
  // back.
  return SetTriggerEdge(channel, edge) && EnableAutoRearm(channel, true) && EnableInfiniteRecordLength(channel, true);
}

int ZYNGen7_Acquisition::GetEnableGatedAcquisitionMode(unsigned int channel, bool& on, bool& edge) {
  GENMOD_BOUND_OR_FAIL("GetEnableGatedAcquisitionMode");
  if (!ValidChannel(channel))
    return 0;
  return ReadControlBit(channel, m_family.bits.gated, on) && GetTriggerEdge(channel, edge);
}

int ZYNGen7_Acquisition::SetPretrigRearmCycles(unsigned int channel, unsigned int cycles) {
  GENMOD_BOUND_OR_FAIL("SetPretrigRearmCycles");
  if (!ValidChannel(channel))
    return 0;
  // Bit 31 goes along with a nonzero count as its enable, so 10 is written as 0x8000000A, while 0
  // clears the whole word.
  return WriteChannel(m_family.rows.pretrig_rearm, channel, 0, cycles == 0 ? 0 : cycles | 0x80000000u);
}

int ZYNGen7_Acquisition::EnablePostTrigger(unsigned int channel, bool on, unsigned int samples) {
  GENMOD_BOUND_OR_FAIL("EnablePostTrigger");
  if (!ValidChannel(channel))
    return 0;
  const unsigned int bytes = m_bytes_per_sample[channel - 1];
  if (bytes != 2 && bytes != 4) {
    Error("EnablePostTrigger", __LINE__, "Internal error, bytes per sample is not set to 2 or 4.\n");
    return 0;
  }
  // The register counts in units of 2 bytes: 100 samples are written as 100 at 2 bytes per sample
  // and as 200 at 4 bytes. Switching off writes 0 whatever samples holds.
  const unsigned int value = on ? samples * bytes / 2 : 0;
  // Stays absent for a channel above kGen7ModuleChannels on a module older than 2.0, since the old
  // rows cover just the first channels.
  unsigned int address = kAbsent;
  if (VersionGreaterOrEqual(2, 0))
    address = ChannelAddress(m_family.rows.post_trigger, channel);
  else if (channel <= zyn::kGen7ModuleChannels)
    address = Address(kGen7OldPostTriggerRow + channel - 1);
  // Two masked writes share one register: the first changes bit 31, the enable, and keeps the
  // count; the second changes the lower 31 bits and keeps the enable.
  return m_reg->Write(address, 0x7FFFFFFF, unsigned(on) << 31) && m_reg->Write(address, 0x80000000, value & 0x7FFFFFFF);
}

int ZYNGen7_Acquisition::Reset() {
  // The global gate and arm go off before any channel is changed, so channels are not reconfigured
  // while the module is armed.
  if (!GateDataValidGlobal(false) || !ArmGlobal(false))
    return 0;
  // SetDataFormat leads because SetTriggerDelay and EnablePostTrigger fail until the bytes per
  // sample are 2 or 4. The first failing step ends the reset and leaves later channels untouched.
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!SetDataFormat(c, 2) || !SetTriggerDelay(c, 0) || !SetTriggerEdge(c, true) || !ArmChannel(c, false) ||
        !EnableAcquisitionLogic(c, false) || !EnableAutoRearm(c, false) ||
        !EnableGatedAcquisitionMode(c, false, true) || !EnablePostTrigger(c, false, 0))
      return 0;
  return 1;
}

// ---- Gen7 pulse detection

int ZYNGen7_AcquisitionPD::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  if (nof_channels > zyn::kAcquisitionMaxChannels)
    return 0;
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

int ZYNGen7_AcquisitionPD::SetTriggerEdge(unsigned int channel, unsigned int edge) {
  return SetControl("SetTriggerEdge", __LINE__, channel, m_family.bits.edge, edge != 0);
}

// Writes the delay as given, with no rounding and no need for a data format, unlike the method of
// the same name in ZYNGen7_Acquisition.
int ZYNGen7_AcquisitionPD::SetTriggerDelay(unsigned int channel, unsigned int delay) {
  GENMOD_BOUND_OR_FAIL("SetTriggerDelay");
  if (!ValidChannel(channel) || !WriteChannel(m_family.rows.delay, channel, 0, delay) ||
      !ControlBit(channel, m_family.bits.delay_used, delay != 0))
    return 0;
  m_delay[channel - 1] = delay;
  return 1;
}

// As in ZYNGen7_Acquisition, 0xFFFFFFFF means unlimited records, and the flag follows each new
// count.
int ZYNGen7_AcquisitionPD::SetNumberOfRecords(unsigned int channel, unsigned int records) {
  GENMOD_BOUND_OR_FAIL("SetNumberOfRecords");
  if (!ValidChannel(channel) || !WriteChannel(m_family.rows.records, channel, 0, records) ||
      !ControlBit(channel, m_family.bits.infinite_records, records == 0xFFFFFFFFu))
    return 0;
  m_records[channel - 1] = records;
  return 1;
}

int ZYNGen7_AcquisitionPD::SetVariableLength(unsigned int channel, unsigned int value) {
  GENMOD_BOUND_OR_FAIL("SetVariableLength");
  if (!ValidChannel(channel)) {
    Log("SetVariableLength", __LINE__, "Invalid channel ID: %u", channel);
    return 0;
  }
  if (!ControlBit(channel, m_family.bits.variable_length, value != 0))
    return 0;
  // The hardware gets just on or off, but the full value is stored, so after setting 5
  // GetVariableLength returns 5.
  m_variable_length[channel - 1] = value;
  return 1;
}

int ZYNGen7_AcquisitionPD::GetVariableLength(unsigned int channel, unsigned int* value) {
  GENMOD_BOUND_OR_FAIL("GetVariableLength");
  if (!ValidChannel(channel)) {
    Log("GetVariableLength", __LINE__, "Invalid channel ID: %u", channel);
    return 0;
  }
  if (value)
    *value = m_variable_length[channel - 1];
  return 1;
}

int ZYNGen7_AcquisitionPD::SetResetEdge(unsigned int channel, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetResetEdge");
  if (!ValidChannel(channel)) {
    Error("SetResetEdge", __LINE__, "Invalid channel.\n");
    return 0;
  }
  return ControlBit(channel, m_family.bits.reset_edge, edge != 0);
}

int ZYNGen7_AcquisitionPD::SetTriggerCombining(unsigned int channel, unsigned int value) {
  GENMOD_BOUND_OR_FAIL("SetTriggerCombining");
  if (!ValidChannel(channel)) {
    Error("SetTriggerCombining", __LINE__, "Invalid channel.\n");
    return 0;
  }
  return ControlBit(channel, m_family.bits.combining, value != 0);
}

int ZYNGen7_AcquisitionPD::SetRecordLength(unsigned int channel, unsigned int length) {
  GENMOD_BOUND_OR_FAIL("SetRecordLength");
  if (!ValidChannel(channel))
    return 0;
  // A length must fill whole parallel words here and is not rounded up: with 8 parallel samples
  // 1000 is accepted and written as 125, while 1001 is refused. A sample count of 0 skips the
  // check and writes 0, which avoids a division by zero.
  if (m_parallel != 0 && length % m_parallel != 0) {
    Log("SetRecordLength", __LINE__, "Record length (%u) is not a multiple of the parallel samples (%u).\n", length,
        m_parallel);
    return 0;
  }
  if (!WriteChannel(m_family.rows.record_length, channel, 0, m_parallel == 0 ? 0 : length / m_parallel))
    return 0;
  m_record_length[channel - 1] = length;
  return 1;
}

// Reads channel 1's registers and the first two of channel 2. The values and read results are
// dropped, so the return value says only that the module was bound.
int ZYNGen7_AcquisitionPD::Debug() {
  GENMOD_BOUND_OR_FAIL("Debug");
  unsigned int v = 0;
  for (unsigned int row : {7u, 4u, 6u, 8u, 5u})
    Read(row, &v);
  // These two reads use plain offsets that bypass the register map, so the layout and base address
  // are tested by hand first.
  if (Address(0) != kAbsent) {
    m_reg->Read(m_base_address + 0x2C, &v);
    m_reg->Read(m_base_address + 0x30, &v);
  }
  for (unsigned int row : {10u, 11u})
    Read(row, &v);
  return 1;
}

int ZYNGen7_AcquisitionPD::Reset() {
  if (!GateDataValidGlobal(false) || !ArmGlobal(false))
    return 0;
  // The second limit matters because SetParameters can accept more channels than the family has,
  // and a setter would then fail on the first extra channel and with it the whole reset.
  for (unsigned int c = 1; c <= m_nof_channels && c <= m_family.max_channels; ++c)
    if (!SetTriggerDelay(c, 0) || !SetTriggerEdge(c, 1) || !ArmChannel(c, false) || !EnableAcquisitionLogic(c, false))
      return 0;
  return 1;
}
