// The units of the engineering texts and the SI prefixes they take: one
// table for the property texts and the program's screen texts alike.
#pragma once

#include <cmath>
#include <cwchar>

namespace U {

struct SiPrefix {
  int thousands; // power of 1000
  const wchar_t* symbol;
};

// Micro is written with the micro sign; "u" is only read.
constexpr SiPrefix kSiPrefixes[] = {{-6, L"a"}, {-5, L"f"}, {-4, L"p"}, {-3, L"n"}, {-2, L"\u00b5"}, {-1, L"m"},
                                    {0, L""},   {1, L"k"},  {2, L"M"},  {3, L"G"},  {4, L"T"}};

struct UnitRow {
  const wchar_t* symbol;
  const wchar_t* base; // the unit the prefix is put before
  double scale;        // one symbol in base units
  bool prefixed;       // takes an SI prefix
};

// A unit written with its own prefix ("MHz") is shown from its base, so
// 0.977 MHz reads 977 kHz and not 977 mMHz. Levels and ratios take no prefix.
constexpr UnitRow kUnits[] = {
    {L"s", L"s", 1, true},
    {L"ms", L"s", 1e-3, true},
    {L"us", L"s", 1e-6, true},
    {L"\u00b5s", L"s", 1e-6, true},
    {L"ns", L"s", 1e-9, true},
    {L"Hz", L"Hz", 1, true},
    {L"kHz", L"Hz", 1e3, true},
    {L"MHz", L"Hz", 1e6, true},
    {L"GHz", L"Hz", 1e9, true},
    {L"V", L"V", 1, true},
    {L"mV", L"V", 1e-3, true},
    {L"S", L"S", 1, true},
    {L"S/s", L"S/s", 1, true},
    {L"B/s", L"B/s", 1, true},
    {L"dBFS", L"dBFS", 1, false},
    {L"dBc", L"dBc", 1, false},
    {L"dB", L"dB", 1, false},
    {L"dBV/RtHz", L"dBV/RtHz", 1, false},
    {L"dBFS/sqrt(Hz)", L"dBFS/sqrt(Hz)", 1, false},
    {L"%", L"%", 1, false},
    {L"\u00b0", L"\u00b0", 1, false},
};

// The row of a unit, or null for a unit the table does not know (written
// with a prefix before it, as before).
inline const UnitRow* FindUnit(const wchar_t* symbol) {
  for (const UnitRow& row : kUnits)
    if (std::wcscmp(row.symbol, symbol) == 0)
      return &row;
  return nullptr;
}

// The prefix that leaves a magnitude of base units in [1, 1000); zero and
// values beyond the table's ends keep the nearest row.
inline const SiPrefix& PrefixFor(double baseValue) {
  const double a = std::fabs(baseValue);
  int k = 0;
  if (a > 0 && std::isfinite(a))
    k = static_cast<int>(std::floor(std::log10(a) / 3.0 + 1e-12));
  if (k < -6)
    k = -6;
  if (k > 4)
    k = 4;
  return kSiPrefixes[k + 6];
}

} // namespace U
