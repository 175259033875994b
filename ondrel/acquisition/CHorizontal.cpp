#include "CHorizontal.h"

#include "BagFlags.h"
#include "CCsvReader.h"
#include "CDigitizer.h"
#include "CHWDefinition.h"
#include "SetupNames.h"

#include <shell/ShellConstants.h>

#include <climits>
#include <cstdint>

using namespace SetupNames;
using namespace BagFlags;

namespace {

// Rate-derived limits: x / rate, or 0 for a board without a rate.
double PerRate(double x, double rate) { return rate > 0.0 ? x / rate : 0.0; }

} // namespace

CHorizontal::CHorizontal(const ZYNdescriptor& descriptor, CHWDefinition* definitions)
    : CAcqBag(QStringLiteral("Horizontal")) {
  m_Firmware = CCsvReader::Trim(descriptor.m_FirmwareType);
  m_ModelCode = g_ModelMap.value(descriptor.m_ProductName, 0);
  const int n = descriptor.m_NumChannels;
  QString options = descriptor.m_ProductOptions;
  if (m_ModelCode == 3) {
    if (n == 2)
      options = QStringLiteral("-2CH");
    else if (n == 4)
      options = QStringLiteral("-4CH");
  } else if (m_ModelCode == 1 || descriptor.m_Family == QLatin1String("B")) {
    options = n == 1 ? QStringLiteral("-1CH") : (n == 2 ? QStringLiteral("-2CH") : QStringLiteral("-4CH"));
  }
  QString model = descriptor.m_ProductName;
  std::vector<double> factors;
  definitions->Select(3, model, options, descriptor.m_FirmwareType);
  definitions->GetInt(QStringLiteral("MinSamples"), m_MinSamples);
  definitions->GetInt(QStringLiteral("SampleSteps"), m_SampleSteps);
  definitions->GetInt64(QStringLiteral("MaxSamples"), m_MaxSamples);
  definitions->GetInt64(QStringLiteral("HWMemory"), m_HWMemory);
  definitions->GetDouble(QStringLiteral("MaxSamplingRate"), m_MaxSamplingRate);
  bool hasList = definitions->GetDoubleList(QStringLiteral("SampleRateRange"), factors) == 0;
  m_bDownConverter = IsDownConverterFirmware(m_Firmware) || IsSoftwareRadioFirmware(m_Firmware);
  if (m_bDownConverter) {
    factors.clear();
    for (int i = 0; i < 16; ++i)
      factors.push_back(double(1 << i));
    hasList = true;
  }
  m_DelayStep = m_SampleSteps;
  const double r = m_MaxSamplingRate;
  InitializeProperty(m_SamplingRate, Horizontal::kSamplingRate, r, r / 50000, r, 1000, QStringLiteral("S/s"), 1);
  InitializeProperty(m_AcquisitionTime, Horizontal::kAcquisitionTime, PerRate(1000, r), PerRate(m_MinSamples, r),
                     PerRate(double(m_MaxSamples), r), PerRate(1, r), QStringLiteral("s"), 1);
  InitializeProperty(m_NumSamples, Horizontal::kNumSamples, 1000, m_MinSamples, long(m_MaxSamples), m_SampleSteps,
                     QStringLiteral("S"), 1);
  InitializeProperty(m_InfiniteNumRecords, Horizontal::kInfiniteNumRecords, false, {}, 4);
  InitializeProperty(m_NumRecords, Horizontal::kNumRecords, 1, 1, 1000000, 1, QString(), 1);
  InitializeProperty(m_Delay, Horizontal::kDelay, 0, PerRate(-1000, r), PerRate(4294967295.0, r),
                     PerRate(m_SampleSteps, r), QStringLiteral("s"), 1);
  InitializeProperty(m_DataMemory, Horizontal::kDataMemory, long(m_HWMemory), 1, LONG_MAX, 1, QStringLiteral("Byte"),
                     4);
  InitializeProperty(m_Start, Horizontal::kStart, 0, -1e6, 1e6, PerRate(1, r), QStringLiteral("s"), 8);
  InitializeProperty(m_Stop, Horizontal::kStop, 1e-6, -1e6, 1e6, PerRate(1, r), QStringLiteral("s"), 8);
  if (IsAveragingFirmware())
    InitializeProperty(m_NumAccumulations, Horizontal::kNumAccumulations, 100, 1, INT_MAX, 1, QString(), 1);
  if (hasList) {
    std::vector<double> rates;
    for (double factor : factors) {
      if (factor > 0)
        rates.push_back(r / factor);
    }
    m_SamplingRate.SetCustomRange(rates);
    if (m_bDownConverter && !rates.empty())
      m_SamplingRate.SetMin(rates.back());
  }
  m_SamplingRate.SetLockStep(U::CLockstep::LOCKSTEP_4, true);
  // The default record snaps to the sample step (1000 to 1008 S): the time
  // shown is that of the record taken.
  m_AcquisitionTime.SetValue(Period() * double(m_NumSamples.Value()), true);
  SetAllChanged(false);
  UpdateDelayRange();
  UpdateStartStop();
}

CHorizontal::~CHorizontal() = default;

bool CHorizontal::IsAveragingFirmware() const { return m_Firmware == QLatin1String("FWMVR"); }

double CHorizontal::Period() { return PerRate(1.0, m_SamplingRate.Value()); }

void CHorizontal::UpdateDelayRange() {
  const double a = m_AcquisitionTime.Value();
  const double f = m_SamplingRate.Value();
  m_Delay.SetMin(-a);
  m_Delay.SetMax(PerRate(4294967295.0, f));
  m_Delay.SetGrain(PerRate(m_DelayStep, f));
}

void CHorizontal::UpdateStartStop() {
  m_Start.SetValue(m_Delay.Value(), true);
  m_Stop.SetValue(m_Delay.Value() + m_AcquisitionTime.Value(), true);
}

void CHorizontal::UpdateRateRanges() {
  const double f = m_SamplingRate.Value();
  const double t = Period();
  if (m_bDownConverter)
    m_SamplingRate.SetGrain(f > 1e7 ? 2 : 1e-6);
  m_AcquisitionTime.SetMin(double(m_NumSamples.Min()) * t);
  m_AcquisitionTime.SetMax(double(m_NumSamples.Max()) * t);
  m_AcquisitionTime.SetGrain(t);
  m_Start.SetGrain(t);
  m_Stop.SetGrain(t);
  if (t > 0)
    m_NumSamples.SetValue(long(m_AcquisitionTime.Value() / t + 0.5));
  UpdateDelayRange();
  UpdateStartStop();
}

void CHorizontal::UpdateMemoryLimit() {
  if (IsAveragingFirmware())
    return;
  ISBag* parent = Parent();
  auto* digitizer = dynamic_cast<CDigitizer*>(parent);
  if (!digitizer && parent)
    digitizer = dynamic_cast<CDigitizer*>(parent->Parent());
  ISProperty* numChannel = digitizer ? digitizer->GetProperty(QStringLiteral("Num channel")) : nullptr;
  const int n = numChannel ? numChannel->ValueInt() : 0;
  if (n >= 1) {
    int enabled = 0;
    for (int i = 0; i < n && i < digitizer->NumObjects(); ++i) {
      ISBag* channel = digitizer->Object(i);
      if (!channel)
        continue;
      ISProperty* active = channel->GetProperty(QStringLiteral("Active"));
      ISProperty* enable = channel->GetProperty(QStringLiteral("Enable"));
      if ((active && !active->ValueBool()) || (enable && !enable->ValueBool()))
        continue;
      ++enabled;
    }
    if (enabled > 0) {
      const int64_t records = m_NumRecords.Value() > 0 ? m_NumRecords.Value() : 1;
      int64_t limit = int64_t(m_HWMemory) / (2 * int64_t(enabled)) / records;
      if (m_ModelCode == 3)
        limit = std::min<int64_t>(limit, int64_t(n - enabled + 1) * int64_t(m_MaxSamples));
      m_NumSamples.SetMax(long(limit));
    }
  }
  UpdateRateRanges();
}

int CHorizontal::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (m_bBusy)
    return 0;
  m_bBusy = true;
  const double t = Period();
  if (&property == &m_AcquisitionTime) {
    if (t > 0)
      m_NumSamples.SetValue(long(m_AcquisitionTime.Value() / t + 0.5));
    UpdateDelayRange();
    UpdateStartStop();
  } else if (&property == &m_Delay) {
    UpdateStartStop();
  } else if (&property == &m_NumSamples) {
    m_AcquisitionTime.SetValue(t * double(m_NumSamples.Value()));
    UpdateDelayRange();
    UpdateStartStop();
  } else if (&property == &m_SamplingRate) {
    UpdateRateRanges();
  } else if (&property == &m_NumRecords) {
    UpdateMemoryLimit();
  } else if (property.Path().contains(QLatin1String("Enable"))) {
    UpdateMemoryLimit();
  } else if (&property == &m_InfiniteNumRecords) {
    const bool infinite = m_InfiniteNumRecords.Value();
    SetReadOnly(&m_NumRecords, infinite);
  } else if (property.Name() == QLatin1String("Operating mode")) {
    const bool multi = property.ValueStr(false) == QLatin1String("Multirecord");
    SetHidden(&m_InfiniteNumRecords, multi);
    const bool infinite = multi ? false : m_InfiniteNumRecords.Value();
    SetReadOnly(&m_NumRecords, infinite);
  }
  m_bBusy = false;
  return 0;
}
