// A math node below "Math": one operator (FFT, average or record selector)
// on one source result, publishing its own result.
#pragma once

#include "../data/IResultContainer.h"

#include <Pellory.h>

#include <QObject>

#include <cstdint>
#include <memory>

class CAverage;
class CFFT;
class CRecordSelector;
class CResult;

class CMath : public QObject, public SBag<ISBag, IBag>, public IResultContainer {
  Q_OBJECT
  Q_INTERFACES(IResultContainer)
public:
  enum Kind { Fft = 0, Average = 1, RecordSelector = 2 };

  explicit CMath(const QString& name);
  ~CMath() override;

  int NumResult() override { return 1; }
  CResult* Result(int) override { return m_Result; }
  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void SetSource(const QString& path);
  // An FFT operator's "Enable marker" follows "Measure.Standard tone".
  void FollowStandardTone();
  // The manager's removal: the operator and result announce that they go.
  void RemoveOperatorForRemoval() { RemoveOperator(); }
  CFFT* GetFft() const { return m_Fft; }
  CAverage* GetAverage() const { return m_Average; }
  CRecordSelector* GetRecordSelector() const { return m_RecordSelector; }
  CResult* SourceResult() const { return m_SourceResult; }
  // True while the node's source announces its removal: it is no source then.
  bool SourceGoing() const { return m_SourceGoing; }

  SPropertyStr m_Source;
  SPropertyEnum m_Operator;

signals:
  void SigBagAdded(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigResultUpdated(ISBag* pBag);
  int SigSourceChanged(CResult* pSrcResult);

public slots:
  void OnBagBeforeRemove(ISBag* pBag);
  void OnBagAdded(ISBag* pBag);
  void OnResultUpdated(ISBag* pBag);

private:
  void CreateOperator(Kind kind);
  void RemoveOperator();
  void CreateResult(bool doubles);
  void RemoveResult();
  CResult* Resolve() const;
  void TakeSource(CResult* source);
  bool Concerns(ISBag* bag) const;
  uint64_t ConsumerKey() const { return reinterpret_cast<uintptr_t>(this); }

  CResult* m_Result = nullptr;
  CResult* m_SourceResult = nullptr;
  std::weak_ptr<const void> m_SourceLifetime;
  CFFT* m_Fft = nullptr;
  CAverage* m_Average = nullptr;
  CRecordSelector* m_RecordSelector = nullptr;
  bool m_Computing = false;
  bool m_SourceGoing = false;
};
