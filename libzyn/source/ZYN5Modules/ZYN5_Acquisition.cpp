/*
 * Programs the acquisition registers of one module through row and bit tables that the base class
 * holds in m_family. Callers number channels from 1, while the arrays here are indexed from 0.
 * SetParameters comes first: it sets the channel count and the per-channel divisors that turn
 * sample counts into hardware words. SetDataFormat changes a divisor later and rewrites a stored
 * record length to match. Setters update their cached value after the register writes succeed, so
 * a failed call leaves the old value in the cache.
 */
#include "ZYN5Modules/ZYN5_Acquisition.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kZyn5DumpRegisters = 33;
constexpr int kEventsA = 4;
constexpr int kEventsB = 5;

// Rounds up, so a partly filled word still counts: 100 samples at 32 per word give 131 / 32 = 4.
// The sum is formed in 64 bits because value + divisor - 1 could wrap in 32. A zero divisor yields
// 0 instead of a division fault.
unsigned int CeilDiv(unsigned int value, unsigned int divisor) {
  return divisor == 0 ? 0 : unsigned((uint64_t(value) + divisor - 1) / divisor);
}
} // namespace

ZYN5_Acquisition::ZYN5_Acquisition(GenMod_Register* reg, ZYNTraceLogger* logger)
    : AcquisitionModule(reg, logger, acq::kZYN5) {
  m_nof_registers = kZyn5DumpRegisters;
}

// Rejected arguments leave the earlier setup untouched. A null array is accepted only together
// with zero channels.
int ZYN5_Acquisition::SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples) {
  if (nof_channels > zyn::kAcquisitionMaxChannels || (nof_channels != 0 && parallel_samples == nullptr))
    return 0;
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  // Each channel starts with the full parallel count as its divisor; SetDataFormat may lower it
  // afterwards.
  for (unsigned int c = 0; c < nof_channels; ++c)
    m_divisor[c] = parallel_samples[c];
  return 1;
}

int ZYN5_Acquisition::SetTriggerEdge(unsigned int channel, unsigned int edge) {
  return SetControl("SetTriggerEdge", __LINE__, channel, m_family.bits.edge, edge != 0);
}

// The hardware counts the delay in words, so the request is rounded up. With a divisor of 16, a
// delay of 100 becomes 7 words and m_delay holds 112, the delay really applied. A result of zero
// words also clears the delay_used bit.
int ZYN5_Acquisition::SetTriggerDelay(unsigned int channel, unsigned int delay) {
  GENMOD_BOUND_OR_FAIL("SetTriggerDelay");
  if (!ValidChannel(channel))
    return 0;
  const unsigned int d = m_divisor[channel - 1];
  const unsigned int words = CeilDiv(delay, d);
  if (!WriteChannel(m_family.rows.delay, channel, 0, words) ||
      !ControlBit(channel, m_family.bits.delay_used, words != 0))
    return 0;
  m_delay[channel - 1] = words * d;
  return 1;
}

int ZYN5_Acquisition::EnableInfiniteNumberOfRecords(unsigned int channel, bool on) {
  return SetControl("EnableInfiniteNumberOfRecords", __LINE__, channel, m_family.bits.infinite_records, on);
}

// The count 0xFFFFFFFF doubles as the request for endless records. Any other count clears the
// infinite_records bit, which undoes an earlier EnableInfiniteNumberOfRecords(channel, true).
int ZYN5_Acquisition::SetNumberOfRecords(unsigned int channel, unsigned int records) {
  GENMOD_BOUND_OR_FAIL("SetNumberOfRecords");
  if (!ValidChannel(channel) || !WriteChannel(m_family.rows.records, channel, 0, records) ||
      !ControlBit(channel, m_family.bits.infinite_records, records == 0xFFFFFFFFu))
    return 0;
  m_records[channel - 1] = records;
  return 1;
}

// The register takes only on or off; the number itself lives in m_variable_length, where
// GetVariableLength finds it.
int ZYN5_Acquisition::SetVariableLength(unsigned int channel, unsigned int value) {
  GENMOD_BOUND_OR_FAIL("SetVariableLength");
  if (!ValidChannel(channel) || !ControlBit(channel, m_family.bits.variable_length, value != 0))
    return 0;
  m_variable_length[channel - 1] = value;
  return 1;
}

int ZYN5_Acquisition::SetTriggerCombining(unsigned int channel, unsigned int value) {
  return SetControl("SetTriggerCombining", __LINE__, channel, m_family.bits.combining, value != 0);
}

int ZYN5_Acquisition::EnableInfiniteRecordLength(unsigned int channel, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInfiniteRecordLength");
  if (!ValidChannel(channel))
    return 0;
  // Before version 0.3 switching the feature off counts as done without a register access. Reset
  // depends on this, since it switches the feature off for each channel.
  if (!VersionGreaterOrEqual(0, 3)) {
    if (!on)
      return 1;
    Error("EnableInfiniteRecordLength", __LINE__, "Firmware is too old to support continuous streaming.\n");
    return 0;
  }
  return ControlBit(channel, m_family.bits.infinite_length, on);
}

int ZYN5_Acquisition::SetRecordLength(unsigned int channel, unsigned int length) {
  GENMOD_BOUND_OR_FAIL("SetRecordLength");
  if (!ValidChannel(channel) ||
      !WriteChannel(m_family.rows.record_length, channel, 0, CeilDiv(length, m_divisor[channel - 1])))
    return 0;
  // Keeps the length in samples as requested, not rounded, so that SetDataFormat can work out the
  // word count again with a new divisor.
  m_record_length[channel - 1] = length;
  return 1;
}

int ZYN5_Acquisition::SetDataFormat(unsigned int channel, unsigned int format) {
  if (!ValidChannel(channel))
    return 0;
  const unsigned int c = channel - 1;
  // Formats 2 and 3 keep the full parallel count and 4 halves it: 32 parallel samples give 32 / (4
  // / 2) = 16 per word. Formats 0 and 1 give divisor 0, which CeilDiv turns into zero words.
  const unsigned int divisor = format < 2 ? 0 : m_parallel[c] / (format / 2);
  const bool changed = divisor != m_divisor[c];
  // Must be stored before SetRecordLength runs, because that call reads the divisor from here. A
  // length of 0 means none was set, so there is nothing to rewrite.
  m_divisor[c] = divisor;
  if (changed && m_record_length[c] != 0)
    return SetRecordLength(channel, m_record_length[c]);
  return 1;
}

int ZYN5_Acquisition::GetInfiniteRecordLengthEnabled(unsigned int channel, bool& on) {
  GENMOD_BOUND_OR_FAIL("GetInfiniteRecordLengthEnabled");
  return ValidChannel(channel) ? ReadControlBit(channel, m_family.bits.infinite_length, on) : 0;
}

int ZYN5_Acquisition::GetInfiniteNumberOfRecordsEnabled(unsigned int channel, bool& on) {
  GENMOD_BOUND_OR_FAIL("GetInfiniteNumberOfRecordsEnabled");
  return ValidChannel(channel) ? ReadControlBit(channel, m_family.bits.infinite_records, on) : 0;
}

int ZYN5_Acquisition::GetVariableLength(unsigned int channel, unsigned int* value) {
  if (!ValidChannel(channel)) {
    Log("GetVariableLength", __LINE__, "Invalid channel ID: %u", channel);
    return 0;
  }
  if (value)
    *value = m_variable_length[channel - 1];
  return 1;
}

int ZYN5_Acquisition::GetEventCounters(unsigned int* a, unsigned int* b, unsigned int* d) {
  GENMOD_BOUND_OR_FAIL("GetEventCounters");
  unsigned int ra = 0, rb = 0;
  Read(kEventsA, &ra);
  Read(kEventsB, &rb);
  if (a)
    *a = (ra >> 15) & 0xFFFF;
  if (b)
    *b = ra & 0xFFFF;
  if (d)
    *d = rb & 0xFFFF;
  return 1;
}

int ZYN5_Acquisition::Debug() {
  GENMOD_BOUND_OR_FAIL("Debug");
  unsigned int v = 0;
  for (unsigned int row : {9u, 6u, 8u, 10u, 7u})
    Read(row, &v);
  // These two reads add byte offsets to the base address themselves instead of going through a
  // row, hence the separate test that the module is present.
  if (Address(0) != zyn::kModuleAbsent) {
    m_reg->Read(m_base_address + 0x2C, &v);
    m_reg->Read(m_base_address + 0x30, &v);
  }
  for (unsigned int row : {12u, 13u})
    Read(row, &v);
  return 1;
}

// Data valid is gated off and the module disarmed before any channel is touched. The gate opens
// again only when every channel was reset, so a failure midway returns 0 with the gate still
// closed.
int ZYN5_Acquisition::Reset() {
  if (!GateDataValidGlobal(false) || !ArmGlobal(false))
    return 0;
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!SetTriggerDelay(c, 0) || !SetTriggerEdge(c, 1) || !ArmChannel(c, false) ||
        !EnableInfiniteRecordLength(c, false) || !EnableAcquisitionLogic(c, false) || !SetVariableLength(c, 0))
      return 0;
  return GateDataValidGlobal(true);
}
