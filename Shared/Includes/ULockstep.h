// Lock step: values snapped to the steps of a decade series (1-2-5-10 and
// the like) between a lower and an upper bound.
#pragma once

#include <cmath>

namespace U {

class CLockstep {
public:
  enum LOCKSTEP {
#define U_LOCKSTEP_ROW(n, a, b, c, d, e) LOCKSTEP_##n = n,
#include "ULockstepRows.def"
  };
  static constexpr int kRows = 13;
  static constexpr int kColumns = 5;

  static const double* GetLockstepArray(LOCKSTEP row) {
    static const double s_lockstepArray[kRows][kColumns] = {
#define U_LOCKSTEP_ROW(n, a, b, c, d, e) {a, b, c, d, e},
#include "ULockstepRows.def"
    };
    return s_lockstepArray[ClampRow(row)];
  }

  static int ClampRow(int row) { return row < 0 ? 0 : (row >= kRows ? kRows - 1 : row); }

  CLockstep(LOCKSTEP row, double low, double high)
      : m_row(static_cast<LOCKSTEP>(ClampRow(row))), m_low(low), m_high(high) {}

  LOCKSTEP Row() const { return m_row; }
  double Low() const { return m_low; }
  double High() const { return m_high; }
  void SetLow(double v) { m_low = v; }
  void SetHigh(double v) { m_high = v; }

  // Same or next step of x (x > 0); a value within 2e-14 of a step stays.
  double SameOrNext(double x) const {
    const double d = Decade(x);
    const double m = x / d;
    const double* row = GetLockstepArray(m_row);
    for (int i = 0; i < kColumns; ++i) {
      if (row[i] > m - 2e-14)
        return row[i] * d;
      if (row[i] == 10)
        break;
    }
    return 10 * d;
  }

  // Same or previous step of x (x > 0), never past the row's 10.
  double SameOrPrevious(double x) const {
    const double d = Decade(x);
    const double m = x / d;
    const double* row = GetLockstepArray(m_row);
    double found = row[0];
    for (int i = 0; i < kColumns; ++i) {
      if (row[i] <= m + 2e-14)
        found = row[i];
      else
        break;
      if (row[i] == 10)
        break;
    }
    return found * d;
  }

  double Clamp(double y) const { return y < m_low ? m_low : (y < m_high ? y : m_high); }

  // The step a requested value adapts to; a tie goes down.
  double Nearest(double x) const {
    const double xp = x > 0 ? x : 1.0;
    const double up = Clamp(SameOrNext(xp));
    const double down = Clamp(SameOrPrevious(xp));
    return up / xp < xp / down ? up : down;
  }

  // One step up or down. A value that is not positive (or not a number) has
  // no decade; it steps to the lower bound instead.
  double IncrementStep(double x) const {
    if (!(x > 0) || !std::isfinite(x))
      return Clamp(m_low);
    return Clamp(SameOrNext(1.001 * x));
  }
  double DecrementStep(double x) const {
    if (!(x > 0) || !std::isfinite(x))
      return Clamp(m_low);
    return Clamp(SameOrPrevious(0.999 * x));
  }

private:
  static double Decade(double x) { return std::pow(10.0, std::floor(std::log10(x))); }

  LOCKSTEP m_row;
  double m_low;
  double m_high;
};

} // namespace U
