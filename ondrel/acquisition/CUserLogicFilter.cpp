/*
 * Keeps one channel's FIR filter settings consistent while they are edited. A change arrives in
 * OnPropertyNotify, which picks a handler to update hidden flags, coefficient ranges or the other
 * channels, and then emits SigReloadTable. The m_bInNotify flag spans that whole pass, so
 * properties set by a handler start no second pass in the same filter. Model 7 has a single enable
 * switch in place of the two Active/Bypass choices, so one of the two sets of pointers stays null.
 */
#include "CUserLogicFilter.h"

#include "BagFlags.h"
#include "SetupNames.h"

#include <shell/CMainApplication.h>

using namespace SetupNames;
using namespace BagFlags;

namespace {

constexpr int kModelZYN43 = 7;
// Integer steps per 1.0 of the floating format: code 8192 stands for 0.5.
constexpr double kFraction = 16384.0;

bool IsActive(SPropertyEnum* property) { return property && property->ValueStr(false) == QLatin1String("Active"); }

} // namespace

// Expects j from 0 to 8. Apart from the middle tap, a name covers the two mirrored taps that share
// one value, so 3 gives h(3)h(13).
QString CUserLogicFilter::CoefficientName(int j) {
  if (j == 8)
    return QStringLiteral("h(8)");
  return QStringLiteral("h(%1)h(%2)").arg(j).arg(16 - j);
}

const std::vector<double>& CUserLogicFilter::DefaultCoefficients() {
  // The eight mirrored pairs and the middle tap sum to 2 * 2839 + 10784 = 16462, close to 16384,
  // so a constant input passes with a gain near one. The constructor indexes this table up to
  // m_iNumCoefficients - 1, so the two sizes must change together.
  static const std::vector<double> table{57, 92, -279, 21, 704, -720, -1163, 4127, 10784};
  return table;
}

CUserLogicFilter::CUserLogicFilter(int model) {
  SetName(QStringLiteral("User Logic Filter"));
  m_iModel = model;
  m_iNumCoefficients = 9;
  if (model == kModelZYN43) {
    m_pEnable = new SPropertyBool;
  } else {
    m_pUserLogic = new SPropertyEnum;
    m_pFirFilter = new SPropertyEnum;
  }
  const std::vector<QString> activeBypass{QStringLiteral("Active"), QStringLiteral("Bypass")};
  if (m_pUserLogic)
    InitializeProperty(*m_pUserLogic, UserLogicFilter::kUserLogic, 1, activeBypass, kSaved);
  if (m_pFirFilter)
    InitializeProperty(*m_pFirFilter, UserLogicFilter::kFirFilter, 1, activeBypass, 0x5);
  if (m_pEnable)
    InitializeProperty(*m_pEnable, UserLogicFilter::kEnable, false, {}, kSaved);
  InitializeProperty(m_ResetFilter, UserLogicFilter::kResetFilter, 0x114);
  InitializeProperty(m_Format, UserLogicFilter::kFormat, 0,
                     {QStringLiteral("Integer"), QStringLiteral("Floating point")}, 0x5);
  InitializeProperty(m_RoundingMethod, UserLogicFilter::kRoundingMethod, 0,
                     {QStringLiteral("away from 0"), QStringLiteral("towards 0"), QStringLiteral("to even")}, 0x5);
  const std::vector<double>& defaults = DefaultCoefficients();
  m_vecCoefficients.resize(size_t(m_iNumCoefficients));
  for (int j = 0; j < m_iNumCoefficients; ++j) {
    auto* coefficient = new SPropertyDbl;
    m_vecCoefficients[size_t(j)] = coefficient;
    InitializeProperty(*coefficient, CoefficientName(j), defaults[size_t(j)], -32768, 32767, 1, QString(), 0x5);
  }
  SetAllChanged(false);
}

CUserLogicFilter::~CUserLogicFilter() {
  // Properties leave the bag before they are deleted, so that it keeps no pointer to freed memory.
  for (SPropertyDbl* coefficient : m_vecCoefficients) {
    RemoveProperty(coefficient);
    delete coefficient;
  }
  m_vecCoefficients.clear();
  for (ISProperty* property : std::initializer_list<ISProperty*>{m_pEnable, m_pFirFilter, m_pUserLogic}) {
    if (property)
      RemoveProperty(property);
  }
  delete m_pEnable;
  delete m_pFirFilter;
  delete m_pUserLogic;
}

void CUserLogicFilter::ConnectToRoot() {
  if (auto* root = dynamic_cast<CMainApplication*>(Root()))
    connect(this, &CUserLogicFilter::SigReloadTable, root, &CMainApplication::SigReloadTable);
}

void CUserLogicFilter::UpdateRoundingFlags() {
  const bool floating = m_Format.ValueStr(false) == QLatin1String("Floating point");
  const bool running = (IsActive(m_pUserLogic) && IsActive(m_pFirFilter)) || (m_pEnable && m_pEnable->Value());
  SetHidden(&m_RoundingMethod, !(floating && running));
}

void CUserLogicFilter::UpdateCoefficientFlags() {
  bool hidden = false;
  if (m_pFirFilter)
    hidden = !IsActive(m_pFirFilter) || IsHidden(m_pFirFilter);
  if (m_pEnable)
    hidden = !m_pEnable->Value();
  UpdateRoundingFlags();
  SetHidden(&m_Format, hidden);
  for (SPropertyDbl* coefficient : m_vecCoefficients)
    SetHidden(coefficient, hidden);
}

void CUserLogicFilter::OnUserLogicChanged() {
  bool hidden = true;
  if (m_pUserLogic && !IsHidden(m_pUserLogic))
    hidden = !IsActive(m_pUserLogic);
  SetHidden(&m_ResetFilter, hidden);
  // Must come before UpdateCoefficientFlags, which reads this property's hidden flag to decide
  // whether the coefficients show.
  SetHidden(m_pFirFilter, hidden);
  UpdateCoefficientFlags();

  // The user-logic area serves the whole board.
  ISBag* channel = Parent();
  ISBag* digitizer = channel ? channel->Parent() : nullptr;
  if (!digitizer || !m_pUserLogic)
    return;
  const QString text = m_pUserLogic->ValueStr(false);
  const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
  for (int p = 0; p < channels && p < digitizer->NumObjects(); ++p) {
    ISBag* other = digitizer->Object(p);
    if (!other)
      continue;
    if (ISProperty* active = other->GetProperty(QStringLiteral("Active")); active && !active->ValueBool())
      continue;
    auto* filter = dynamic_cast<CUserLogicFilter*>(other->GetObject(QStringLiteral("User Logic Filter")));
    if (!filter || filter == this || !filter->m_pUserLogic)
      continue;
    // Each filter has its own m_bInNotify, so a peer notified by this call may start a copy loop
    // of its own. Filters already inside their handler return early, which ends the chain.
    filter->m_pUserLogic->SetValue(text);
  }
}

void CUserLogicFilter::OnFormatChanged() {
  UpdateRoundingFlags();
  const bool floating = m_Format.ValueStr(false) == QLatin1String("Floating point");
  const double min = floating ? -2.0 : -32768;
  const double max = floating ? 2.0 - 1.0 / kFraction : 32767;
  const double grain = floating ? 1.0 / kFraction : 1.0;
  const bool rescale = floating != m_bFloatingCoefficients;
  m_bFloatingCoefficients = floating;
  for (SPropertyDbl* coefficient : m_vecCoefficients) {
    // Read before the limits move, since a code such as 10784 lies far outside the floating range.
    const double v = coefficient->Value();
    coefficient->SetMin(min);
    coefficient->SetMax(max);
    coefficient->SetGrain(grain);
    // Scaling by a power of two loses nothing in a double: 10784 becomes 0.658203125 and comes
    // back as 10784.
    coefficient->SetValue(rescale ? (floating ? v / kFraction : v * kFraction) : v);
  }
}

void CUserLogicFilter::ResetFilter() {
  // The format and its limits are restored first, because the coefficient defaults are integer
  // codes that do not fit the floating range. OnFormatChanged is called directly since m_bInNotify
  // holds back a nested notification during a reset.
  m_Format.SetToDefault();
  OnFormatChanged();
  m_RoundingMethod.SetToDefault();
  for (SPropertyDbl* coefficient : m_vecCoefficients)
    coefficient->SetToDefault();
}

// Nested notifications still mark their property as changed, but go no further. Coefficient and
// rounding edits match no handler and emit no reload, and neither does the reset action without
// bit 0x400 in reasons.
int CUserLogicFilter::OnPropertyNotify(ISProperty& property, int reasons) {
  SetChanged(property);
  if (m_bInNotify)
    return 0;
  m_bInNotify = true;
  bool handled = true;
  if (&property == m_pUserLogic)
    OnUserLogicChanged();
  else if (&property == m_pFirFilter)
    UpdateCoefficientFlags();
  else if (&property == &m_Format)
    OnFormatChanged();
  else if (&property == &m_ResetFilter && (reasons & 0x400))
    ResetFilter();
  else if (m_pEnable && &property == m_pEnable)
    UpdateCoefficientFlags();
  else
    handled = false;
  if (handled)
    emit SigReloadTable(&property);
  m_bInNotify = false;
  return 0;
}
