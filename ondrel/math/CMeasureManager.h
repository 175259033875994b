// The measurement manager, bag "Measure".
#pragma once

#include <Pellory.h>

#include <QObject>

class CMeasureManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMeasureManager(QObject* root) : SBag(QStringLiteral("Measure")) {
    Q_UNUSED(root);
    InitializeProperty(m_Add, QStringLiteral("Add"), 0);
    InitializeProperty(m_AddAllStandard, QStringLiteral("Add all standard"), 0);
    InitializeProperty(m_Remove, QStringLiteral("Remove"), 0);
    InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0);
  }
  ~CMeasureManager() override = default;

  SPropertyAction m_Add;
  SPropertyAction m_AddAllStandard;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
  void SigMeasureSrcChanged(const ISBag* bag);
  void SigFindMeasureSource(ISBag* bag);
};
