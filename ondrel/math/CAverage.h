// The average operator of a math node: an exponentially weighted running
// average of the source's 16-bit codes, sample by sample.
#pragma once

#include "DerivedFrame.h"

#include <Pellory.h>

#include <QObject>

class CResult;
class CShortResult;

class CAverage : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CAverage(CShortResult* result, CResult* source);

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int Calculate();

  SPropertyInt m_Weight;
  SPropertyAction m_Reset;

public slots:
  int OnSourceChanged(CResult* pSrcResult);

private:
  int Fail(const QString& status);
  void Zero();

  CShortResult* m_Result;
  CResult* m_Source;
  bool m_HaveFirstFrame = false;
  DerivedFrame m_Frame;
};
