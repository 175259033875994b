/*
 * Supplies what the drivers share whatever their kind: settings read by name, result headers,
 * data-rate totals, status words and simulated records. Setting reads go through Find, which
 * counts each missing required name so that a setup can tell it met a fault. Read-outs add to
 * atomic totals per channel; Status hands these to the results and, while the acquisition is not
 * stopped, clears them. The constructor sizes the per-channel tables once from the digitizer's
 * channel count, and the loops over channels rely on that size.
 */
#include "IZYNDigitizer.h"

#include "acquisition/CAcquisition.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "data/CResult.h"
#include "data/CShortResult.h"

#include <algorithm>
#include <cmath>

using namespace SetupNames;

namespace {

template <class T>
T As(ISProperty& p);
template <>
int As<int>(ISProperty& p) {
  return p.ValueInt();
}
template <>
long As<long>(ISProperty& p) {
  return long(p.ValueInt64());
}
template <>
long long As<long long>(ISProperty& p) {
  return (long long)(p.ValueInt64());
}
template <>
double As<double>(ISProperty& p) {
  return p.ValueDbl();
}
template <>
bool As<bool>(ISProperty& p) {
  return p.ValueBool();
}

} // namespace

IZYNDigitizer::IZYNDigitizer(CDigitizer* digitizer) : m_pDigitizer(digitizer) {
  if (m_pDigitizer) {
    // A negative count would turn into a huge size_t in the allocations below, so it is held at
    // zero. A null digitizer also leaves zero-length tables.
    m_NumChannels = std::max(0, Value<int>(m_pDigitizer, Digitizer::kNumChannel));
    m_ZynNumber = Value<int>(m_pDigitizer, Digitizer::kZynNumber);
    // A digitizer named Digitizer2 yields 2, which LogTitle puts after the D.
    m_strDigitizerNumber = m_pDigitizer->Name().remove(QStringLiteral("Digitizer"));
    m_Model = m_pDigitizer->Model();
  }
  m_strZynNumber = QString::number(m_ZynNumber);
  SetName(m_strDigitizerNumber);
  m_HeaderUpdate.assign(size_t(m_NumChannels), false);
  m_ChannelTable.assign(size_t(m_NumChannels), ChannelSetupEntry());
  m_ByteCount = std::make_unique<std::atomic<int64_t>[]>(size_t(m_NumChannels));
  m_RecordCount = std::make_unique<std::atomic<int64_t>[]>(size_t(m_NumChannels));
  ResetDataRateCounters();
}

IZYNDigitizer::~IZYNDigitizer() = default;

// The offset in samples, saturated into 32 bits and moved onto the step.
int64_t IZYNDigitizer::AlignedOffset(double x, int64_t step) {
  int64_t offset;
  // Not a number has no offset to align; a step below 1 aligns nothing.
  if (std::isnan(x))
    offset = 0;
  else if (x >= 2147483647.0)
    offset = 2147483646;
  else if (x <= -2147483648.0)
    offset = -2147483647;
  else
    offset = int64_t(int32_t(x));
  if (step < 1)
    return offset;
  // For an offset of 100 and a step of 16, r is 4 and the offset moves up by 12 to 112. It moves
  // down by r instead only when the upward move would reach the 32-bit unsigned limit, which takes
  // a very large step.
  const int64_t r = offset % step;
  if (r != 0) {
    if (double(offset + step - r) >= 4294967295.0)
      offset -= r;
    else
      offset += step - r;
  }
  return offset;
}

ISProperty* IZYNDigitizer::Find(ISBag* bag, const SetupName& name, bool* changed) {
  // Cleared before the early returns, so a null bag or a missing name reads as unchanged.
  if (changed)
    *changed = false;
  if (bag == nullptr)
    return nullptr;
  ISProperty* p = bag->GetProperty(name.Text());
  if (p == nullptr) {
    if (!name.IsOptional())
      ReportMissing(bag, name.Text());
    return nullptr;
  }
  if (auto* acq = dynamic_cast<CAcqBag*>(bag); acq && changed)
    *changed = acq->IsChanged(p->Name());
  return p;
}

void IZYNDigitizer::ReportMissing(ISBag* bag, const QString& name) {
  // Counted before the duplicate test below: a name that was already logged stays silent in the
  // log but still raises the fault count, so a later setup that misses it again also fails.
  ++m_MissingSettings;
  const QString path = bag->Path();
  if (!m_MissingReported.insert(path + QLatin1Char('|') + name).second)
    return;
  LogEvent(LOG_ERROR, QStringLiteral("ZYN"), LogTitle(QStringLiteral("Setup")),
           QStringLiteral("No \"%1\" in %2: the setup is not applied").arg(name, path));
}

template <class T>
T IZYNDigitizer::Value(ISBag* bag, const SetupName& name, bool* changed, T fallback) {
  ISProperty* p = Find(bag, name, changed);
  return p ? As<T>(*p) : fallback;
}

// The template's body is in this file, so drivers in other source files can link only against the
// types instantiated here. A new type needs both a line here and an As specialization above.
template int IZYNDigitizer::Value<int>(ISBag*, const SetupName&, bool*, int);
template long IZYNDigitizer::Value<long>(ISBag*, const SetupName&, bool*, long);
template long long IZYNDigitizer::Value<long long>(ISBag*, const SetupName&, bool*, long long);
template double IZYNDigitizer::Value<double>(ISBag*, const SetupName&, bool*, double);
template bool IZYNDigitizer::Value<bool>(ISBag*, const SetupName&, bool*, bool);

QString IZYNDigitizer::Text(ISBag* bag, const SetupName& name, bool* changed) {
  ISProperty* p = Find(bag, name, changed);
  return p ? p->ValueStr(false) : QString();
}

bool IZYNDigitizer::Has(ISBag* bag, const SetupName& name) { return bag && bag->GetProperty(name.Text()) != nullptr; }

bool IZYNDigitizer::SetupNamesPresent() { return m_pDigitizer == nullptr || NamesPresentBelow(m_pDigitizer); }

bool IZYNDigitizer::NamesPresentBelow(ISBag* bag) {
  bool present = true;
  for (const SetupName& name : SetupNames::MissingSetupNames(bag)) {
    ReportMissing(bag, name.Text());
    present = false;
  }
  for (int i = 0; i < bag->NumObjects(); ++i) {
    // The recursive call stands on the left of the && so that it runs even after a name was found
    // missing; the other way round, the remaining children would go unchecked and their missing
    // names unlogged.
    if (ISBag* child = bag->GetObject(i))
      present = NamesPresentBelow(child) && present;
  }
  return present;
}

CReadWriteLock* IZYNDigitizer::GetSetupLock() { return m_pDigitizer ? m_pDigitizer->GetSetupLock() : nullptr; }

void IZYNDigitizer::ReadCommonSettings() {
  // Without a digitizer the members keep their previous values.
  if (m_pDigitizer == nullptr)
    return;
  m_bEnable = Value<bool>(m_pDigitizer, Digitizer::kEnable);
  m_ZynNumber = Value<int>(m_pDigitizer, Digitizer::kZynNumber);
  m_bMultiRecord = Value<int>(m_pDigitizer, Digitizer::kOperatingMode) == 0;
}

void IZYNDigitizer::ComputeHeader(ISBag* channel, ResultHeader* header, bool bSingleRecord) {
  if (channel == nullptr || header == nullptr)
    return;
  // A channel's own horizontal settings win over those of the digitizer. If neither exists, only
  // the vertical fields below are filled and the rest of the header stays as the caller passed it.
  ISBag* horizontal = channel->GetObject(QStringLiteral("Horizontal"));
  if (horizontal == nullptr && m_pDigitizer)
    horizontal = m_pDigitizer->GetObject(QStringLiteral("Horizontal"));
  auto* asChannel = dynamic_cast<CChannel*>(channel);
  double scale = -1.0, offset = -1.0;
  if (asChannel) {
    scale = Value<double>(channel, Channel::kScaleDbl);
    offset = Value<double>(channel, Channel::kDcOffset);
    header->m_VerAtZero = -offset;
    // The full scale is spread over the 65536 codes of a 16-bit sample. With a scale of 2 and an
    // offset of 0.5, one code is about 0.0000305, code zero lies at -0.5, and the frame runs from
    // -1.5 to 0.5.
    header->m_VerPerCode = scale * std::ldexp(1.0, -16);
    header->m_FrameVerStart = -offset - scale / 2;
    header->m_FrameVerStop = scale / 2 - offset;
  }
  if (horizontal == nullptr)
    return;
  const double rate = Value<double>(horizontal, Horizontal::kSamplingRate);
  const double time = Value<double>(horizontal, Horizontal::kAcquisitionTime);
  const double delay = Value<double>(horizontal, Horizontal::kDelay);
  header->m_NumSamples = Value<long long>(horizontal, Horizontal::kNumSamples);
  header->m_NumRecords = bSingleRecord ? 1 : Value<int>(horizontal, Horizontal::kNumRecords);
  header->m_HorFirstSample = delay;
  header->m_HorPerSample = 1.0 / rate;
  header->m_FrameHorStart = delay;
  header->m_FrameHorStop = delay + time;
}

void IZYNDigitizer::UpdateDataRate() {
  if (m_pDigitizer == nullptr)
    return;
  for (int i = 0; i < m_NumChannels; ++i) {
    auto* channel = dynamic_cast<CChannel*>(m_pDigitizer->GetObject(i));
    if (channel == nullptr || !channel->IsEnabled())
      continue;
    if (auto* result = dynamic_cast<CShortResult*>(channel->GetObject(QStringLiteral("Result"))))
      result->SetDataRate(m_ByteCount[size_t(i)].load(), m_RecordCount[size_t(i)].load());
  }
}

void IZYNDigitizer::ResetDataRateCounters() {
  for (int i = 0; i < m_NumChannels; ++i) {
    m_ByteCount[size_t(i)] = 0;
    m_RecordCount[size_t(i)] = 0;
  }
}

void IZYNDigitizer::CountRead(int channel, int64_t records, int64_t samples) {
  if (channel < 0 || channel >= m_NumChannels)
    return;
  // Each sample takes two bytes, so 10 records of 1000 samples add 20000 bytes.
  m_ByteCount[size_t(channel)] += 2 * records * samples;
  m_RecordCount[size_t(channel)] += records;
}

int64_t IZYNDigitizer::ByteCount(int channel) const {
  return channel >= 0 && channel < m_NumChannels ? m_ByteCount[size_t(channel)].load() : 0;
}

int64_t IZYNDigitizer::RecordCount(int channel) const {
  return channel >= 0 && channel < m_NumChannels ? m_RecordCount[size_t(channel)].load() : 0;
}

void IZYNDigitizer::IsUpdateDue(ISBag* result, bool* pbDue, int* pMode) {
  auto* r = dynamic_cast<CResult*>(result);
  if (r == nullptr || pbDue == nullptr || pMode == nullptr)
    return;
  // A period of 0 means due on every call and -1 means not due at all; other values are seconds.
  // With a period of 0.5 and a last update at 1000 ms, the result falls due once the clock passes
  // 1500 ms.
  double period = -1.0;
  int64_t last = 0;
  r->GetUpdatePeriod(period, last);
  if (period == 0.0) {
    *pbDue = true;
    *pMode = 1;
  } else if (period == -1.0) {
    *pbDue = false;
    *pMode = 0;
  } else {
    *pMode = 2;
    // Only true is written here, so in this mode the caller must have set the flag to false
    // beforehand.
    if (double(EpochMs()) > double(last) + period * 1000.0)
      *pbDue = true;
  }
}

void IZYNDigitizer::Status(bool bUpdateDataRate) {
  if (m_pDigitizer == nullptr)
    return;
  // Read once, so that the state published and the state that decides on the reset below are the
  // same even if the worker changes it in between.
  const int state = m_AcqState.load();
  m_pDigitizer->Set(Digitizer::kStatus, state);
  m_pDigitizer->Set(Digitizer::kError, m_ErrorState.load());
  if (bUpdateDataRate) {
    UpdateDataRate();
    // Once stopped, the totals are kept, so later status calls go on showing the last figures
    // instead of zeros.
    if (state != AcqStopped)
      ResetDataRateCounters();
  }
}

void IZYNDigitizer::EmitResultUpdated(ISBag* bag, bool blocking) {
  if (m_pController)
    m_pController->PublishResult(bag, blocking);
}

void IZYNDigitizer::FillSimulatedRamps(int& step) {
  if (m_pDigitizer == nullptr)
    return;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (size_t(ch) >= m_pDigitizer->m_vecChannel.size() || size_t(ch) >= m_ChannelTable.size())
      break;
    CChannel* channel = m_pDigitizer->m_vecChannel[size_t(ch)];
    auto* result = channel ? dynamic_cast<CShortResult*>(channel->GetObject(QStringLiteral("Result"))) : nullptr;
    if (result == nullptr || !m_ChannelTable[size_t(ch)].m_Enabled)
      continue;
    const int factor = RampFactor(channel->Name(), ch);
    // Carries the outcome past the lock's scope. The announcement below blocks until the GUI
    // thread has taken the result up, so making it under the write lock could deadlock with a
    // reader there.
    bool filled = false;
    {
      CWriteLocker hold(&result->Lock());
      result->SetHeader(m_ChannelTable[size_t(ch)].m_Header);
      const int64_t samples = std::max<int64_t>(0, result->m_NumSamples.Value());
      const int64_t records = std::max(0, result->m_NumRecords.Value());
      CountRead(ch, records, samples);
      std::vector<int16_t>& buffer = result->Samples();
      // A buffer the result could not allocate stays empty: nothing to show.
      filled = !buffer.empty();
      if (filled)
        step = FillRamps(buffer.data(), int64_t(buffer.size()), records, samples, factor, step);
      if (size_t(ch) < m_HeaderUpdate.size() && m_HeaderUpdate[size_t(ch)]) {
        result->SetChanged(true);
        m_HeaderUpdate[size_t(ch)] = false;
      }
    }
    if (filled)
      EmitResultUpdated(result, true);
  }
}

int IZYNDigitizer::RampFactor(const QString& channelName, int index) {
  bool numbered = false;
  // C3 gives 4. A name such as Cx fails to parse, leaves numbered false and falls back to its
  // place, so at index 0 it gives 2.
  const int n = channelName.startsWith(QLatin1Char('C')) ? channelName.mid(1).toInt(&numbered) : 0;
  return (numbered ? n : index + 1) + 1;
}

int IZYNDigitizer::FillRamps(int16_t* samples, int64_t capacity, int64_t records, int64_t samplesPerRecord, int factor,
                             int step) {
  int64_t at = 0;
  for (int64_t r = 0; r < records; ++r) {
    // Only the low 16 bits of k x f x step are kept, so the ramp is summed in
    // 16 bits: eight samples to a vector step, with nothing to repack.
    const uint16_t slope = uint16_t(uint32_t(factor) * uint32_t(step));
    // The last record is cut short when the buffer ends; later records then write nothing but
    // still move the step on.
    const int64_t n = std::min(samplesPerRecord, capacity - at);
    int16_t* out = samples + at;
    uint16_t value = 0;
    for (int64_t k = 0; k < n; ++k, value = uint16_t(value + slope))
      out[k] = int16_t(value);
    // A negative record length must not move the write position backward.
    at += std::max<int64_t>(n, 0);
    step += 2;
    // From 0 the step runs over the even values up to 400 and then wraps, so the pattern repeats
    // after 201 records.
    if (step >= 401)
      step = 0;
  }
  return step;
}
