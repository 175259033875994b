// ZYN721 waveform averaging: the board sums triggered waveforms and hands
// one record of 32-bit sums per channel, in groups whose layout depends on
// the firmware revision and the number of channels.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {
constexpr unsigned kGroupLayoutRevision = 15679; // first revision with 32-word groups
constexpr unsigned kWideCountRevision = 11709;
constexpr unsigned kMaxPretrigCycles = 505;
constexpr unsigned kMaxHoldoffCycles = 65535;
// The flag bits a caller may combine. The two bits in kFlagsRefused make set-up fail.
constexpr unsigned kFlagHoldoff = 0x02, kFlagWaitShort = 0x04, kFlagWait10 = 0x08, kFlagWaitLong = 0x10;
constexpr unsigned kFlagNoFormat = 0x20, kFlagBuffers = 0x40, kFlagNoRearm = 0x80, kFlagsRefused = 0x300;
constexpr unsigned kFlagBit9 = 0x400;

// The channel each word of a group belongs to; its words reach the channel in group order.
struct GroupLayout {
  bool new_layout;
  unsigned channels;
  unsigned size;
  uint8_t channel[32];
};
// Rows are found by layout and channel count. In the older four-channel group word 0 belongs to
// channel 1, word 1 to channel 0 and word 8 to channel 3; in the newer one words 0 to 7 all belong
// to channel 0 and words 8 to 15 to channel 2.
constexpr GroupLayout kLayouts[] = {
    {true, 4, 32, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3}},
    {true, 2, 32, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
    {false, 4, 16, {1, 0, 1, 0, 1, 0, 1, 0, 3, 2, 3, 2, 3, 2, 3, 2}},
    {false, 2, 16, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
};

constexpr uint32_t kTriggerModeField[] = {0x01, 0x01, 0x02, 0x04, 0x08}; // by trigger mode 0-4
} // namespace

bool ZYN721::WfaBit(unsigned bit, bool set) {
  return (set ? SetBit("WFA_CONTROL_O_ADDR", bit) : ClearBit("WFA_CONTROL_O_ADDR", bit)) != 0;
}

bool ZYN721::TrigSetupBit(unsigned bit, bool set) {
  return (set ? SetBit("TRIG_SETUP_ADDR", bit) : ClearBit("TRIG_SETUP_ADDR", bit)) != 0;
}

// Forgets the set-up, so WaveformAveragingGetWaveform, which needs kFlagBuffers in the stored
// flags, refuses to run until a new one succeeds.
bool ZYN721::WfaFail() {
  m_wfa_flags = 0;
  m_wfa_length = 0;
  m_wfa_copy_bytes = 0;
  return false;
}

void ZYN721::SetWfaLimits() {
  m_wfa_max_waveforms = m_com_fpga_revision < kWideCountRevision ? 0xFFFF : 0x3FFFFFFF;
  m_wfa_max_cycles = 4096;
}

// Checks the request, converts samples to cycles, programs the counters and, with kFlagBuffers,
// sizes the transfer buffers. The flags and sizes stored here are what arming and readout work
// from later, so they are set together.
int ZYN721::WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples,
                                   unsigned int pretrig_samples, unsigned int holdoff_samples, unsigned int flags) {
  // A cycle carries 16 samples on each of 2 channels when interleaved, or 8 on each of 4, which
  // makes 32 samples in both cases.
  const unsigned t = Interleaved() ? 16 : 8, channels = Interleaved() ? 2 : 4;
  // The control register is zeroed before the arguments are judged, so a refused request also ends
  // whatever was armed.
  const bool cleared = WriteNamed("WFA_CONTROL_O_ADDR", 0, 0) != 0;
  const bool old = m_com_fpga_revision < kGroupLayoutRevision;
  const unsigned cycles = nof_samples / t;
  // Older firmware needs extra cycles added. With 8 samples per cycle, 80 pretrigger samples
  // become 13 cycles there and 10 on newer revisions. The holdoff gains 6, or 1 when kFlagHoldoff
  // is given.
  const uint64_t pretrig = uint64_t(pretrig_samples / t) + (old ? 3 : 0);
  const uint64_t holdoff = uint64_t(holdoff_samples / t) + (old ? ((flags & kFlagHoldoff) ? 1 : 6) : 0);
  // Fewer samples than one cycle are refused, which rules out a count of zero cycles.
  // kFlagNoFormat and kFlagNoRearm are each accepted alone but not together.
  if (nof_waveforms == 0 || nof_waveforms > m_wfa_max_waveforms || nof_samples < t || cycles > m_wfa_max_cycles ||
      pretrig > kMaxPretrigCycles || holdoff > kMaxHoldoffCycles ||
      (flags & (kFlagNoFormat | kFlagNoRearm)) == (kFlagNoFormat | kFlagNoRearm) || (flags & kFlagsRefused)) {
    G56_ERROR(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD);
    return 0;
  }
  // kFlagWaitShort wins over the others. The long wait applies only without kFlagWait10; both
  // together, or none of the three, give 10.
  const unsigned wait = (flags & kFlagWaitShort)                                   ? 1
                        : (flags & (kFlagWait10 | kFlagWaitLong)) == kFlagWaitLong ? 500
                                                                                    : 10;
  bool written = cleared && WriteNamed("WFA_NOFWAVEFORMS_O_ADDR", 0, nof_waveforms) &&
                 WriteNamed("WFA_NOFSAMPLECYCLES_O_ADDR", 0, cycles) &&
                 WriteNamed("WFA_NOFHOLDOFFCYCLES_O_ADDR", 0, unsigned(holdoff)) &&
                 WriteNamed("WFA_NOFPRETRIGCYCLES_O_ADDR", 0, unsigned(pretrig)) &&
                 WriteNamed("WFA_NOFREADOUTWAITCYCLES_O_ADDR", 0, wait);
  if (flags & kFlagBuffers) {
    // A cycle is always 128 bytes: 4 x 8 x 4 or 2 x 16 x 4. The PCIe condition therefore holds for
    // whole cycles, while USB needs a multiple of 4 cycles, that is 32 samples per channel with
    // four channels.
    const unsigned size = channels * t * cycles * 4;
    if (IsPCIeDevice()) {
      if (size % 128 != 0) {
        G56_LOG(kLogError, "Buffer size (%d bytes) is not multiples of smalest PCIe package size (128 bytes)!\n",
                int(size));
        G56_LOG(kLogError,
                "Try waveform size in multiples of 128/(number_of_channels*4) samples (per channel) instead!\n");
        written = false;
      }
    } else if (size % 512 != 0) {
      G56_LOG(kLogError, "Buffer size (%d bytes) is not multiples of smalest USB package size (512 bytes)!\n",
              int(size));
      G56_LOG(kLogError,
              "Try waveform size in multiples of 512/(number_of_channels*4) samples (per channel) instead!\n");
      written = false;
    }
    if (!written || !SetTransferBuffers(2, size))
      return WfaFail();
  } else {
    G56_LOG(kLogWarning,
            "Continuous WaveformAveraging is used! User is responsible for setting up transfer buffers correctly.\n");
    if (!written)
      return WfaFail();
  }
  // The length is rounded down to whole cycles. A request for 100 samples at 8 per cycle stores
  // 96, and the mismatch makes set-up return 0 below.
  m_wfa_length = cycles * t;
  m_wfa_copy_bytes = m_wfa_length * channels * 4;
  m_wfa_flags = flags;
  if (m_wfa_length != nof_samples) {
    G56_LOG(kLogError, "Waveforms length (%d samples) is not multiples of %d samples!\n", int(nof_samples), int(t));
    return 0;
  }
  if (!WfaBit(1, true))
    return 0;
  m_setup_valid = 1;
  return 1;
}

// Control bit 0 is dropped first and raised last, so format, rearming and trigger mode are all
// written while it is low. A failing step returns 0 and leaves it low.
int ZYN721::WaveformAveragingArm() {
  const unsigned f = m_wfa_flags;
  // TRIG_SETUP bit 16 is cleared and then set along with bit 18, so it goes through a low-to-high
  // change on every arming.
  if (!(WfaBit(0, false) && WfaBit(1, true) && TrigSetupBit(16, false) &&
        WriteNamed("TRIG_SETUP_ADDR", 0xFFFAFFFF, 0x50000))) {
    if (f & kFlagNoFormat)
      SetDataFormat(0);
    return 0;
  }
  const bool interleaving = WfaBit(8, Interleaved());
  if (f & kFlagNoFormat) {
    SetDataFormat(0);
    if (!interleaving || !WfaBit(5, true) || !TrigSetupBit(17, true))
      return 0;
  } else if (!interleaving || !WfaBit(5, false)) {
    return 0;
  }
  if (!WfaBit(10, false))
    return 0;
  if (f & kFlagNoRearm) {
    // With kFlagNoRearm control bit 2 is set and TRIG_SETUP bit 0 is left alone; otherwise that
    // bit is cleared and set again.
    if (!WfaBit(2, true))
      return 0;
  } else if (!WfaBit(2, false) || !TrigSetupBit(0, false) || !TrigSetupBit(0, true)) {
    return 0;
  }
  if (!WriteNamed("WFA_CONTROL_O_ADDR", ~0xC0u, 0) || !WfaBit(9, (f & kFlagBit9) != 0))
    return 0;
  // As an unsigned number a negative mode becomes huge and falls outside the table, like any mode
  // above 4, and takes field value 1. Mode 3 puts 0x04 into the top byte of the register.
  const unsigned mode = unsigned(m_trigger_mode);
  const uint32_t field = mode < sizeof kTriggerModeField / sizeof kTriggerModeField[0] ? kTriggerModeField[mode] : 1;
  if (!WriteNamed("WFA_CONTROL_O_ADDR", 0x00FFFFFF, field << 24))
    return 0;
  return WfaBit(0, true) ? 1 : 0;
}

// The data format is reset even if a register step failed. Success needs both the register steps
// and the format change.
int ZYN721::WaveformAveragingDisarm() {
  const bool ok = WfaBit(0, false) && WfaBit(1, false) && WriteNamed("TRIG_SETUP_ADDR", 0xFFFAFFFF, 0);
  const int format = SetDataFormat(0);
  return ok ? format : 0;
}

int ZYN721::WaveformAveragingStartReadout() {
  SetDataFormat(3);
  return TrigSetupBit(17, false) && WfaBit(3, true) && WfaBit(3, false) ? 1 : 0;
}

// Each pointer may be null. Every one that is given causes its own register read, so the three
// values need not belong to the same moment.
int ZYN721::WaveformAveragingGetStatus(unsigned char* state, unsigned int* count_field,
                                       unsigned char* channel_bits) {
  if (state != nullptr)
    *state = uint8_t(unsigned(ReadNamed("WFA_STATUS_ADDR1")) & 3);
  if (count_field != nullptr)
    *count_field = unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 16;
  if (channel_bits != nullptr)
    *channel_bits = uint8_t(unsigned(ReadNamed("WFA_STATUS_ADDR1")) >> 7 & 0xF);
  return 1;
}

// Arming clears this bit again.
int ZYN721::WaveformAveragingShutdown() { return WfaBit(10, true) ? 1 : 0; }

// Fetches one averaged record through the transfer buffers. The target must hold m_wfa_copy_bytes:
// 1024 samples on four channels take 16384 bytes.
int ZYN721::WaveformAveragingGetWaveform(int* target) {
  const ReadTurn read(*this, "WaveformAveragingGetWaveform");
  if (!read.entered())
    return 0;
  if (target == nullptr)
    return 0;
  // Streaming is started before control bit 3 is pulsed, so the transfer is already running when
  // the readout is requested. Without kFlagBuffers at set-up the chain stops at its first test.
  const bool ok = (m_wfa_flags & kFlagBuffers) && SetDataFormat(3) && TrigSetupBit(17, false) &&
                  SetStreamStatus(7) && StartStreaming() && WfaBit(3, true) && WfaBit(3, false) &&
                  CollectDataNextPage() && GetPtrStream() != nullptr && m_hwif != nullptr;
  if (!ok) {
    WaveformAveragingDisarm();
    StopStreaming();
    SetStreamStatus(0);
    SetDataFormat(0);
    return 0;
  }
  // The size fixed at set-up: a later interleaving change does not resize
  // the transfer buffers it was received into. A record longer than what
  // arrived is not handed out in part.
  const bool whole = m_wfa_copy_bytes <= StreamBytes();
  if (whole)
    std::memcpy(target, GetPtrStream(), m_wfa_copy_bytes);
  else
    G56_LOG(kLogError,
            "The transfer holds fewer bytes than the averaged waveform. It holds %u bytes, the waveform %u.\n",
            StreamBytes(), m_wfa_copy_bytes);
  // Both clean-up steps run before their results are tested, so a failure of the first does not
  // skip the second, and a short record is cleaned up after as well.
  const bool cleared = TrigSetupBit(0, false);
  const bool stopped = SetStreamStatus(0) != 0;
  if (whole && cleared && stopped)
    return SetDataFormat(0) ? 1 : 0;
  SetDataFormat(0);
  return 0;
}

// Splits a record of nof_samples times the channel count into one buffer per channel. Interleaved
// records have two channels, so only the first two buffer pointers are checked and used.
int ZYN721::WaveformAveragingParseDataStream(unsigned int nof_samples, int* stream, int** channel_buffers) {
  const unsigned channels = Interleaved() ? 2 : 4;
  if (stream == nullptr || channel_buffers == nullptr)
    return 0;
  for (unsigned c = 0; c < channels; ++c)
    if (channel_buffers[c] == nullptr)
      return 0;
  const bool new_layout = m_com_fpga_revision >= kGroupLayoutRevision;
  // Dereferenced below without a test: the table has to keep a row for 2 and for 4 channels in
  // both layouts.
  const GroupLayout* layout = nullptr;
  for (const auto& l : kLayouts)
    if (l.new_layout == new_layout && l.channels == channels)
      layout = &l;
  const uint64_t total = uint64_t(nof_samples) * channels;
  // Next free place per channel. With four channels, the newer layout and 16 samples, word 33 is
  // the second word of the second group and becomes sample 9 of channel 0. The bound stops any
  // channel at nof_samples.
  unsigned filled[4] = {};
  for (uint64_t w = 0; w < total; ++w) {
    const unsigned c = layout->channel[w % layout->size];
    if (filled[c] < nof_samples)
      channel_buffers[c][filled[c]++] = stream[w];
  }
  return 1;
}

int ZYN721::EnableWFATriggerCounter() {
  // Clearing first ensures a low-to-high change even if the bit was already set. Starting does the
  // same with bit 31.
  return ClearBit("TRIG_COUNTER_CONTROL_ADDR", 30) && SetBit("TRIG_COUNTER_CONTROL_ADDR", 30) ? 1 : 0;
}

// Zeroes the whole register, so the number of triggers has to be set again afterwards.
int ZYN721::DisableWFATriggerCounter() { return WriteNamed("TRIG_COUNTER_CONTROL_ADDR", 0, 0) ? 1 : 0; }

int ZYN721::StartWFATriggerCounter() {
  return ClearBit("TRIG_COUNTER_CONTROL_ADDR", 31) && SetBit("TRIG_COUNTER_CONTROL_ADDR", 31) ? 1 : 0;
}

int ZYN721::SetWFANumberOfTriggers(unsigned int nof_triggers) {
  // Keeps bits 30 and 31, the enable and start bits, which leaves the low 30 bits for the count.
  return WriteNamed("TRIG_COUNTER_CONTROL_ADDR", 0xC0000000, nof_triggers) ? 1 : 0;
}
