// Setup of the classic driver: the changed settings of the setup bags go to
// the board block by block (clock, overvoltage protection, channels,
// trigger with its outputs and blocking, horizontal), then the multirecord
// acquisition is opened in every Setup.
#include "CZYNDigitizerA.h"

#include "acquisition/BagFlags.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDBS.h"
#include "acquisition/CDigitizer.h"
#include "acquisition/CHorizontal.h"
#include "acquisition/CTrigger.h"
#include "acquisition/CUserLogicFilter.h"
#include "shell/Flags.h"

#include <ZYNApi.h>

#include <cmath>
#include <limits>
#include <vector>

// A classic call; in simulator mode it is not made and counts as failed.
#define ZYN_CALL(fn, ...) (CanCall() ? ZYN_##fn(m_pControlUnit, m_ZynNumber, __VA_ARGS__) : 0)
// A form of its own for calls without further arguments: ZYN_CALL with an empty list would leave a
// comma before the closing bracket.
#define ZYN_CALL0(fn) (CanCall() ? ZYN_##fn(m_pControlUnit, m_ZynNumber) : 0)

using namespace SetupNames;

namespace {

// The model codes are compared with m_Model and the interface codes with CTrigger::m_iInterface.
// The two sets overlap in value, so a code has a meaning only beside its own field.
constexpr int kModelZYN5DC = 1, kModelZYN5WB = 2, kModelZYN19DC = 4, kModelZYN21AC = 5, kModelZYN21DC = 6;
constexpr int kInterfacePXI = 3, kInterfaceMTCA = 4;

// Null covers a null parent, a missing child and a child that is no CAcqBag. Callers treat all
// three as a block that is absent.
CAcqBag* Child(ISBag* bag, const char* name) {
  return bag ? dynamic_cast<CAcqBag*>(bag->GetObject(QLatin1String(name))) : nullptr;
}

// True when the property exists and is neither read-only nor hidden.
bool Usable(CAcqBag* bag, const SetupName& name, int flags) {
  // The caller picks the flags that rule a property out: the channel impedance is tested for
  // read-only alone, the clock settings for read-only and hidden together.
  ISProperty* p = bag->GetProperty(name.Text());
  return p && (p->Flag() & flags) == 0;
}

// A double truncated into [lo, hi]; false for NaN, infinity or a value
// outside, so that no call is made with a wrapped number.
bool Truncate(double x, double lo, double hi, int64_t* out) {
  // This test has to come first. Both comparisons below are false for NaN, so NaN would pass the
  // range check and reach the integer conversion.
  if (!std::isfinite(x))
    return false;
  // Truncating before the comparison lets a fraction at the edge through: for an unsigned target
  // -0.5 becomes 0 and 4294967295.9 becomes 4294967295, while -1 is refused.
  const double t = std::trunc(x);
  if (t < lo || t > hi)
    return false;
  *out = int64_t(t);
  return true;
}

// On failure the target keeps its old value, so a caller must test the return value or preset the
// target.
bool ToInt(double x, int* out) {
  int64_t v = 0;
  if (!Truncate(x, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()), &v))
    return false;
  *out = int(v);
  return true;
}

// The accepted range is 0 to 4294967295 after truncation. As with ToInt, a refused value leaves
// the target untouched.
bool ToUnsigned(double x, unsigned* out) {
  int64_t v = 0;
  if (!Truncate(x, 0.0, 4294967295.0, &v))
    return false;
  *out = unsigned(v);
  return true;
}

// ADC codes of a voltage relative to the full-scale range S.
bool Codes(double volts, double scale, int* out) { return scale != 0.0 && ToInt(volts / scale * 65536.0, out); }

// A frequency text of a list, such as "10 MHz", in hertz.
double Hertz(const QString& text) {
  // The number and the unit must be separated by a blank. "10 MHz" splits into 10 and "MHz" and
  // gives 1e7; a number without a unit is taken as hertz, and an empty text gives 0. The prefix
  // letters are case-sensitive.
  const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  double value = parts.isEmpty() ? 0.0 : parts[0].toDouble();
  const QString unit = parts.size() > 1 ? parts[1] : QString();
  if (unit.startsWith(QLatin1Char('G')))
    value *= 1e9;
  else if (unit.startsWith(QLatin1Char('M')))
    value *= 1e6;
  else if (unit.startsWith(QLatin1Char('k')))
    value *= 1e3;
  return value;
}

// Any text other than exactly "50 ohm", an empty one included, gives code 1.
int ImpedanceCode(const QString& text) { return text == QLatin1String("50 ohm") ? 0 : 1; }

// 1 is rising and 2 is both edges; 0 stands for every other text, so an unknown text is not told
// apart from a falling edge.
int EdgeCode(const QString& text) {
  if (text == QLatin1String("Rising"))
    return 1;
  return text == QLatin1String("Both") ? 2 : 0;
}

// Compares exact, case-sensitive texts from the first row on. The fallback is what an unknown or
// empty text becomes, so it has to be a code that the caller can send or recognise.
int Lookup(const QString& text, const std::initializer_list<std::pair<const char*, int>>& rows, int fallback) {
  for (const auto& row : rows) {
    if (text == QLatin1String(row.first))
      return row.second;
  }
  return fallback;
}

// Backplane sources that sort before "PXI" are the MLVDS lines.
bool BeforePxi(const QString& source) { return source < QLatin1String("PXI"); }

// The classic trigger modes by input: source and mode conditions (null:
// any), without and with resynchronisation to the clock reference.
struct TriggerModeRow {
  // Must equal the input text of the trigger bag exactly; unlike the two conditions below it is
  // compared in every row and may not be null.
  const char* input;
  const char* mode;
  const char* source; // "<PXI": a source ordering before "PXI"
  // The code used when resynchronisation is off. Rows where it equals the resync code do not
  // depend on that setting.
  int plain;
  int resync;
};
// The first matching row wins, so rows with conditions must stand before the general row of the
// same input. "TRIG" with "GatedWithSYNC" gives 11 only because that row precedes the one that
// gives 2 for any mode.
const TriggerModeRow kTriggerModes[] = {
    {"Software", nullptr, nullptr, 1, 24},       {"TRIG", "GatedWithSYNC", nullptr, 11, 11},
    {"TRIG", "ResyncToClock", nullptr, 12, 12},  {"TRIG", nullptr, nullptr, 2, 2},
    {"Channel", nullptr, nullptr, 3, 3},         {"Internal", nullptr, nullptr, 4, 4},
    {"BackPlane", nullptr, "PXIe STARB", 6, 16}, {"BackPlane", "MLVDS", "<PXI", 10, 13},
    {"BackPlane", nullptr, nullptr, 14, 14},     {"SYNC", nullptr, nullptr, 9, 19},
};

// "Software" gives 1, or 24 with resynchronisation; "BackPlane" with source "PXI TRIG0" fails both
// conditional rows and gives 14. An input without a row gives 0.
int TriggerModeOf(const QString& input, const QString& mode, const QString& source, bool resync) {
  for (const TriggerModeRow& row : kTriggerModes) {
    if (input != QLatin1String(row.input) || (row.mode && mode != QLatin1String(row.mode)))
      continue;
    // "<PXI" is a marker and no source text: it asks for the ordering test, while any other text
    // in the column must equal the source. "MLVDS" passes the ordering test since M sorts before
    // P.
    if (row.source && (qstrcmp(row.source, "<PXI") == 0 ? !BeforePxi(source) : source != QLatin1String(row.source)))
      continue;
    return resync ? row.resync : row.plain;
  }
  return 0;
}

// The output modes by source text.
int OutputModeOf(const QString& source) {
  // An unknown source gives 0, the same mode that the output methods send for an output that is
  // switched off.
  return Lookup(
      source,
      {{"Reserved", 1}, {"Internal", 2}, {"Event", 3}, {"Level", 4}, {"TRIG", 8}, {"Blocking", 9}, {"SYNC", 10}}, 0);
}

} // namespace

CZYNDigitizerA::CZYNDigitizerA(CDigitizer* digitizer) : IZYNDigitizer(digitizer) {
  SetName(QStringLiteral("ZYNDigitizerA") + m_strDigitizerNumber);
  SetFlag(BagFlag::kService, true);
}

CZYNDigitizerA::~CZYNDigitizerA() = default;

// Records a call that was left out because its value could not be sent. It changes no state;
// whether the setup goes on is decided by the caller.
void CZYNDigitizerA::LogSkipped(const QString& name, const QString& why) {
  LogEvent(LOG_ERROR, QStringLiteral("ZYN"), LogTitle(name), why);
}

// Callers return right after this. Where that happens before ClearChanged, the change flags
// survive and the next Setup sends the same settings again.
void CZYNDigitizerA::FailSetup() {
  m_AcqState = AcqError;
  m_ErrorState = 1;
}

// The number is checked against both the driver's channel count and the digitizer's own list,
// since the two need not have the same length.
CChannel* CZYNDigitizerA::Channel(int ch) const {
  if (m_pDigitizer == nullptr || ch < 0 || ch >= m_NumChannels || size_t(ch) >= m_pDigitizer->m_vecChannel.size())
    return nullptr;
  return m_pDigitizer->m_vecChannel[size_t(ch)];
}

// Sends changed settings first, then does the work needed for each acquisition: the channel mask,
// the multirecord setup and the rearming of trigger blocking. Channels go before the trigger
// because trigger levels are expressed in codes of the channel's range. It ends in AcqSetupLoaded,
// or in AcqError through FailSetup.
void CZYNDigitizerA::Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) {
  // Both flags belong to the previous acquisition. Left set, m_bDataReady would make WaitForData
  // report old data at once, and the forced flag would make it send software triggers nobody asked
  // for.
  m_bSoftwareTriggerForced = false;
  m_bDataReady = false;
  if (pbWaitAfterSetup)
    *pbWaitAfterSetup = false;
  m_bSoftwareTriggerRequest = bSoftwareTriggerRequest;
  bool applyPeriod = false;
  // A null pointer is replaced by a local false, so SetupInternalTrigger can read the flag without
  // a test and then takes its synchronous branch.
  if (pbApplyTriggerPeriod == nullptr)
    pbApplyTriggerPeriod = &applyPeriod;
  if (m_pDigitizer == nullptr) {
    m_AcqState = AcqSetupLoaded;
    return;
  }
  CDigitizer* digitizer = m_pDigitizer;
  auto* horizontal = dynamic_cast<CHorizontal*>(digitizer->GetObject(QStringLiteral("Horizontal")));
  CAcqBag* trigger = Child(digitizer, "Trigger");
  CAcqBag* clock = Child(digitizer, "Clock");
  const int operatingMode = Value<int>(digitizer, Digitizer::kOperatingMode);
  const bool multiRecord = operatingMode == 0;

  unsigned mask = 0;
  if (digitizer->HasChanges(true)) {
    // A bag without a name of the table sends nothing, and the setup
    // stays pending until the bags are whole.
    if (!SetupNamesPresent())
      return FailSetup();
    // Taken before any setting is read; a different count after the blocks have run shows that a
    // setting was missing on the way.
    const int missing = MissingSettings();
    const bool digitizerChanged = digitizer->HasChanges(false);
    bool triggerChanged = trigger && trigger->HasChanges(true);
    const bool clockChanged = clock && clock->HasChanges(true);
    const bool horizontalChanged = horizontal && horizontal->HasChanges(true);
    // The maximum rate, not the chosen one, is kept. SetupSyncOutput and SetupTriggerBlocking use
    // it to turn times into samples, so it has to be set before the trigger block runs.
    if (horizontal)
      m_SamplingRate = horizontal->m_SamplingRate.Max();
    bool channelChanged = false;
    int index = 0;
    for (int ch = 0; ch < m_NumChannels; ++ch) {
      ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
      CChannel* channel = Channel(ch);
      entry.m_Active = channel && channel->IsActive();
      entry.m_Enabled = channel && channel->IsEnabled();
      // Numbers the active channels from 0. The driver calls take hw + 1, the mask takes bit hw,
      // and the read in GetMultiRecordDataFromHW relies on the same numbering.
      const int hw = entry.m_Active ? index++ : -1;
      if (!entry.m_Enabled)
        continue;
      if (hw < kMaxHardwareChannels)
        mask |= 1u << hw;
      if (channel->HasChanges(true)) {
        bool wait = false;
        SetupChannel(channel, hw + 1, &wait);
        if (wait && pbWaitAfterSetup)
          *pbWaitAfterSetup = true;
        channelChanged = true;
      }
      // The header is renewed for every enabled channel even if the channel itself did not change,
      // as the change may lie in another bag. The flag tells the next read to hand the header to
      // the result.
      ComputeHeader(channel, &entry.m_Header, false);
      m_HeaderUpdate[size_t(ch)] = true;
    }
    // A changed channel range or offset shifts the codes of a trigger level, so a channel change
    // also runs the trigger block.
    triggerChanged = triggerChanged || channelChanged;
    // Clock and overvoltage protection are sent in operating mode 0 only. The channel settings
    // have already gone out at this point.
    if (multiRecord) {
      if (clockChanged)
        SetupClock(clock);
      if (digitizerChanged)
        SetupOvervoltage(digitizer);
    }
    if (triggerChanged && trigger)
      SetupTrigger(trigger, channelChanged, pbApplyTriggerPeriod);
    if (horizontal && (channelChanged || horizontalChanged) && !SetupHorizontal(horizontal, operatingMode, mask))
      return FailSetup();
    if (MissingSettings() != missing)
      return FailSetup();
    // Reached only when no block has failed. Clearing the flags earlier would lose the changes
    // that a failed setup still has to send.
    digitizer->ClearChanged(true);
  } else {
    // Nothing changed, so the mask is rebuilt from the active and enabled states that the last
    // changed Setup left in the table.
    int index = 0;
    for (int ch = 0; ch < m_NumChannels; ++ch) {
      const ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
      const int hw = entry.m_Active ? index++ : -1;
      if (entry.m_Enabled && hw < kMaxHardwareChannels)
        mask |= 1u << hw;
    }
  }

  if (multiRecord && horizontal) {
    // This part runs in every multirecord Setup, with or without changes, because the read closes
    // the acquisition with ZYN_MultiRecordClose.
    int r = ZYN_CALL(MultiRecordSetChannelMask, mask);
    LogCall(QStringLiteral("ZYN_MultiRecordSetChannelMask"), r, int(mask), true);
    const int records = Value<int>(horizontal, Horizontal::kNumRecords);
    const int64_t samples = Value<long>(horizontal, Horizontal::kNumSamples);
    // A count the 32-bit call cannot carry is refused here, not wrapped.
    const bool fits = records >= 0 && samples >= 0 && samples <= int64_t(UINT32_MAX);
    r = fits ? ZYN_CALL(MultiRecordSetup, unsigned(records), unsigned(samples)) : 0;
    // One call is logged twice, once for each argument, with the same result.
    LogCall(QStringLiteral("ZYN_MultiRecordSetup NumRecords"), r, records, true);
    LogCall(QStringLiteral("ZYN_MultiRecordSetup NumSamples"), r, int(std::min<int64_t>(samples, INT32_MAX)), true);
    // In simulator mode the call is not made and r is 0 as well, so a zero is an error on hardware
    // only.
    if (r == 0 && m_bHardware)
      return FailSetup();
  }
  // Blocking is rearmed after all settings are in place, again in every Setup.
  if (trigger)
    RearmTriggerBlocking(trigger);
  m_AcqState = AcqSetupLoaded;
}

// Here ch is the hardware number counted from 1, not the position in the channel table. Each
// setting is sent only when its change flag, or that of a setting it depends on, is set.
void CZYNDigitizerA::SetupChannel(CChannel* channel, int ch, bool* pbWait) {
  bool scaleChanged = false, offsetChanged = false;
  const double scale = Value<double>(channel, Channel::kScaleDbl, &scaleChanged);
  const double offset = Value<double>(channel, Channel::kDcOffset, &offsetChanged);
  // Range and offset go together, as the bias is given in codes of the range: an offset of 0.1 V
  // is 13107 codes at a 0.5 V range but 6553 at 1 V. Either change also asks the caller to wait
  // after the setup.
  if (scaleChanged || offsetChanged) {
    *pbWait = true;
    ISProperty* range = channel->GetProperty(Channel::kScale);
    // A read-only range is not sent, but the bias below still is. The range goes out in
    // millivolts, so 0.5 V becomes 500.
    if (range && !(range->Flag() & BagFlags::kReadOnly)) {
      float obtained = 0.0f;
      const int r = ZYN_CALL(SetInputRange, unsigned(ch), float(scale * 1000.0), &obtained);
      LogCall(QStringLiteral("ZYN_SetInputRange channel"), r, ch, true);
      LogCallDbl(QStringLiteral("ZYN_SetInputRange inputRange mV"), r, true, scale * 1000.0);
    }
    int codes = 0;
    if (Codes(offset, scale, &codes)) {
      const int r = ZYN_CALL(SetAdjustableBias, unsigned(ch), codes);
      LogCall(QStringLiteral("ZYN_SetAdjustableBias channel"), r, ch, true);
      LogCall(QStringLiteral("ZYN_SetAdjustableBias ADC codes"), r, codes, true);
      int bias = 0;
      // The bias is read back, so the log shows what the board reports next to the codes that were
      // requested.
      const int g = ZYN_CALL(GetAdjustableBias, unsigned(ch), &bias);
      LogCall(QStringLiteral("ZYN_GetAdjustableBias"), g, bias, true);
    } else {
      LogSkipped(QStringLiteral("ZYN_SetAdjustableBias"), QStringLiteral("DC offset out of range"));
    }
  }
  bool changed = false;
  // For a read-only impedance the text is not even read, so the flag stays false and nothing is
  // sent.
  if (Usable(channel, Channel::kImpedance, BagFlags::kReadOnly)) {
    const QString impedance = Text(channel, Channel::kImpedance, &changed);
    if (changed) {
      const int r = ZYN_CALL(SetInputImpedance, unsigned(ch), unsigned(ImpedanceCode(impedance)));
      LogCall(QStringLiteral("ZYN_SetInputImpedance"), r, ImpedanceCode(impedance), true);
    }
  }

  bool calChanged = false, gainChanged = false, digitalOffsetChanged = false;
  const int calibrated = Value<int>(channel, Channel::kEnableCalibration, &calChanged);
  const double gain = Value<double>(channel, Channel::kDigitalGain, &gainChanged);
  const int digitalOffset = Value<int>(channel, Channel::kDigitalOffset, &digitalOffsetChanged);
  int gainCode = 0;
  // The three settings share one call, so a change in one sends all of them. The gain is a
  // fixed-point code with 1024 for 1.0, so 1.5 becomes 1536; a gain whose code does not fit an int
  // sends none of them.
  if ((calChanged || gainChanged || digitalOffsetChanged) && ToInt(gain * 1024.0, &gainCode)) {
    // Converter cores serving the channel; the core mode is not kept in the
    // bags, so a ZYN21 channel counts as one core.
    int cores = 1;
    if (m_Model == kModelZYN5DC)
      cores = channel->Name() == QLatin1String("INX") ? 4 : 2;
    else if (m_Model == kModelZYN5WB)
      cores = 2;
    for (int j = 0; j < cores; ++j) {
      // Core numbers start at 1 and run on from channel to channel; 128 is added while calibration
      // is off. With two cores, channel 2 has cores 3 and 4, or 131 and 132 without calibration.
      const int index = (ch - 1) * cores + j + 1 + (calibrated == 0 ? 128 : 0);
      // The call takes the number as one byte, so a number outside 0 to 255 is passed over.
      if (index < 0 || index > 255)
        continue;
      const int r = ZYN_CALL(SetGainAndOffset, static_cast<unsigned char>(index), gainCode, digitalOffset);
      LogCall(QStringLiteral("ZYN_SetGainAndOffset Channel"), r, index, true);
      LogCall(QStringLiteral("ZYN_SetGainAndOffset DigitalGain"), r, gainCode, true);
      LogCall(QStringLiteral("ZYN_SetGainAndOffset DigitalOffset"), r, digitalOffset, true);
    }
  }

  auto* dbs = dynamic_cast<CDBS*>(channel->GetObject(QStringLiteral("DBS")));
  if (dbs && dbs->HasChanges(true)) {
    const int enable = Value<int>(dbs, DBS::kEnable);
    const int target = Value<int>(dbs, DBS::kDcTarget);
    const int lower = Value<int>(dbs, DBS::kLowerSaturationLevel);
    const int upper = Value<int>(dbs, DBS::kUpperSaturationLevel);
    // The channel can own several instances, and each gets the same settings in a call of its own.
    // Instance numbers that do not fit a byte are skipped.
    for (int instance : dbs->m_vecInstances) {
      if (instance < 0 || instance > 255)
        continue;
      const int r = ZYN_CALL(SetupDBS, static_cast<unsigned char>(instance), unsigned(enable), target, lower, upper);
      LogCall(QStringLiteral("ZYN_SetupDBS instance"), r, instance, true);
      LogCall(QStringLiteral("ZYN_SetupDBS bypass"), r, enable, true);
      LogCall(QStringLiteral("ZYN_SetupDBS target"), r, target, true);
      LogCall(QStringLiteral("ZYN_SetupDBS lower sat level"), r, lower, true);
      LogCall(QStringLiteral("ZYN_SetupDBS upper sat level"), r, upper, true);
    }
  }
  CAcqBag* filter = Child(channel, "User Logic Filter");
  if (filter && filter->HasChanges(true))
    SetupUserLogicFilter(filter, ch);
}

// Works in stages: the bypass of the user logic, the switch of the FIR filter, then the
// coefficients with their format and rounding. The later stages are reached only while the logic
// is "Active".
void CZYNDigitizerA::SetupUserLogicFilter(CAcqBag* filter, int ch) {
  bool changed = false;
  const QString logic = Text(filter, UserLogicFilter::kUserLogic, &changed);
  const bool active = logic == QLatin1String("Active");
  if (changed) {
    // Bypass is the reverse of the setting: "Active" sends 0 and any other text sends 1.
    const int bypass = active ? 0 : 1;
    const int r = ZYN_CALL(BypassUserLogic, 1u, unsigned(bypass));
    LogCall(QStringLiteral("ZYN_BypassUserLogic logic"), r, 1, true);
    LogCall(QStringLiteral("ZYN_BypassUserLogic bypass"), r, bypass, true);
  }
  if (!active)
    return;
  const QString fir = Text(filter, UserLogicFilter::kFirFilter, &changed);
  if (changed) {
    const int on = fir == QLatin1String("Active") ? 1 : 0;
    const int r = ZYN_CALL(EnableUserLogicFilter, unsigned(ch), unsigned(on));
    LogCall(QStringLiteral("ZYN_EnableUserLogicFilter"), r, on, true);
  }
  constexpr int kCoefficients = 9;
  bool coefficientsChanged = false;
  double values[kCoefficients] = {};
  for (int i = 0; i < kCoefficients; ++i) {
    // A new flag for each coefficient, collected into one, so that an unchanged coefficient cannot
    // hide a change found before it.
    bool c = false;
    filter->Get(CUserLogicFilter::CoefficientName(i), &values[i], &c);
    coefficientsChanged = coefficientsChanged || c;
  }
  bool formatChanged = false, roundingChanged = false;
  const bool floating = Text(filter, UserLogicFilter::kFormat, &formatChanged) == QLatin1String("Floating point");
  // A rounding text other than the two listed gives method 2.
  const int rounding = Lookup(Text(filter, UserLogicFilter::kRoundingMethod, &roundingChanged),
                              {{"away from 0", 0}, {"towards 0", 1}}, 2);
  // At this point changed still refers to the FIR switch, so switching the filter also loads the
  // coefficients again.
  if (!coefficientsChanged && !formatChanged && !roundingChanged && !changed)
    return;
  // The filter is reset before the complete set of nine coefficients is loaded, even if just one
  // of them changed.
  const int reset = ZYN_CALL(ResetUserLogicFilter, unsigned(ch));
  LogCall(QStringLiteral("ZYN_ResetUserLogicFilter"), reset, ch, true);
  float asFloat[kCoefficients] = {};
  int32_t asFixed[kCoefficients] = {};
  for (int i = 0; i < kCoefficients; ++i) {
    asFloat[i] = float(values[i]);
    int v = 0;
    // The fixed-point form drops the fraction, so 2.7 becomes 2, and a value outside the int range
    // becomes 0. The log below shows the values as set, before this conversion.
    asFixed[i] = ToInt(values[i], &v) ? v : 0;
  }
  // The call takes an untyped pointer, so the format code must agree with the chosen array: 1 for
  // floats, 0 for integers.
  void* coefficients = floating ? static_cast<void*>(asFloat) : static_cast<void*>(asFixed);
  const int format = floating ? 1 : 0;
  const int r = ZYN_CALL(SetUserLogicFilter, unsigned(ch), coefficients, unsigned(kCoefficients), unsigned(format),
                         unsigned(rounding));
  for (int i = 0; i < kCoefficients; ++i)
    LogCallDbl(QStringLiteral("ZYN_SetUserLogicFilter coeff ") + QString::number(i), r, true, values[i]);
  LogCall(QStringLiteral("ZYN_SetUserLogicFilter length"), r, kCoefficients, true);
  LogCall(QStringLiteral("ZYN_SetUserLogicFilter format"), r, format, true);
  LogCall(QStringLiteral("ZYN_SetUserLogicFilter rounding_method"), r, rounding, true);
}

// The settings of the chosen input go out first, then the trigger mode, then the outputs and the
// blocking. The input "Software" has no settings of its own, so it goes straight to the mode.
void CZYNDigitizerA::SetupTrigger(CAcqBag* trigger, bool bChannelChanged, bool* pbApplyTriggerPeriod) {
  bool inputChanged = false, modeChanged = false, resyncChanged = false;
  const QString input = Text(trigger, Trigger::kInput, &inputChanged);
  const QString modeText = Text(trigger, Trigger::kMode, &modeChanged);
  const int resync = Value<int>(trigger, Trigger::kResyncToClockReference, &resyncChanged);
  const int mode = TriggerModeOf(input, modeText, Text(trigger, Trigger::kBackplaneSource), resync != 0);
  if (input == QLatin1String("Channel"))
    SetupLevelTrigger(trigger, bChannelChanged);
  else if (input == QLatin1String("TRIG"))
    SetupExternalTrigger(trigger);
  else if (input == QLatin1String("Internal"))
    SetupInternalTrigger(trigger, pbApplyTriggerPeriod);
  else if (input == QLatin1String("BackPlane"))
    SetupBackplaneTrigger(trigger);
  else if (input == QLatin1String("SYNC"))
    SetupSyncTrigger(trigger);
  if (inputChanged || modeChanged || resyncChanged) {
    // Kept for the acquisition: WaitForData decides by it whether to send software triggers, and
    // restores it after a forced one.
    m_TriggerMode = mode;
    const int r = ZYN_CALL(SetTriggerMode, mode);
    LogCall(QStringLiteral("ZYN_SetTriggerMode"), r, mode, true);
    const int read = ZYN_CALL0(GetTriggerMode);
    LogCall(QStringLiteral("ZYN_GetTriggerMode"), r, read, true);
  }
  bool outChanged = false;
  // The common output switch is read once, and its change flag is handed to all three outputs:
  // flipping it has to renew each of them even if their own settings stayed the same.
  const bool outEnable = Value<int>(trigger, Trigger::kOutEnable, &outChanged) != 0;
  SetupBackplaneTriggerOutput(trigger, outEnable, outChanged);
  SetupTrigOutput(trigger, outEnable, outChanged);
  SetupSyncOutput(trigger, outEnable, outChanged);
  SetupTriggerBlocking(trigger);
}

void CZYNDigitizerA::SetupExternalTrigger(CAcqBag* trigger) {
  bool changed = false;
  const double level = Value<double>(trigger, Trigger::kTrigLevel, &changed);
  if (changed) {
    // These three models take the threshold through a call of their own; the other models use the
    // general call with input number 2.
    if (m_Model == kModelZYN19DC || m_Model == kModelZYN21AC || m_Model == kModelZYN21DC) {
      const int r = ZYN_CALL(SetExtTrigThreshold, 1u, level);
      LogCallDbl(QStringLiteral("ZYN_SetExtTrigThreshold"), r, true, level);
    } else {
      const int r = ZYN_CALL(SetTriggerThresholdVoltage, 2u, level);
      int shown = 0;
      // The log entry holds an int, so 1.5 V shows as 1, while the call itself gets the exact
      // level.
      LogCall(QStringLiteral("ZYN_SetTriggerThresholdVoltage"), r, ToInt(level, &shown) ? shown : 0, true);
    }
  }
  const int edge = EdgeCode(Text(trigger, Trigger::kEdge, &changed));
  if (changed) {
    const int r = ZYN_CALL(SetTriggerEdge, 2u, unsigned(edge));
    LogCall(QStringLiteral("ZYN_SetTriggerEdge"), r, edge, true);
  }
  const int impedance = ImpedanceCode(Text(trigger, Trigger::kTrigImpedance, &changed));
  if (changed) {
    // The impedance call numbers the inputs differently from the edge call: TRIG is 1 here and 2
    // there, SYNC is 2 here and 9 there.
    const int r = ZYN_CALL(SetTriggerInputImpedance, 1u, unsigned(impedance));
    LogCall(QStringLiteral("ZYN_SetTriggerInputImpedance"), r, impedance, true);
  }
  const int cycles = Value<int>(trigger, Trigger::kTrigDelayCyclesInt, &changed);
  if (changed) {
    // The delay is passed as one byte, and the log shows that byte.
    const auto value = static_cast<unsigned char>(cycles);
    const int r = ZYN_CALL(SetExternalTriggerDelay, value);
    LogCall(QStringLiteral("ZYN_SetExternalTriggerDelay"), r, int(value), true);
  }
}

// Follows the same steps as the external trigger, with the SYNC settings and input number 9; the
// threshold call does not depend on the model here.
void CZYNDigitizerA::SetupSyncTrigger(CAcqBag* trigger) {
  bool changed = false;
  const double level = Value<double>(trigger, Trigger::kSyncLevel, &changed);
  if (changed) {
    const int r = ZYN_CALL(SetTriggerThresholdVoltage, 9u, level);
    int shown = 0;
    LogCall(QStringLiteral("ZYN_SetTriggerThresholdVoltage"), r, ToInt(level, &shown) ? shown : 0, true);
  }
  const int edge = EdgeCode(Text(trigger, Trigger::kEdge, &changed));
  if (changed) {
    const int r = ZYN_CALL(SetTriggerEdge, 9u, unsigned(edge));
    LogCall(QStringLiteral("ZYN_SetTriggerEdge"), r, edge, true);
  }
  const int impedance = ImpedanceCode(Text(trigger, Trigger::kSyncImpedance, &changed));
  if (changed) {
    const int r = ZYN_CALL(SetTriggerInputImpedance, 2u, unsigned(impedance));
    LogCall(QStringLiteral("ZYN_SetTriggerInputImpedance"), r, impedance, true);
  }
  const int cycles = Value<int>(trigger, Trigger::kSyncDelayCycles, &changed);
  if (changed) {
    const auto value = static_cast<unsigned char>(cycles);
    const int r = ZYN_CALL(SetSyncTriggerDelay, value);
    LogCall(QStringLiteral("ZYN_SetSyncTriggerDelay"), r, int(value), true);
  }
}

// Three separate paths: "PXIe STARB" has just an edge, the MLVDS lines have a mask and a
// direction, and the remaining sources are chosen by a PXI mask.
void CZYNDigitizerA::SetupBackplaneTrigger(CAcqBag* trigger) {
  const QString source = Text(trigger, Trigger::kBackplaneSource);
  bool changed = false;
  if (source == QLatin1String("PXIe STARB")) {
    const int edge = EdgeCode(Text(trigger, Trigger::kEdge, &changed));
    if (changed) {
      const int r = ZYN_CALL(SetSTARBTrigEdge, unsigned(edge));
      LogCall(QStringLiteral("ZYN_SetSTARBTrigEdge"), r, edge, true);
    }
    return;
  }
  if (BeforePxi(source) && Text(trigger, Trigger::kMode) == QLatin1String("MLVDS")) {
    const int mask = Value<int>(trigger, Trigger::kMask, &changed);
    if (changed) {
      const int r = ZYN_CALL(SetTriggerMaskMLVDS, static_cast<unsigned char>(mask));
      // The log is cut to the low byte, so it matches the byte that was sent.
      LogCall(QStringLiteral("ZYN_SetTriggerMaskMLVDS"), r, mask & 0xff, true);
    }
    const int direction = Value<int>(trigger, Trigger::kDirection, &changed);
    if (changed) {
      const int r = ZYN_CALL(SetDirectionMLVDS, static_cast<unsigned char>(direction));
      LogCall(QStringLiteral("ZYN_SetDirectionMLVDS"), r, direction & 0xff, true);
    }
    return;
  }
  // The mask holds one bit per line: 1 for "PXI TRIG0", 2 for "PXI TRIG1", 4 for "PXIe STARA", and
  // 0 for another source. It is sent on each pass, without a test for changes.
  const int mask = Lookup(source, {{"PXIe STARA", 4}, {"PXI TRIG0", 1}, {"PXI TRIG1", 2}}, 0);
  const int r = ZYN_CALL(SetTriggerMaskPXI, static_cast<unsigned char>(mask));
  LogCall(QStringLiteral("ZYN_SetTriggerMaskPXI"), r, mask, true);
}

void CZYNDigitizerA::SetupInternalTrigger(CAcqBag* trigger, bool* pbApplyTriggerPeriod) {
  // The pointer is never null here, as Setup supplies a local flag. When the flag is set the
  // period is sent if it changed; otherwise sync mode 0 is sent and the period is left alone.
  if (*pbApplyTriggerPeriod) {
    bool changed = false;
    const int period = Value<int>(trigger, Trigger::kIntTrigPeriod, &changed);
    if (changed) {
      const int r = ZYN_CALL(SetInternalTriggerPeriod, unsigned(period));
      LogCall(QStringLiteral("ZYN_SetInternalTriggerPeriod"), r, period, true);
    }
  } else {
    const int r = ZYN_CALL(SetInternalTriggerSyncMode, 0u);
    LogCall(QStringLiteral("ZYN_SetInternalTriggerSyncMode"), r, 0, true);
  }
  ApplyInternalHighLow(trigger);
}

void CZYNDigitizerA::ApplyInternalHighLow(CAcqBag* trigger) {
  bool highChanged = false, lowChanged = false;
  const int high = Value<int>(trigger, Trigger::kHighSamples, &highChanged, 1000);
  const int low = Value<int>(trigger, Trigger::kLowSamples, &lowChanged, 1000);
  // One call carries both counts, so a change of either sends the pair. The TRIG and SYNC outputs
  // call this too when their source is "Internal".
  if (!highChanged && !lowChanged)
    return;
  const int r = ZYN_CALL(SetInternalTriggerHighLow, unsigned(high), unsigned(low));
  LogCall(QStringLiteral("ZYN_SetInternalTriggerHighLow"), r, high, true);
  LogCall(QStringLiteral("ZYN_SetInternalTriggerHighLow"), r, low, true);
}

// Counts the active channels before the named one, which gives the numbering that Setup uses for
// its mask. With the second of three channels inactive, the third has index 1. An unknown or
// inactive channel gives -1.
int CZYNDigitizerA::FindChannelIndex(const QString& name) const {
  int index = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    CChannel* channel = Channel(ch);
    if (channel == nullptr)
      continue;
    const bool active = channel->IsActive();
    if (channel->Name() == name)
      return active ? index : -1;
    if (active)
      ++index;
  }
  return -1;
}

// Any mode other than "Level" uses a single source channel with one level and one reset level.
// "Level" fills arrays with one entry per hardware channel and sends them in one call.
void CZYNDigitizerA::SetupLevelTrigger(CAcqBag* trigger, bool bChannelChanged) {
  if (Text(trigger, Trigger::kMode) != QLatin1String("Level")) {
    bool sourceChanged = false;
    const QString sourceName = Text(trigger, Trigger::kSource, &sourceChanged);
    const int index = FindChannelIndex(sourceName);
    auto* channel = dynamic_cast<CAcqBag*>(m_pDigitizer->GetObject(sourceName));
    if (index < 0 || channel == nullptr) {
      LogSkipped(QStringLiteral("ZYN_SetLvlTrigChannel"), QStringLiteral("No channel ") + sourceName);
      return;
    }
    // Changes of the source channel count as well, since its range and offset enter the level
    // codes.
    if (!sourceChanged && !channel->HasChanges(true) && !bChannelChanged)
      return;
    // The level settings of the source live in its entry of the trigger;
    // without one the trigger's own bag is asked, which lacks them.
    CAcqBag* entry = Child(trigger, sourceName.toUtf8().constData());
    CAcqBag* levels = entry ? entry : trigger;
    const int missing = MissingSettings();
    bool sc = false, oc = false, lc = false, rc = false, ec = false;
    const double s = Value<double>(channel, Channel::kScaleDbl, &sc);
    const double o = Value<double>(channel, Channel::kDcOffset, &oc);
    const double l = Value<double>(levels, TrigChannelSource::kLevel, &lc);
    const double rl = Value<double>(levels, TrigChannelSource::kResetLevel, &rc);
    const int edge = Text(levels, TrigChannelSource::kEdge, &ec) == QLatin1String("Rising") ? 1 : 0;
    // If one of the five settings could not be read, nothing is sent. Setup compares the same
    // count afterwards and fails, so the changes stay pending.
    if (MissingSettings() != missing)
      return;
    int code = 0;
    if (sc || oc || lc) {
      // The level is taken relative to the offset and scaled to 65536 codes over the range: 0.25 V
      // at a 1 V range without offset gives 16384. The test for 0 keeps the division valid.
      if (s != 0.0 && ToInt((l - o) / s * 65536.0, &code)) {
        // A level at exactly half the range would be 32768 without offset, one past the largest
        // signed 16-bit value, so it is lowered to 32767.
        code -= l == s / 2 ? 1 : 0;
        const int r = ZYN_CALL(SetLvlTrigLevel, code);
        LogCall(QStringLiteral("ZYN_SetLvlTrigLevel"), r, code, true);
      } else {
        LogSkipped(QStringLiteral("ZYN_SetLvlTrigLevel"), QStringLiteral("Level out of range"));
      }
    }
    if (sc || oc || rc) {
      if (Codes(rl, s, &code)) {
        // The same step at the upper end: a reset level equal to the range gives 65536 and is
        // lowered to 65535.
        code -= rl == s ? 1 : 0;
        const int r = ZYN_CALL(SetTrigLevelResetValue, code);
        LogCall(QStringLiteral("ZYN_SetTrigLevelResetValue"), r, code, true);
      } else {
        LogSkipped(QStringLiteral("ZYN_SetTrigLevelResetValue"), QStringLiteral("Reset level out of range"));
      }
    }
    int r = ZYN_CALL(SetLvlTrigEdge, edge);
    LogCall(QStringLiteral("ZYN_SetLvlTrigEdge"), r, edge, true);
    if (sourceChanged) {
      // The channel is passed as a bit and not as a number: index 2 is sent as 4.
      r = ZYN_CALL(SetLvlTrigChannel, 1 << index);
      LogCall(QStringLiteral("ZYN_SetLvlTrigChannel"), r, 1 << index, true);
    }
    return;
  }

  // One level per channel: the arrays cover every hardware channel, zero
  // past the sources.
  int levels[kMaxHardwareChannels] = {}, edges[kMaxHardwareChannels] = {}, resets[kMaxHardwareChannels] = {};
  unsigned mask = 0;
  bool lengthChanged = false;
  const int length = Value<int>(trigger, Trigger::kSequenceLen, &lengthChanged);
  for (int i = 0; i < trigger->NumObjects(); ++i) {
    auto* entry = dynamic_cast<CAcqBag*>(trigger->Object(i));
    if (entry == nullptr)
      continue;
    const int index = FindChannelIndex(entry->Name());
    auto* channel = dynamic_cast<CAcqBag*>(m_pDigitizer->GetObject(entry->Name()));
    // An entry without an active channel, or beyond the arrays, is logged and passed over; the
    // other entries are still set up.
    if (index < 0 || index >= kMaxHardwareChannels || channel == nullptr) {
      LogSkipped(QStringLiteral("ZYN_SetupLevelTrigger"), QStringLiteral("No channel ") + entry->Name());
      continue;
    }
    const double s = Value<double>(channel, Channel::kScaleDbl);
    const double o = Value<double>(channel, Channel::kDcOffset);
    int level = 0, reset = 0;
    // A refused entry leaves its array elements at zero and its mask bit clear, so it takes no
    // part in the trigger.
    if (s == 0.0 || !ToInt((Value<double>(entry, TrigChannelSource::kLevel) - o) / s * 65536.0, &level) ||
        !Codes(Value<double>(entry, TrigChannelSource::kResetLevel), s, &reset)) {
      LogSkipped(QStringLiteral("ZYN_SetupLevelTrigger"), QStringLiteral("Level out of range"));
      continue;
    }
    // The position is the hardware index and not the order of the entries in the trigger bag.
    levels[index] = level;
    resets[index] = reset;
    edges[index] = Text(entry, TrigChannelSource::kEdge) == QLatin1String("Rising") ? 1 : 0;
    // A source whose enable setting is 0 still has its levels filled in, but its mask bit stays
    // clear.
    if (Value<int>(entry, TrigChannelSource::kEnable, nullptr, 1) != 0)
      mask |= 1u << index;
    if (lengthChanged) {
      // The sequence length is set per channel, with channels counted from 1, whereas the mask
      // counts bits from 0.
      const int r = ZYN_CALL(SetLevelTriggerSequenceLength, unsigned(index + 1), unsigned(length));
      LogCall(QStringLiteral("ZYN_SetLevelTriggerSequenceLength"), r, length, true);
    }
  }
  const int r = ZYN_CALL(SetupLevelTrigger, levels, edges, resets, mask, 1u);
  LogCall(QStringLiteral("ZYN_SetupLevelTrigger mask"), r, int(mask), true);
  for (int i = 0; i < kMaxHardwareChannels; ++i) {
    if (!(mask & (1u << i)))
      continue;
    const QString at = QStringLiteral("[%1]").arg(i);
    LogCall(QStringLiteral("ZYN_SetupLevelTrigger level") + at, r, levels[i], true);
    LogCall(QStringLiteral("ZYN_SetupLevelTrigger edge") + at, r, edges[i], true);
    LogCall(QStringLiteral("ZYN_SetupLevelTrigger reset") + at, r, resets[i], true);
  }
  LogCall(QStringLiteral("ZYN_SetupLevelTrigger individual_mode"), r, 1, true);
}

void CZYNDigitizerA::SetupBackplaneTriggerOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged) {
  auto* bag = dynamic_cast<CTrigger*>(trigger);
  // A trigger bag of another type counts as interface 0, which has no backplane output.
  const int interface = bag ? bag->m_iInterface : 0;
  if (interface != kInterfacePXI && interface != kInterfaceMTCA)
    return;
  bool c1 = false, c2 = false, c3 = false, c4 = false, c5 = false;
  const bool enable = Value<int>(trigger, Trigger::kBackplaneOutEnable, &c1) != 0;
  // An unknown port text selects port 1.
  const int port = Lookup(Text(trigger, Trigger::kOutPort, &c2),
                          {{"MLVDS RX17", 1},
                           {"MLVDS TX17", 2},
                           {"MLVDS RX18", 3},
                           {"MLVDS TX18", 4},
                           {"MLVDS RX19", 5},
                           {"MLVDS TX19", 6},
                           {"MLVDS RX20", 7},
                           {"MLVDS TX20", 8},
                           {"PXIe STARC", 9},
                           {"PXI TRIG0", 10},
                           {"PXI TRIG1", 11}},
                          1);
  const QString source = Text(trigger, Trigger::kBackplaneOutSource, &c3);
  const int invert = Value<int>(trigger, Trigger::kSyncOutInvert, &c4);
  const bool hasPulse = Has(trigger, Trigger::kOutPulseLen);
  const double seconds = Value<double>(trigger, Trigger::kOutPulseLen, &c5, 1.0);
  // The call replaces port, mode, pulse and inversion together, so a change in one setting, or in
  // the common output switch, sends all of them.
  if (!outEnableChanged && !c1 && !c2 && !c3 && !c4 && !c5)
    return;
  unsigned pulse = 1000000000u;
  // The pulse length goes out in nanoseconds: 0.5 s is 500000000. A length of 5 s does not fit 32
  // bits, so the 1 s default is used instead.
  if (hasPulse && !ToUnsigned(seconds * 1e9, &pulse))
    pulse = 1000000000u;
  // A disabled output is still sent, with mode 0, so that a mode set earlier does not stay in
  // force.
  const int mode = outEnable && enable ? OutputModeOf(source) : 0;
  const int r = ZYN_CALL(SetupTriggerOutput, port, unsigned(mode), pulse, unsigned(invert));
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_port"), r, port, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_mode"), r, mode, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput pulse_len"), r, int(pulse), true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput invert_output"), r, invert, true);
}

void CZYNDigitizerA::SetupTrigOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged) {
  bool c1 = false, c2 = false, c3 = false, c4 = false, c5 = false, c6 = false, c7 = false, c8 = false;
  const bool enable = Value<int>(trigger, Trigger::kTrigOutEnable, &c1) != 0;
  const QString source = Text(trigger, Trigger::kTrigOutSource, &c2);
  const QString edge = Text(trigger, Trigger::kTrigOutEdge, &c3);
  const bool pulseEnabled = Value<int>(trigger, Trigger::kOutEnablePulseLen, &c4) != 0;
  const int invert = Value<int>(trigger, Trigger::kTrigOutInvert, &c5);
  // These two reads serve only to collect the change flags; ApplyInternalHighLow reads the values
  // again when the internal source is in use.
  Value<int>(trigger, Trigger::kHighSamples, &c6, 1000);
  Value<int>(trigger, Trigger::kLowSamples, &c7, 1000);
  const bool hasPulse = Has(trigger, Trigger::kOutPulseLen);
  const double seconds = Value<double>(trigger, Trigger::kOutPulseLen, &c8, 1.0);
  if (!outEnableChanged && !c1 && !c2 && !c3 && !c4 && !c5 && !c6 && !c7 && !c8)
    return;
  unsigned pulse = 1000000000u;
  if (hasPulse && !ToUnsigned(seconds * 1e9, &pulse))
    pulse = 1000000000u;
  int mode = 0;
  if (outEnable && enable) {
    mode = OutputModeOf(source);
    // With the pulse length enabled, the internal source has a mode per edge: "Rising" gives 5,
    // "Falling" 6 and any other text 7. Without it the general mode 2 remains.
    if (source == QLatin1String("Internal")) {
      ApplyInternalHighLow(trigger);
      if (pulseEnabled)
        mode = Lookup(edge, {{"Rising", 5}, {"Falling", 6}}, 7);
    } else if (source == QLatin1String("SYNC")) {
      // SYNC likewise has two modes, 11 with the pulse length and 10 without.
      mode = pulseEnabled ? 11 : 10;
    }
  }
  const int r = ZYN_CALL(SetupTriggerOutput, 0, unsigned(mode), pulse, unsigned(invert));
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_port"), r, 0, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_mode"), r, mode, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput pulse_len"), r, int(pulse), true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput invert_output"), r, invert, true);
}

void CZYNDigitizerA::SetupSyncOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged) {
  bool c1 = false, c2 = false, c3 = false, c4 = false, c5 = false, c6 = false, c7 = false, c8 = false, c9 = false;
  const bool enable = Value<int>(trigger, Trigger::kSyncOutEnable, &c1) != 0;
  const QString source = Text(trigger, Trigger::kSyncOutSource, &c2);
  const int invert = Value<int>(trigger, Trigger::kSyncOutInvert, &c3);
  const double frameLen = Value<double>(trigger, Trigger::kSyncFrameLen, &c4);
  const int frameFactor = Value<int>(trigger, Trigger::kSyncFrameFactor, &c5);
  const int frameEdge = Value<int>(trigger, Trigger::kSyncFrameEdge, &c6);
  Value<int>(trigger, Trigger::kHighSamples, &c7, 1000);
  Value<int>(trigger, Trigger::kLowSamples, &c8, 1000);
  const bool hasPulse = Has(trigger, Trigger::kOutPulseLen);
  const double seconds = Value<double>(trigger, Trigger::kOutPulseLen, &c9, 1.0);
  if (!outEnableChanged && !c1 && !c2 && !c3 && !c4 && !c5 && !c6 && !c7 && !c8 && !c9)
    return;
  unsigned pulse = 1000000000u;
  if (hasPulse && !ToUnsigned(seconds * 1e9, &pulse))
    pulse = 1000000000u;
  int mode = 0;
  if (outEnable && enable) {
    // "TRIGOut" exists as a source on this output alone and is therefore not part of OutputModeOf.
    mode = source == QLatin1String("TRIGOut") ? 12 : OutputModeOf(source);
    if (source == QLatin1String("Internal"))
      ApplyInternalHighLow(trigger);
  }
  int r = ZYN_CALL(SetupTriggerOutput, 12, unsigned(mode), pulse, unsigned(invert));
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_port"), r, 12, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput out_mode"), r, mode, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput pulse_len"), r, int(pulse), true);
  LogCall(QStringLiteral("ZYN_SetupTriggerOutput invert_output"), r, invert, true);
  if (outEnableChanged || c1) {
    r = ZYN_CALL(EnableFrameSync, unsigned(enable));
    LogCall(QStringLiteral("ZYN_EnableFrameSync"), r, int(enable), true);
  }
  if (outEnable && enable) {
    unsigned length = 0;
    // The frame length is converted to samples at the maximum rate: 0.001 s at 1e9 samples per
    // second is 1000000. If the count does not fit, the output mode already sent stays and just
    // the frame setup is left out.
    if (!ToUnsigned(m_SamplingRate * frameLen, &length)) {
      LogSkipped(QStringLiteral("ZYN_SetupFrameSync"), QStringLiteral("Frame length out of range"));
      return;
    }
    r = ZYN_CALL(SetupFrameSync, length, unsigned(frameFactor), unsigned(frameEdge));
    LogCall(QStringLiteral("ZYN_SetupFrameSync frame_len"), r, int(length), true);
    LogCall(QStringLiteral("ZYN_SetupFrameSync frame_factor"), r, frameFactor, true);
    LogCall(QStringLiteral("ZYN_SetupFrameSync edge"), r, frameEdge, true);
  }
}

void CZYNDigitizerA::SetupTriggerBlocking(CAcqBag* trigger) {
  // A trigger without this property has no blocking, and RearmTriggerBlocking makes the same test.
  if (trigger->GetProperty(Trigger::kBlockingMode) == nullptr)
    return;
  bool c[9] = {};
  // The fallback 4 means no known blocking mode. It is still sent here, but RearmTriggerBlocking
  // does not arm for it.
  const int mode = Lookup(Text(trigger, Trigger::kBlockingMode, &c[0]),
                          {{"Once", 0}, {"Window", 1}, {"Gate", 2}, {"Inverse Window", 3}}, 4);
  const double window = Value<double>(trigger, Trigger::kWindowLen, &c[1]);
  const int limit = Value<int>(trigger, Trigger::kTCountLimit, &c[2]);
  const int countMode = Value<int>(trigger, Trigger::kTCountMode, &c[3]);
  const QString input = Text(trigger, Trigger::kBlockingInput, &c[4]);
  // A hidden input mode is not read: its text stays empty and its flag false, so a leftover value
  // neither selects a source nor causes a call.
  const bool modeShown = !BagFlags::IsHidden(trigger->GetProperty(Trigger::kBlockingInputMode));
  const QString inputMode = modeShown ? Text(trigger, Trigger::kBlockingInputMode, &c[5]) : QString();
  const bool resyncShown = !BagFlags::IsHidden(trigger->GetProperty(Trigger::kBlockingResyncToClockReference));
  const bool blockingResync = resyncShown && Value<int>(trigger, Trigger::kBlockingResyncToClockReference, &c[6]) != 0;
  const bool resync = Value<int>(trigger, Trigger::kResyncToClockReference, &c[7]) != 0;
  const QString source = Text(trigger, Trigger::kBlockingSource, &c[8]);
  bool any = false;
  // The nine settings go out in one call, so a single changed one is enough to send them all.
  for (bool changed : c)
    any = any || changed;
  if (!any)
    return;
  int from = 4;
  if (input == QLatin1String("Software"))
    from = blockingResync ? 24 : 1;
  else if (input == QLatin1String("BackPlane"))
    from = source == QLatin1String("PXIe STARB") ? (resync ? 16 : 6) : (blockingResync ? 13 : 10);
  else if (input == QLatin1String("TRIG"))
    from = Lookup(inputMode, {{"GatedWithSYNC", 11}, {"ResyncToClock", 12}}, 2);
  else if (input == QLatin1String("SYNC"))
    from = blockingResync ? 19 : 9;
  else if (input == QLatin1String("Channel"))
    from = 3;
  // The count mode sits above the low byte and the source code within it: count mode 1 with TRIG
  // resynchronised to the clock gives 256 + 12 = 268.
  const int triggerSource = countMode * 256 + from;
  unsigned length = 0;
  // The window is counted in samples at the maximum rate. One that does not fit 32 bits drops the
  // whole blocking call, not just the length.
  if (!ToUnsigned(window * m_SamplingRate, &length)) {
    LogSkipped(QStringLiteral("ZYN_SetupTriggerBlocking"), QStringLiteral("Window length out of range"));
    return;
  }
  const int r = ZYN_CALL(SetupTriggerBlocking, unsigned(mode), unsigned(triggerSource), length, unsigned(limit));
  LogCall(QStringLiteral("ZYN_SetupTriggerBlocking mode"), r, mode, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerBlocking trig_source"), r, triggerSource, true);
  LogCall(QStringLiteral("ZYN_SetupTriggerBlocking window_len"), r, int(length), true);
  LogCall(QStringLiteral("ZYN_SetupTriggerBlocking tcount_limit"), r, limit, true);
}

void CZYNDigitizerA::RearmTriggerBlocking(CAcqBag* trigger) {
  if (trigger->GetProperty(Trigger::kBlockingMode) == nullptr)
    return;
  const QString mode = Text(trigger, Trigger::kBlockingMode);
  // The list must keep the same texts as the one in SetupTriggerBlocking; a mode added there alone
  // would be set up but never armed.
  if (Lookup(mode, {{"Once", 0}, {"Window", 1}, {"Gate", 2}, {"Inverse Window", 3}}, 4) == 4)
    return;
  // Blocking left armed by the previous acquisition is disarmed before it is armed again.
  int r = ZYN_CALL0(DisarmTriggerBlocking);
  LogCall(QStringLiteral("ZYN_DisarmTriggerBlocking"), r, r, true);
  r = ZYN_CALL0(ArmTriggerBlocking);
  LogCall(QStringLiteral("ZYN_ArmTriggerBlocking"), r, r, true);
}

void CZYNDigitizerA::SetupClock(CAcqBag* clock) {
  bool c1 = false, c2 = false, c3 = false;
  const QString source = Text(clock, Clock::kSource, &c1);
  const QString reference = Text(clock, Clock::kReference, &c2);
  const QString input = Text(clock, Clock::kInput, &c3);
  // The clock inputs depend on the interface, which is known to the trigger bag and not to the
  // clock bag.
  auto* trigger = dynamic_cast<CTrigger*>(m_pDigitizer->GetObject(QStringLiteral("Trigger")));
  const bool pxi = trigger && trigger->m_iInterface == kInterfacePXI;
  // Code 2 stays in place for any source other than "Internal"; the reference and the input matter
  // for the internal source alone.
  int code = 2;
  if (source == QLatin1String("Internal")) {
    // A reference other than "External" starts as 0; "Jitter Cleaner" is then replaced by the code
    // of its input. "CLK" gives 8 on a PXI interface and 1 elsewhere.
    code = Lookup(reference, {{"Internal", 0}, {"External", 1}}, 0);
    // Any other jitter-cleaner input takes the external reference's source.
    if (reference == QLatin1String("Jitter Cleaner"))
      code = Lookup(
          input,
          {{"PXIe_10", 3}, {"PXIe_100", 6}, {"MTCA_A", 4}, {"MTCA_B", 5}, {"CLK", pxi ? 8 : 1}, {"CREFI", pxi ? 8 : 1}},
          1);
  }
  if (c1 || c2 || c3) {
    const int r = ZYN_CALL(SetClockSource, code);
    LogCall(QStringLiteral("ZYN_SetClockSource"), r, code, true);
  }
  constexpr int kShown = BagFlags::kReadOnly | BagFlags::kHidden;
  bool changed = false;
  if (reference == QLatin1String("External")) {
    // The board's own frequency setting is preferred and the common one is used when that is
    // absent, read-only or hidden. With neither usable, no frequency is sent.
    const SetupName* frequency = Usable(clock, Clock::kExtRefFreq, kShown)         ? &Clock::kExtRefFreq
                                 : Usable(clock, Clock::kCommonExtRefFreq, kShown) ? &Clock::kCommonExtRefFreq
                                                                                   : nullptr;
    if (frequency) {
      ISProperty* p = clock->GetProperty(frequency->Text());
      // A property of type 3 holds a text such as "10 MHz", which Hertz turns into 1e7; other
      // types hold the number itself. The board gets megahertz, here 10.
      const double hz =
          p->Type() == 3 ? Hertz(Text(clock, *frequency, &changed)) : Value<double>(clock, *frequency, &changed);
      if (changed) {
        const int r = ZYN_CALL(SetExternalReferenceFrequency, float(hz / 1e6));
        LogCallDbl(QStringLiteral("ZYN_SetExternalReferenceFrequency"), r, true, hz / 1e6);
      }
    }
    if (Usable(clock, Clock::kFrequencyMode, kShown)) {
      const int mode = Text(clock, Clock::kFrequencyMode, &changed) == QLatin1String("Low") ? 0 : 1;
      if (changed) {
        const int r = ZYN_CALL(SetClockFrequencyMode, mode);
        LogCall(QStringLiteral("ZYN_SetClockFrequencyMode"), r, mode, true);
      }
    }
    if (Usable(clock, Clock::kReferenceDelay, kShown)) {
      const double delay = Value<double>(clock, Clock::kReferenceDelay, &changed);
      if (changed) {
        const int r = ZYN_CALL(AdjustClockReferenceDelay, float(delay));
        LogCallDbl(QStringLiteral("ZYN_AdjustClockReferenceDelay"), r, true, delay);
      }
    }
  }
  // The clock output and the input impedance are handled for every reference, not just the
  // external one.
  const int out = Value<int>(clock, Clock::kClockOut, &changed);
  if (changed) {
    const int r = ZYN_CALL(EnableClockRefOut, unsigned(out));
    LogCall(QStringLiteral("ZYN_EnableClockRefOut"), r, out, true);
  }
  const int impedance = ImpedanceCode(Text(clock, Clock::kImpedance, &changed));
  if (changed) {
    const int r = ZYN_CALL(SetClockInputImpedance, 1u, unsigned(impedance));
    LogCall(QStringLiteral("ZYN_SetClockInputImpedance"), r, impedance, true);
  }
}

// Returns false for a delay step of 0 or less, which makes Setup fail with its changes still
// pending. Other refused values are logged and the method returns true, so the setup goes on.
bool CZYNDigitizerA::SetupHorizontal(CAcqBag* bag, int operatingMode, unsigned) {
  auto* horizontal = dynamic_cast<CHorizontal*>(bag);
  if (horizontal == nullptr)
    return true;
  bool rateChanged = false;
  const double rate = Value<double>(horizontal, Horizontal::kSamplingRate, &rateChanged);
  if (rateChanged) {
    unsigned skip = 0;
    // The board skips samples from its maximum rate: 4e9 with a chosen rate of 1e9 gives 4.
    // Testing the rate first also keeps 0 and NaN out of the division.
    if (rate > 0.0 && ToUnsigned(std::trunc(horizontal->m_SamplingRate.Max()) / rate, &skip)) {
      const int r = ZYN_CALL(SetSampleSkip, skip);
      LogCall(QStringLiteral("ZYN_SetSampleSkip"), r, int(skip), true);
      const int read = ZYN_CALL0(GetSampleSkip);
      LogCall(QStringLiteral("ZYN_GetSampleSkip"), r, read, true);
    } else {
      LogSkipped(QStringLiteral("ZYN_SetSampleSkip"), QStringLiteral("Sampling rate out of range"));
    }
  }
  // Pre-trigger samples and trigger delay are sent in multirecord mode only.
  if (operatingMode != 0)
    return true;
  bool delayChanged = false, timeChanged = false, samplesChanged = false;
  const double delay = Value<double>(horizontal, Horizontal::kDelay, &delayChanged);
  const double time = Value<double>(horizontal, Horizontal::kAcquisitionTime, &timeChanged);
  const qint64 samples = Value<qint64>(horizontal, Horizontal::kNumSamples, &samplesChanged);
  const int64_t step = horizontal->m_DelayStep;
  if (step <= 0) {
    LogSkipped(QStringLiteral("ZYN_SetTriggerDelay"), QStringLiteral("Delay step 0"));
    return false;
  }
  // Written as a negated comparison so that NaN is refused too; time <= 0.0 would be false for it.
  if (!(time > 0.0) || !std::isfinite(delay)) {
    LogSkipped(QStringLiteral("ZYN_SetTriggerDelay"), QStringLiteral("Acquisition time out of range"));
    return true;
  }
  // The delay becomes a share of the record: -0.25 s in an acquisition of 1 s with 1000 samples is
  // 250 samples.
  const double product = std::fabs(delay) / time * double(samples);
  // Limited while still a double, since converting one too large for the integer type is
  // undefined.
  uint64_t n = product >= 4294967295.0 ? 4294967294u : uint64_t(product);
  if (n % uint64_t(step) != 0) {
    // The count is rounded up to a multiple of the step: 250 with a step of 32 leaves 26, so 250 +
    // 32 - 26 = 256. Where that would pass the 32-bit limit it is rounded down instead.
    const uint64_t up = n + uint64_t(step) - n % uint64_t(step);
    n = up >= 4294967295u ? n - n % uint64_t(step) : up;
  }
  const auto count = unsigned(n);
  // The sign of the delay decides where the count goes: 0 or less means samples before the
  // trigger, more than 0 a wait after it. The other register is set to 0 first, so that an old
  // value does not add to the new one.
  if (delay <= 0.0) {
    if (!delayChanged && !timeChanged && !samplesChanged)
      return true;
    int r = ZYN_CALL(SetTriggerDelay, 0u);
    LogCall(QStringLiteral("ZYN_SetTriggerDelay"), r, 0, true);
    r = ZYN_CALL(SetPreTrigSamples, count);
    // Logged as a double because the unsigned count can be larger than an int holds.
    LogCallDbl(QStringLiteral("ZYN_SetPreTrigSamples"), r, true, double(count));
  } else if (delayChanged) {
    int r = ZYN_CALL(SetPreTrigSamples, 0u);
    LogCall(QStringLiteral("ZYN_SetPreTrigSamples"), r, 0, true);
    r = ZYN_CALL(SetTriggerDelay, count);
    LogCallDbl(QStringLiteral("ZYN_SetTriggerDelay"), r, true, double(count));
  }
  return true;
}

// Setup calls this in multirecord mode alone, and the value is sent only if it changed.
void CZYNDigitizerA::SetupOvervoltage(CAcqBag* digitizer) {
  bool changed = false;
  const int value = Value<int>(digitizer, Digitizer::kVoltageProtection, &changed);
  if (changed) {
    const int r = ZYN_CALL(SetOvervoltageProtection, unsigned(value));
    LogCall(QStringLiteral("ZYN_SetOvervoltageProtection"), r, value, true);
  }
}
