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
  ~CMemoryManager() override {
    while (NumObjects() > 0) {
      ISObject* node = GetObject(0);
      RemoveObject(node);
      delete dynamic_cast<CMemory*>(node);
    }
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
      auto* node = dynamic_cast<CMemory*>(ObjectByName(name));
      if (node == nullptr)
        continue;
      const QString removed = node->Path();
      emit SigBagBeforeRemove(node);
      RemoveObject(node);
      delete node;
      emit SigBagRemoved(removed);
    }
  }

  std::vector<QStringList> m_RemoveCalls;

public slots:
  void OnRemoveMemoryNodes(QStringList nodes) { RemoveMemoryNodes(nodes); }

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
  void SigReadFile(QString file, CMemory* slot);
};
