// Number text is always written and read with "." as the decimal separator,
// whatever numeric locale the process has put in force. The classic locale
// is installed for the calling thread only, for the length of one call.
#pragma once

#include <clocale>
#include <locale.h>

namespace U {

class CClassicNumbers {
public:
  CClassicNumbers() : m_previous(uselocale(Classic())) {}
  ~CClassicNumbers() { uselocale(m_previous); }
  CClassicNumbers(const CClassicNumbers&) = delete;
  CClassicNumbers& operator=(const CClassicNumbers&) = delete;

private:
  static locale_t Classic() {
    static const locale_t s_classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return s_classic;
  }
  locale_t m_previous;
};

} // namespace U
