// The revision block both families report: the processor's SVN revision,
// then its modified and mixed flags; the last three slots stay zero.
#pragma once

#include "GenericModules/GenMod_MicroblazeParams.h"

namespace zyn56 {

inline int* ReadRevision(GenMod_MicroblazeParams& processor, int (&revision)[6]) {
  unsigned int number = 0, mixed = 0, modified = 0;
  processor.GetSVNRevision(&number);
  processor.GetSVNMixedModified(&mixed, &modified);
  revision[0] = int(number);
  revision[1] = int(modified);
  revision[2] = int(mixed);
  revision[3] = revision[4] = revision[5] = 0;
  return revision;
}

} // namespace zyn56
