#include "CDDC.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "CHorizontal.h"
#include "SetupNames.h"

using namespace SetupNames;
using namespace BagFlags;

namespace {

constexpr double kMixerLimit = 1e10;
constexpr double kCoefficientMax = 2.0 - 1.0 / 65536;
// Larger than any coefficient count a table row gives.
constexpr int kMaxCoefficients = 1024;

} // namespace

CDDC::CDDC(ZYNdescriptor& descriptor, int index, CHWDefinition* definitions) {
  SetName(QStringLiteral("DDC") + QString::number(index));
  m_iNumCoefficients = 0;
  if (definitions) {
    QString model = descriptor.m_ProductName;
    QString option = descriptor.m_ProductOptions;
    definitions->Select(6, model, option, QString());
    if (definitions->GetInt(QStringLiteral("Num Coefficient"), m_iNumCoefficients) != 0 || m_iNumCoefficients < 0 ||
        m_iNumCoefficients > kMaxCoefficients)
      m_iNumCoefficients = 0;
  }
  InitializeProperty(m_Enable, DDC::kEnable, true, {}, kSaved);
  InitializeProperty(m_Bypass, DDC::kBypass, false, {}, kSaved);
  InitializeProperty(
      m_CrosspointMode, DDC::kCrosspointMode, 0,
      {QStringLiteral("A 0"), QStringLiteral("B 0"), QStringLiteral("(A/2) (B/2)"), QStringLiteral("(A-B)/2 0")},
      kSaved);
  InitializeProperty(m_MixerFrequency, DDC::kMixerFrequency, -1e8, -kMixerLimit, kMixerLimit, 1, QStringLiteral("Hz"),
                     kSaved);
  InitializeProperty(m_EqualizerMode, DDC::kEqualizerMode, 0,
                     {QStringLiteral("Bypass"), QStringLiteral("Real-valued"), QStringLiteral("Complex-valued")},
                     kSaved);
  const size_t n = size_t(m_iNumCoefficients);
  m_vecCoefficients1.resize(n);
  m_vecCoefficients2.resize(n);
  for (auto* set : {&m_vecCoefficients1, &m_vecCoefficients2}) {
    const QString prefix = set == &m_vecCoefficients1 ? QStringLiteral("eqcoeffs1_") : QStringLiteral("eqcoeffs2_");
    for (size_t i = 0; i < n; ++i) {
      auto* coefficient = new SPropertyDbl;
      (*set)[i] = coefficient;
      InitializeProperty(*coefficient, prefix + QString::number(i), i == 7 ? 1.0 : 0.0, -2.0, kCoefficientMax, 0.1,
                         QString(), 0x5);
    }
  }
  m_pHorizontal = new CHorizontal(descriptor, definitions);
  InsertObject(m_pHorizontal, -1);
  m_pHorizontal->UpdateMemoryLimit();
  m_pHorizontal->m_SamplingRate.AttachEventSink(this);
  m_ResultI.SetName(QStringLiteral("Result I"));
  m_ResultQ.SetName(QStringLiteral("Result Q"));
  InsertObject(&m_ResultI, -1);
  InsertObject(&m_ResultQ, -1);
  SetAllChanged(false);
}

CDDC::~CDDC() {
  for (auto* set : {&m_vecCoefficients1, &m_vecCoefficients2}) {
    for (SPropertyDbl* coefficient : *set) {
      RemoveProperty(coefficient);
      delete coefficient;
    }
    set->clear();
  }
  m_pHorizontal->m_SamplingRate.DetachEventSink(this);
  RemoveObject(m_pHorizontal);
  delete m_pHorizontal;
  m_pHorizontal = nullptr;
  RemoveObject(&m_ResultI);
  RemoveObject(&m_ResultQ);
}

CResult* CDDC::Result(int index) {
  if (index == 0)
    return &m_ResultI;
  if (index == 1)
    return &m_ResultQ;
  return nullptr;
}

void CDDC::UpdateCoefficientFlags() {
  const QString mode = m_EqualizerMode.ValueStr(false);
  const bool first = mode == QLatin1String("Real-valued") || mode == QLatin1String("Complex-valued");
  const bool second = mode == QLatin1String("Complex-valued");
  for (SPropertyDbl* coefficient : m_vecCoefficients1)
    SetHidden(coefficient, !first);
  for (SPropertyDbl* coefficient : m_vecCoefficients2)
    SetHidden(coefficient, !second);
}

void CDDC::SyncSamplingRates(ISProperty& rate) {
  auto* p = dynamic_cast<SPropertyDbl*>(&rate);
  ISBag* digitizer = Parent();
  if (!p || !digitizer)
    return;
  const double full = p->Max();
  int k = 0;
  for (int i = 0; i < digitizer->NumObjects(); ++i) {
    if (dynamic_cast<CDDC*>(digitizer->Object(i)))
      ++k;
  }
  for (int i = 1; i <= k; ++i) {
    ISBag* ddc = digitizer->GetObject(QStringLiteral("DDC") + QString::number(i));
    ISBag* horizontal = ddc ? ddc->GetObject(QStringLiteral("Horizontal")) : nullptr;
    ISProperty* q = horizontal ? horizontal->GetProperty(QStringLiteral("Sampling rate")) : nullptr;
    if (!q || q == p)
      continue;
    if (p->Value() == full)
      q->SetValue(full);
    else if (q->ValueDbl() == full)
      q->SetValue(p->Value());
  }
}

int CDDC::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (&property == &m_Bypass) {
    const bool bypass = m_Bypass.Value();
    if (bypass) {
      m_MixerFrequency.SetMin(0.0);
      m_MixerFrequency.SetMax(0.0);
    } else {
      m_MixerFrequency.SetMin(-kMixerLimit);
      m_MixerFrequency.SetMax(kMixerLimit);
    }
    SetReadOnly(&m_MixerFrequency, bypass);
    m_ResultQ.m_Active.SetValue(!bypass);
    SetReadOnly(&m_EqualizerMode, bypass);
    m_EqualizerMode.SetItemFlag(1, bypass ? 1 : 0);
    m_EqualizerMode.SetItemFlag(2, bypass ? 1 : 0);
  } else if (&property == &m_EqualizerMode) {
    UpdateCoefficientFlags();
  } else if (property.Name() == QLatin1String("Sampling rate")) {
    SyncSamplingRates(property);
  }
  return 0;
}
