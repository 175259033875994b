#include "COutputPort.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "SetupNames.h"

using namespace SetupNames;
using namespace BagFlags;

namespace {

const char* const kPortNames[] = {"GPIOA", "SYNC", "TRIG", "CLK"};

// Found and the given value; a missing cell is neither.
bool ReadBool(CHWDefinition* d, const QString& productName, const char* column, bool& value) {
  if (!d)
    return false;
  QString model = productName;
  QString option;
  d->Select(9, model, option, QString());
  return d->GetBool(QLatin1String(column), value) == 0;
}

} // namespace

COutputPort::COutputPort(const QString& productName, CHWDefinition* definitions)
    : m_Gpioa(0, productName, definitions), m_Trig(2, productName, definitions), m_Sync(1, productName, definitions) {
  SetName(QStringLiteral("Port"));
  InsertObject(&m_Gpioa, -1);
  InsertObject(&m_Sync, -1);
  InsertObject(&m_Trig, -1);
  bool clk = false;
  if (ReadBool(definitions, productName, "HasCLK", clk) && clk) {
    m_pClk = std::make_unique<CPort>(3, productName, definitions);
    InsertObject(m_pClk.get(), -1);
  }
}

COutputPort::~COutputPort() {
  for (int i = NumObjects() - 1; i >= 0; --i)
    RemoveObject(i);
}

int COutputPort::OnPropertyNotify(ISProperty&, int) { return 0; }

CPort::CPort(int number, const QString& productName, CHWDefinition* definitions) {
  SetName(QLatin1String(kPortNames[number >= 0 && number < 4 ? number : 0]));
  std::vector<QString> impedances{QStringLiteral("50 ohm"), QStringLiteral("High")};
  bool has50 = true;
  if (number == 0 && ReadBool(definitions, productName, "HasGPIO50ohm", has50) && !has50)
    impedances = {QStringLiteral("High")};
  InitializeProperty(m_Enable, Port::kEnable, false, {}, kSaved);
  if (number != 3) {
    InitializeProperty(m_Source, Port::kSource, 0,
                       {QStringLiteral("Pulse generator 1"), QStringLiteral("Pulse generator 2"),
                        QStringLiteral("Pulse generator 3"), QStringLiteral("Pulse generator 4"),
                        QStringLiteral("GPIO")},
                       kSaved);
    InitializeProperty(m_Invert, Port::kInvert, false, {}, kSaved);
  }
  InitializeProperty(m_Impedance, Port::kImpedance, 0, impedances, impedances.size() == 1 ? kReadOnly : kSaved);
  SetAllChanged(false);
}

CPort::~CPort() = default;

int CPort::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  return 0;
}
