#include "ZYN6Modules/ZYN6_Acquisition.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr long kMaxValue = 4294967295L;
enum Strobe : unsigned int { kRecordLength = 0, kRecords = 1, kDelay = 2, kAcquired = 3, kStatus = 4, kRearm = 5 };
} // namespace

int ZYN6_Acquisition::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  if (nof_channels > zyn::kAcquisitionMaxChannels)
    return 0;
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

bool ZYN6_Acquisition::CheckChannel(const char* function, int line, unsigned int channel) {
  if (ValidChannel(channel))
    return true;
  Log(function, line, "Invalid target channel %u.\n", channel);
  return false;
}

int ZYN6_Acquisition::Strobe(unsigned int channel, unsigned int bit) {
  return WriteChannel(m_family.rows.strobe, channel, ~(1u << bit), 0) &&
         WriteChannel(m_family.rows.strobe, channel, ~(1u << bit), 1u << bit);
}

int ZYN6_Acquisition::Update(int row, unsigned int channel, unsigned int strobe_bit, unsigned int value) {
  return WriteChannel(row, channel, 0, value) && Strobe(channel, strobe_bit);
}

int ZYN6_Acquisition::EnableAutoRearm(unsigned int channel, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableAutoRearm");
  return CheckChannel("EnableAutoRearm", __LINE__, channel) ? ControlBit(channel, m_family.bits.auto_rearm, on) : 0;
}

int ZYN6_Acquisition::EnableInfiniteNumberOfRecords(unsigned int channel, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInfiniteNumberOfRecords");
  return CheckChannel("EnableInfiniteNumberOfRecords", __LINE__, channel)
             ? ControlBit(channel, m_family.bits.infinite_records, on)
             : 0;
}

int ZYN6_Acquisition::EnableInfiniteRecordLength(unsigned int channel, bool on) {
  GENMOD_BOUND_OR_FAIL("EnableInfiniteRecordLength");
  return CheckChannel("EnableInfiniteRecordLength", __LINE__, channel)
             ? ControlBit(channel, m_family.bits.infinite_length, on)
             : 0;
}

int ZYN6_Acquisition::ValidateRecordLength(unsigned int channel, long length, bool multiple) {
  if (!CheckChannel("ValidateRecordLength", __LINE__, channel))
    return 0;
  if (length == -1)
    return 1;
  // Every length below is divided by the parallel count.
  if (m_parallel == 0) {
    Error("ValidateRecordLength", __LINE__, "Module not set up correctly, the number of parallel samples is 0.\n");
    return 0;
  }
  if (length < long(m_parallel) || length > kMaxValue) {
    Log("ValidateRecordLength", __LINE__,
        "Invalid record length '%ld' for channel %d, valid range is [%u, %u] and the value specifying an infinite "
        "record '%d'.\n",
        length, int(channel), m_parallel, 4294967295u, -1);
    return 0;
  }
  if (multiple && length % m_parallel != 0) {
    Log("ValidateRecordLength", __LINE__, "Invalid record length '%ld' for channel %d, the value must be a multiple of %u.\n",
        length, int(channel), m_parallel);
    return 0;
  }
  return 1;
}

int ZYN6_Acquisition::SetRecordLength(unsigned int channel, long length, bool multiple) {
  GENMOD_BOUND_OR_FAIL("SetRecordLength");
  if (!ValidateRecordLength(channel, length, multiple))
    return 0;
  if (m_parallel == 0) {
    Error("SetRecordLength", __LINE__, "Module not set up correctly, the number of parallel samples is 0.\n");
    return 0;
  }
  // 32-bit on purpose: -1 wraps to a register value of 0.
  const unsigned int words = (unsigned(length) + m_parallel - 1) / m_parallel;
  if (!Update(m_family.rows.record_length, channel, kRecordLength, words) ||
      !ControlBit(channel, m_family.bits.infinite_length, length == -1))
    return 0;
  m_length[channel - 1] = length;
  return 1;
}

int ZYN6_Acquisition::ValidateNumberOfRecords(unsigned int channel, long records) {
  if (!CheckChannel("ValidateNumberOfRecords", __LINE__, channel))
    return 0;
  if (records < -1 || records > kMaxValue) {
    Log("ValidateNumberOfRecords", __LINE__,
        "Invalid number of records '%ld', valid range is [0, %u] and the value specifying an infinite number of "
        "records '%d'.\n",
        records, 4294967295u, -1);
    return 0;
  }
  return 1;
}

int ZYN6_Acquisition::SetNumberOfRecords(unsigned int channel, long records) {
  GENMOD_BOUND_OR_FAIL("SetNumberOfRecords");
  if (!ValidateNumberOfRecords(channel, records) ||
      !Update(m_family.rows.records, channel, kRecords, unsigned(records)) ||
      !ControlBit(channel, m_family.bits.infinite_records, records == -1))
    return 0;
  m_nof_records[channel - 1] = records;
  return 1;
}

int ZYN6_Acquisition::ValidateTriggerDelay(unsigned int channel, long delay) {
  if (!CheckChannel("ValidateTriggerDelay", __LINE__, channel))
    return 0;
  if (delay < 0 || delay > kMaxValue) {
    Log("ValidateTriggerDelay", __LINE__, "Trigger delay out of range. The valid range is [0,%u].\n", 4294967295u);
    return 0;
  }
  if (m_parallel == 0) {
    Error("ValidateTriggerDelay", __LINE__, "Module not set up correctly, the number of parallel samples is 0.\n");
    return 0;
  }
  if (delay % m_parallel != 0) {
    Log("ValidateTriggerDelay", __LINE__, "The trigger delay (%ld) has be a multiple of %u.\n", delay, m_parallel);
    return 0;
  }
  return 1;
}

int ZYN6_Acquisition::SetTriggerDelay(unsigned int channel, long delay) {
  GENMOD_BOUND_OR_FAIL("SetTriggerDelay");
  if (!ValidateTriggerDelay(channel, delay))
    return 0;
  const unsigned int words = unsigned(delay / m_parallel);
  if (!Update(m_family.rows.delay, channel, kDelay, words) ||
      !ControlBit(channel, m_family.bits.delay_used, words != 0))
    return 0;
  m_trigger_delay[channel - 1] = delay;
  return 1;
}

int ZYN6_Acquisition::SetPretrigRearmCycles(unsigned int channel, unsigned int cycles) {
  GENMOD_BOUND_OR_FAIL("SetPretrigRearmCycles");
  if (!CheckChannel("SetPretrigRearmCycles", __LINE__, channel))
    return 0;
  return Update(m_family.rows.pretrig_rearm, channel, kRearm, cycles) &&
         ControlBit(channel, m_family.bits.pretrig_rearm, cycles != 0);
}

int ZYN6_Acquisition::GetAcquiredRecords(unsigned int channel, long& records) {
  GENMOD_BOUND_OR_FAIL("GetAcquiredRecords");
  unsigned int v = 0;
  if (!CheckChannel("GetAcquiredRecords", __LINE__, channel) || !Strobe(channel, kAcquired) ||
      !ReadChannel(m_family.rows.acquired, channel, &v))
    return 0;
  records = long(v);
  return 1;
}

int ZYN6_Acquisition::GetStatus(unsigned int channel, unsigned int* status) {
  GENMOD_BOUND_OR_FAIL("GetStatus");
  if (!CheckChannel("GetStatus", __LINE__, channel))
    return 0;
  if (status == nullptr) {
    Error("GetStatus", __LINE__, "Invalid reference to memory.\n");
    return 0;
  }
  if (!Strobe(channel, kStatus) || !ReadChannel(m_family.rows.status, channel, status)) {
    Log("GetStatus", __LINE__, "Failed to read out status for channel %u.\n", channel);
    return 0;
  }
  return 1;
}

int ZYN6_Acquisition::GetDebugEventCounters(unsigned int channel, unsigned int* low, unsigned int* high) {
  GENMOD_BOUND_OR_FAIL("GetDebugEventCounters");
  if (!CheckChannel("GetDebugEventCounters", __LINE__, channel))
    return 0;
  if (low == nullptr || high == nullptr) {
    Error("GetDebugEventCounters", __LINE__, "Invalid reference to memory.\n");
    return 0;
  }
  unsigned int v = 0;
  if (!ReadChannel(m_family.rows.debug_events, channel, &v)) {
    Log("GetDebugEventCounters", __LINE__, "Failed to read out event debug counters for channel %u.\n", channel);
    return 0;
  }
  *low = v & 0xFFFF;
  *high = v >> 16;
  return 1;
}

// The getters answer what the board holds, not what the last set asked:
// a set that failed part way, or a flag written on its own, shows.
int ZYN6_Acquisition::GetRecordLength(unsigned int channel, long& length) {
  GENMOD_BOUND_OR_FAIL("GetRecordLength");
  unsigned int words = 0;
  bool infinite = false;
  if (!CheckChannel("GetRecordLength", __LINE__, channel) ||
      !ReadControlBit(channel, m_family.bits.infinite_length, infinite) ||
      !ReadChannel(m_family.rows.record_length, channel, &words))
    return 0;
  if (infinite) {
    length = -1;
    return 1;
  }
  // The register counts whole bus words; the length set keeps its samples
  // when it is the one the board holds.
  const long cached = m_length[channel - 1];
  const uint64_t cached_words = m_parallel == 0 || cached < 0 ? 0 : (uint64_t(cached) + m_parallel - 1) / m_parallel;
  length = cached_words == words ? cached : long(uint64_t(words) * m_parallel);
  return 1;
}

int ZYN6_Acquisition::GetNumberOfRecords(unsigned int channel, long& records) {
  GENMOD_BOUND_OR_FAIL("GetNumberOfRecords");
  unsigned int count = 0;
  bool infinite = false;
  if (!CheckChannel("GetNumberOfRecords", __LINE__, channel) ||
      !ReadControlBit(channel, m_family.bits.infinite_records, infinite) ||
      !ReadChannel(m_family.rows.records, channel, &count))
    return 0;
  records = infinite ? -1 : long(count);
  return 1;
}

int ZYN6_Acquisition::GetTriggerDelay(unsigned int channel, long& delay) {
  if (!ValidChannel(channel)) {
    Log("GetTriggerDelay", __LINE__, "Invalid channel ID: %u.\n", channel);
    return 0;
  }
  delay = m_trigger_delay[channel - 1];
  return 1;
}

int ZYN6_Acquisition::Reset() {
  if (!GateDataValidGlobal(false) || !ArmGlobal(false))
    return 0;
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!SetTriggerDelay(c, 0) || !ArmChannel(c, false) || !EnableAcquisitionLogic(c, false) ||
        !EnableAutoRearm(c, false))
      return 0;
  return 1;
}
