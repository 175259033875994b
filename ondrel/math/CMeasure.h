// A measurement node below "Measure" (P1, P2, ...): one calculator, chosen
// by "Operator", measures the result of the bag "Source" names and
// publishes a text, or the reason there is none, in its result "Result".
#pragma once

#include "../data/CMeasureResult.h"

#include <Pellory.h>

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class CMeasureCalc;

// The first channel of the first digitizer that is active or has no switch.
ISBag* MeasureFirstActiveChannel(ISBag* root);

class CMeasure : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  // The kinds of spectrum analysis, by the values the calculators pass.
  enum AnalysisKind { FundTone = 2, Sfdr = 3, Sndr = 4, Snr = 5, PowerMax = 6, FundTone1 = 7, FundTone2 = 8, Thd = 9 };

  CMeasure(const QString& name, ISBag* manager);
  ~CMeasure() override;

  int OnPropertyNotify(ISProperty& prop, int reason) override;

  static std::vector<QString> OperatorNames();

  void SetSource(const QString& path);
  void SwitchOperator();
  void FollowSource(bool follow);
  void ReplaceInactiveSource();

  CMeasureResult& Result() { return *m_Result; }
  CMeasureCalc* Calculator() const { return m_Calc; }
  void SetStatus(const QString& text);
  void SetValue(const QString& text);

  // Shared by the calculators.
  void FormatCodeSpan(int mode, QString& text);
  int CheckFftSource();
  static double FoldFrequency(double f, double fs);
  void AnalyseSpectrum(int kind, QString& text, ISBag* calc);
  // Set by the last analysis when the strongest bin below fs/2 lies among
  // the bins blanked off the search for the fundamental (near DC or fs/2):
  // the note the measurement's text then carries; empty otherwise.
  QString m_BlankedNote;

  SPropertyStr m_Source;
  SPropertyEnum m_Operator;
  SPropertyBool m_EnableMarker;

signals:
  void SigResultUpdated(ISBag* pBag);
  void SigBagAdded(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigMeasureSrcChanged(const ISBag*);

public slots:
  void OnResultUpdated(ISBag* pBag);
  void OnMeasureSourceFound(ISBag* pBag);
  // A bag at or above the source came (a digitizer rebuilt by a search):
  // its result has not heard this node's request yet.
  void OnBagAdded(ISBag* pBag);

private:
  void CreateResult();
  void SourceChanged();
  void Withdraw(CResult* result);
  uint64_t ConsumerKey() const { return reinterpret_cast<uintptr_t>(this); }

  QString m_Followed;
  CMeasureCalc* m_Calc = nullptr;
  CMeasureResult* m_Result = nullptr;
  // The result that holds this node's request, withdrawn from even when the
  // path no longer leads to it.
  CResult* m_Requested = nullptr;
  std::weak_ptr<const void> m_RequestedLifetime;
};
