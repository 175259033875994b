// The record selector operator of a math node: one record of a
// multi-record source, with the source's header and one record.
#pragma once

#include "DerivedFrame.h"

#include <Pellory.h>

#include <QObject>

class CResult;
class CShortResult;

class CRecordSelector : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CRecordSelector(CShortResult* result, CResult* source);

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int Calculate(bool refresh);

  SPropertyInt m_RecordIndex;

public slots:
  int OnSourceChanged(CResult* pSrcResult);

private:
  int Fail(const QString& status);

  CShortResult* m_Result;
  CResult* m_Source;
  DerivedFrame m_Frame;
};
