// The math manager, bag "Math", and its nodes. Stand-ins: a node holds one
// result; the manager adds and removes nodes and keeps the calls it got.
#pragma once

#include "../data/CDblResult.h"
#include "../data/IResultContainer.h"

#include <Pellory.h>

#include <QObject>
#include <QStringList>

#include <vector>

// A math node below "Math", owning its result.
class CMath : public SBag<ISBag, IBag>, public IResultContainer {
public:
  explicit CMath(const QString& name) : SBag(name) { InsertObject(&m_Result, -1); }
  ~CMath() override { RemoveObject(&m_Result); }

  int NumResult() override { return 1; }
  CResult* Result(int index) override { return index == 0 ? &m_Result : nullptr; }

  CDblResult m_Result;
};

class CMathManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMathManager(QObject* root) : SBag(QStringLiteral("Math")) {
    Q_UNUSED(root);
    InitializeProperty(m_Add, QStringLiteral("Add"), 0);
    InitializeProperty(m_Remove, QStringLiteral("Remove"), 0);
    InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0);
  }
  // Nodes still held are announced as they go, so that no view keeps one.
  ~CMathManager() override {
    while (NumObjects() > 0)
      Drop(GetObject(NumObjects() - 1));
  }

  int OnPropertyNotify(ISProperty& property, int reasons) override {
    if ((reasons & 0x400) == 0)
      return 0;
    if (&property == &m_Add) {
      AddMath();
    } else if (&property == &m_Remove) {
      if (ISBag* root = Root())
        RemoveMath(QStringList(root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"))));
    } else if (&property == &m_RemoveAll) {
      QStringList paths;
      for (int i = 0; i < NumObjects(); ++i)
        paths << GetObject(i)->Path();
      RemoveMath(paths);
    }
    return 0;
  }

  // A new node under the next free name "F1", "F2", ...
  CMath* AddMath() {
    int n = 1;
    while (ObjectByName(QStringLiteral("F%1").arg(n)) != nullptr)
      ++n;
    auto* node = new CMath(QStringLiteral("F%1").arg(n));
    InsertObject(node, -1);
    emit SigBagAdded(node);
    return node;
  }

  // Removes and deletes each listed node (paths from the root) that is a
  // math node of this manager.
  void RemoveMath(QStringList paths) {
    m_RemoveMathCalls.push_back(paths);
    ISBag* root = Root();
    for (const QString& path : paths) {
      ISBag* node = root ? root->GetObject(path) : nullptr;
      if (node != nullptr && node->Parent() == this)
        Drop(node);
    }
  }

  SPropertyAction m_Add;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;
  std::vector<QStringList> m_RemoveMathCalls;

private:
  void Drop(ISBag* bag) {
    auto* node = dynamic_cast<CMath*>(bag);
    if (node == nullptr) {
      RemoveObject(bag);
      return;
    }
    const QString removed = node->Path();
    emit SigBagBeforeRemove(node);
    RemoveObject(node);
    delete node;
    LogEvent(LOG_INFORMATION, QStringLiteral("Math"), removed, QStringLiteral("Node removed"));
    emit SigBagRemoved(removed);
  }

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
};
