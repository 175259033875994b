// The base of the calculators a measurement node holds: a bag named after
// its operator that computes one text into the node's result.
#pragma once

#include "CMeasure.h"
#include "shell/Flags.h"

#include <Pellory.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

class CMeasure;
class CMeasureResult;

// printf-style, by the C library (its way with NaN and infinities included).
QString MeasureFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every figure of a measurement's text: the general format with six
// significant digits, unpadded, as the engineering texts show them.
inline QString MeasureNumber(double v) { return QString::number(v, 'g', 6); }

// The least and the largest of n >= 1 codes.
void MeasureCodeBounds(const int16_t* x, size_t n, int& low, int& high);

// a / b with the outcome IEEE division gives, b = 0 included (infinities,
// and a NaN for 0 / 0), without dividing by zero.
inline double MeasureRatio(double a, double b) {
  if (b != 0.0)
    return a / b;
  if (a == 0.0 || std::isnan(a))
    return std::numeric_limits<double>::quiet_NaN();
  return std::signbit(a) != std::signbit(b) ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity();
}

class CMeasureCalc : public SBag<ISBag, IBag> {
public:
  CMeasureCalc() : SBag(QStringLiteral("MeasureCalc")) {}
  ~CMeasureCalc() override = default;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }
  virtual void Calculate() = 0;

protected:
  void NameAfter(const QString& op) {
    SetName(op);
    SetFlag(BagFlag::kInternal, true);
  }
  // The first steps every calculation shares: the node and its result, then
  // the source bag. False when there is nothing more to do; a source that
  // names nothing has then been reported in "Status".
  bool Begin(CMeasure*& node, CMeasureResult*& result, ISBag*& source);
  bool Resolve(CMeasure*& node, CMeasureResult*& result);
  ISBag* FindSource(CMeasure& node);
  ISBag* RootBag() { return m_Root != nullptr ? m_Root : m_Node != nullptr ? m_Node->Root() : nullptr; }

  CMeasure* m_Node = nullptr;
  ISBag* m_Root = nullptr;
};
