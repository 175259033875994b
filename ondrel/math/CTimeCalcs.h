// The calculators of a record's codes and of an FFT node's DC bin.
#pragma once

#include "CMeasureCalc.h"

class CCodes : public CMeasureCalc {
public:
  CCodes() { NameAfter(QStringLiteral("Codes")); }
  void Calculate() override;
};

class CRange : public CMeasureCalc {
public:
  CRange() { NameAfter(QStringLiteral("Range")); }
  void Calculate() override;
};

// "Mean" and "SDEV" share their walk over the codes.
class CCodeStatistic : public CMeasureCalc {
protected:
  void Compute(bool spread);
};

class CMean : public CCodeStatistic {
public:
  CMean() { NameAfter(QStringLiteral("Mean")); }
  void Calculate() override { Compute(false); }
};

class CSDEV : public CCodeStatistic {
public:
  CSDEV() { NameAfter(QStringLiteral("SDEV")); }
  void Calculate() override { Compute(true); }
};

class CDCPower : public CMeasureCalc {
public:
  CDCPower() { NameAfter(QStringLiteral("DC Power")); }
  void Calculate() override;
};
