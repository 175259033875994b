// The memory manager, bag "Memory": stored waveforms.
#pragma once

#include "CMemory.h"

#include <QObject>
#include <QStringList>

class CMemoryManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMemoryManager(QObject* root) : SBag(QStringLiteral("Memory")) { Q_UNUSED(root); }
  ~CMemoryManager() override = default;

public slots:
  void OnRemoveMemoryNodes(QStringList nodes) { Q_UNUSED(nodes); }

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
  void SigReadFile(QString file, CMemory* slot);
};
