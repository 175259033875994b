// Construction and Setup of the parameter-interface driver: the clock
// system, the range-extension parameter files and the per-channel blocks.
#include "CZYNDigitizerB.h"

#include "acquisition/CChannel.h"
#include "acquisition/CClock.h"
#include "acquisition/CDigitizer.h"
#include "acquisition/CHorizontal.h"
#include "acquisition/CUserLogicFilter.h"
#include "shell/Flags.h"

#include <cmath>

using namespace SetupNames;

namespace {

// The library calls that read or write a parameter block are checked by comparing their result
// with the size of the block; any other result counts as a failure.
constexpr int kTopSize = int(sizeof(ZYNParameters));
constexpr int kClockSize = int(sizeof(ZYNClockSystemParameters));
constexpr int kQlevSize = int(sizeof(ZYNQlevParameters));

// Gives null for a null parent, an absent object and an object that is not a CAcqBag, so one test
// covers all three.
CAcqBag* Child(ISBag* bag, const char* name) {
  return bag ? dynamic_cast<CAcqBag*>(bag->GetObject(QLatin1String(name))) : nullptr;
}

} // namespace

int CZYNDigitizerB::s_SimulatedStep = 1;

// Sizes the per-channel state to m_NumChannels, which the base constructor must have set by then.
// The limit of kMaxChannels is not tested here but in Setup.
CZYNDigitizerB::CZYNDigitizerB(CDigitizer* digitizer) : IZYNDigitizer(digitizer) {
  SetName(QStringLiteral("ZYNDigitizerB") + m_strDigitizerNumber);
  SetFlag(BagFlag::kService, true);
  // A plain array is used because atomics can be neither copied nor moved, which rules out filling
  // a vector with assign as is done for the members below.
  m_ChannelState = std::make_unique<std::atomic<int>[]>(size_t(m_NumChannels));
  for (int i = 0; i < m_NumChannels; ++i)
    m_ChannelState[size_t(i)] = 0;
  m_RecordsReceived.assign(size_t(m_NumChannels), 0);
  m_InfiniteRecords.assign(size_t(m_NumChannels), false);
  m_pRoot = digitizer ? digitizer->Root() : nullptr;
}

CZYNDigitizerB::~CZYNDigitizerB() = default;

// A channel out of range reads as 0, the same as a channel still in its initial state. The atomic
// load lets it be called while another thread updates the state.
int CZYNDigitizerB::ChannelState(int channel) const {
  return channel >= 0 && channel < m_NumChannels ? m_ChannelState[size_t(channel)].load() : 0;
}

// The value is narrowed to int for the log only; a 64-bit field keeps its full value in the
// parameter set.
void CZYNDigitizerB::LogField(const char* path, int index, int64_t value) {
  LogReturnCode(QLatin1String(path), index, int(value), true, true);
}

void CZYNDigitizerB::LogFieldDbl(const char* path, int index, double value) {
  LogReturnCodeDbl(QLatin1String(path), index, true, true, value);
}

// Returns nothing, so Setup can leave with "return FailSetup();". As ClearChanged is reached only
// at the end of a successful Setup, the changes in the bags stay marked.
void CZYNDigitizerB::FailSetup() {
  m_AcqState = AcqError;
  m_ErrorState = 1;
}

// Brings the digitizer in line with the bags. Early returns handle the cases with nothing to send;
// otherwise the clock is set first, m_ZynParams is filled by the library, overwritten block by
// block from the bags and sent in a single call. The outcome is left in m_AcqState, as
// AcqSetupLoaded or AcqError.
void CZYNDigitizerB::Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool*) {
  if (pbWaitAfterSetup)
    *pbWaitAfterSetup = false;
  // Stored ahead of every early return; SetupChannel reads it later to choose the trigger source.
  m_bSoftwareTriggerRequest = bSoftwareTriggerRequest;
  if (m_pDigitizer == nullptr)
    return FailSetup();
  // With data already waiting, a software trigger request must not reprogram the hardware. Changes
  // in the bags are not cleared here, so a later call still finds them.
  if (bSoftwareTriggerRequest && m_bDataReady) {
    m_AcqState = AcqSetupLoaded;
    return;
  }
  const bool changed = m_pDigitizer->HasChanges(true);
  // Work is skipped only if all three hold: no changed bag, the same kind of trigger request as
  // last time, and no forced software trigger. Switching between normal and software triggering
  // thus reprograms the digitizer even with unchanged bags, because the trigger source differs.
  if (!changed && bSoftwareTriggerRequest == m_bLastSoftwareTriggerRequest && !m_bSoftwareTriggerForced) {
    m_AcqState = AcqSetupLoaded;
    return;
  }
  m_bLastSoftwareTriggerRequest = bSoftwareTriggerRequest;
  m_bSoftwareTriggerForced = false;
  // A bag without a name of the table sends nothing, and the setup stays
  // pending until the bags are whole.
  if (changed && !SetupNamesPresent())
    return FailSetup();
  // Taken before the bags are read and compared once they all have been. A difference means a
  // setting was found missing on the way, and Setup then fails before the main parameter set is
  // sent.
  const int missing = MissingSettings();
  // Must be set before the channel loop, where SetupChannel passes it on to ComputeHeader.
  m_bSingleRecordMode = Value<int>(m_pDigitizer, Digitizer::kOperatingMode) != 0;
  Stop();

  // The set holds eight channels; a tree with more is not one it can
  // describe, and nothing is written past it.
  if (m_NumChannels > kMaxChannels)
    return FailSetup();
  const int clock = SetupClockSystem();
  // A missing clock bag always fails. A refusal by the library fails only with real hardware, so a
  // run without it can go on.
  if (clock == -2 || (clock != 0 && m_bHardware))
    return FailSetup();

  // Has to come before every write to m_ZynParams below, since the library fills the whole set and
  // would wipe out earlier values. The result is only logged. When no call can be made, the set
  // keeps the values of the previous pass.
  if (CanCall()) {
    const int r = ZYN_InitializeParameters(m_pControlUnit, m_ZynNumber, ZYN_PARAMETER_ID_TOP, &m_ZynParams);
    LogReturnCode(QStringLiteral("ZYN_InitializeParameters ZYN_PARAMETER_ID_TOP"), r == kTopSize ? 0 : r, r, false,
                  true);
  }
  // Sits between two steps on purpose: the initialization above would overwrite the block read
  // here, and SetupQlevChannel must apply the channel switches on top of it.
  if (ApplyQlevParameterFiles() != 0)
    return FailSetup();
  // The first channel that fails ends Setup, and nothing of m_ZynParams has been sent at that
  // point.
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (!SetupChannel(ch, changed))
      return FailSetup();
  }
  if (!SetupEventSources())
    return FailSetup();
  SetupFunctions();
  SetupPorts();
  if (MissingSettings() != missing)
    return FailSetup();

  // These transfer settings are the same for every setup and do not depend on the bags.
  ZYNDataTransferParametersCommon& common = m_ZynParams.transfer.common;
  common.marker_mode = ZYN_MARKER_MODE_HOST_AUTO;
  common.write_lock_enabled = 1;
  common.transfer_records_to_host_enabled = 1;
  common.packed_buffers_enabled = 0;
  LogField("m_ZynParams.transfer.common.write_lock_enabled", 0, common.write_lock_enabled);
  LogField("m_ZynParams.transfer.common.transfer_records_to_host_enabled", 0, common.transfer_records_to_host_enabled);
  LogField("m_ZynParams.transfer.common.marker_mode", 0, common.marker_mode);

  // Stays true when no call can be made, so a setup without the library ends as loaded.
  bool ok = true;
  if (CanCall()) {
    const int r = ZYN_SetParameters(m_pControlUnit, m_ZynNumber, &m_ZynParams);
    ok = r == kTopSize;
    LogReturnCode(QStringLiteral("ZYN_SetParameters"), ok ? 0 : -1, r, false, true);
  }
  if (!ok && m_bHardware)
    return FailSetup();
  // Only now are the changes forgotten; clearing them earlier would let the next call take the
  // early return after a failed setup.
  m_pDigitizer->ClearChanged(true);
  m_AcqState = AcqSetupLoaded;
}

// 0 applied, -1 refused by the library, -2 no clock bag.
int CZYNDigitizerB::SetupClockSystem() {
  auto* clock = dynamic_cast<CClock*>(m_pDigitizer->GetObject(QStringLiteral("Clock")));
  if (clock == nullptr)
    return -2;
  // Starts from the library's own values, so that fields not written below, such as
  // sampling_frequency, hold something valid to send back.
  if (CanCall()) {
    const int r = ZYN_InitializeParameters(m_pControlUnit, m_ZynNumber, ZYN_PARAMETER_ID_CLOCK_SYSTEM, &m_ClkSystem);
    LogReturnCode(QStringLiteral("ZYN_InitializeParameters Clock"), r == kClockSize ? 0 : r, r, false, true);
  }
  ZYNClockSystemParameters& c = m_ClkSystem;
  // Only the exact text "Internal" selects the internal generator; everything else means an
  // external clock. The reference source follows the same rule, with the CLK port as its
  // alternative.
  c.clock_generator = Text(clock, Clock::kSource) == QLatin1String("Internal") ? ZYN_CLOCK_GENERATOR_INTERNAL_PLL
                                                                               : ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
  c.reference_source = Text(clock, Clock::kReference) == QLatin1String("Internal")
                           ? ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL
                           : ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK;
  c.reference_frequency = Value<double>(clock, Clock::kReferenceFrequency);
  c.low_jitter_mode_enabled = Value<bool>(clock, Clock::kLowJitterMode) ? 1 : 0;
  const bool adjust = Value<bool>(clock, Clock::kDelayAdjustment);
  c.delay_adjustment_enabled = adjust ? 1 : 0;
  // With the adjustment off the delay is sent as 0, so a value left in the bag has no effect.
  c.delay_adjustment = adjust ? Value<double>(clock, Clock::kReferenceDelay) : 0.0;
  LogField("m_ClkSystem.clock_generator", 0, c.clock_generator);
  LogField("m_ClkSystem.reference_source", 0, c.reference_source);
  LogFieldDbl("m_ClkSystem.reference_frequency", 0, c.reference_frequency);
  LogField("m_ClkSystem.low_jitter_mode_enabled", 0, c.low_jitter_mode_enabled);
  LogField("m_ClkSystem.delay_adjustment_enabled", 0, c.delay_adjustment_enabled);
  LogFieldDbl("m_ClkSystem.delay_adjustment", 0, c.delay_adjustment);
  LogFieldDbl("m_ClkSystem.sampling_frequency", 0, c.sampling_frequency);
  // Nothing to send to, which counts as applied; the fields above have still been filled and
  // logged.
  if (!CanCall())
    return 0;
  const int r = ZYN_SetParameters(m_pControlUnit, m_ZynNumber, &m_ClkSystem);
  const int code = r == kClockSize ? 0 : -1;
  LogReturnCode(QStringLiteral("ZYN_SetParameters Clock"), code, r, false, true);
  return code;
}

// For each channel with an enabled QLEV bag, names the parameter file to the library and then
// reads the resulting block back into m_ZynParams. Setup treats any result but 0 as a failure.
int CZYNDigitizerB::ApplyQlevParameterFiles() {
  int result = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    CAcqBag* qlev = Child(Channel(ch), "QLEV");
    if (qlev == nullptr || !Value<bool>(qlev, QLEV::kEnable))
      continue;
    if (!CanCall()) {
      result = 0;
      continue;
    }
    // The byte array is held in a variable because constData points into it and must stay valid
    // during the call.
    const QByteArray path = Text(qlev, QLEV::kFilePath).toUtf8();
    const int r = ZYN_SetParametersFilename(m_pControlUnit, m_ZynNumber, path.constData());
    LogReturnCode(QStringLiteral("ZYN_SetParametersFilename"), r, r, false, true);
    // A result below 1 means the file was not accepted, so there is nothing to read back for this
    // channel.
    if (r < 1) {
      result = -1;
      continue;
    }
    const int q =
        ZYN_GetParameters(m_pControlUnit, m_ZynNumber, ZYN_PARAMETER_ID_QLEV, &m_ZynParams.signal_processing.qlev);
    // A result of 0 would look like success to the caller, so it becomes -1. Other wrong sizes and
    // negative codes are passed on unchanged: -5 stays -5.
    result = q == kQlevSize ? 0 : (q == 0 ? -1 : q);
    LogReturnCode(QStringLiteral("ZYN_GetParameters ZYN_PARAMETER_ID_QLEV"), result, q, false, true);
  }
  return result;
}

// Fills every block of one channel from its bags and its "Horizontal" object. headersDue tells
// whether the bags changed; without a change the stored header is kept, for example when only the
// kind of trigger request differs. False is returned before anything of the channel is written.
bool CZYNDigitizerB::SetupChannel(int ch, bool headersDue) {
  CChannel* channel = Channel(ch);
  auto* horizontal = channel ? dynamic_cast<CHorizontal*>(channel->GetObject(QStringLiteral("Horizontal"))) : nullptr;
  // The delay step is handed to AlignedOffset below, and a step under 1 is nothing to align to.
  if (horizontal == nullptr || horizontal->m_DelayStep < 1)
    return false;
  ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
  entry.m_Enabled = entry.m_Active = true;
  if (headersDue) {
    ComputeHeader(channel, &entry.m_Header, m_bSingleRecordMode);
    m_HeaderUpdate[size_t(ch)] = true;
  }
  const bool enabled = Value<bool>(channel, Channel::kEnable, nullptr, true);
  const double dcOffset = Value<double>(channel, Channel::kDcOffset);
  const double gain = Value<double>(channel, Channel::kDigitalGain);
  const double digitalOffset = Value<double>(channel, Channel::kDigitalOffset);
  CAcqBag* dbs = Child(channel, "DBS");
  const double dcTarget = dbs ? Value<double>(dbs, DBS::kDcTarget) : 0.0;
  const bool dbsEnabled = dbs ? Value<bool>(dbs, DBS::kEnable) : false;

  const double rateMax = horizontal->m_SamplingRate.Max();
  const double rate = horizontal->m_SamplingRate.Value();
  const double delay = horizontal->m_Delay.Value();
  const double time = horizontal->m_AcquisitionTime.Value();
  const int64_t samples = horizontal->m_NumSamples.Value();
  const int numRecords = horizontal->m_NumRecords.Value();
  // An endless acquisition is recognized by the record count being read-only, not by a special
  // count.
  const bool infinite = (horizontal->m_NumRecords.Flag() & PropertyFlag::kReadOnly) != 0;
  m_InfiniteRecords[size_t(ch)] = infinite;
  const int64_t records = enabled ? numRecords : 0;
  // With 0 buffers and 0 records, both buffer sizes computed below come out as 0 for a disabled
  // channel, endless or not.
  const int64_t buffers = enabled ? 4 : 0;

  // Rising holds when there is no trigger bag or its item lies outside 0 to 2; the item number is
  // cast directly to the enum.
  ZYNEdge edge = ZYN_EDGE_RISING;
  if (CAcqBag* trigger = Child(channel, "Trigger")) {
    const int item = Value<int>(trigger, ChannelTrigger::kEdge);
    if (item >= 0 && item <= 2)
      edge = ZYNEdge(item);
  }
  // A software request overrides the trigger chosen in the bag, and it does so for every channel.
  const ZYNEventSource source = m_bSoftwareTriggerRequest
                                    ? ZYN_EVENT_SOURCE_SOFTWARE
                                    : EventSourceOf(Text(Child(channel, "Trigger"), ChannelTrigger::kEventSelection));
  const QString blockingText = Text(Child(channel, "Trigger"), ChannelTrigger::kBlockingSource);
  // Only the two pattern generators can block the trigger; any other text means no blocking.
  ZYNFunction blocking = ZYN_FUNCTION_INVALID;
  if (blockingText == QLatin1String("Pattern generator 1"))
    blocking = ZYN_FUNCTION_PATTERN_GENERATOR0;
  else if (blockingText == QLatin1String("Pattern generator 2"))
    blocking = ZYN_FUNCTION_PATTERN_GENERATOR1;
  // The delay is turned into samples by its share of the acquisition time: delay 2, time 10 and
  // 1000 samples give 200 before alignment. A time of 0 would divide by zero and gives offset 0.
  const int64_t offset = AlignedOffset(time != 0.0 ? delay / time * double(samples) : 0.0, horizontal->m_DelayStep);

  ZYNParameters& p = m_ZynParams;
  p.afe.channel[ch].dc_offset = dcOffset * 1000;
  LogFieldDbl("m_ZynParams.afe.channel[ch].dc_offset", ch, p.afe.channel[ch].dc_offset);
  p.signal_processing.dbs.channel[ch].level = int64_t(dcTarget);
  LogField("m_ZynParams.signal_processing.dbs.channel[ch].level", ch, p.signal_processing.dbs.channel[ch].level);
  p.signal_processing.dbs.channel[ch].enabled = dbsEnabled ? 1 : 0;
  LogField("m_ZynParams.signal_processing.dbs.channel[ch].enabled", ch, p.signal_processing.dbs.channel[ch].enabled);
  // Lower rates are reached by skipping samples: a maximum of 2000 and a rate of 500 give 4. The
  // quotient is truncated, so a rate of 600 gives 3. A rate of 0 or less means no skipping.
  p.signal_processing.sample_skip.channel[ch].skip_factor = rate > 0.0 ? int64_t(rateMax / rate) : 1;
  LogField("m_ZynParams.signal_processing.sample_skip.channel[ch].skip_factor", ch,
           p.signal_processing.sample_skip.channel[ch].skip_factor);
  // The gain is sent in steps of 1/1024: 1.0 becomes 1024 and 1.5 becomes 1536, with any remainder
  // cut off.
  p.signal_processing.gain_offset.channel[ch].gain = int64_t(gain * 1024);
  LogField("m_ZynParams.signal_processing.gain_offset.channel[ch].gain", ch,
           p.signal_processing.gain_offset.channel[ch].gain);
  p.signal_processing.gain_offset.channel[ch].offset = int64_t(digitalOffset);
  LogField("m_ZynParams.signal_processing.gain_offset.channel[ch].offset", ch,
           p.signal_processing.gain_offset.channel[ch].offset);
  p.test_pattern.channel[ch].source = ZYN_TEST_PATTERN_SOURCE_DISABLE;
  LogField("m_ZynParams.test_pattern.channel[ch].source", ch, p.test_pattern.channel[ch].source);

  ZYNDataAcquisitionParametersChannel& a = p.acquisition.channel[ch];
  a.horizontal_offset = offset;
  LogField("m_ZynParams.acquisition.channel[ch].horizontal_offset", ch, a.horizontal_offset);
  a.record_length = samples;
  LogField("m_ZynParams.acquisition.channel[ch].record_length", ch, a.record_length);
  a.nof_records = infinite ? -1 : records;
  LogField("m_ZynParams.acquisition.channel[ch].nof_records", ch, records);
  a.trigger_source = source;
  LogField("m_ZynParams.acquisition.channel[ch].trigger_source", ch, a.trigger_source);
  a.trigger_edge = edge;
  LogField("m_ZynParams.acquisition.channel[ch].trigger_edge", ch, a.trigger_edge);
  a.trigger_blocking_source = blocking;
  LogField("m_ZynParams.acquisition.channel[ch].trigger_blocking_source", ch, a.trigger_blocking_source);

  ZYNDataTransferParametersChannel& t = p.transfer.channel[ch];
  // The number of records the buffers must hold. An endless run has no total, so it is sized by
  // its 4 buffers. With 1000 samples the record size is 2000; ten records give a record buffer of
  // 20000 and metadata of 640, an endless run 8000 and 256.
  const int64_t sized = infinite ? buffers : records;
  t.nof_buffers = buffers;
  LogField("m_ZynParams.transfer.channel[ch].nof_buffers", ch, t.nof_buffers);
  t.record_size = samples * 2;
  LogField("m_ZynParams.transfer.channel[ch].record_size", ch, t.record_size);
  t.record_buffer_size = t.record_size * sized;
  LogField("m_ZynParams.transfer.channel[ch].record_buffer_size", ch, t.record_buffer_size);
  t.metadata_buffer_size = 64 * sized;
  LogField("m_ZynParams.transfer.channel[ch].metadata_buffer_size", ch, t.metadata_buffer_size);
  t.metadata_enabled = 1;
  LogField("m_ZynParams.transfer.channel[ch].metadata_enabled", ch, t.metadata_enabled);
  t.record_length_infinite_enabled = 0;
  LogField("m_ZynParams.transfer.channel[ch].record_length_infinite_enabled", ch, t.record_length_infinite_enabled);

  CAcqBag* filter = Child(channel, "User Logic Filter");
  // A disabled filter leaves the FIR block of this channel as it was.
  if (filter && Value<bool>(filter, UserLogicFilter::kEnable))
    SetupUserLogicFilter(ch, filter);
  // Must stay last, because for a channel that follows a master it replaces the offset, record
  // count, buffer count and DBS values written above.
  SetupQlevChannel(ch);
  return true;
}

// Called only for channels whose filter is enabled. The format decides which of the two
// coefficient arrays is filled; the other one is left alone.
void CZYNDigitizerB::SetupUserLogicFilter(int ch, CAcqBag* filter) {
  ZYNFirFilterParameters& fir = m_ZynParams.signal_processing.fir_filter;
  ZYNFirFilterParametersChannel& c = fir.channel[ch];
  // Any format but "Integer" is sent as double. Likewise, an unknown rounding text falls back to
  // ties to even.
  const bool fixed = Text(filter, UserLogicFilter::kFormat) == QLatin1String("Integer");
  const QString rounding = Text(filter, UserLogicFilter::kRoundingMethod);
  c.format = fixed ? ZYN_COEFFICIENT_FORMAT_FIXED_POINT : ZYN_COEFFICIENT_FORMAT_DOUBLE;
  c.rounding_method = rounding == QLatin1String("away from 0") ? ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO
                      : rounding == QLatin1String("towards 0") ? ZYN_ROUNDING_METHOD_TIE_TOWARDS_ZERO
                                                               : ZYN_ROUNDING_METHOD_TIE_TO_EVEN;
  // Nine coefficients, numbered 0 to 8, each found by the name that CoefficientName builds from
  // its number.
  for (int i = 0; i <= 8; ++i) {
    const double value = filter->GetDbl(CUserLogicFilter::CoefficientName(i));
    if (fixed) {
      // The fraction is cut off here, not rounded: 2.7 is sent as 2. The chosen rounding method
      // plays no part in this cast.
      c.coefficient_fixed_point[i] = int32_t(value);
      LogReturnCode(QStringLiteral("m_ZynParams.signal_processing.fir_filter.channel[ch].coefficient_fixed_point[") +
                        QString::number(i) + QLatin1Char(']'),
                    ch, c.coefficient_fixed_point[i], true, true);
    } else {
      c.coefficient[i] = value;
      LogReturnCodeDbl(QStringLiteral("m_ZynParams.signal_processing.fir_filter.channel[ch].coefficient[") +
                           QString::number(i) + QLatin1Char(']'),
                       ch, true, true, value);
    }
  }
  // One id serves the whole filter block, so each enabled channel writes the same value again.
  fir.id = ZYN_PARAMETER_ID_FIR_FILTER;
  LogFieldDbl("m_ZynParams.signal_processing.fir_filter.id", ch, fir.id);
  LogFieldDbl("signal_processing.fir_filter.channel[ch].format", ch, c.format);
  LogFieldDbl("signal_processing.fir_filter.channel[ch].rounding_method", ch, c.rounding_method);
}

// A channel with its own QLEV bag gets its switches from there. One without may name a master
// channel, in which case it takes over the master's analog settings and records nothing itself.
void CZYNDigitizerB::SetupQlevChannel(int ch) {
  CChannel* channel = Channel(ch);
  ZYNParameters& p = m_ZynParams;
  if (CAcqBag* qlev = Child(channel, "QLEV")) {
    ZYNQlevParametersChannel& q = p.signal_processing.qlev.channel[ch];
    q.enabled = Value<bool>(qlev, QLEV::kEnable) ? 1 : 0;
    LogField("signal_processing.qlev.channel[iCh].enabled", ch, q.enabled);
    // The remaining switches are of no interest when disabled, so they keep what the block already
    // held.
    if (!q.enabled)
      return;
    q.equalizer_enabled = Value<bool>(qlev, QLEV::kEqualizerEnable) ? 1 : 0;
    LogField("signal_processing.qlev.channel[iCh].equalizer_enabled", ch, q.equalizer_enabled);
    q.reflection_filter_enabled = Value<bool>(qlev, QLEV::kReflectionFilterEnable) ? 1 : 0;
    LogField("signal_processing.qlev.channel[iCh].reflection_filter_enabled", ch, q.reflection_filter_enabled);
    q.ac_compensation_enabled = Value<bool>(qlev, QLEV::kAcCompensationEnable) ? 1 : 0;
    LogField("signal_processing.qlev.channel[iCh].ac_compensation_enabled", ch, q.ac_compensation_enabled);
    const double scale = Value<double>(channel, Channel::kScaleDbl);
    // The offset as a code out of 65536, rounded to the nearest integer: offset 100 at scale 1000
    // is 6553.6 and gives 6554. A scale of 0 gives 0 instead of dividing by it.
    q.dc_offset = scale != 0.0 ? int64_t(std::lround(65536.0 * Value<double>(channel, Channel::kDcOffset) / scale)) : 0;
    LogField("signal_processing.qlev.channel[iCh].dc_offset", ch, q.dc_offset);
    return;
  }
  const int master = Value<int>(channel, Channel::kQlevMasterCh);
  // -1 marks a channel without a master; it keeps everything SetupChannel wrote.
  if (master == -1)
    return;
  CChannel* m = Channel(master);
  if (m == nullptr)
    return;
  const double masterScale = Value<double>(m, Channel::kScaleDbl);
  // Scales the master's offset so that it is the same fraction of this channel's range. Master
  // offset 100 at scale 1000 with an own scale of 500 gives 50, sent as 50000. With a master scale
  // of 0 the channel's own offset remains.
  if (masterScale != 0.0)
    p.afe.channel[ch].dc_offset =
        Value<double>(m, Channel::kDcOffset) * Value<double>(channel, Channel::kScaleDbl) / masterScale * 1000;
  LogFieldDbl("m_ZynParams.afe.channel[ch].dc_offset (QLEV)", ch, p.afe.channel[ch].dc_offset);
  // Replaces the counts from SetupChannel, an endless -1 included, so the following channel
  // delivers no records of its own.
  p.acquisition.channel[ch].nof_records = 0;
  LogField("acquisition.channel[ch].nof_records (QLEV)", ch, 0);
  p.transfer.channel[ch].nof_buffers = 0;
  LogField("transfer.channel[ch].nof_buffers (QLEV)", ch, 0);
  // The baseline settings are copied from the master as well; if the master has no DBS bag, the
  // channel's own values stay.
  if (CAcqBag* dbs = Child(m, "DBS")) {
    p.signal_processing.dbs.channel[ch].level = int64_t(Value<double>(dbs, DBS::kDcTarget));
    LogField("signal_processing.dbs.channel[iCh].level (QLEV)", ch, p.signal_processing.dbs.channel[ch].level);
    p.signal_processing.dbs.channel[ch].enabled = Value<bool>(dbs, DBS::kEnable) ? 1 : 0;
    LogField("signal_processing.dbs.channel[iCh].enabled (QLEV)", ch, p.signal_processing.dbs.channel[ch].enabled);
  }
}
