// One memory node under "Memory": a waveform that does not come from a
// digitizer (a file opened by the user, or a copy of a result). Its current
// result is its child "Result"; it has none until the first NewResult.
#pragma once

#include "IResultContainer.h"

#include <Pellory.h>

#include <QObject>

#include <memory>

class CResult;

class CMemory : public QObject, public IResultContainer, public SBag<ISBag, IBag> {
  Q_OBJECT
  Q_INTERFACES(IResultContainer)
public:
  explicit CMemory(const QString& name);
  ~CMemory() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int NumResult() override { return 1; }
  CResult* Result(int) override { return m_Result.get(); }

  // Kind 0 a short result, 1 a double one; null for any other kind. The
  // result before goes first, announced as removed, so that the child
  // "Result" always names the current one.
  CResult* NewResult(int kind);

  SPropertyStr m_FilePath;
  SPropertyStr m_Status;

signals:
  int SigReadFile(QString strFile, CMemory* pMemory);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagRemoved(QString path);

private:
  void MakeDefault(SPropertyStr& property);

  std::unique_ptr<CResult> m_Result;
};
