#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zynupdater {

void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    // The lowest free descriptor: this one, as those below it are open.
    const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

namespace {

// Before any static initializer of the program or of the static libraries
// it links can open a file or socket (the test support's held port is one):
// what a program runs in main comes too late for those.
__attribute__((constructor(101))) void HoldBeforeStaticInitializers() { HoldStandardDescriptors(); }

} // namespace

int SayIfOutputLost(const char* program, int status) {
  // A line still in the buffer shows a full disk only when it is written.
  std::fflush(stdout);
  if (!std::ferror(stdout))
    return status;
  // The board's result stands: the status is what the run did, and only
  // its log was lost.
  std::fprintf(stderr,
               "%s: ERROR: Standard output could not be written, so the log of this run is lost in part or whole.\n"
               "%s: The run itself went on to its end: its exit status, %d, is what it did.\n",
               program, program, status & 0xFF);
  return status;
}

} // namespace zynupdater
