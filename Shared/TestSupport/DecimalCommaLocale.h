// Puts a locale with a decimal comma in force for LC_NUMERIC for the life of
// the object, to show that number texts do not follow the process locale.
// The locale is taken from the system, or built into the given directory
// with localedef when the system has none.
#pragma once

#include <string>

namespace zyntest {

class DecimalCommaLocale {
public:
  explicit DecimalCommaLocale(const std::string& build_dir);
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // False when no such locale could be had; the test should then skip.
  bool Active() const { return m_active; }

private:
  std::string m_previous;
  bool m_active = false;
  bool m_set_locpath = false;
};

} // namespace zyntest
