// Engineering-unit text: a double written with an SI prefix and a unit
// (1.500 kHz, 250.0 ns, 2 sweeps), and such text read back. Works on wide
// strings, one code point per character.
#pragma once

#include "UEngineeringUnits.h"
#include "UNumberLocale.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace U {

enum FormatStyle {
  FORMAT_E_UNIT = 0,  // exponent notation with unit
  FORMAT_E = 1,       // exponent notation without unit
  FORMAT_SI = 2,      // SI prefix, trailing zeros kept
  FORMAT_SI_TRIM = 3, // SI prefix, trailing zeros removed
};

// Units that take an "s" for any value but exactly one.
inline bool IsPluralUnit(const std::wstring& unit) {
  static const wchar_t* const kPlural[] = {L"sweep", L"decade", L"hour", L"day", L"wk", L"bit", L"byte"};
  for (const wchar_t* p : kPlural)
    if (unit == p)
      return true;
  return false;
}

struct u_NORM_VALUE_FMT {
  static constexpr int64_t kMaxDigits = 18;

  double mantissa = 0;
  int64_t m_exponent = 0; // power of 1000
  int64_t m_before = 0;   // digits before the decimal point
  int64_t m_after = 0;    // digits after the decimal point
  // Of a value other than zero: the significant digits asked for and the
  // power of ten of the first of them.
  int64_t m_digits = 0;
  int64_t m_leading = 0;

  void Normalize(double value, double precision) {
    const double p = std::fabs(precision);
    const int64_t pe = p > 0 ? static_cast<int64_t>(std::floor(std::log10(p) + 1e-15)) : 0;
    if (value == 0) {
      mantissa = 0;
      m_before = 1;
      if (p == 0) {
        m_exponent = 0;
        m_after = 0;
      } else {
        m_exponent = static_cast<int64_t>(std::ceil(static_cast<double>(pe) / 3.0));
        m_after = 2 - Mod3(pe - 1);
      }
      return;
    }
    const double mag = std::fabs(value);
    const int64_t e = static_cast<int64_t>(std::floor(std::log10(mag)));
    const int64_t ep = e > pe ? e : pe;
    int64_t n = ep - pe + 1;
    const int64_t gap = (ep < 0 ? -ep : ep) - (pe < 0 ? -pe : pe);
    if ((gap < 0 ? -gap : gap) < 3)
      ++n;

    int64_t digits;
    if (p <= 1) {
      digits = n < 1 ? 1 : (n > kMaxDigits ? kMaxDigits : n);
    } else {
      digits = CoarseDigits(mag, n);
    }

    m_digits = digits;
    m_leading = ep;
    const int64_t r = Mod3(ep);
    m_before = r + 1;
    if (ep - r < -308) {
      m_exponent = -102;
      mantissa = mag * std::pow(1000.0, 102);
    } else {
      m_exponent = (ep - r) / 3;
      mantissa = mag / std::pow(1000.0, static_cast<double>(m_exponent));
    }
    m_after = digits - m_before > 0 ? digits - m_before : 0;
    if (m_before == 3 && mantissa + 0.5 * std::pow(10.0, static_cast<double>(-m_after)) >= 1000) {
      mantissa /= 1000;
      m_exponent += 1;
      m_before = 0;
      m_after += 3;
    }
    if (value < 0)
      mantissa = -mantissa;
  }

private:
  static int64_t Mod3(int64_t v) {
    const int64_t m = v % 3;
    return m < 0 ? m + 3 : m;
  }

  // Significant digits for a precision coarser than 1: taken from the
  // fraction of the value written with six significant digits.
  static int64_t CoarseDigits(double mag, int64_t n) {
    char text[64];
    {
      CClassicNumbers classic;
      std::snprintf(text, sizeof text, "%.6g", mag);
    }
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr)
      return 1;
    std::string part(dot + 1);
    const std::string::size_type next = part.find('.');
    if (next != std::string::npos)
      part.resize(next);
    double f = 0;
    {
      CClassicNumbers classic;
      char* end = nullptr;
      f = std::strtod(part.c_str(), &end);
      if (end == part.c_str())
        f = 0;
    }
    const double d = std::floor(std::log10(f)) + 1;
    if (!(d >= 1) || n < 1)
      return 1;
    int64_t last = 0;
    for (int64_t i = 0; i < n; ++i) {
      double digit;
      if (i == 0) {
        digit = std::trunc(f / std::trunc(std::pow(10.0, d - 1)));
      } else if (i == n - 1) {
        digit = std::trunc(std::fmod(f, 10.0));
      } else {
        const double a = std::trunc(std::pow(10.0, d - static_cast<double>(i)));
        const double b = std::trunc(std::pow(10.0, d - 1 - static_cast<double>(i)));
        // Past the value's last integer digit the place value truncates to 0.
        digit = b > 0 ? std::trunc(std::fmod(f, a) / b) : 0;
      }
      if (std::isfinite(digit) && digit > 0)
        last = i + 1;
    }
    return last + 1 < kMaxDigits ? last + 1 : kMaxDigits;
  }
};

class CEngineeringFormat {
public:
  virtual ~CEngineeringFormat() = default;

  const std::wstring& Format(const std::wstring& unit, bool withUnit, FormatStyle style, int width, double value,
                             double precision) {
    if (precision == 0) {
      if (value != 0)
        precision = std::fabs(value) * 1e-7;
    } else if (precision < 0) {
      const double n = std::trunc(std::fabs(precision) + 0.5) - 1;
      const double factor = n < 0 ? 1.0 : (n > 17 ? 1e-17 : std::pow(10.0, -n));
      precision = std::fabs(value) * factor;
    }
    m_unit = unit;
    const bool si = style == FORMAT_SI || style == FORMAT_SI_TRIM || style > FORMAT_SI_TRIM;
    if (si && value != 1.0 && IsPluralUnit(unit))
      m_unit += L's';
    const UnitRow* row = si ? FindUnit(unit.c_str()) : nullptr;
    // A bare number is read in the unit itself (2 of "MHz" is 2 MHz): only
    // a text with its unit is written from the base.
    if (withUnit && row != nullptr && row->prefixed && row->scale != 1) {
      value *= row->scale;
      precision *= row->scale;
      m_unit = row->base;
    }
    if (row != nullptr && !row->prefixed && std::isfinite(value))
      FormatPlain(value, precision, m_unit, m_output, withUnit, style);
    else
      FormatValue(value, precision, width, m_unit, m_output, withUnit, style);
    return m_output;
  }

  const std::wstring& Output() const { return m_output; }

  static void FormatValue(double value, double precision, long width, const std::wstring& unit, std::wstring& output,
                          bool withUnit, FormatStyle style) {
    if (style < FORMAT_E_UNIT || style > FORMAT_SI_TRIM)
      style = FORMAT_SI;
    const bool si = style == FORMAT_SI || style == FORMAT_SI_TRIM;
    if (!std::isfinite(value)) {
      output = si ? L"- - -" : L"UNDEF";
      return;
    }
    u_NORM_VALUE_FMT norm;
    int64_t w;
    if (!std::isfinite(precision)) {
      norm.mantissa = value / 1000;
      norm.m_exponent = 1;
      norm.m_before = 0;
      norm.m_after = 0;
      w = 1;
    } else {
      if (precision == 0)
        precision = std::fabs(value);
      else if (precision < 0)
        precision = -precision;
      norm.Normalize(value, precision);
      w = norm.m_after >= 1 ? norm.m_before + norm.m_after + 2 : norm.m_before + norm.m_after + 1;
    }
    if (w > width) {
      norm.m_after -= w - width;
      if (norm.m_after < 0)
        norm.m_after = 0;
      w = width;
    }
    if (w == 0)
      w = 10;

    // The printed number is ASCII: write it narrow (the wide printf is far
    // slower) and widen it.
    char printed[400];
    {
      CClassicNumbers classic;
      if (std::snprintf(printed, sizeof printed, "%*.*f", static_cast<int>(w), static_cast<int>(norm.m_after),
                        norm.mantissa) < 0)
        printed[0] = '\0';
    }
    std::wstring text(printed, printed + std::strlen(printed));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"-0") == 0)
      text[text.size() - 2] = L' ';
    if (style != FORMAT_SI)
      TrimZeros(text);
    if (!si) {
      if (norm.m_exponent != 0)
        text += ExponentText(L'E', norm.m_exponent);
      else
        text += L' ';
      if (style == FORMAT_E_UNIT && withUnit)
        text += unit;
    } else if (withUnit) {
      if (norm.m_exponent >= -6 && norm.m_exponent <= 4) {
        static const wchar_t* const u_Sdimensions[] = {L" a", L" f", L" p", L" n", L" \u00b5", L" m",
                                                       L" ",  L" k", L" M", L" G", L" T"};
        text += u_Sdimensions[norm.m_exponent + 6];
      } else {
        text += ExponentText(L'e', norm.m_exponent);
      }
      text += unit;
    } else {
      if (norm.m_exponent != 0)
        text += ExponentText(L'e', norm.m_exponent);
      else
        text += L' ';
    }
    output = Trim(text);
  }

  // A unit without prefixes: the number in fixed notation to the digits
  // the precision asks for.
  static void FormatPlain(double value, double precision, const std::wstring& unit, std::wstring& output, bool withUnit,
                          FormatStyle style) {
    u_NORM_VALUE_FMT norm;
    norm.Normalize(value, precision == 0 ? std::fabs(value) : std::fabs(precision));
    // The decimals of the value itself: the mantissa's own lead (500 of
    // 0.5) is no digit of a value written without a prefix.
    int64_t after = value == 0 ? norm.m_after + 3 * norm.m_exponent : norm.m_digits - 1 - norm.m_leading;
    if (after < 0)
      after = 0;
    if (after > 17)
      after = 17;
    char printed[400];
    {
      CClassicNumbers classic;
      if (std::snprintf(printed, sizeof printed, "%.*f", static_cast<int>(after), value) < 0)
        printed[0] = '\0';
    }
    std::wstring text(printed, printed + std::strlen(printed));
    if (text == L"-0")
      text = L"0";
    if (style != FORMAT_SI)
      TrimZeros(text);
    if (withUnit)
      text += L' ' + unit;
    output = text;
  }

  static void TrimZeros(std::wstring& text) {
    const std::wstring::size_type dot = text.rfind(L'.');
    if (dot == std::wstring::npos)
      return;
    std::wstring::size_type end = text.size();
    while (end > dot + 1 && text[end - 1] == L'0')
      --end;
    if (end == dot + 1)
      end = dot;
    text.resize(end);
  }

  static std::wstring Trim(const std::wstring& text) {
    static const wchar_t* const kSpace = L" \t\n\v\f\r";
    const std::wstring::size_type first = text.find_first_not_of(kSpace);
    if (first == std::wstring::npos)
      return std::wstring();
    const std::wstring::size_type last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
  }

private:
  static std::wstring ExponentText(wchar_t letter, int64_t exponent) {
    std::wstring s(1, letter);
    s += exponent > 0 ? L'+' : L'-';
    s += std::to_wstring(3 * (exponent < 0 ? -exponent : exponent));
    s += L' ';
    return s;
  }

  std::wstring m_unit;
  std::wstring m_output;
};

class CEngineeringScan {
public:
  explicit CEngineeringScan(std::wstring text = std::wstring()) : m_text(std::move(text)) {}
  virtual ~CEngineeringScan() = default;

  void SetText(const std::wstring& text) { m_text = text; }

  // 0 when the text reads as a number (result set), 1 when it does not or
  // when it spells not-a-number (result 0.0).
  int ScanScreen(double& result, const std::wstring& unit) const {
    result = 0.0;
    std::wstring text = m_text;
    const std::wstring plural = unit + L's';
    const std::wstring::size_type at = text.find(plural);
    if (at != std::wstring::npos)
      text.replace(at, plural.size(), unit);
    text = CEngineeringFormat::Trim(text);

    double number = 0;
    wchar_t* end = nullptr;
    {
      CClassicNumbers classic;
      number = std::wcstod(text.c_str(), &end);
    }
    const std::wstring::size_type used = static_cast<std::wstring::size_type>(end - text.c_str());
    if (used == 0)
      return 1;
    if (std::isnan(number))
      return 1;
    std::wstring rest = text.substr(used);
    const std::wstring::size_type lead = rest.find_first_not_of(L" \t\n\v\f\r");
    rest = lead == std::wstring::npos ? std::wstring() : rest.substr(lead);

    double multiplier = 1.0;
    // A unit with its own prefix ("MHz") is read from its base as well.
    const UnitRow* unitRow = FindUnit(unit.c_str());
    const bool rebased = unitRow != nullptr && unitRow->prefixed && unitRow->scale != 1;
    const std::wstring base = rebased ? std::wstring(unitRow->base) : unit;
    if (rebased && rest == base) {
      multiplier = 1 / unitRow->scale;
    } else if (!rest.empty() && rest != unit) {
      static const struct {
        wchar_t prefix;
        double multiplier;
      } u_screen_prefmult[] = {{L'T', 1e12},  {L'G', 1e9},   {L'M', 1e6},       {L'k', 1e3},
                               {L'm', 1e-3},  {L'u', 1e-6},  {L'\u00b5', 1e-6}, {L'n', 1e-9},
                               {L'p', 1e-12}, {L'f', 1e-15}, {L'a', 1e-18}};
      bool found = false;
      for (const auto& row : u_screen_prefmult) {
        if (rest[0] == row.prefix && (rest.size() == 1 || rest.compare(1, std::wstring::npos, unit) == 0)) {
          multiplier = row.multiplier;
          found = true;
          break;
        }
        if (rebased && rest[0] == row.prefix && rest.compare(1, std::wstring::npos, base) == 0) {
          multiplier = row.multiplier / unitRow->scale;
          found = true;
          break;
        }
      }
      if (!found)
        return 1;
    }
    result = number * multiplier;
    return 0;
  }

private:
  std::wstring m_text;
};

} // namespace U
