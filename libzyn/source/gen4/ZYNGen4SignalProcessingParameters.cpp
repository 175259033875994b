// The signal-processing sets: each forwarded to its IP driver, and the
// composite set that applies them in the data path's fixed order.
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ZYNGen4.h"
#include "gen4/ZYNGen4Members.h"

#include <cmath>
#include <cstring>

namespace {

// A call that succeeds returns the byte size of its structure, and the callers below compare
// against these constants. The casts to int keep those comparisons signed: against a raw size_t,
// an error such as -1 would be converted to a huge unsigned value.
constexpr int kSampleSkipSize = int(sizeof(ZYNSampleSkipParameters));
constexpr int kDbsSize = int(sizeof(ZYNDbsParameters));
constexpr int kFirSize = int(sizeof(ZYNFirFilterParameters));
constexpr int kQlevSize = int(sizeof(ZYNQlevParameters));
constexpr int kMvrSize = int(sizeof(ZYNMvrParameters));
constexpr int kGainOffsetSize = int(sizeof(ZYNDigitalGainAndOffsetParameters));
constexpr int kSignalProcessingSize = int(sizeof(ZYNSignalProcessingParameters));

// True when no element is NaN or infinite. The array is taken by reference so that its length N is
// deduced, which serves the filter arrays and the local five-element list in
// ValidateQlevParameters alike; a plain pointer would not compile.
template <size_t N>
bool AllFinite(const double (&values)[N]) {
  for (double v : values)
    if (!std::isfinite(v))
      return false;
  return true;
}

} // namespace

// --- sample skip -------------------------------------------------------------------------

int ZYNGen4::InitializeSampleSkipParameters(ZYNSampleSkipParameters& p) {
  return m_ip_sample_skip.InitializeParameters(p);
}
int ZYNGen4::ValidateSampleSkipParameters(ZYNSampleSkipParameters const& p) {
  return m_ip_sample_skip.ValidateParameters(p);
}
int ZYNGen4::SetSampleSkipParameters(ZYNSampleSkipParameters const& p) {
  // A nonzero code from this check goes straight back to the caller, and the driver's setter is
  // not reached. The composite setter comes through here as well, so it meets the same refusal.
  if (int rc = RefuseWhileAcquiring("Sample skip"))
    return rc;
  return m_ip_sample_skip.SetParameters(p);
}
int ZYNGen4::GetSampleSkipParameters(ZYNSampleSkipParameters& p) { return m_ip_sample_skip.GetParameters(p); }

// --- baseline stabilisation ----------------------------------------------------------------

int ZYNGen4::InitializeDbsParameters(ZYNDbsParameters& p) { return m_ip_dbs.InitializeParameters(p); }
int ZYNGen4::ValidateDbsParameters(ZYNDbsParameters const& p) { return m_ip_dbs.ValidateParameters(p); }
int ZYNGen4::SetDbsParameters(ZYNDbsParameters const& p) { return m_ip_dbs.SetParameters(p); }
int ZYNGen4::GetDbsParameters(ZYNDbsParameters& p) { return m_ip_dbs.GetParameters(p); }

// --- FIR filter ----------------------------------------------------------------------------

int ZYNGen4::InitializeFirFilterParameters(ZYNFirFilterParameters& p) {
  return m_ip_fir_filter.InitializeParameters(p);
}
int ZYNGen4::ValidateFirFilterParameters(ZYNFirFilterParameters const& p) {
  // Runs before the driver sees the set and stops at the first bad channel: with NaN in channels 3
  // and 6, only channel 3 is logged and -1 is returned.
  for (int c = 0; c < 8; ++c)
    if (!AllFinite(p.channel[c].coefficient)) {
      Error("Invalid FIR filter coefficients for channel %d: every coefficient must be a finite number.", c);
      return -1;
    }
  return m_ip_fir_filter.ValidateParameters(p);
}
int ZYNGen4::SetFirFilterParameters(ZYNFirFilterParameters const& p) {
  // Goes through the method above, not straight to the driver's setter, because the finite check
  // on the coefficients is made there. Any result but the full size is handed back and nothing is
  // written.
  const int rc = ValidateFirFilterParameters(p);
  if (rc != kFirSize)
    return rc;
  return m_ip_fir_filter.SetParameters(p);
}
int ZYNGen4::GetFirFilterParameters(ZYNFirFilterParameters& p) { return m_ip_fir_filter.GetParameters(p); }

// --- test pattern --------------------------------------------------------------------------

int ZYNGen4::InitializeTestPatternParameters(ZYNTestPatternParameters& p) {
  return m_ip_test_pattern.InitializeParameters(p);
}
int ZYNGen4::ValidateTestPatternParameters(ZYNTestPatternParameters const& p) {
  return m_ip_test_pattern.ValidateParameters(p);
}
int ZYNGen4::SetTestPatternParameters(ZYNTestPatternParameters const& p) { return m_ip_test_pattern.SetParameters(p); }
int ZYNGen4::GetTestPatternParameters(ZYNTestPatternParameters& p) { return m_ip_test_pattern.GetParameters(p); }

// --- averaging -----------------------------------------------------------------------------

int ZYNGen4::InitializeMvrParameters(ZYNMvrParameters& p) { return m_ip_mvr.InitializeParameters(p); }
int ZYNGen4::ValidateMvrParameters(ZYNMvrParameters const& p) {
  // Only the threshold filter's coefficients are tested for NaN and infinity here. The driver's
  // own validation runs once all eight channels have passed.
  for (int c = 0; c < 8; ++c)
    if (!AllFinite(p.channel[c].threshold_filter.coefficient)) {
      Error("Invalid threshold filter coefficients for channel %d: every coefficient must be a finite number.", c);
      return -1;
    }
  return m_ip_mvr.ValidateParameters(p);
}
int ZYNGen4::SetMvrParameters(ZYNMvrParameters const& p) {
  // The same gate as for the FIR filter: the driver's setter is called only after validation gives
  // back the full size.
  const int rc = ValidateMvrParameters(p);
  if (rc != kMvrSize)
    return rc;
  return m_ip_mvr.SetParameters(p);
}
int ZYNGen4::GetMvrParameters(ZYNMvrParameters& p) { return m_ip_mvr.GetParameters(p); }

// --- range extension -------------------------------------------------------------------------
// Spans the combine, gain and filter IPs, each taking one output channel's
// record.

namespace {
// The three QLEV drivers work on one channel's record at a time, so their success value is this
// size and not kQlevSize.
constexpr int kQlevChannelSize = int(sizeof(ZYNQlevParametersChannel));
}

int ZYNGen4::InitializeQlevParameters(ZYNQlevParameters& p) {
  // Zeroing leaves every channel with enabled equal to 0 and every value finite, so a freshly
  // initialized set also validates on a device without the combine IP.
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_QLEV;
  p.magic = zyn::kParameterMagic;
  return kQlevSize;
}

int ZYNGen4::ValidateQlevParameters(ZYNQlevParameters const& p) {
  if (int rc = CheckSetId(p.id, ZYN_PARAMETER_ID_QLEV, "QLEV parameters"))
    return rc;
  if (int rc = CheckSetMagic(p.magic, "QLEV"))
    return rc;
  const bool combine = m_ip_qlev_combine.IsPresent();
  // Holds kQlevSize until a channel fails, and a later failure replaces an earlier one. If the
  // gain driver gives -1 for channel 1 and the filter driver gives -3 for channel 4, the method
  // returns -3. Unlike the FIR check, the loop carries on after a fault, so each bad channel gets
  // its own look.
  int result = kQlevSize;
  for (int c = 0; c < 8; ++c) {
    const auto& ch = p.channel[c];
    // Gathers the single values into an array so that AllFinite can test them in one call.
    const double scalars[] = {ch.gain, ch.ac_compensation_filter_zero, ch.ac_compensation_filter_pole,
                              ch.ac_compensation_pulse_level, ch.ac_compensation_pulse_steepness};
    // Comes before the look at enabled, so a NaN in a disabled channel fails the set too.
    if (!AllFinite(scalars) || !AllFinite(ch.equalizer) || !AllFinite(ch.reflection_filter)) {
      Error("Invalid QLEV parameters for channel %d: every value must be a finite number.", c);
      result = -1;
      continue;
    }
    // Without the combine IP there is no driver to ask: a disabled channel passes as it is, an
    // enabled one is an error.
    if (!combine) {
      if (ch.enabled == 0)
        continue;
      Error("QLEV is enabled for channel %d but the digitizer firmware does not support this feature.", c);
      result = -1;
      continue;
    }
    // Only an enabled channel has to be an output channel. A disabled one that is not still goes
    // on to the drivers' validation below.
    if (ch.enabled != 0 && !m_ip_qlev_combine.IsOutputChannel(c)) {
      Error("QLEV is enabled for channel %d but the channel is not a valid QLEV output channel.", c);
      result = -1;
      continue;
    }
    // The filter's verdict outranks the gain's, which outranks the combine's.
    for (int rc : {m_ip_qlev_combine.ValidateParameters(ch), m_ip_qlev_gain.ValidateParameters(ch),
                   m_ip_qlev_filter.IsPresent() ? m_ip_qlev_filter.ValidateParameters(ch) : kQlevChannelSize})
      if (rc != kQlevChannelSize)
        result = rc;
  }
  return result;
}

int ZYNGen4::SetQlevParameters(ZYNQlevParameters const& p) {
  const int rc = ValidateQlevParameters(p);
  if (rc != kQlevSize)
    return rc;
  // Validation has already rejected any enabled channel in this case, so there is nothing to write
  // and the call succeeds.
  if (!m_ip_qlev_combine.IsPresent())
    return kQlevSize;
  for (int c = 0; c < 8; ++c) {
    if (!m_ip_qlev_combine.IsOutputChannel(c))
      continue;
    const auto& ch = p.channel[c];
    int crc;
    // The order is combine, gain, filter, and the short-circuit stops at the first driver that
    // does not return the record size. Its code is returned at once; channels written before that
    // are not restored here.
    if ((crc = m_ip_qlev_combine.SetParameters(ch)) != kQlevChannelSize ||
        (crc = m_ip_qlev_gain.SetParameters(ch)) != kQlevChannelSize ||
        (m_ip_qlev_filter.IsPresent() && (crc = m_ip_qlev_filter.SetParameters(ch)) != kQlevChannelSize))
      return crc;
  }
  return kQlevSize;
}

int ZYNGen4::GetQlevParameters(ZYNQlevParameters& p) {
  // Fills in id and magic and zeroes the channels first, so a channel that is not an output, or a
  // device without the combine IP, reads back as disabled.
  InitializeQlevParameters(p);
  if (!m_ip_qlev_combine.IsPresent())
    return kQlevSize;
  for (int c = 0; c < 8; ++c) {
    if (!m_ip_qlev_combine.IsOutputChannel(c))
      continue;
    auto& ch = p.channel[c];
    int crc;
    // All the drivers are handed the same record, each call adding to what the one before left in
    // it. The filter is skipped when its IP is absent, as in the setter.
    if ((crc = m_ip_qlev_combine.GetParameters(ch)) != kQlevChannelSize ||
        (crc = m_ip_qlev_gain.GetParameters(ch)) != kQlevChannelSize ||
        (m_ip_qlev_filter.IsPresent() && (crc = m_ip_qlev_filter.GetParameters(ch)) != kQlevChannelSize))
      return crc;
  }
  return kQlevSize;
}

// --- the composite set -----------------------------------------------------------------------

int ZYNGen4::InitializeSignalProcessingParameters(ZYNSignalProcessingParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_SIGNAL_PROCESSING;
  p.magic = zyn::kParameterMagic;
  int rc;
  // Each member writes its own header after the memset above, which would otherwise wipe it. The
  // chain ends at the first member that does not return its size, and the members after it stay
  // zero.
  if ((rc = InitializeDigitalGainAndOffsetParameters(p.gain_offset)) != kGainOffsetSize ||
      (rc = InitializeSampleSkipParameters(p.sample_skip)) != kSampleSkipSize ||
      (rc = InitializeDbsParameters(p.dbs)) != kDbsSize ||
      (rc = InitializeFirFilterParameters(p.fir_filter)) != kFirSize ||
      (rc = InitializeQlevParameters(p.qlev)) != kQlevSize || (rc = InitializeMvrParameters(p.mvr)) != kMvrSize)
    return rc;
  return kSignalProcessingSize;
}

int ZYNGen4::ValidateSignalProcessingParameters(ZYNSignalProcessingParameters const& p) {
  if (int rc = CheckSetId(p.id, ZYN_PARAMETER_ID_SIGNAL_PROCESSING, "signal processing  parameters"))
    return rc;
  if (int rc = CheckSetMagic(p.magic, "signal processing"))
    return rc;
  // Every member runs so that every fault is logged.
  const int gain_offset = ValidateDigitalGainAndOffsetParameters(p.gain_offset);
  const int sample_skip = ValidateSampleSkipParameters(p.sample_skip);
  const int dbs = ValidateDbsParameters(p.dbs);
  const int fir = ValidateFirFilterParameters(p.fir_filter);
  const int qlev = ValidateQlevParameters(p.qlev);
  const int mvr = ValidateMvrParameters(p.mvr);
  // The list is the reverse of the order in which the members ran, so when several fail the code
  // of a later member is preferred: MVR's before QLEV's, and gain and offset's last.
  if (int rc = FirstNegative({mvr, qlev, fir, dbs, sample_skip, gain_offset}))
    return rc;
  return kSignalProcessingSize;
}

int ZYNGen4::SetSignalProcessingParameters(ZYNSignalProcessingParameters const& p) {
  // Only the frame is checked here; the contents are left to the member setters in the table.
  if (int rc = CheckSetId(p.id, ZYN_PARAMETER_ID_SIGNAL_PROCESSING, "signal processing  parameters"))
    return rc;
  if (int rc = CheckSetMagic(p.magic, "signal processing"))
    return rc;
  // Baseline stabilisation runs on the data the others produce: last.
  using S = ZYNSignalProcessingParameters;
  // Each entry pairs the size its setter returns on success with the setter and the matching
  // getter. The lambdas capture nothing and get the device as an argument, so this one static
  // table serves every ZYNGen4 object. The order of the entries matters.
  static const zyn::gen4::Member<S> kMembers[] = {
      {kGainOffsetSize, [](ZYNGen4& d, S const& s) { return d.SetDigitalGainAndOffsetParameters(s.gain_offset); },
       [](ZYNGen4& d, S& s) { return d.GetDigitalGainAndOffsetParameters(s.gain_offset); }},
      {kSampleSkipSize, [](ZYNGen4& d, S const& s) { return d.SetSampleSkipParameters(s.sample_skip); },
       [](ZYNGen4& d, S& s) { return d.GetSampleSkipParameters(s.sample_skip); }},
      {kFirSize, [](ZYNGen4& d, S const& s) { return d.SetFirFilterParameters(s.fir_filter); },
       [](ZYNGen4& d, S& s) { return d.GetFirFilterParameters(s.fir_filter); }},
      {kQlevSize, [](ZYNGen4& d, S const& s) { return d.SetQlevParameters(s.qlev); },
       [](ZYNGen4& d, S& s) { return d.GetQlevParameters(s.qlev); }},
      {kMvrSize, [](ZYNGen4& d, S const& s) { return d.SetMvrParameters(s.mvr); },
       [](ZYNGen4& d, S& s) { return d.GetMvrParameters(s.mvr); }},
      {kDbsSize, [](ZYNGen4& d, S const& s) { return d.SetDbsParameters(s.dbs); },
       [](ZYNGen4& d, S& s) { return d.GetDbsParameters(s.dbs); }},
  };
  return zyn::gen4::SetMembers(*this, *m_logger, "signal processing", p, kMembers);
}

int ZYNGen4::GetSignalProcessingParameters(ZYNSignalProcessingParameters& p) {
  // Starts from a fully initialized set, so if a getter below fails, the members after it still
  // hold their initial values.
  int rc = InitializeSignalProcessingParameters(p);
  if (rc != kSignalProcessingSize)
    return rc;
  if ((rc = GetDigitalGainAndOffsetParameters(p.gain_offset)) != kGainOffsetSize ||
      (rc = GetSampleSkipParameters(p.sample_skip)) != kSampleSkipSize || (rc = GetDbsParameters(p.dbs)) != kDbsSize ||
      (rc = GetFirFilterParameters(p.fir_filter)) != kFirSize || (rc = GetQlevParameters(p.qlev)) != kQlevSize ||
      (rc = GetMvrParameters(p.mvr)) != kMvrSize)
    return rc;
  return kSignalProcessingSize;
}
