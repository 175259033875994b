// The measurement manager, bag "Measure": adds, names, orders and removes
// the measurement nodes, keeps the standard source and tone, builds the
// standard set of a tone and relays its nodes' signals. It keeps a record
// of the calls it gets, for the tests of the views that drive it.
#pragma once

#include <Pellory.h>

#include <QStringList>
#include <QWidget>

class CMainApplication;
class CMeasure;

class CMeasureManager : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMeasureManager(CMainApplication* app);
  // Nodes still held are announced as they go, so that no view keeps one.
  ~CMeasureManager() override;

  int OnPropertyNotify(ISProperty& prop, int reason) override;

  // A new node; an empty name takes the first free "P" and a number, a
  // name already taken returns that node.
  CMeasure* AddMeasure(QString name);
  bool HasNode(QString name);
  void SetDefaultSource();
  QString CreateStandardFft();
  bool SetupLoaded() const { return m_SetupLoaded; }

  SPropertyAction m_Add;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;
  SPropertyStr m_StandardSource;
  SPropertyEnum m_StandardTone;
  SPropertyAction m_AddAllStandard;

  // "Add", "Remove", "Remove all", "Add all standard", "Remove nodes <paths
  // joined by ,>".
  QStringList m_Calls;

signals:
  void SigBagAdded(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigResultUpdated(ISBag* pBag);
  void SigMeasureSrcChanged(const ISBag*);
  void SigFindMeasureSource(ISBag* pBag);

public slots:
  void OnRemoveMeasureNodes(QStringList strList);
  void OnRemoveAllMeasures();
  void OnAddAllMeasures(QString toneValue);
  void OnAddAllMeasures() { OnAddAllMeasures(QString()); }
  void OnSetupLoaded();

private:
  void Drop(CMeasure& node);

  CMainApplication* m_App;
  int m_NodeCount = 0;
  bool m_SetupLoaded = false;
};
