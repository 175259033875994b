#include "transfer/BoundedWriter.h"

#include <cstdio>

namespace zyn {
namespace transfer {

bool BoundedWriter::Admit(uint64_t samples) {
  // A width of 0 writes nothing the caller could have sized for.
  const bool fits = m_width != 0 && samples <= m_stated;
  if (fits) {
    m_refusal[0] = '\0';
    return true;
  }
  std::snprintf(m_refusal, sizeof m_refusal,
                "The call would write %llu samples of %u bytes into each channel buffer, which is stated as %llu "
                "samples (%llu bytes).\n",
                static_cast<unsigned long long>(samples), m_width, static_cast<unsigned long long>(m_stated),
                static_cast<unsigned long long>(StatedBytes()));
  return false;
}

} // namespace transfer
} // namespace zyn
