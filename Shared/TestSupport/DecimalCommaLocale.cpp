/*
 * The constructor saves the LC_NUMERIC name, tries the installed locale and then one compiled by
 * localedef; the destructor puts the saved name back.
 */
#include "DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyntest {

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

bool HasDecimalComma() {
  const std::lconv* conv = std::localeconv();
  return conv != nullptr && std::strcmp(conv->decimal_point, ",") == 0;
}

} // namespace

DecimalCommaLocale::DecimalCommaLocale(const std::string& build_dir) {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, since a later setlocale call may overwrite the string current points to.
  m_previous = current != nullptr ? current : "C";
  if (std::setlocale(LC_NUMERIC, kLocale) == nullptr) {
    const std::string command = "localedef -i de_DE -f UTF-8 '" + build_dir + "/" + kLocale + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return;
    // glibc looks for compiled locales under LOCPATH, so this must precede the second setlocale.
    setenv("LOCPATH", build_dir.c_str(), 1);
    m_set_locpath = true;
    if (std::setlocale(LC_NUMERIC, kLocale) == nullptr)
      return;
  }
  // The early returns above leave this false.
  m_active = HasDecimalComma();
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::setlocale(LC_NUMERIC, m_previous.c_str());
  if (m_set_locpath)
    unsetenv("LOCPATH");
}

} // namespace zyntest
