#include "ZYN6Modules/ZYN6_DataTrig.h"

#include "ZYNConstants.h"

#include <cmath>

using namespace datatrig;

namespace {
constexpr unsigned int kGateCount = kCount, kCountLimit = kCountValue, kAux = R(0x60), kSyncOut = R(0x64),
                       kDaisy = R(0x68), kDaisyStrobes = R(0x6C), kDaisyLevel = R(0x70), kDaisyHysteresis = R(0x74),
                       kDaisyPulse = R(0x78), kDaisyStatus = R(0x7C), kPortEnables = R(0x88), kBlockSource = R(0x8C),
                       kSeedLow = R(0x90), kSeedHigh = R(0x94);
constexpr unsigned int kIdelayMaxTap = 31;

unsigned int IdelayTap(unsigned int line, double step) {
  const double v = line * step + 0.5;
  // Limited before the conversion, which a slow clock would overflow.
  return v >= kIdelayMaxTap ? kIdelayMaxTap : unsigned(v);
}
} // namespace

ZYN6_DataTrig::ZYN6_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_DataTrig(reg, logger, kZYN6) {}

int ZYN6_DataTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  if (!DisableOutputBuffer(2, true) || !EnableSYNCGPIOControl(1, false) || !Enable10MRefSYNCOut(false))
    return 0;
  return VersionGreaterOrEqual(3, 5) ? DaisyChainEnableOutput(false) : 1;
}

int ZYN6_DataTrig::GetAuxTrigger(unsigned int& source) {
  GENMOD_BOUND_OR_FAIL("GetAuxTrigger");
  if (!Read(kAux, &source))
    return 0;
  source &= 0xF;
  return 1;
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

int ZYN6_DataTrig::Enable10MRefSYNCOut(bool on) {
  if (on && !EnableSYNCGPIOControl(1, false))
    return 0;
  return WriteBit(kSyncOut, 0, on);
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
