// On-board waveform averaging of the Gen5 models: the algorithm FPGA adds
// triggered waveforms into 32-bit sums that arrive as one stream transfer.
#include "ZYNV5.h"
#include "gen56/Gen5Log.h"

#include "hwif/HWIF.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr unsigned int kControl = 0x2C00;
constexpr unsigned int kSamples = 0x2C01;
constexpr unsigned int kWaveforms = 0x2C02;
constexpr unsigned int kPretrig = 0x2C03;
constexpr unsigned int kHoldoff = 0x2C04;
constexpr unsigned int kWait = 0x2C05;
constexpr unsigned int kStatus = 0x2C10;
constexpr unsigned int kCounter = 0x2C11;
constexpr unsigned int kControl2 = 0x2E00;
constexpr unsigned int kWaitCopy = 0x2E01;

constexpr unsigned int kMaxWaveforms = 65535;
constexpr unsigned int kMaxCycles = 16384;
constexpr unsigned int kMaxPretrig = 505;
constexpr unsigned int kMaxHoldoff = 65535;
} // namespace

ZYNV5::WfaModel ZYNV5::Wfa() {
  switch (GetZYNType()) {
  case 517:
    return {2, 25, true, 50, 1};
  case 509:
    return {2, 25, true, 1000, 0};
  default:
    return {4, 22, false, 1000, 1};
  }
}

// The first flag found wins, in the order 0x04, 0x08, 0x10. With none of them the wait is 10, the
// same as for 0x08.
unsigned int ZYNV5::WfaReadoutWait(unsigned int flags) {
  if (flags & 0x04)
    return Wfa().wait_short;
  if (flags & 0x08)
    return 10;
  if (flags & 0x10)
    return Wfa().wait_long;
  return 10;
}

bool ZYNV5::WfaSizes(uint64_t cycles, bool one_channel, unsigned int& count, unsigned int& bytes) {
  // Two sums per cycle of one channel, four of two (or of the one-channel
  // models' four samples); four bytes each.
  const uint64_t values = cycles * (one_channel ? 2 : 4);
  // At the 16384-cycle limit four values per cycle give 65536 sums and 262144 bytes. On false,
  // count and bytes stay untouched.
  if (values * 4 > UINT32_MAX)
    return false;
  count = unsigned(values);
  bytes = unsigned(values * 4);
  return true;
}

// Reached before any register is written, so the flags and count of an earlier set-up stay in
// force beside its registers.
int ZYNV5::WfaBadSetup() {
  m_logger->UpdateErrorCode(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, __FILE__, "WaveformAveragingSetup", __LINE__);
  return 0;
}

// Zeroed flags lack 0x40, so after a failed set-up WaveformAveragingGetWaveform refuses to read.
int ZYNV5::WfaStore(bool ok, unsigned int flags, unsigned int count) {
  m_wfa_flags = ok ? flags : 0;
  m_wfa_count = ok ? count : 0;
  m_setup_valid = 1;
  return ok ? 1 : 0;
}

int ZYNV5::WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples,
                                  unsigned int nof_pretrig_samples, unsigned int nof_holdoff_samples,
                                  unsigned int flags) {
  const WfaModel m = Wfa();
  const unsigned int cycles = nof_samples / m.samples_per_cycle;
  // Widened to 64 bits so that a huge request cannot wrap below the limit. The offset counts
  // towards the 505 cycles: 100 samples on a one-channel model give 25 + 22 = 47.
  const uint64_t pretrig = uint64_t(nof_pretrig_samples / m.samples_per_cycle) + m.pretrig_offset;
  const uint64_t holdoff = uint64_t(nof_holdoff_samples / m.samples_per_cycle) + 1;
  const bool one_channel = m.two_channels && (flags & 0x300) != 0;
  unsigned int count = 0, bytes = 0;
  // The engine adds whole cycles: a tail of samples would silently be left out.
  if (nof_samples % m.samples_per_cycle != 0) {
    G56_LOG(kLogError, "Waveform length %u is not a multiple of %u samples.\n", nof_samples, m.samples_per_cycle);
    return WfaBadSetup();
  }
  // Flags 0x20 and 0x80 exclude each other, and so do 0x100 and 0x200 on two-channel models.
  // WfaSizes stands last, so it runs on a cycle count already in range.
  if (nof_waveforms < 1 || nof_waveforms > kMaxWaveforms || cycles < 1 || cycles > kMaxCycles ||
      pretrig > kMaxPretrig || holdoff > kMaxHoldoff || (flags & 0xA0) == 0xA0 ||
      (m.two_channels && (flags & 0x300) == 0x300) || !WfaSizes(cycles, one_channel, count, bytes))
    return WfaBadSetup();
  const unsigned int wait = WfaReadoutWait(flags);
  // Keep mask 0 replaces the whole register. The chain stops at the first failed write, and the
  // registers written before it keep their new values.
  bool ok = WriteAlgoRegister(kWaveforms, 0, nof_waveforms) && WriteAlgoRegister(kSamples, 0, cycles) &&
            WriteAlgoRegister(kHoldoff, 0, unsigned(holdoff)) && WriteAlgoRegister(kPretrig, 0, unsigned(pretrig)) &&
            WriteAlgoRegister(kWait, 0, wait) && WriteAlgoRegister(kWaitCopy, 0, wait);
  // Flag 0x40 selects readout through WaveformAveragingGetWaveform; each of the two buffers holds
  // a complete set of sums.
  if (ok && (flags & 0x40))
    ok = SetTransferBuffers(2, bytes) != 0;
  if (!WfaStore(ok, flags, count))
    return 0;
  if (GetZYNType() == 326)
    return WfaBit(1, true) != 0 ? 1 : 0;
  return 1;
}

int ZYNV5::WaveformAveragingArm() {
  const unsigned int f = m_wfa_flags;
  // Control bit 0 goes low first and is raised only by the last line, so every setting in between
  // is written while it is low. The two TRIG_SETUP_ADDR writes pulse bits 16 and 18 together.
  const bool started = WfaBit(0, false) && WfaBit(1, true) && TrigSetupBit(16, false) &&
                       WriteNamed("TRIG_SETUP_ADDR", 0xFFFAFFFF, 0x50000) &&
                       WriteNamed("TRIG_SETUP_ADDR", 0xFFFAFFFF, 0);
  if (!started) {
    if (f & 0x20)
      SetDataFormat(0);
    return 0;
  }
  if (f & 0x20) {
    SetDataFormat(0);
    if (!WfaBit(5, true) || !TrigSetupBit(17, true))
      return 0;
  } else if (!WfaBit(5, false)) {
    return 0;
  }
  if (!WfaBit(10, false))
    return 0;
  // Flag 0x80 sets control bit 2. Without it the bit is cleared, and the ZYN509 also needs a
  // low-to-high edge on trigger set-up bit 0.
  if (f & 0x80) {
    if (!WfaBit(2, true))
      return 0;
  } else if (!WfaBit(2, false) || (GetZYNType() == 509 && (!TrigSetupBit(0, false) || !TrigSetupBit(0, true)))) {
    return 0;
  }
  // Flag 0x400 lives in two registers, control bit 9 and bit 1 of the second control register,
  // which must agree.
  const bool bit9 = (f & 0x400) != 0;
  if (!WfaBit(9, bit9) || !WriteAlgoRegister(kControl2, ~2u, bit9 ? 2u : 0))
    return 0;
  if (Wfa().two_channels) {
    // Flag 0x100 sets bit 7 and 0x200 sets bit 6. With neither flag both bits are cleared, which
    // removes the choice of an earlier run.
    const unsigned int lanes = (f & 0x100) ? 0x80 : (f & 0x200) ? 0x40 : 0;
    if (!WriteAlgoRegister(kControl, 0xFFFFFF3F, lanes))
      return 0;
  }
  return WfaBit(0, true) != 0 ? 1 : 0;
}

int ZYNV5::WaveformAveragingDisarm() {
  return WfaBit(0, false) && WfaBit(1, false) && WriteAlgoRegister(kControl2, ~2u, 0) ? 1 : 0;
}

// Format 3 selects 32-bit samples, the width of the sums. Raising and lowering control bit 3 then
// starts the readout.
int ZYNV5::WaveformAveragingStartReadout() {
  SetDataFormat(3);
  return TrigSetupBit(17, false) && WfaBit(3, true) && WfaBit(3, false) ? 1 : 0;
}

bool ZYNV5::WfaCopy(void* sums) { return CopyStream(sums, uint64_t(m_wfa_count) * 4); }

// Before the engine has added its waveforms the readout would hand out
// sums that no trigger made.
bool ZYNV5::WfaComplete() {
  if ((unsigned(ReadAlgoRegister(kStatus)) & 1) != 0)
    return true;
  G56_LOG(kLogError, "The waveform average is not complete; wait for its status before reading it.\n");
  return false;
}

int ZYNV5::WaveformAveragingGetWaveform(int* sums) {
  const ReadTurn read(*this, "WaveformAveragingGetWaveform");
  if (!read.entered())
    return 0;
  if (sums == nullptr)
    return 0;
  // An average not complete yet is refused with the run left going.
  if ((m_wfa_flags & 0x40) && !WfaComplete())
    return 0;
  // The stream is opened and armed before bit 3 is pulsed, so the receiving side is ready when the
  // sums start to flow. Any failing step ends the chain and leads to the full clean-up below.
  const bool ok = (m_wfa_flags & 0x40) && SetDataFormat(3) && TrigSetupBit(17, false) &&
                  SetStreamStatus(7) && ArmTrigger() && WfaBit(3, true) && WfaBit(3, false) && CollectDataNextPage() &&
                  WfaCopy(sums);
  if (!ok) {
    SetStreamStatus(0);
    DisarmTrigger();
    SetDataFormat(0);
    return 0;
  }
  // Two separate statements, because joining the calls with && would skip the disarm whenever
  // stopping the stream failed.
  const bool stopped = SetStreamStatus(0) != 0;
  const bool disarmed = DisarmTrigger() != 0;
  if (stopped && disarmed)
    return SetDataFormat(0) != 0 ? 1 : 0;
  SetDataFormat(0);
  return 0;
}

int ZYNV5::WaveformAveragingGetStatus(unsigned char* status0, unsigned int* count, unsigned char* status1) {
  const unsigned int status = unsigned(ReadAlgoRegister(kStatus));
  if (status0 != nullptr)
    *status0 = status & 1;
  // Bit 1 is passed on in place, so status1 receives 0 or 2; test it for non-zero, not for 1.
  if (status1 != nullptr)
    *status1 = status & 2;
  if (count != nullptr)
    *count = unsigned(ReadAlgoRegister(kCounter));
  return 1;
}

// WaveformAveragingArm clears bit 10 again before it starts a run.
int ZYNV5::WaveformAveragingShutdown() { return WfaBit(10, true); }
