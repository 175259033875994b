#include "CFunctions.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "SetupNames.h"

#include <climits>

using namespace SetupNames;
using namespace BagFlags;

namespace {

const std::vector<QString>& EventSources() {
  static const std::vector<QString> items{QStringLiteral("Software"), QStringLiteral("Periodic"),
                                          QStringLiteral("TRIG"), QStringLiteral("SYNC")};
  return items;
}

} // namespace

CFunctions::CFunctions(const QString& model, const QString& options, CHWDefinition* definitions)
    : m_Pulse1(1, model, options, definitions), m_Pulse2(2, model, options, definitions),
      m_Pulse3(3, model, options, definitions), m_Pulse4(4, model, options, definitions), m_Pattern1(1), m_Pattern2(2) {
  SetName(QStringLiteral("Functions"));
  for (CAcqBag* child : std::initializer_list<CAcqBag*>{&m_Pulse1, &m_Pulse2, &m_Pulse3, &m_Pulse4, &m_Pattern1,
                                                        &m_Pattern2, &m_Timestamp})
    InsertObject(child, -1);
}

CFunctions::~CFunctions() {
  for (int i = NumObjects() - 1; i >= 0; --i)
    RemoveObject(i);
}

int CFunctions::OnPropertyNotify(ISProperty&, int) { return 0; }

CPulseGenerator::CPulseGenerator(int index, const QString& model, const QString& options, CHWDefinition* definitions) {
  SetName(QStringLiteral("Pulse generator ") + QString::number(index));
  // Every board with this bag has a row; 16 samples is the larger step.
  int pulseLen = 16;
  if (definitions) {
    QString m = model;
    QString o = options;
    definitions->Select(7, m, o, QString());
    if (definitions->GetInt(QStringLiteral("PulseLen"), pulseLen) != 0 || pulseLen <= 0)
      pulseLen = 16;
  }
  InitializeProperty(m_Source, PulseGenerator::kSource, 0, EventSources(), kSaved);
  InitializeProperty(m_Edge, PulseGenerator::kEdge, 1, {QStringLiteral("Falling"), QStringLiteral("Rising")}, kSaved);
  InitializeProperty(m_PulseLen, PulseGenerator::kPulseLen, pulseLen, pulseLen, 524280, pulseLen, QStringLiteral("S"),
                     kSaved);
  SetAllChanged(false);
}

CPulseGenerator::~CPulseGenerator() = default;

int CPulseGenerator::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  return 0;
}

CPatternGenerator::CPatternGenerator(int index) {
  SetName(QStringLiteral("Pattern generator ") + QString::number(index));
  InitializeProperty(m_Enable, PatternGenerator::kEnable, false, {}, kSaved);
  InitializeProperty(m_Source, PatternGenerator::kSource, 0, EventSources(), kSaved);
  InitializeProperty(m_BlockingMode, PatternGenerator::kBlockingMode, 0,
                     {QStringLiteral("Once"), QStringLiteral("Trigger Count"), QStringLiteral("Window")}, kSaved);
  InitializeProperty(m_Count, PatternGenerator::kCount, 0, 0, INT_MAX, 1, QString(), kHidden);
  SetAllChanged(false);
}

CPatternGenerator::~CPatternGenerator() = default;

int CPatternGenerator::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (&property == &m_BlockingMode)
    SetHidden(&m_Count, m_BlockingMode.ValueStr(false) == QLatin1String("Once"));
  return 0;
}

CTimestampSynchronization::CTimestampSynchronization() {
  SetName(QStringLiteral("Timestamp synchronization"));
  InitializeProperty(m_Source, TimestampSynchronization::kSource, 0, EventSources(), kSaved);
  InitializeProperty(m_Edge, TimestampSynchronization::kEdge, 1,
                     {QStringLiteral("Falling"), QStringLiteral("Rising"), QStringLiteral("Both")}, kSaved);
  InitializeProperty(m_Mode, TimestampSynchronization::kMode, 0,
                     {QStringLiteral("Disable"), QStringLiteral("First"), QStringLiteral("All")}, kSaved);
  InitializeProperty(m_Arm, TimestampSynchronization::kArm, 1,
                     {QStringLiteral("Immediate"), QStringLiteral("Acquisition")}, kSaved);
  SetAllChanged(false);
}

CTimestampSynchronization::~CTimestampSynchronization() = default;

int CTimestampSynchronization::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  return 0;
}
