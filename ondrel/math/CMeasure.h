// A measurement node below "Measure" (P1, P2, ...): the measured source, the
// operator and the result bag "Result". It calculates nothing yet.
#pragma once

#include "../data/CMeasureResult.h"

#include <Pellory.h>

#include <QObject>

#include <memory>

class CMeasure : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMeasure(const QString& name, ISBag* manager) : SBag(name), m_Result(std::make_unique<CMeasureResult>()) {
    Q_UNUSED(manager);
    SetFlag(0x8, true);
    InitializeProperty(m_Source, QStringLiteral("Source"), QString(), 0x81);
    InitializeProperty(m_Operator, QStringLiteral("Operator"), 0, OperatorNames(), 0x1);
    InitializeProperty(m_EnableMarker, QStringLiteral("Enable marker"), true,
                       {QStringLiteral("False"), QStringLiteral("True")}, 0x11);
    InsertObject(m_Result.get(), -1);
  }
  ~CMeasure() override { RemoveObject(m_Result.get()); }

  static std::vector<QString> OperatorNames() {
    return {QStringLiteral("Codes"),      QStringLiteral("DC Power"),  QStringLiteral("Range"),
            QStringLiteral("Fund tone"),  QStringLiteral("SFDR"),      QStringLiteral("SNDR"),
            QStringLiteral("THD"),        QStringLiteral("SNR"),       QStringLiteral("Fund tone1"),
            QStringLiteral("Fund tone2"), QStringLiteral("Power Max"), QStringLiteral("NPSD"),
            QStringLiteral("SDEV"),       QStringLiteral("Mean")};
  }

  CMeasureResult& Result() { return *m_Result; }

  SPropertyStr m_Source;
  SPropertyEnum m_Operator;
  SPropertyBool m_EnableMarker;

private:
  std::unique_ptr<CMeasureResult> m_Result;
};
