// Bag "User Logic Filter" of one channel: the bypass of the board's
// user-logic area (board-wide: a change is copied to every active channel),
// the symmetric 17-tap FIR filter it runs, with 9 independent coefficients,
// their number format and rounding, and a reset to the default filter.
#pragma once

#include "CAcqBag.h"

#include <QObject>

#include <vector>

class CUserLogicFilter : public QObject, public CAcqBag {
  Q_OBJECT
public:
  explicit CUserLogicFilter(int model);
  ~CUserLogicFilter() override;
  CUserLogicFilter(const CUserLogicFilter&) = delete;
  CUserLogicFilter& operator=(const CUserLogicFilter&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void ConnectToRoot();

  void UpdateRoundingFlags();
  void UpdateCoefficientFlags();
  void OnUserLogicChanged();
  void OnFormatChanged();
  void ResetFilter();

  // The default filter in integer codes (14 fractional bits), tap 0 first.
  static const std::vector<double>& DefaultCoefficients();
  // Coefficient j (from 0) of the symmetric filter: "h(j)h(16-j)", the
  // middle one "h(8)".
  static QString CoefficientName(int j);

  std::vector<SPropertyDbl*> m_vecCoefficients;
  // Null on ZYN43, which has "Enable" instead.
  SPropertyEnum* m_pUserLogic = nullptr;
  SPropertyAction m_ResetFilter;
  SPropertyEnum* m_pFirFilter = nullptr;
  SPropertyEnum m_Format;
  SPropertyEnum m_RoundingMethod;
  SPropertyBool* m_pEnable = nullptr;
  bool m_bInNotify = false;
  int m_iModel = 0;
  int m_iNumCoefficients = 9;
  // The format the coefficient values are held in: they are rescaled only
  // when the format really changes, not on a flag change of "Format".
  bool m_bFloatingCoefficients = false;

signals:
  void SigReloadTable(ISProperty* property);
};
