// The RXT23's waveform averaging: the firmware adds triggered waveforms of
// both channels into 32-bit sums. Firmware from revision 25118 on has the
// current interface (Wfa*), which the older calls map onto; earlier firmware
// is driven through the same registers by the older calls themselves.
#include "special/RXT23.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "gen56/Gen5Log.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {
constexpr char kControl[] = "WFA_CONTROL_ADDR";
constexpr char kStatus[] = "WFA_STATUS_ADDR";
constexpr char kTrigSetup[] = "TRIG_SETUP_ADDR";
constexpr char kDebug[] = "WFA_DEBUG_COUNTER_CTRL_ADDR";
constexpr unsigned kChannels = 2;
constexpr unsigned kMaxSamples = 32768;
constexpr unsigned kMaxPretrig = 512;
constexpr unsigned kStep = 4;
constexpr unsigned kLegacyMaxWaveforms = 65535;
constexpr unsigned kLegacyMaxCycles = 8192;
constexpr unsigned kLegacyMaxPretrigCycles = 502;
constexpr unsigned kLegacyMaxHoldoff = 65535;
// Legacy set-up flags.
constexpr unsigned kHoldoffNoExtra = 0x02, kWaitFast = 0x04, kWaitMedium = 0x08, kWaitSlow = 0x10;
constexpr unsigned kFormatZero = 0x20, kHostReadout = 0x40, kAutoRearm = 0x80, kReadoutOnly = 0x300;
constexpr unsigned kImmediate = 0x400;
} // namespace

// Every failed set-up check: error 0x5001 and its message at ERROR.
#define WFA_BAD(...) (G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD), G56_LOG(kLogError, __VA_ARGS__), 0)

int RXT23::WfaSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig,
                    unsigned int nof_holdoff, unsigned int readout_wait, unsigned int trigger_mode,
                    unsigned int trigger_edge, unsigned int nof_triggers, unsigned int arm_mode,
                    unsigned int readout_mode, unsigned int acc_mode) {
  if (!WfaCurrent())
    return WFA_BAD("Firmware revision %d is not supported by this function!\n", int(Revision()));
  const bool cleared = WriteNamed(kControl, 0, 0) != 0;
  const unsigned packet = IsPCIeDevice() ? 128 : 512;
  if (nof_samples % kStep != 0)
    return WFA_BAD("Waveform length for should be in steps of 4 samples!\n");
  if (uint64_t(nof_samples) * kChannels * 4 % packet != 0)
    return WFA_BAD("Waveform size in bytes (%d * 4) is not modulo interface minimum packet size %d!\n",
                   int(nof_samples), int(packet));
  if (nof_waveforms == 0)
    return WFA_BAD("Invalid number of waveforms %d. Valid range is: 1..2^32.\n", 0);
  if (nof_samples < kStep || nof_samples > kMaxSamples)
    return WFA_BAD("Waveform length should not exceed 8192*4 = 32768 samples.\n");
  if (nof_pretrig % kStep != 0)
    return WFA_BAD("Number of pretigger samples must be in steps of %d samples!\n", int(kStep));
  if (nof_pretrig > kMaxPretrig)
    return WFA_BAD("Pretrigger length should not exceed 128*%d = 512 samples.\n", int(kStep));
  if (nof_holdoff % kStep != 0)
    return WFA_BAD("Number of holdoff samples must be in steps of %d samples!\n", int(kStep));
  if (trigger_edge > 1)
    return WFA_BAD("Trigger edge must be either 0 = Negative Flank or 1 = Positive Flank.\n");
  if (arm_mode > 1)
    return WFA_BAD("WFA Arm mode can only be either 0 or 1!\n");
  if (readout_mode > 1)
    return WFA_BAD("WFA Readout mode can only be either 0 or 1!\n");
  if (readout_mode == 1 && arm_mode == 0)
    return WFA_BAD("Immediate readout mode is only available in auto re-arm mode!\n");
  if (readout_mode == 1 && arm_mode == 1 && m_is_usb)
    return WFA_BAD("Immediate readout mode on USB will cause overflow!\n");
  if (!cleared)
    return 0;
  const bool ok = WfaAccMode(acc_mode) && WfaSetTriggerMode(trigger_mode) && WfaSetTriggerEdge(trigger_edge) &&
                  WfaSetNumberOfTriggers(nof_triggers) && WfaSetArmMode(arm_mode) && WfaSetReadoutMode(readout_mode) &&
                  WriteNamed("WFA_NOFWAVEFORMS_ADDR", 0, nof_waveforms) &&
                  WriteNamed("WFA_NOFSAMPLECYCLES_ADDR", 0, nof_samples / kStep) &&
                  WriteNamed("WFA_NOFPRETRIGCYCLES_ADDR", 0, nof_pretrig / kStep) &&
                  WriteNamed("WFA_NOFHOLDOFFCYCLES_ADDR", 0, nof_holdoff / kStep) &&
                  WfaSetReadoutWaitCycles(readout_wait) && SetBit(kControl, 1);
  return ok ? 1 : 0;
}

int RXT23::WfaAccMode(unsigned int mode) {
  if (mode > 1) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    G56_LOG(kLogError, "ERROR: Invalid Accumulation mode %d! (Valid value: 0 or 1)\n", int(mode));
    return 0;
  }
  return WriteField(kControl, 6, 1, mode);
}

int RXT23::WfaSetTriggerMode(unsigned int mode) {
  int written = 0;
  if (mode >= 1 && mode <= 4) {
    written = WriteField(kControl, 27, 4, mode);
    if (mode == 4)
      SetConfigurationTrig(65, 1, 0);
  } else {
    written = WriteNamed(kControl, 0, 1);
  }
  return written ? SetTriggerMode(int(mode)) : 0;
}

int RXT23::WfaSetTriggerEdge(unsigned int edge) {
  const bool external = SetExternTrigEdge(1) != 0;
  return WriteField(kControl, 31, 1, edge) && external ? 1 : 0;
}

int RXT23::WfaSetNumberOfTriggers(unsigned int n) { return WriteNamed("WFA_TRIGGER_COUNTER_CTRL_ADDR", 0, n); }

int RXT23::WfaSetArmMode(unsigned int mode) { return mode > 1 ? 0 : WriteField(kControl, 2, 1, mode); }

int RXT23::WfaSetReadoutMode(unsigned int mode) { return mode > 1 ? 0 : WriteField(kControl, 3, 1, mode); }

int RXT23::WfaSetReadoutWaitCycles(unsigned int n) { return WriteNamed("WFA_NOFREADOUTWAITCYCLES_ADDR", 0, n); }

int RXT23::WfaArm() { return ClearBit(kControl, 0) && SetBit(kControl, 1) && SetBit(kControl, 0) ? 1 : 0; }

int RXT23::WfaGetWaveform() { return PulseBit(kControl, 4); }

int RXT23::WfaShutdown() { return SetBit(kControl, 5) && SetTriggerMode(1) ? 1 : 0; }

int RXT23::WfaDisarm() {
  const bool written = ClearBit(kControl, 0) && ClearBit(kControl, 1);
  if (!GetStreamOverflow())
    return written ? 1 : 0;
  G56_LOG(kLogWarning, "Streaming overflow detected! Calling ResetDevice(3).\n");
  const bool reset = ResetDevice(3) != 0;
  return written && reset ? 1 : 0;
}

int RXT23::WfaGetStatus(unsigned int* status_0_1, unsigned int* status_2_3, unsigned int* overflow,
                        unsigned int* status_8_9, unsigned int* sync_error, unsigned int* count_16_31) {
  const unsigned s = unsigned(ReadNamed(kStatus));
  if (status_0_1 != nullptr)
    *status_0_1 = s & 3;
  if (status_2_3 != nullptr)
    *status_2_3 = (s >> 2) & 3;
  if (sync_error != nullptr) {
    *sync_error = (s >> 10) & 1;
    if (*sync_error) {
      G56_LOG(kLogError, "Waveform Averaging channel sync error!\n");
      return 0;
    }
  }
  if (count_16_31 != nullptr)
    *count_16_31 = s >> 16;
  if (status_8_9 != nullptr)
    *status_8_9 = (s >> 8) & 3;
  if (overflow == nullptr)
    return 1;
  *overflow = ((s >> 4) & 0xF) << 1 | (GetStreamOverflow() ? 1u : 0u);
  static const char* const kOverflows[5] = {
      "Streaming Overflow!\n",
      "Channel A Waveform Average Output Fifo Overflow!\n",
      "Channel B Waveform Average Output Fifo Overflow!\n",
      "Channel A Waveform Average Accumulation Overflow!\n(Accumulation sum exceeds 32 bits)\n",
      "Channel B Waveform Average Accumulation Overflow!\n(Accumulation sum exceeds 32 bits)\n",
  };
  for (unsigned bit = 0; bit < 5; ++bit)
    if ((*overflow >> bit) & 1)
      G56_LOG(kLogWarning, "%s", kOverflows[bit]);
  return *overflow == 0 ? 1 : 0;
}

int RXT23::ConfigureWfaDebugCounter(unsigned int a, unsigned int b, unsigned int c, unsigned int d, int e) {
  return WriteNamed(kDebug, 0, 0) && WriteNamed(kDebug, 0, unsigned(e)) && WriteNamed(kDebug, 0xFFE7, a) &&
                 WriteNamed(kDebug, 0xFFF8, b) && WriteNamed(kDebug, 0xFF1F, c) && WriteNamed(kDebug, 0xFFFFFEFF, d) &&
                 SetBit(kDebug, 15)
             ? 1
             : 0;
}

// ---- The older interface ----

int RXT23::WfaKeep(bool ok, unsigned int flags, unsigned int samples) {
  m_wfa_flags = ok ? flags : 0;
  m_wfa_length = ok ? samples & ~3u : 0;
  m_setup_valid = 1;
  return ok ? 1 : 0;
}

int RXT23::WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig,
                                  unsigned int nof_holdoff, unsigned int flags) {
  if (!WfaCurrent())
    return LegacyWfaSetup(nof_waveforms, nof_samples, nof_pretrig, nof_holdoff, flags);
  if (flags & kReadoutOnly) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    return 0;
  }
  const unsigned wait = (flags & (kImmediate | kWaitFast)) ? 1
                        : (flags & kWaitMedium)            ? 100
                        : (flags & kWaitSlow)              ? 1000
                                                           : 1;
  unsigned arm_mode = 0;
  if (flags & kHostReadout) {
    const uint64_t bytes = uint64_t(nof_samples / 4) * 32;
    if (bytes > 0xFFFFFFFFull) {
      G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
      return WfaKeep(false, 0, 0);
    }
    if (!SetTransferBuffers(2, unsigned(bytes)))
      return WfaKeep(false, 0, 0);
    WfaKeep(true, flags, nof_samples);
  } else if (flags & kAutoRearm) {
    arm_mode = 1;
  } else {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    m_setup_valid = 1;
    return 0;
  }
  const int result = WfaSetup(nof_waveforms, nof_samples, nof_pretrig, nof_holdoff, wait, unsigned(m_trigger_mode),
                              unsigned(m_trig_edge), 0, arm_mode, (flags & kImmediate) ? 1 : 0, 1);
  m_setup_valid = 1;
  return result;
}

int RXT23::LegacyWfaSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig,
                          unsigned int nof_holdoff, unsigned int flags) {
  bool ok = WriteNamed(kControl, 0, 0) != 0;
  const uint64_t holdoff = uint64_t(nof_holdoff / 4) + 1 + ((flags & kHoldoffNoExtra) ? 0 : 1);
  if (nof_waveforms < 1 || nof_waveforms > kLegacyMaxWaveforms)
    return WFA_BAD("Number of waveforms out of range (1 <= N <= 65535)\n");
  if (nof_samples / 4 < 1 || nof_samples / 4 > kLegacyMaxCycles)
    return WFA_BAD("Number of samples per waveform out of range (1 <= N <= 32768)\n");
  if (nof_pretrig / 4 > kLegacyMaxPretrigCycles)
    return WFA_BAD("Pretrig out of range (must be lower than 505)\n");
  if (holdoff > kLegacyMaxHoldoff)
    return WFA_BAD("Holdoff counter out of range (must be lower than 65536)\n");
  if ((flags & (kFormatZero | kAutoRearm)) == (kFormatZero | kAutoRearm) || (flags & kReadoutOnly)) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    return 0;
  }
  if (flags & kImmediate) {
    if (IsPCIeDevice()) {
      G56_LOG(kLogWarning, "Immediate readout mode used. Readout speed flags will have no effect!\n");
      if (ok)
        ok = SetBit(kControl, 9) != 0;
    } else {
      G56_LOG(kLogWarning, "Immediate readout is only possible on P*Ie devices and in auto rearm mode!\n");
      G56_LOG(kLogWarning, "Automatically changing readout speed to SLOW...\n");
      flags |= kWaitSlow;
    }
  }
  const unsigned wait = (flags & kWaitFast) ? 1 : (flags & kWaitMedium) ? 100 : (flags & kWaitSlow) ? 1000 : 1;
  if (ok)
    ok = PulseBit("USB_SENDBATCH_ADDR", 1) && WriteNamed("WFA_NOFWAVEFORMS_ADDR", 0, nof_waveforms) &&
         WriteNamed("WFA_NOFSAMPLECYCLES_ADDR", 0, nof_samples / 4) &&
         WriteNamed("WFA_NOFHOLDOFFCYCLES_ADDR", 0, unsigned(holdoff)) &&
         WriteNamed("WFA_NOFPRETRIGCYCLES_ADDR", 0, nof_pretrig / 4 + 3) &&
         WriteNamed("WFA_NOFREADOUTWAITCYCLES_ADDR", 0, wait);
  if (flags & kHostReadout) {
    const unsigned bytes = nof_samples / 4 * 32;
    if (IsPCIeDevice() && nof_samples % 16 != 0) {
      G56_LOG(kLogError, "Buffer size (%d bytes) is not multiples of smalest PCIe package size (128 bytes)!\n",
              int(bytes));
      G56_LOG(kLogError, "Try waveform size in multiples of 16 samples (per channel) instead!\n");
      return WfaKeep(false, 0, 0);
    }
    if (!IsPCIeDevice() && nof_samples % 64 != 0) {
      G56_LOG(kLogError, "Buffer size (%d bytes) is not multiples of smalest USB package size (512 bytes)!\n",
              int(bytes));
      G56_LOG(kLogError, "Try waveform size in multiples of 64 samples (per channel) instead!\n");
      return WfaKeep(false, 0, 0);
    }
    if (!ok)
      return WfaKeep(false, 0, 0);
    ok = SetTransferBuffers(2, bytes) != 0;
  } else if (!ok) {
    return WfaKeep(false, 0, 0);
  }
  if (!ok)
    return WfaKeep(false, 0, 0);
  WfaKeep(true, flags, nof_samples);
  return SetBit(kControl, 1) ? 1 : 0;
}

int RXT23::WaveformAveragingArm() {
  if (WfaCurrent())
    return SetStreamStatus(7) && StartStreaming() && WfaArm() ? 1 : 0;
  return LegacyWfaArm();
}

int RXT23::LegacyWfaArm() {
  const unsigned f = m_wfa_flags;
  // The five writes are all issued.
  bool ok = ClearBit(kTrigSetup, 16) != 0;
  ok = SetBit("USB_SENDBATCH_ADDR", 1) && ok;
  ok = SetBit("PCIEDMA_CTRL_ADDR", 1) && ok;
  ok = ClearBit("USB_SENDBATCH_ADDR", 1) && ok;
  ok = ClearBit("PCIEDMA_CTRL_ADDR", 1) && ok;
  ok = ok && ClearBit(kControl, 10) && ClearBit(kControl, 0) && SetBit(kControl, 1) &&
       WriteNamed(kTrigSetup, ~0x50000u, 0x50000) && WriteNamed(kTrigSetup, ~0x50000u, 0);
  if (ok && (f & kFormatZero)) {
    SetDataFormat(0);
    ok = SetBit(kControl, 5) && SetBit(kTrigSetup, 17);
  } else if (ok) {
    ok = ClearBit(kControl, 5) != 0;
  } else if (f & kFormatZero) {
    SetDataFormat(0);
  }
  if (ok)
    ok = (f & kAutoRearm) ? SetBit(kControl, 2) != 0
                          : ClearBit(kControl, 2) && ClearBit(kTrigSetup, 0) && SetBit(kTrigSetup, 0);
  if (f & kReadoutOnly)
    G56_LOG(kLogError, "Readout-only flags not allowed on this digitizer.\n");
  if (!ok)
    return 0;
  const unsigned code = m_trigger_mode == 2 ? 0x02 : m_trigger_mode == 3 ? 0x04 : m_trigger_mode == 4 ? 0x08 : 0x01;
  return WriteField(kControl, 6, 2, 0) && WriteField(kControl, 24, 8, code) && SetBit(kControl, 0) ? 1 : 0;
}

int RXT23::WaveformAveragingGetWaveform(int* data) {
  const ReadTurn read(*this, "WaveformAveragingGetWaveform");
  if (!read.entered())
    return 0;
  if (data == nullptr)
    return 0;
  if (!(m_wfa_flags & kHostReadout)) {
    if (!WfaCurrent()) {
      SetStreamStatus(0);
      SetDataFormat(0);
    }
    return 0;
  }
  if (!WfaCurrent())
    return LegacyWfaGetWaveform(data);
  if (!SetDataFormat(3))
    return 0;
  // Bounded by the transfer time-out: a waveform that never becomes ready
  // would otherwise hold the caller for ever.
  unsigned timeout_ms = 0;
  if (m_hwif != nullptr)
    m_hwif->GetTransferTimeout(&timeout_ms);
  const uint64_t deadline = zyn::clock().NowNs() + uint64_t(timeout_ms) * 1000000ull;
  for (;;) {
    if (ReadsCancelled() || !WfaGetWaveform())
      return 0;
    if ((unsigned(ReadNamed(kStatus)) >> 2) & 3)
      break;
    if (zyn::clock().NowNs() >= deadline) {
      G56_LOG(kLogError, "No averaged waveform became ready within %u ms.\n", timeout_ms);
      return 0;
    }
    Pause(1);
  }
  return CollectDataNextPage() && CopyStream(data, uint64_t(m_wfa_length) * 8) ? 1 : 0;
}

int RXT23::LegacyWfaGetWaveform(int* data) {
  const ReadTurn read(*this, "LegacyWfaGetWaveform");
  if (!read.entered())
    return 0;
  const bool got = SetDataFormat(3) && ClearBit(kTrigSetup, 17) && SetStreamStatus(7) && StartStreaming() &&
                   PulseBit(kControl, 3) && CollectDataNextPage() && CopyStream(data, uint64_t(m_wfa_length) * 8);
  if (!got) {
    SetStreamStatus(0);
    SetDataFormat(0);
    return 0;
  }
  const bool cleared = ClearBit(kTrigSetup, 0) != 0;
  const bool stopped = SetStreamStatus(0) != 0;
  const int format = SetDataFormat(0);
  return cleared && stopped ? format : 0;
}

int RXT23::WaveformAveragingGetStatus(unsigned char* status_0_1, unsigned int* count_16_31, unsigned char* ready) {
  if (WfaCurrent()) {
    unsigned s01 = 0, s23 = 0, count = 0;
    const int result = WfaGetStatus(&s01, &s23, nullptr, nullptr, nullptr, &count);
    if (status_0_1 != nullptr)
      *status_0_1 = static_cast<unsigned char>(s01);
    if (ready != nullptr)
      *ready = static_cast<unsigned char>(s23);
    if (count_16_31 != nullptr)
      *count_16_31 = count;
    return result;
  }
  if (status_0_1 != nullptr)
    *status_0_1 = static_cast<unsigned char>(unsigned(ReadNamed(kStatus)) & 3);
  if (ready != nullptr)
    *ready = static_cast<unsigned char>(unsigned(ReadNamed(kStatus)) & 0x30);
  if (count_16_31 != nullptr)
    *count_16_31 = unsigned(ReadNamed(kStatus)) >> 16;
  return 1;
}

int RXT23::WaveformAveragingDisarm() {
  if (WfaCurrent())
    return WfaDisarm();
  return ClearBit(kControl, 0) && ClearBit(kControl, 1) ? 1 : 0;
}

int RXT23::WaveformAveragingShutdown() { return WfaCurrent() ? WfaShutdown() : SetBit(kControl, 10); }

int RXT23::WaveformAveragingStartReadout() {
  const bool format = SetDataFormat(3) != 0;
  return format && ClearBit(kTrigSetup, 17) && PulseBit(kControl, 3) ? 1 : 0;
}

// Blocks of four sums of A then four of B; each channel gets exactly
// nof_samples (a last, partial block fills only what remains).
int RXT23::WaveformAveragingParseDataStream(unsigned int nof_samples, int* stream, int** channels) {
  if (stream == nullptr || channels == nullptr || channels[0] == nullptr || channels[1] == nullptr)
    return 0;
  int* a = channels[0];
  int* b = channels[1];
  for (uint64_t at = 0; at < nof_samples; at += 4) {
    const size_t n = nof_samples - at < 4 ? size_t(nof_samples - at) : 4;
    const int* block = stream + at * 2;
    std::memcpy(a + at, block, n * sizeof(int));
    std::memcpy(b + at, block + 4, n * sizeof(int));
  }
  return 1;
}
