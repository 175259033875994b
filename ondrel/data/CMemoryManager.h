// The memory manager, bag "Memory": stored waveforms. Stand-in: memory
// nodes are added by name and removed on request; the calls are kept.
#pragma once

#include "CMemory.h"

#include <QObject>
#include <QStringList>

#include <vector>

class CMemoryManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMemoryManager(QObject* root) : SBag(QStringLiteral("Memory")) { Q_UNUSED(root); }
  // Nodes still held are announced as they go, so that no view keeps one.
  ~CMemoryManager() override {
    while (NumObjects() > 0)
      Drop(GetObject(NumObjects() - 1));
  }

  // A new memory node; null when the name is taken.
  CMemory* AddMemory(const QString& name, const QString& filePath) {
    if (ObjectByName(name) != nullptr)
      return nullptr;
    auto* node = new CMemory(name);
    node->m_FilePath.SetValue(filePath, true);
    InsertObject(node, -1);
    emit SigBagAdded(node);
    return node;
  }

  void GetMemoryNames(QStringList& names) {
    for (int i = 0; i < NumObjects(); ++i)
      if (dynamic_cast<CMemory*>(GetObject(i)))
        names << GetObject(i)->Name();
  }

  // Each listed node, with or without its leading "Memory.", removed and
  // deleted.
  void RemoveMemoryNodes(QStringList nodes) {
    m_RemoveCalls.push_back(nodes);
    for (QString name : nodes) {
      if (name.startsWith(QLatin1String("Memory.")))
        name = name.mid(7);
      if (auto* node = dynamic_cast<CMemory*>(ObjectByName(name)))
        Drop(node);
    }
  }

  std::vector<QStringList> m_RemoveCalls;

private:
  void Drop(ISBag* bag) {
    auto* node = dynamic_cast<CMemory*>(bag);
    if (node == nullptr) {
      RemoveObject(bag);
      return;
    }
    const QString removed = node->Path();
    emit SigBagBeforeRemove(node);
    RemoveObject(node);
    delete node;
    emit SigBagRemoved(removed);
  }

public slots:
  void OnRemoveMemoryNodes(QStringList nodes) { RemoveMemoryNodes(nodes); }

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
  void SigReadFile(QString file, CMemory* slot);
};
