// The measurement manager, bag "Measure": adds, names and removes the
// measurement nodes and announces each change. It keeps a record of the
// calls it gets, for the tests of the views that drive it.
#pragma once

#include <Pellory.h>

#include <QObject>
#include <QStringList>

class CMeasure;

class CMeasureManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMeasureManager(QObject* root);
  ~CMeasureManager() override;

  int OnPropertyNotify(ISProperty& prop, int reason) override;

  // A new node; an empty name takes the first free "P" and a number.
  CMeasure* AddMeasure(QString name);
  bool HasNode(const QString& name);

  SPropertyAction m_Add;
  SPropertyAction m_AddAllStandard;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;
  SPropertyEnum m_StandardTone;

  // "Add", "Remove", "Remove all", "Remove nodes <paths joined by ,>".
  QStringList m_Calls;

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
  void SigMeasureSrcChanged(const ISBag* bag);
  void SigFindMeasureSource(ISBag* bag);

public slots:
  void OnRemoveMeasureNodes(QStringList strList);
  void OnRemoveAllMeasures();

private:
  void Drop(CMeasure& node);

  int m_NodeCount = 0;
};
