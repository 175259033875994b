// Standard output sent to /dev/null for the length of a scope, so a
// program's own lines cost nothing while it is timed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace benchsummary {

class Quiet {
public:
  Quiet() : m_saved(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
  }

private:
  int m_saved;
};

} // namespace benchsummary
