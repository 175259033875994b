// The three standard descriptors of an updater tool, from its first line
// to its last.
#pragma once

namespace zynupdater {

// Opens /dev/null on each of descriptors 0 to 2 that a caller left closed,
// so no board node, socket or file the run opens later becomes its input,
// output or error. Also run before the static initializers of every
// program this file is linked into.
void HoldStandardDescriptors();

// Returns status; when standard output failed during the run (a full disk,
// /dev/full), first says on standard error that the run's log was lost and
// what status the run ended with.
int SayIfOutputLost(const char* program, int status);

} // namespace zynupdater
