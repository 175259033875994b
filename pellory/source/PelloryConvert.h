// Conversions between the value types of the kinds. Every double-to-integer
// conversion saturates (not-a-number gives 0), so no input is undefined.
#pragma once

#include <QString>

#include <cmath>
#include <limits>

namespace PelloryDetail {

template <class V>
V TruncSaturate(double d) {
  if (std::isnan(d))
    return 0;
  // 2^63 and 2^31 are exact doubles; anything at or above overflows.
  const double top = -static_cast<double>(std::numeric_limits<V>::min());
  if (d >= top)
    return std::numeric_limits<V>::max();
  if (d <= -top)
    return std::numeric_limits<V>::min();
  return static_cast<V>(d);
}

template <class V>
V RoundSaturate(double d) {
  return TruncSaturate<V>(std::round(d));
}

template <class V, class W>
V NarrowSaturate(W w) {
  if (w > static_cast<W>(std::numeric_limits<V>::max()))
    return std::numeric_limits<V>::max();
  if (w < static_cast<W>(std::numeric_limits<V>::min()))
    return std::numeric_limits<V>::min();
  return static_cast<V>(w);
}

inline std::wstring Wide(const QString& s) { return s.toStdWString(); }
inline QString FromWide(const std::wstring& s) { return QString::fromStdWString(s); }

} // namespace PelloryDetail
