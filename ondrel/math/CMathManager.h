// The math manager, bag "Math": adds, names, orders, wires and removes the
// math nodes, and points new nodes at the first active channel.
#pragma once

#include "CMath.h"

#include <Pellory.h>

#include <QStringList>
#include <QWidget>

#include <vector>

class CMainApplication;

class CMathManager : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMathManager(CMainApplication* app);
  // Nodes still held are announced as they go, so that no view keeps one.
  ~CMathManager() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // A name already taken returns that node.
  CMath* AddMath(QString name = QString());
  void RemoveMath(QStringList paths);
  void RemoveAllMath();
  void SetDefaultSource(CMath* node);

  SPropertyAction m_Add;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;
  // Every list RemoveMath was given, in order.
  std::vector<QStringList> m_RemoveMathCalls;

signals:
  void SigBagAdded(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);

public slots:
  void OnSetupLoaded();

private:
  CMainApplication* m_App;
  int m_NodeCount = 0;
};
