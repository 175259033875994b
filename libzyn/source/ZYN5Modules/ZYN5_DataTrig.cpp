/*
 * Drives the ZYN5 trigger module through its registers: trigger and PPS outputs, time stamps,
 * trigger blocking, delays, IDELAY lines, the clock reference generator, frame sync and the DTP
 * unit. Many methods check the firmware version first, because registers and features differ
 * between versions, and chain their writes with && so that the first failure stops the rest.
 * Little state is kept between calls: ResetTriggerIO measures m_taps_per_ps, which
 * WriteTriggerIdelayValue needs to turn picoseconds into taps, so the reset has to come first, as
 * it does in SetupTriggerIdelays. SetExternalTriggerDelay records the delay it wrote in
 * m_delay_compensation.
 */
#include "ZYN5Modules/ZYN5_DataTrig.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cmath>
#include <cstdint>
#include <limits>

using namespace datatrig;

namespace {
// UpdateEntriesAndSetPending reaches the eight DTP entries by adding 0 to 7 to kDtpEntry0; they
// take up the 0x20 up to kDtpEnable, so no other register fits in between.
constexpr unsigned int kClockRef = R(0x2C), kFrameLen = R(0x54), kFrameSetting = R(0x58), kSyncDelay = R(0x5C),
                       kMasks = R(0x60), kExtSyncLow = R(0x68), kExtSyncHigh = R(0x6C), kBlockSource = R(0x74),
                       kDtpEntry0 = R(0x78), kDtpEnable = R(0x98), kDtpPending = R(0x9C), kDtpReset = R(0xA0),
                       kDtpSourceUpdate = R(0xA4), kDtpSource = R(0xA8), kDtpAverages = R(0xAC), kTsLow = R(0xB0),
                       kTsHigh = R(0xB4), kRefPhase = R(0xB8), kRefInteger = R(0xBC), kRefFraction = R(0xC0),
                       kRefWidths = R(0xC4);
// Indexed by the edge argument of SetupFrameSync: edge 0 writes code 2, edge 1 writes 1 and edge 2
// writes 3. The range check there must match the length of this table.
constexpr unsigned int kFrameSyncEdgeCodes[3] = {2, 1, 3};
// Largest value of the nine-bit tap field (0x1FF). WriteTriggerIdelayValue passes one more than
// this to have an impossible delay refused.
constexpr unsigned int kMaxIdelayTap = 511;
// Largest distance, in taps, that WriteTriggerIdelayTap moves a line with one load.
constexpr unsigned int kIdelayStep = 8;

// The case for 64 and more is needed because shifting a 64-bit value by its full width is
// undefined; LowMask(4) gives 0xF.
unsigned long long LowMask(unsigned int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
// Euclid's algorithm: Gcd(10, 4) goes through (4, 2) to (2, 0) and returns 2. A zero b returns a
// unchanged.
unsigned int Gcd(unsigned int a, unsigned int b) {
  while (b != 0) {
    const unsigned int t = a % b;
    a = b;
    b = t;
  }
  return a;
}
} // namespace

ZYN5_DataTrig::ZYN5_DataTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_DataTrig(reg, logger, kZYN5) {}

int ZYN5_DataTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

// Triggers 0 and 12 leave through an output buffer, which is switched together with the enable
// bit; if the buffer call fails, kTrigout is not written. Trigger 12 needs firmware 4.3 and
// trigger 13 needs 5.0.
int ZYN5_DataTrig::TrigoutEnable(int trignum, bool enable) {
  GENMOD_BOUND_OR_FAIL("TrigoutEnable");
  if (trignum == 13) {
    if (!VersionGreaterOrEqual(5, 0)) {
      ZYN56_ERROR("TrigoutEnable", "Trigger number %d not supported by the current firmware, needs v5.0.\n", trignum);
      return 0;
    }
    return WriteBit(kTrigout, 10, enable);
  }
  if (trignum == 0)
    return DisableOutputBuffer(1, !enable) && WriteBit(kTrigout, 10, enable);
  if (trignum == 12) {
    if (!VersionGreaterOrEqual(4, 3)) {
      ZYN56_ERROR("TrigoutEnable", "Using SYNC as trigger output is supported from trigger module v4.3 and up.\n");
      return 0;
    }
    return DisableOutputBuffer(2, !enable) && WriteBit(kTrigout, 6, enable);
  }
  if (trignum < 0 || trignum > 13) {
    ZYN56_ERROR("TrigoutEnable", "Unsupported trignum: %d\n", trignum);
    return trignum < 0 ? 0 : 1;
  }
  // The other triggers use bit 25 of kTrigout plus a mask bit. Triggers 1 to 8 map to bits 8 to 15
  // of kMasks, so trignum 3 switches bit 10.
  if (!WriteBit(kTrigout, 25, enable))
    return 0;
  return WriteBit(kMasks, trignum <= 8 ? unsigned(trignum) + 7 : 8, enable);
}

int ZYN5_DataTrig::EnablePPSOut(unsigned int trignum, bool on) {
  GENMOD_BOUND_OR_FAIL("EnablePPSOut");
  if (!VersionGreaterOrEqual(4, 5)) {
    ZYN56_ERROR("EnablePPSOut", "PPS output is supported from trigger module v4.4 and up.\n");
    return 0;
  }
  if (trignum == 0)
    return WriteBit(kTrigout, 5, on);
  // Only trigger 0 has a PPS bit, so switching PPS off elsewhere succeeds without a register
  // write.
  if (!on)
    return 1;
  ZYN56_ERROR("EnablePPSOut", "PPS output is only supported on TRIG connector.\n");
  return 0;
}

int ZYN5_DataTrig::GetTimestampSyncCount(unsigned int* count) {
  GENMOD_BOUND_OR_FAIL("GetTimestampSyncCount");
  if (!VersionGreaterOrEqual(4, 6)) {
    ZYN56_ERROR("GetTimestampSyncCount", "GetTimestampSyncCount() is not supported by the current firmware.\n");
    return 0;
  }
  if (!count) {
    ZYN56_ERROR("GetTimestampSyncCount", "Invalid reference to memory\n");
    return 0;
  }
  return Read(kCount, count);
}

int ZYN5_DataTrig::GetTimestampValue(unsigned long long* value) {
  GENMOD_BOUND_OR_FAIL("GetTimestampValue");
  if (!VersionGreaterOrEqual(5, 3)) {
    ZYN56_ERROR("GetTimestampValue", "Module version does not support GetTimestampValue.\n");
    return 0;
  }
  if (!value)
    return 0;
  unsigned int high = 0, low = 0;
  // The strobe has to come before the reads, and neither half is read if it fails. The value is
  // stored even after a failure, so callers must look at the return value before using it.
  const int ok = Strobe(kControl, 17) && Read(kTsHigh, &high) && Read(kTsLow, &low);
  *value = (unsigned long long)high << 32 | low;
  return ok;
}

int ZYN5_DataTrig::GetExtSyncTime(unsigned long long* time) {
  GENMOD_BOUND_OR_FAIL("GetExtSyncTime");
  if (!VersionGreaterOrEqual(4, 5)) {
    ZYN56_ERROR("GetExtSyncTime", "Get external timestamp is supported from DataTrig v4.4 and up.\n");
    return 0;
  }
  if (!time)
    return 0;
  unsigned int low = 0, high = 0;
  // Unlike GetTimestampValue, a failed read here leaves the caller's variable untouched.
  if (!Read(kExtSyncLow, &low) || !Read(kExtSyncHigh, &high)) {
    ZYN56_ERROR("GetExtSyncTime", "Failed to read timestamp value.\n");
    return 0;
  }
  *time = (unsigned long long)high << 32 | low;
  return 1;
}

// Validates mode and source against the firmware version, then writes mode, source, window length
// and count settings in that order. The window length matters only for modes 1 and 3, and
// count_value only when bits 8 to 15 of source are non-zero.
int ZYN5_DataTrig::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window_length,
                                        unsigned int count_value) {
  static const char* const fn = "SetupTriggerBlocking";
  GENMOD_BOUND_OR_FAIL(fn);
  if (!ValidateInit())
    return 0;
  // A bad mode only clears ok at first, so that an unsupported source is still reported in the
  // same call; the return after the source checks then keeps the mode and source fields from being
  // written.
  int ok = 1;
  if (!VersionGreaterOrEqual(3, 4)) {
    if (mode == 3) {
      ZYN56_ERROR(fn,
                  "Unsupported trigger blocking mode %u. The inverse window mode requires v3.4 of the trigger "
                  "module.\n",
                  mode);
      ok = 0;
    } else if (mode > 3) {
      ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
      ok = 0;
    }
  } else if (!VersionGreaterOrEqual(4, 1)) {
    if (mode == 4) {
      ZYN56_ERROR(fn,
                  "Unsupported trigger blocking mode %u. The disable trigger blocking function requires v4.1 of "
                  "the trigger module.\n",
                  mode);
      ok = 0;
    } else if (mode > 4) {
      ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
      ok = 0;
    }
  } else if (mode > 4) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking mode %u.\n", mode);
    ok = 0;
  } else if (mode == 4) {
    // Mode 4 switches blocking off: it clears the enable bit, disarms and returns, so source,
    // window and count are ignored.
    return WriteBit(kControl, 28, false) && DisarmTriggerBlocking();
  } else {
    ok = WriteBit(kControl, 28, true);
  }

  // The source argument packs two values. For example, 0x0402 means count setting 4 on source 2,
  // while 0x0002 is source 2 without counting.
  const unsigned int count_setting = (source >> 8) & 0xFF;
  const unsigned int low_source = source & 0xFF;
  unsigned int field = low_source;
  if (count_setting != 0) {
    if (!VersionGreaterOrEqual(3, 4)) {
      ZYN56_ERROR(fn, "The digitizer firmware does not support the trigger count blocking feature. Version >= 3.4 of "
                      "the trigger module is required.\n");
      return 0;
    }
    // With counting, the block source field holds 3 and the real source goes to kCounter further
    // down.
    field = 3;
  } else if (low_source > 10) {
    ZYN56_ERROR(fn, "Unsupported trigger blocking source.\n");
    return 0;
  } else if (low_source > 2 && !VersionGreaterOrEqual(5, 0)) {
    ZYN56_ERROR(fn, "Trigger blocking source not supported by firmware. Requires DataTrig IP v5.0 or later.\n");
    return 0;
  }
  if (!ok)
    return 0;
  // Mode 4 has already returned or been refused, so the mask keeps modes 0 to 3 as they are.
  if (!WriteField(kControl, 22, 23, mode & 3))
    return 0;
  // Sources go up to 10 from firmware 5.0 on, which needs the four-bit field in kBlockSource;
  // older firmware has two bits in kControl.
  if (!(VersionGreaterOrEqual(5, 0) ? WriteField(kBlockSource, 0, 3, field) : WriteField(kControl, 20, 21, field)))
    return 0;
  if ((mode == 1 || mode == 3) && !WriteTriggerBlockingWindowLength(window_length))
    return 0;
  // The count setting is stored less one: source 0x0402 writes 2 to bits 0 to 3 and 3 to bits 4 to
  // 7.
  if (count_setting != 0 && !(WriteField(kCounter, 0, 3, low_source) && WriteField(kCounter, 4, 7, count_setting - 1) &&
                              Write(kCountValue, 0, count_value)))
    return 0;
  ZYN56_TRACE(fn, "SetupTriggerBlocking(%u, %u, %lu, %u).\n", mode, source, window_length, count_value);
  return 1;
}

int ZYN5_DataTrig::DisarmTriggerBlocking() {
  GENMOD_BOUND_OR_FAIL("DisarmTriggerBlocking");
  return WriteBit(kControl, 19, false) && WriteBit(kCounter, 8, true);
}

unsigned int ZYN5_DataTrig::GetTriggerBlockingGateCount() {
  GENMOD_BOUND_OR_FAIL("GetTriggerBlockingGateCount");
  if (VersionGreaterOrEqual(4, 6)) {
    ZYN56_ERROR("GetTriggerBlockingGateCount", "GetTriggerBlockingGateCount() is deprecated in the current firmware. "
                                               "Please use GetTimestampSyncCount() instead.\n");
    return 0;
  }
  // A failed read also returns 0, so callers can't tell it from a count of zero.
  unsigned int v = 0;
  return Read(kCount, &v) ? v : 0;
}

int ZYN5_DataTrig::SetExternalTriggerDelay(unsigned int cycles) {
  const unsigned int max = VersionGreaterOrEqual(4, 0) ? 256 : 63;
  if (cycles > max) {
    ZYN56_ERROR("SetExternalTriggerDelay", "SetExternalTriggerBlocking does not support %u number of cycles.\n",
                cycles);
    return 0;
  }
  // The register holds cycles less one, so 256 becomes 255 and still fits the eight bits. Delays
  // of 0 and 1 both write 0.
  const unsigned int value = cycles == 0 ? 0 : cycles - 1;
  // A failed write keeps the compensation of the delay still in the module.
  if (!WriteField(kExtDelay, 0, 7, value))
    return 0;
  m_delay_compensation = value;
  return 1;
}

int ZYN5_DataTrig::SetSyncTriggerDelay(unsigned int cycles) {
  if (!AssertInitialized()) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "SetSyncTriggerDelay", __LINE__);
    return 0;
  }
  if (!VersionGreaterOrEqual(4, 0)) {
    ZYN56_ERROR("SetSyncTriggerDelay", "Setting sync delay not supported in this firmware revision.\n");
    return 0;
  }
  if (cycles > 256) {
    ZYN56_ERROR("SetSyncTriggerDelay", "SetSyncTriggerBlocking does not support %u number of cycles.\n", cycles);
    return 0;
  }
  // The largest delay, 256, is written as 255 to fit the eight-bit field.
  return WriteField(kSyncDelay, 0, 7, cycles >= 2 ? cycles - 1 : cycles);
}

// Resets the delay lines, waits for them to report ready and then measures the tap scale. The
// scale is updated even when an earlier step failed; the return value covers the reset and the
// ready wait, not the tap reads.
int ZYN5_DataTrig::ResetTriggerIO(int port) {
  if (port != 1)
    return 0;
  int ok = 1;
  // From firmware 5.5 on, bit 31 of this register switches the clock reference generator off and
  // on, so it is pulsed as a reset only on older firmware.
  if (!VersionGreaterOrEqual(5, 5))
    ok = Pulse(kClockRef, 31);
  if (ok)
    ok = Pulse(kIdelay, 31);
  unsigned int v = 0;
  // Polls bit 28 with a pause between reads. After a failed read no more are tried and v keeps its
  // last value, so the check after the loop decides.
  for (unsigned int round = 0; round < zyn::kZyn5IdelayCtrlReadyPolls; ++round) {
    if (ok)
      ok = Read(kIdelay, &v);
    if ((v >> 28) & 1u)
      break;
    zyn::clock().SleepMs(zyn::kZyn5IdelayCtrlReadyPollMs);
  }
  if (!((v >> 28) & 1u)) {
    ZYN56_ERROR("ResetTriggerIO", "Idelayctrl not RDY.\n");
    ok = 0;
  }
  // Averages the tap difference of 16 line pairs, each counted as 1200 ps apart. If each even line
  // reads 240 taps more than its odd neighbour, the result is 0.2 taps per ps, or 5 ps per tap.
  float taps_per_ps = 0.0f;
  for (int k = 0; k < 16; ++k) {
    unsigned int a = 0, b = 0;
    ReadTriggerIdelayTap(1, 2 * k, &a);
    ReadTriggerIdelayTap(1, 2 * k + 1, &b);
    // The taps are unsigned, so they are converted before subtracting; otherwise a pair with a < b
    // would wrap to a huge value.
    taps_per_ps += float(int(a) - int(b)) / 1200.0f / 16.0f;
  }
  m_taps_per_ps = taps_per_ps;
  ZYN56_INFO("ResetTriggerIO", "Taps per picosecond: %.2f\n", double(taps_per_ps));
  // Lines that read alike measure no taps at all.
  const double ps_per_tap = taps_per_ps != 0.0f ? 1.0 / double(taps_per_ps) : std::numeric_limits<double>::infinity();
  ZYN56_INFO("ResetTriggerIO", "Picoseconds per tap: %.2f\n", ps_per_tap);
  return ok;
}

// Selects the line, raises bit 30 for the read and drops it again. The tap comes from bits 14 to
// 22, and is stored as 0 when it could not be read. The tap pointer may be null.
int ZYN5_DataTrig::ReadTriggerIdelayTap(int port, int line, unsigned int* tap) {
  if (port != 1)
    return 0;
  unsigned int v = 0;
  bool read = false;
  int ok = WriteField(kIdelay, 0, 4, unsigned(line)) && WriteBit(kIdelay, 30, true);
  if (ok)
    ok = read = Read(kIdelay, &v) != 0;
  if (ok)
    ok = WriteBit(kIdelay, 30, false);
  if (tap)
    *tap = read ? (v >> 14) & 0x1FF : 0;
  return ok;
}

// Moves a line to its target in steps and reads the tap back after each load, so the loop follows
// where the line really is. Returns 1 only once the tap read back equals the target and bit 30 is
// cleared.
int ZYN5_DataTrig::WriteTriggerIdelayTap(int port, int line, unsigned int target) {
  if (port != 1)
    return 0;
  unsigned int v = 0;
  if (!WriteField(kIdelay, 0, 4, unsigned(line)) || !WriteBit(kIdelay, 30, true) || !Read(kIdelay, &v))
    return 0;
  if (target > kMaxIdelayTap)
    return 0;
  unsigned int current = (v >> 14) & 0x1FF;
  for (unsigned int loads = 0; current != target; ++loads) {
    // A tap that has not arrived after enough loads to cross the whole line
    // does not move.
    if (loads == zyn::kZyn5IdelayMaxLoads) {
      ZYN56_ERROR("WriteTriggerIdelayTap", "Timeout while moving IDELAY tap of line %d to %u, the tap stays at %u.\n",
                  line, target, current);
      WriteBit(kIdelay, 30, false);
      return 0;
    }
    const int diff = int(target) - int(current);
    // Steps by at most kIdelayStep, and the last step lands exactly on the target: from 100 to 120
    // the line goes through 108 and 116.
    const unsigned int next = diff > int(kIdelayStep)    ? current + kIdelayStep
                              : diff < -int(kIdelayStep) ? current - kIdelayStep
                                                         : target;
    // The new tap must be in its field before bit 29 is pulsed to load it.
    if (!WriteField(kIdelay, 5, 13, next) || !WriteBit(kIdelay, 29, true) || !WriteBit(kIdelay, 29, false))
      return 0;
    if (!Read(kIdelay, &v))
      return 0;
    current = (v >> 14) & 0x1FF;
  }
  return WriteBit(kIdelay, 30, false);
}

int ZYN5_DataTrig::WriteTriggerIdelayValue(int port, int line, float picoseconds) {
  if (port != 1)
    return 0;
  // Adding 0.5 rounds to the nearest tap: at 0.2 taps per ps, 100 ps gives 20.5 and so tap 20. The
  // scale is 0 until ResetTriggerIO has run, which would turn each finite delay into tap 0.
  const float t = picoseconds * m_taps_per_ps + 0.5f;
  // Outside the line's taps (or not a number) the tap write refuses it.
  const unsigned int tap = t >= 0.0f && t < 4096.0f ? unsigned(t) : kMaxIdelayTap + 1;
  return WriteTriggerIdelayTap(1, line, tap);
}

int ZYN5_DataTrig::SetupTriggerIdelays(double) {
  GENMOD_BOUND_OR_FAIL("SetupTriggerIdelays");
  ResetTriggerIO(1);
  for (int i = 0; i < 32; ++i)
    WriteTriggerIdelayValue(1, i, 25.0f * float(i));
  return 1;
}

int ZYN5_DataTrig::Enable50psMode(bool on) {
  GENMOD_BOUND_OR_FAIL("Enable50psMode");
  if (on && !Supports50psMode()) {
    ZYN56_ERROR("Enable50psMode", "The 50ps external trigger sampling mode is not supported with this firmware.\n");
    return 0;
  }
  return WriteBit(kCal, 29, on);
}

// The bit is a disable bit: setting it stops the generator and clearing it starts it. Firmware
// before 5.5 gets 0 and no write.
int ZYN5_DataTrig::DisableClockReferenceGenerator() {
  GENMOD_BOUND_OR_FAIL("DisableClockReferenceGenerator");
  return VersionGreaterOrEqual(5, 5) ? WriteBit(kClockRef, 31, true) : 0;
}

int ZYN5_DataTrig::EnableClockReferenceGenerator() {
  GENMOD_BOUND_OR_FAIL("EnableClockReferenceGenerator");
  return VersionGreaterOrEqual(5, 5) ? WriteBit(kClockRef, 31, false) : 0;
}

int ZYN5_DataTrig::IsClockReferenceSynchronized(bool& synced) {
  GENMOD_BOUND_OR_FAIL("IsClockReferenceSynchronized");
  unsigned int v = 0;
  // On failure synced keeps the caller's value.
  if (!VersionGreaterOrEqual(5, 5) || !Read(kClockRef, &v))
    return 0;
  synced = ((v >> 30) & 1u) != 0;
  return 1;
}

int ZYN5_DataTrig::GetClockReferenceCounterWidths(int& fraction_bits, int& integer_bits, int& phase_bits) {
  GENMOD_BOUND_OR_FAIL("GetClockReferenceCounterWidths");
  unsigned int v = 0;
  if (!VersionGreaterOrEqual(5, 5) || !Read(kRefWidths, &v))
    return 0;
  // One byte per width, from the lowest: integer, fraction, phase. A value of 0x081004 means 4
  // integer, 16 fraction and 8 phase bits.
  integer_bits = int(v & 0xFF);
  fraction_bits = int((v >> 8) & 0xFF);
  phase_bits = int((v >> 16) & 0xFF);
  return 1;
}

// Turns ref_div / clock_div into a fixed-point cycle count and a phase count, checks both against
// the counter widths read from the module, and only then writes. The ratio must be at least 2, so
// that the count less one is at least 1.
int ZYN5_DataTrig::SetupClockReferenceGenerator(int ref_div, int clock_div) {
  static const char* const fn = "SetupClockReferenceGenerator";
  GENMOD_BOUND_OR_FAIL(fn);
  if (!VersionGreaterOrEqual(5, 5))
    return 0;
  // Negative dividers are refused with the zero ones: they have no ratio.
  if (ref_div <= 0 || clock_div <= 0 || ref_div < 2 * clock_div) {
    ZYN56_ERROR(fn, "Invalid clock reference dividers: ref_div = %d, clock_div = %d (internal error).\n", ref_div,
                clock_div);
    return 0;
  }
  int f = 0, i = 0, p = 0;
  if (!GetClockReferenceCounterWidths(f, i, p)) {
    ZYN56_ERROR(fn, "Failed to read clock reference counter widths (internal error).\n");
    return 0;
  }
  // For 5/2 with 16 fraction bits this is 1.5 * 65536 = 98304, which is split below into integer 1
  // and fraction 32768.
  const double ratio = (double(ref_div) / clock_div - 1.0) * std::ldexp(1.0, f);
  // The constant rounds to 2^64 as a double. Saturating there avoids an undefined conversion, and
  // the range check tests ratio again because a 64-bit mask would let the saturated value through.
  const unsigned long long reset = ratio >= 18446744073709551615.0 ? ~0ull : (unsigned long long)ratio;
  const unsigned int g = Gcd(unsigned(ref_div), unsigned(clock_div));
  // The phase count is the reduced ref_div less one: 10/4 reduces to 5/2 and gives 4.
  const unsigned int phase = unsigned(ref_div) / g - 1;
  ZYN56_INFO(fn, "Clock reference ratio: (%d/%d - 1) * 2**%d = 0x%llx (gcd %d).\n", ref_div, clock_div, f, reset,
             int(g));
  ZYN56_INFO(fn, "Clock reference phase counter: %u.\n", phase);
  const unsigned long long max_reset = LowMask(unsigned(f + i));
  if (reset > max_reset || ratio >= 18446744073709551616.0) {
    ZYN56_ERROR(fn, "Invalid cycle_counter_reset_value = %llu. Maximum supported: %llu (internal error).\n", reset,
                max_reset);
    return 0;
  }
  const unsigned long long max_phase = LowMask(unsigned(p));
  if (phase > max_phase) {
    ZYN56_ERROR(fn, "Invalid phase_reset_cycles = %u. Maximum supported: %u (internal error).\n", phase,
                unsigned(max_phase));
    return 0;
  }
  // Shifting by 64 or more is undefined; with that many fraction bits no integer part is left.
  const unsigned long long integer = f >= 64 ? 0 : reset >> f;
  const unsigned int fraction = unsigned(reset & LowMask(unsigned(f)));
  ZYN56_TRACE(fn, "Clock reference values: cycle counters: %u, %u, phase counter: %u.\n", unsigned(integer), fraction,
              phase);
  // The generator is stopped while its three registers change and started last. If a write fails,
  // it stays stopped.
  return DisableClockReferenceGenerator() && Write(kRefFraction, 0, fraction) &&
         Write(kRefInteger, 0, unsigned(integer & 0xFFFFFFFFu)) && Write(kRefPhase, 0, phase) &&
         EnableClockReferenceGenerator();
}

int ZYN5_DataTrig::SetupFrameSync(unsigned int length, unsigned int setting, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetupFrameSync");
  if (!Write(kFrameLen, 0, length) || !Write(kFrameSetting, 0, setting))
    return 0;
  if (edge > 2) {
    ZYN56_ERROR("SetupFrameSync", "SetupFrameSync: Unrecognised edge %u\n", edge);
    return 0;
  }
  return WriteField(kTrigout, 29, 30, kFrameSyncEdgeCodes[edge]);
}

int ZYN5_DataTrig::EnableFrameSync(int enable) {
  GENMOD_BOUND_OR_FAIL("EnableFrameSync");
  if (enable == 0)
    return WriteBit(kTrigout, 28, false);
  // Frame sync uses the same output buffer as trigger 12, so the buffer is switched on before the
  // frame sync bit. Disabling leaves the buffer as it is.
  return DisableOutputBuffer(2, false) && WriteBit(kTrigout, 28, true);
}

int ZYN5_DataTrig::SetDTPEnable(bool enable) {
  if (!WriteBit(kDtpEnable, 0, enable))
    return 0;
  // Switching the unit off also pulses its reset; switching it on does not.
  return enable ? 1 : Pulse(kDtpReset, 0);
}

// The caller must pass eight entries. The pending bit is set only after all of them are written,
// so a failed write does not mark a partial table as pending.
int ZYN5_DataTrig::UpdateEntriesAndSetPending(unsigned int* entries) {
  if (!entries)
    return 0;
  for (unsigned int i = 0; i < 8; ++i)
    if (!Write(kDtpEntry0 + i, 0, entries[i]))
      return 0;
  return WriteBit(kDtpPending, 0, true);
}

int ZYN5_DataTrig::SetDTPNumAvg(unsigned int count) { return Write(kDtpAverages, 0, count); }

int ZYN5_DataTrig::SetDTPInputSource(unsigned int source) {
  return Write(kDtpSourceUpdate, 0, 1) && Write(kDtpSource, 0, source);
}

int ZYN5_DataTrig::ReadDTPPendingReg(unsigned int* value) { return value ? Read(kDtpPending, value) : 0; }
