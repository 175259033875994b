#include "CEventSource.h"

#include "BagFlags.h"
#include "SetupNames.h"
#include "shell/Flags.h"

#include <shell/ShellConstants.h>

#include <algorithm>

using namespace SetupNames;
using namespace BagFlags;

QString CEventSource::ChannelName(const std::vector<QString>& names, int n) {
  if (n >= 1 && size_t(n - 1) < names.size())
    return names[size_t(n - 1)];
  return QStringLiteral("C") + QString::number(n);
}

std::vector<QString> CEventSource::ChannelNames(const QString& productName, const QString& options,
                                                CHWDefinition* definitions) {
  std::vector<QString> names;
  if (definitions) {
    QString model = productName;
    QString option = options;
    definitions->Select(2, model, option, QString());
    definitions->GetStringList(QStringLiteral("ChannelName"), names);
  }
  return names;
}

CEventSource::CEventSource(int channels, const QString& productName, const QString& options, CHWDefinition* definitions)
    : m_AnyChannel(channels, productName, options, definitions),
      m_Trig(QStringLiteral("TRIG"), productName, options, 1, definitions),
      m_Sync(QStringLiteral("SYNC"), productName, options, 2, definitions),
      m_Periodic(productName, options, definitions) {
  SetName(QStringLiteral("Event Source"));
  const std::vector<QString> names = ChannelNames(productName, options, definitions);
  m_strModel = productName;
  m_iChannels = channels;
  m_vecChannelNames = names;
  for (int n = 1; n <= channels; ++n) {
    auto* event = new CChannelEvent(ChannelName(names, n), productName, options, 0, definitions);
    m_vecChannelEvents.push_back(event);
    InsertObject(event, -1);
  }
  InsertObject(&m_Periodic, -1);
  InsertObject(&m_Trig, -1);
  InsertObject(&m_Sync, -1);
}

CEventSource::~CEventSource() {
  for (CChannelEvent* event : m_vecChannelEvents) {
    RemoveObject(event);
    delete event;
  }
  m_vecChannelEvents.clear();
  RemoveObject(&m_Periodic);
  RemoveObject(&m_Trig);
  RemoveObject(&m_Sync);
}

int CEventSource::OnPropertyNotify(ISProperty&, int) { return 0; }

CChannelEvent::CChannelEvent(const QString& name, const QString& productName, const QString& options, int kind,
                             CHWDefinition* definitions) {
  if (definitions)
    m_Definitions = *definitions;
  SetName(name);
  QString model = productName;
  QString option = options;
  const QString V = QStringLiteral("V");
  if (kind == 0) {
    SetFlag(BagFlag::kPerChannel, true);
    m_Definitions.Select(2, model, option, QString());
    std::vector<QString> scales;
    double fs = 0.0;
    if (m_Definitions.GetStringList(QStringLiteral("Scale"), scales) == 0 && !scales.empty())
      fs = RangeValue(g_InputRangeMap, scales[0]);
    m_pLevel = new SPropertyDbl;
    m_pHysteresis = new SPropertyDbl;
    InitializeProperty(*m_pLevel, ChannelEvent::kLevel, 0.0, -fs / 2, fs / 2, 0.001, V, kSaved);
    InitializeProperty(*m_pHysteresis, ChannelEvent::kHysteresis, fs / 50, 0.0, fs, 0.001, V, kSaved);
  } else {
    m_Definitions.Select(5, model, option, QString());
    std::vector<double> range;
    if (kind == 1 && m_Definitions.GetDoubleList(QStringLiteral("TRIGLevelRange"), range) == 0 && range.size() >= 3) {
      m_pLevel = new SPropertyDbl;
      InitializeProperty(*m_pLevel, ChannelEvent::kLevel, 0.5, range[0], range[1], range[2], V, kSaved);
    } else if (kind == 2 && m_Definitions.GetDoubleList(QStringLiteral("SYNCLevel"), range) == 0 && range.size() >= 3) {
      m_pLevel = new SPropertyDbl;
      InitializeProperty(*m_pLevel, ChannelEvent::kLevel, range[0], range[1], range[2], 0.001, V, kSaved);
    }
  }
  SetAllChanged(false);
}

CChannelEvent::~CChannelEvent() {
  for (SPropertyDbl* property : {m_pLevel, m_pHysteresis}) {
    if (property) {
      RemoveProperty(property);
      delete property;
    }
  }
}

int CChannelEvent::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  return 0;
}

CPeriodicEvent::CPeriodicEvent(const QString& productName, const QString& options, CHWDefinition* definitions) {
  SetName(QStringLiteral("Periodic"));
  int highLow = 16;
  if (definitions) {
    QString model = productName;
    QString option = options;
    definitions->Select(3, model, option, QString());
    if (definitions->GetDouble(QStringLiteral("MaxSamplingRate"), m_dMaxSamplingRate) != 0)
      m_dMaxSamplingRate = 0.0;
    model = productName;
    option = options;
    definitions->Select(8, model, option, QString());
    definitions->GetInt(QStringLiteral("HighLow"), highLow);
  }
  const QString S = QStringLiteral("S");
  InitializeProperty(m_Method, PeriodicEvent::kMethod, 0,
                     {QStringLiteral("high/low"), QStringLiteral("period"), QStringLiteral("frequency")}, kSaved);
  InitializeProperty(m_Period, PeriodicEvent::kPeriod, 2500000, 16, 2147483647, 1, S, 0x5);
  InitializeProperty(m_High, PeriodicEvent::kHigh, highLow, highLow, 2147483647, 1, S, kSaved);
  InitializeProperty(m_Low, PeriodicEvent::kLow, highLow, highLow, 2147483647, 1, S, kSaved);
  // Without a sampling rate the frequency has no room above its minimum.
  const double maxFrequency = std::max(2.0, m_dMaxSamplingRate / double(m_Period.Min()));
  InitializeProperty(m_Frequency, PeriodicEvent::kFrequency, 1000.0, 2.0, maxFrequency, 1.0, QStringLiteral("Hz"), 0x5);
  SetAllChanged(false);
}

CPeriodicEvent::~CPeriodicEvent() = default;

int CPeriodicEvent::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (&property != &m_Method)
    return 0;
  const QString method = m_Method.ValueStr(false);
  // Only the hidden bit moves: every value stays saved for the driver.
  m_Period.SetFlag(kHidden, method != QLatin1String("period"));
  m_High.SetFlag(kHidden, method != QLatin1String("high/low"));
  m_Low.SetFlag(kHidden, method != QLatin1String("high/low"));
  m_Frequency.SetFlag(kHidden, method != QLatin1String("frequency"));
  return 0;
}

CAnyChannelEvent::CAnyChannelEvent(int channels, const QString& productName, const QString& options,
                                   CHWDefinition* definitions) {
  SetName(QStringLiteral("Any Channel"));
  SetFlag(BagFlag::kPerChannel, true);
  const std::vector<QString> names = CEventSource::ChannelNames(productName, options, definitions);
  for (int n = 1; n <= channels; ++n) {
    m_vecEnable.push_back(std::make_unique<SPropertyBool>());
    InitializeProperty(*m_vecEnable.back(), QStringLiteral("Enable ") + CEventSource::ChannelName(names, n), true, {},
                       kSaved);
  }
  SetAllChanged(false);
}

CAnyChannelEvent::~CAnyChannelEvent() {
  for (auto& property : m_vecEnable)
    RemoveProperty(property.get());
}

int CAnyChannelEvent::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  return 0;
}
