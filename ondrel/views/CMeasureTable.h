// The measurement table, the window "Measure".
#pragma once

#include <Pellory.h>

#include <QStringList>
#include <QWidget>

class CMeasureTable : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMeasureTable(const QRect& geometry, const QString& name) : SBag(name) {
    SetFlag(0x18, true);
    setGeometry(geometry);
  }
  ~CMeasureTable() override = default;

public slots:
  void OnHierarchyCreated() {}
  void OnBagAdded(ISBag* bag) { Q_UNUSED(bag); }
  void OnBagBeforeRemove(ISBag* bag) { Q_UNUSED(bag); }

signals:
  void SigRemoveMeasureFrmTable(QStringList items);
};
