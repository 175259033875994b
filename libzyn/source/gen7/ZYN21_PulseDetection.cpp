// Generation 2 of the pulse-detection firmware on the ZYN21: the per-channel
// histograms and characterization unit in user-logic area 2, the data
// multiplexer, and the trigger-coincidence unit in user-logic area 1.
#include "gen7/ZYN21.h"

#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"

#include <algorithm>
#include <vector>

namespace {
// Word offsets inside a channel's block of area 2.
constexpr unsigned int kCharControl = 0x20004, kCharStatus = 0x20005, kCharLength = 0x20006,
                       kCharModeTwoParameter = 0x20007;
// Area 2 global registers.
constexpr unsigned int kUl2Strobes = 4, kUl2DataMux = 5, kUl2CharWindow = 16, kUl2CharMask = 17;
// Bit numbers inside area 2 register 4. One strobe goes with the characterization window and mask,
// the other with the data multiplexer, so each setup pulses its own bit after its register writes.
constexpr unsigned int kCharStrobe = 0, kDataMuxStrobe = 1;
// Area 1 coincidence registers.
constexpr unsigned int kUl1Control = 4, kCoincidenceGeometry = 5, kCoincidenceWindows = 17, kCoincidenceCores = 23,
                       kCoincidenceInUse = 27, kCoincidenceFifoDelays = 28, kCoincidenceRun = 32;
// Bit numbers inside area 1 register 4, the same register that holds the per-channel level and
// bypass bits. Writes to it therefore use masks that cover just the bits being changed.
constexpr unsigned int kCoincidenceLoad = 6, kCoincidenceReset = 7;
constexpr unsigned int kPdChannels = 4;

// Describes where one histogram type lives, as word offsets to be added to ChannelBase(). The
// status block begins right behind the bins: 0x30000 + 4096 = 0x31000 for type 0, and 0x28000 +
// 16384 = 0x2C000 for type 1.
struct HistogramRow {
  unsigned int bins, nof_bins, status_block, status_word;
  unsigned int setup_first, setup_second; // written in this order
  // Selects which parameter goes out first. Type 0 writes p2 to 0x20012 and then p1 to 0x20011;
  // type 1 writes p1 to 0x20014 and then p2 to 0x20015.
  bool first_is_p2;
};
// Indexed by the histogram type.
constexpr HistogramRow kHistograms[] = {
    {0x30000, 4096, 0x31000, 0x20010, 0x20012, 0x20011, true},
    {0x28000, 16384, 0x2C000, 0x20013, 0x20014, 0x20015, false},
};
// Upper bound for the type argument. It is derived from the table, so a new row extends the range
// checks with it.
constexpr unsigned int kNofHistogramTypes = sizeof(kHistograms) / sizeof(kHistograms[0]);

// Gives each channel a block of 0x40000 words: channel 1 starts at 0, channel 2 at 0x40000,
// channel 4 at 0xC0000. Channels count from 1, so 0 would wrap around and has to be rejected
// beforehand.
unsigned int ChannelBase(unsigned int channel) { return (channel - 1) << 18; }
// Rounds up without forming a + b - 1, which could overflow. CeilDiv(17, 8) is 2 + 1 = 3 and
// CeilDiv(16, 8) is 2. A zero divisor yields 0 instead of a division fault.
unsigned int CeilDiv(unsigned int a, unsigned int b) { return b == 0 ? 0 : a / b + (a % b != 0); }

// The coincidence geometry of area 1 register 5.
struct Geometry {
  // Tells whether the register read succeeded. The two counts are decoded either way, from a word
  // that starts at zero.
  bool read;
  unsigned int channels; // e
  unsigned int granularity; // g
};
} // namespace

int ZYN21::PDGetGeneration() { return PDFirmwareGeneration(); }

// Checks the channel before the firmware generation, so a bad channel is reported first. Callers
// depend on the 1 to 4 range for ChannelBase() and for indexing with channel - 1.
bool ZYN21::PDCommonChecks(const char* name, unsigned int channel) {
  if (channel < 1 || channel > kPdChannels) {
    Error("Unsupported channel %u\n", channel);
    return false;
  }
  return PDGenerationTwo(name);
}

bool ZYN21::PDGenerationTwo(const char* name) {
  if (PDGetGeneration() == 2)
    return true;
  Error("%s requires FWQN generation 2\n", name);
  return false;
}

// Writes the two setup registers in the order the table row demands and stops at the first
// failure, so a 0 result can leave just one of them updated. An unknown type returns 0 without a
// log line, unlike in the calls that go through PDHistogramOk().
int ZYN21::PDSetupHistogram(unsigned int p1, unsigned int p2, unsigned int type, unsigned int channel) {
  if (!PDCommonChecks("PDSetupHistogram", channel) || type >= kNofHistogramTypes)
    return 0;
  const HistogramRow& h = kHistograms[type];
  const unsigned int base = ChannelBase(channel);
  return m_user_logic2->WriteUserRegister(base + h.setup_first, 0, h.first_is_p2 ? p2 : p1, nullptr) &&
                 m_user_logic2->WriteUserRegister(base + h.setup_second, 0, h.first_is_p2 ? p1 : p2, nullptr)
             ? 1
             : 0;
}

bool ZYN21::PDHistogramOk(const char* name, unsigned int type, unsigned int channel) {
  if (!PDCommonChecks(name, channel))
    return false;
  if (type >= kNofHistogramTypes) {
    Error("Unrecognized histogram type %u\n", type);
    return false;
  }
  return true;
}

// Copies all bins of one histogram into the buffer, which needs room for 4096 words for type 0 or
// 16384 for type 1. The gate scope is entered before anything else, and the call returns 0 if
// entry is refused.
int ZYN21::PDReadHistogram(unsigned int* buffer, unsigned int type, unsigned int channel) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  if (buffer == nullptr)
    return 0;
  if (!PDHistogramOk("PDReadHistogram", type, channel))
    return 0;
  const HistogramRow* h = &kHistograms[type];
  const unsigned int start = ChannelBase(channel) + h->bins;
  if (IsUSB3Device()) {
    // The block transfer takes its length in bytes, hence four per bin: type 0 asks for 16384
    // bytes. The 1 ms pause follows whether or not the transfer succeeded.
    const int ok = m_user_logic2->ReadBlockUserRegister(start, buffer, 4 * h->nof_bins, 1);
    zyn::clock().SleepMs(1);
    return ok ? 1 : 0;
  }
  // Without USB3 the bins are fetched one word at a time. The gate is polled before each read, so
  // a long readout can be cut short; the buffer then holds just the bins read so far and the
  // result is 0.
  for (unsigned int i = 0; i < h->nof_bins; ++i)
    if (m_read_gate.ended() || !m_user_logic2->ReadUserRegister(start + i, &buffer[i]))
      return 0;
  return 1;
}

// Reads only the values whose pointer is non-null, which lets PDGetCharacterizationStatus() ask
// for o4 alone. The first status word goes to o2 and the second to o1, so the argument order
// differs from the register order. A failed read returns 0 with earlier outputs already written.
int ZYN21::PDGetHistogramStatus(unsigned int* o1, unsigned int* o2, unsigned int* o3, unsigned int* o4,
                                unsigned int type, unsigned int channel) {
  if (!PDHistogramOk("PDGetHistogramStatus", type, channel))
    return 0;
  const HistogramRow* h = &kHistograms[type];
  const unsigned int base = ChannelBase(channel);
  const struct {
    unsigned int* out;
    unsigned int index;
  } reads[] = {{o2, base + h->status_block},
               {o1, base + h->status_block + 1},
               {o3, base + h->status_block + 2},
               {o4, base + h->status_word}};
  for (const auto& r : reads)
    if (r.out != nullptr && !m_user_logic2->ReadUserRegister(r.index, r.out))
      return 0;
  return 1;
}

// Clears by overwriting the bins with zeros in one block write, on every interface. The setup
// registers and the status block keep their contents.
int ZYN21::PDClearHistogram(unsigned int type, unsigned int channel) {
  if (!PDCommonChecks("PDClearHistogram", channel) || type >= kNofHistogramTypes)
    return 0;
  const HistogramRow& h = kHistograms[type];
  std::vector<unsigned int> zeros(h.nof_bins, 0);
  const int ok = m_user_logic2->WriteBlockUserRegister(ChannelBase(channel) + h.bins, zeros.data(), 4 * h.nof_bins, 1);
  zyn::clock().SleepMs(1);
  return ok ? 1 : 0;
}

// Programs one channel for pulse characterization. Bit 1 of the control register is cleared first,
// the mode-specific registers are written while it is low, and it is set again at the end. Steps
// are chained through ok, so the first failure skips the writes that follow, except for that final
// set.
int ZYN21::PDSetupCharacterization(unsigned int channel, unsigned int mode, unsigned int a, unsigned int b,
                                   unsigned int c, unsigned int d, unsigned int e, unsigned int flag,
                                   unsigned int trigger_mode, unsigned int aux_trigger_mode) {
  const char* name = "PDSetupCharacterization";
  if (!PDCommonChecks(name, channel))
    return 0;
  // The flag is per channel and is used up by a successful call, so each new setup needs
  // PDSetupStreaming again. A failed call leaves the flag set and can be retried directly.
  if (!m_pd_timing_ready[channel - 1]) {
    Error("%s has to be called after PDSetupStreaming\n", name);
    return 0;
  }
  // A zero here does not return at once: it makes ok start as false, which holds back the mode
  // writes below.
  const unsigned int P = BoardParallelSamples();
  if (P == 0)
    Error("Unable to get number of parallel samples\n");
  const unsigned int base = ChannelBase(channel);
  unsigned int status = 0;
  if (!m_user_logic2->ReadUserRegister(base + kCharStatus, &status)) {
    Error("Failed to read characterization channel status register for channel %u.\n", channel);
    return 0;
  }
  // The top byte is the layout number of the status word, and the version fields are decoded for
  // layout 2 only. For example 0x02000100 is layout 2, major 0, minor 1.
  if (status >> 24 != 2) {
    Error("Unknown status register format for characterization channel %u.\n", channel);
    return 0;
  }
  const unsigned int major = (status >> 16) & 0xFF, minor = (status >> 8) & 0xFF;
  // Bit 8 of mode requests padding, while the low byte carries the collection mode. A mode of
  // 0x103 is thus collection mode 3 with padding.
  const bool padding = (mode & 0x100) != 0;
  if (padding && major == 0 && minor == 0) {
    Error("Fixed-length padding is not supported by the current firmware version %u.%u. Version 0.1 or greater is "
          "required.",
          0u, 0u);
    return 0;
  }
  const unsigned int control = base + kCharControl;
  // Changes a single control bit and masks out the others, so the mode fields in the same register
  // are not disturbed.
  auto set_bit = [&](unsigned int bit, bool on) {
    return zyn::ModuleSucceeded(m_user_logic2->WriteUserRegister(control, ~(1u << bit), on ? 1u << bit : 0, nullptr));
  };
  bool ok = P != 0 && set_bit(1, false);
  // Converts sample counts to whole parallel-sample blocks, rounded up: with P = 8, b = 100
  // becomes 13. The record lengths below are passed on in samples, unconverted.
  const unsigned int B = CeilDiv(b, P), Dd = CeilDiv(d, P), En = CeilDiv(e, P);
  const unsigned int collection = mode & 0xFF;
  const int trig = int(trigger_mode), aux = int(aux_trigger_mode);
  switch (collection) {
  case 0:
    ok = ok && SetChannelTriggerMode(channel, trig) && m_acquisition_pd->SetRecordLength(channel, c);
    break;
  case 1:
    // Here the auxiliary trigger mode drives both the channel and the auxiliary trigger, and the
    // record length comes from b instead of c.
    ok = ok && SetChannelTriggerMode(channel, aux) && SetAuxTriggerMode(aux) &&
         m_acquisition_pd->SetRecordLength(channel, b) &&
         m_user_logic2->WriteUserRegister(base + kCharLength, 0, En, nullptr);
    break;
  case 2:
    ok = ok && SetChannelTriggerMode(channel, trig) && m_acquisition_pd->SetRecordLength(channel, c) &&
         m_user_logic2->WriteUserRegister(base + kCharModeTwoParameter, 0, a, nullptr);
    break;
  case 3:
  case 4:
    // The window and mask registers and their strobe carry no channel base. They are shared by the
    // channels, so the latest call in mode 3 or 4 decides them for all. The strobe comes last,
    // after both values are in place.
    ok = ok && SetChannelTriggerMode(channel, trig) && SetAuxTriggerMode(aux) &&
         m_acquisition_pd->SetRecordLength(channel, c) &&
         m_user_logic2->WriteUserRegister(base + kCharLength, 0, En, nullptr) &&
         m_user_logic2->WriteUserRegister(kUl2CharWindow, 0, collection == 3 ? B : Dd, nullptr) &&
         m_user_logic2->WriteUserRegister(kUl2CharMask, 0, 0xFFFFFFFF, nullptr) &&
         PDPulse(*m_user_logic2, kUl2Strobes, kCharStrobe);
    break;
  default:
    Error("Unrecognised collection mode %u\n", collection);
    ok = false;
  }
  // Channels 1 to 4 map to bits 9 to 12 of the area 1 control register. The bit is cleared for
  // trigger mode 3 and set for the other modes.
  const unsigned int level_bit = 1u << (8 + channel);
  ok = ok && m_user_logic1->WriteUserRegister(kUl1Control, ~level_bit, trigger_mode == 3 ? 0 : level_bit, nullptr);
  bool precise = false;
  // Bit 10 is set only when both triggers are mode 2, the collection mode is 3 or 4 and the
  // firmware is at least 0.2. Older firmware gets a warning and the setup goes on without touching
  // the bit; in the other combinations it is cleared, so no earlier setting lingers.
  if (trigger_mode == 2 && aux_trigger_mode == 2 && (collection == 3 || collection == 4)) {
    if (major == 0 && minor < 2)
      Warning("The external trigger is specified as the trigger mode but the current pulse detection firmware only "
              "supports sample precision when reporting the trigger timestamp. The trigger timing information will be "
              "truncated. Upgrade to a later version (>=v0.2) to preserve the precision.\n");
    else
      precise = true;
    ok = ok && (!precise || set_bit(10, true));
  } else {
    ok = ok && set_bit(10, false);
  }
  // Updates bits 3, 5 to 7 and 9 in a single write. Collection mode 3 with padding and flag 0
  // gives 0x60 + 0x200 + 0x8 = 0x268. Bit 3 is inverted: it is set when flag is zero. Bit 2 is
  // pulsed only after these fields are written.
  const unsigned int fields = (7u << 5) | (1u << 9) | (1u << 3);
  const unsigned int values = ((collection & 7) << 5) | (padding ? 1u << 9 : 0) | (flag == 0 ? 1u << 3 : 0);
  ok = ok && m_user_logic2->WriteUserRegister(control, ~fields, values, nullptr) &&
       PDPulse(*m_user_logic2, control, 2);
  // set_bit stands on the left so that it runs even when ok is already false. With the operands
  // swapped, a failed step would leave bit 1 low.
  ok = set_bit(1, true) && ok;
  if (!ok)
    return 0;
  m_pd_timing_ready[channel - 1] = 0;
  return 1;
}

// Packs three status bits into one word: bit 4 from the characterization status, bit 1 from
// histogram type 0, and bit 1 of type 1 moved up to bit 2. With all three set the result is 0x16.
// The output is written only after the three reads succeed.
int ZYN21::PDGetCharacterizationStatus(unsigned int channel, unsigned int* out) {
  if (out == nullptr || !PDCommonChecks("PDGetCharacterizationStatus", channel))
    return 0;
  unsigned int v = 0, h0 = 0, h1 = 0;
  if (!m_user_logic2->ReadUserRegister(ChannelBase(channel) + kCharStatus, &v) ||
      !PDGetHistogramStatus(nullptr, nullptr, nullptr, &h0, 0, channel) ||
      !PDGetHistogramStatus(nullptr, nullptr, nullptr, &h1, 1, channel))
    return 0;
  *out = (v & 0x10) | (h0 & 0x2) | ((h1 & 0x2) << 1);
  return 1;
}

// Each target owns a two-bit field holding source - 1. Source 2 to target 3 gives shift 4 and
// value 0x10, with 0x30 as the field, so the routes of other targets stay as they are. The strobe
// follows the write.
int ZYN21::PDSetDataMux(unsigned int source, unsigned int target) {
  for (unsigned int ch : {source, target})
    if (ch < 1 || ch > kPdChannels) {
      Error("Unsupported input channel %u\n", ch);
      return 0;
    }
  if (!PDGenerationTwo("PDSetDataMux"))
    return 0;
  const unsigned int shift = 2 * (target - 1);
  return m_user_logic2->WriteUserRegister(kUl2DataMux, ~(3u << shift), (source - 1) << shift, nullptr) &&
                 PDPulse(*m_user_logic2, kUl2Strobes, kDataMuxStrobe)
             ? 1
             : 0;
}

// --- trigger coincidence ---------------------------------------------------

namespace {
// Bits 4 to 6 hold the channel count and bits 0 to 3 the window granularity. A value of 0x42
// decodes to 4 channels and granularity 2; a zero in either field is left to the callers to
// reject.
Geometry ReadGeometry(UserLogicModule& area) {
  unsigned int v = 0;
  Geometry g;
  g.read = area.ReadUserRegister(kCoincidenceGeometry, &v) != 0;
  g.channels = (v >> 4) & 7;
  g.granularity = v & 0xF;
  return g;
}
} // namespace

// Accepts windows from five granules up to 16 bits that are a whole number of granules. With
// granularity 4, 16 is too short, 22 is not divisible, and 24 passes and is later written as 6.
// The zero test has to come before the modulo. The at_least text is a format string and needs one
// %d.
bool ZYN21::PDWindowOk(unsigned int window, unsigned int granularity, const char* at_least) {
  if (window > 0xFFFF) {
    Error("The coincidence window length exceeds 16 bits.\n");
    return false;
  }
  if (granularity == 0) {
    Error("Read an invalid coincidence window granularity from the device (0).\n");
    return false;
  }
  if (window < 5 * granularity) {
    Error(at_least, int(5 * granularity));
    return false;
  }
  if (window % granularity != 0) {
    Error("The coincidence window length is not divisible by %d.\n", int(granularity));
    return false;
  }
  return true;
}

// Fills both lookup tables of a slot. Without a caller's table, an entry is 1 when its index
// shares a bit with mask. With e = 2 and mask 1, entries 1 and 3 of the first table become 1; in
// the second table, mask << 2 is 4, so indexes 4 to 7 and 12 to 15 become 2. A supplied table must
// hold 2^e bytes.
int ZYN21::PDWriteExpressionTables(unsigned int slot, unsigned int e, const unsigned char* table, unsigned int mask) {
  const unsigned int t_size = 1u << e, g_size = 1u << (2 * e);
  for (unsigned int j = 0; j < t_size; ++j) {
    const unsigned int value = table != nullptr ? table[j] : ((mask & j) != 0 ? 1 : 0);
    if (!m_user_logic1->WriteUserRegister(256 * slot + j, 0, value, nullptr))
      return 0;
  }
  for (unsigned int i = 0; i < g_size; ++i)
    if (!m_user_logic1->WriteUserRegister(256 * slot + 256 * e + i, 0, ((mask << e) & i) != 0 ? 2 : 0, nullptr))
      return 0;
  return 1;
}

// Sets up one core, counted from 0, with an expression table from the caller. Table slots count
// from 1, hence core + 1 below. The load pulse comes last, and PDResetTriggerCoincidence() is not
// called from here.
int ZYN21::PDSetupTriggerCoincidenceCore(unsigned int core, unsigned int window, unsigned char* table,
                                         unsigned int mask) {
  const Geometry g = ReadGeometry(*m_user_logic1);
  if (g.channels == 0) {
    Error("Read an invalid number of channels from the device (0).\n");
    return 0;
  }
  if (core > g.channels - 1) {
    Error("Invalid coincidence core %u, valid range is [0, %u].\n", core, g.channels - 1);
    return 0;
  }
  if (!PDWindowOk(window, g.granularity, "The coincidence window must be at least %d.\n"))
    return 0;
  if (table == nullptr) {
    Error("The coincidence expression table is missing.\n");
    return 0;
  }
  if (core > 3) {
    Error("Invalid coincidence core.\n");
    return 0;
  }
  if (g.read && (!m_user_logic1->WriteUserRegister(kCoincidenceWindows + core, 0, window / g.granularity, nullptr) ||
                 !m_user_logic1->WriteUserRegister(kCoincidenceInUse, ~(1u << core), 1u << core, nullptr)))
    return 0;
  if (!PDWriteExpressionTables(core + 1, g.channels, table, mask))
    return 0;
  return PDPulse(kCoincidenceLoad, false);
}

// Pairs channel n with core n - 1 and builds the expression from mask alone. Unlike the per-core
// setup, it finishes with PDResetTriggerCoincidence(), which derives the delays from the window
// registers and therefore has to run after the new window is written.
int ZYN21::PDSetupTriggerCoincidence(unsigned int channel, unsigned int window, unsigned int mask) {
  const Geometry g = ReadGeometry(*m_user_logic1);
  if (channel > g.channels) {
    Error("The indicated coincidence core/channel exceed nof analog channels in digitizer.\n");
    return 0;
  }
  if (!PDWindowOk(window, g.granularity, "The coincidence window must be more than zero, at least %d.\n"))
    return 0;
  if (channel < 1 || channel > kPdChannels) {
    Error("Invalid channel.\n");
    Error("Invalid channel.\n");
    return 0;
  }
  int ok = g.read && m_user_logic1->WriteUserRegister(kCoincidenceWindows - 1 + channel, 0, window / g.granularity,
                                                        nullptr) &&
           PDPulse(kCoincidenceLoad, false);
  ok = ok &&
       m_user_logic1->WriteUserRegister(kCoincidenceCores - 1 + channel, 0, channel - 1, nullptr) &&
       m_user_logic1->WriteUserRegister(kCoincidenceInUse, ~(1u << (channel - 1)), 1u << (channel - 1), nullptr) &&
       PDWriteExpressionTables(channel, g.channels, nullptr, mask);
  if (!ok)
    return 0;
  return PDPulse(kCoincidenceLoad, false) ? PDResetTriggerCoincidence() : 0;
}

// Assigns a core to a channel, counting channels from 1 and cores from 0. Bits 14 to 17 of the
// control register belong to channels 1 to 4 and work inverted: a nonzero enable clears the bit,
// and zero sets it.
int ZYN21::PDSetupTriggerCoincidence2(unsigned int channel, unsigned int core, unsigned int enable) {
  const Geometry g = ReadGeometry(*m_user_logic1);
  if (g.channels == 0) {
    Error("Read an invalid number of channels from the device (0).\n");
    return 0;
  }
  if (channel < 1 || channel > g.channels) {
    Error("Invalid channel %u, valid range is [1, %u].\n", channel, g.channels);
    return 0;
  }
  if (core > g.channels - 1) {
    Error("Invalid coincidence core %u, valid range is [0, %u].\n", core, g.channels - 1);
    return 0;
  }
  if (channel > kPdChannels) {
    Error("Invalid channel.\n");
    return 0;
  }
  const unsigned int bypass = 1u << (13 + channel);
  if (g.read && (!m_user_logic1->WriteUserRegister(kCoincidenceCores - 1 + channel, 0, core, nullptr) ||
                 !m_user_logic1->WriteUserRegister(kUl1Control, ~bypass, enable ? 0 : bypass, nullptr)))
    return 0;
  return PDPulse(kCoincidenceLoad, false);
}

// Recomputes the delays from the four window registers, then restarts the unit: the run register
// goes to 0, the reset bit is driven low and then high, and run returns to 1. A failure part way
// ends the chain there and returns 0, possibly with run still at 0.
int ZYN21::PDResetTriggerCoincidence() {
  unsigned int w[4] = {};
  for (unsigned int k = 0; k < 4; ++k)
    if (!m_user_logic1->ReadUserRegister(kCoincidenceWindows + k, &w[k]))
      return 0;
  // Each delay is the distance to the longest window plus 5, so delay and window add up to the
  // same total for every core. Windows of 10, 6, 0 and 0 granules give delays of 5, 9, 15 and 15.
  const unsigned int L = *std::max_element(w, w + 4);
  for (unsigned int k = 0; k < 4; ++k)
    if (!m_user_logic1->WriteUserRegister(kCoincidenceFifoDelays + k, 0, w[k] < L ? L - w[k] + 5 : 5, nullptr))
      return 0;
  const unsigned int reset = 1u << kCoincidenceReset;
  return PDSetupCoincidenceFIFODelay(L) && PDPulse(kCoincidenceLoad, false) &&
                 m_user_logic1->WriteUserRegister(kCoincidenceRun, 0, 0, nullptr) && PDPulse(kCoincidenceLoad, false) &&
                 m_user_logic1->WriteUserRegister(kUl1Control, ~reset, 0, nullptr) &&
                 m_user_logic1->WriteUserRegister(kUl1Control, ~reset, reset, nullptr) &&
                 m_user_logic1->WriteUserRegister(kCoincidenceRun, 0, 1, nullptr) && PDPulse(kCoincidenceLoad, false)
             ? 1
             : 0;
}
