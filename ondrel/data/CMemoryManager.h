// The memory manager, bag "Memory": creates, names, removes and announces
// the memory nodes.
#pragma once

#include "CMemory.h"

#include <QObject>
#include <QStringList>

#include <map>

class CMemoryManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMemoryManager(QObject* application);
  ~CMemoryManager() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // An empty name takes the first "M" + n that no node has and no source
  // path names. A name in use gives the node that has it.
  CMemory* AddMemory(QString name);
  CMemory* AddMemoryForFile(QString path);
  void AnnounceMemory(ISBag* node);
  void GetMemoryNames(QStringList* names);
  void GetMemoryNames(QStringList& names) { GetMemoryNames(&names); }
  void RemoveMemoryNodes(QStringList nodeList) { OnRemoveMemoryNodes(nodeList); }

  SPropertyAction m_Add;
  SPropertyAction m_RemoveAll;

public slots:
  void OnRemoveMemoryNodes(QStringList nodeList);

signals:
  void SigBagAdded(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  int SigReadFile(QString strFile, CMemory* pMemory);
  void SigResultUpdated(ISBag* pBag);

private:
  // Whether a source path in the tree still names "Memory." + name.
  bool StillNamed(const QString& name);

  std::map<QString, CMemory*> m_Nodes;
};
