// The close's policy: the one bound of a close or delete, and the devices a
// close keeps whole because a read was still inside them past that bound.
// The one who closes takes the deadline (zyn::Deadline) of the bound and
// hands it down to every wait of the close; the kept devices are the
// control unit's.
#pragma once

#include "ZYNClock.h"

#include <cstdint>

class ZYN;

namespace zyn {

// The one bound of a close or delete, whatever the transfer time-out: the
// close cancels the transfers its reads and waits are blocked in first, so
// they leave at once, and then waits for them and for every stop of the
// device, all together, at most this long on the library clock.
constexpr unsigned int kCloseBoundMs = 10000;

// Devices a read was still inside of when their close ran out of its bound:
// not freed, and reachable, while the read may still use them. They are
// the process's, not one control unit's: a later end of any unit frees
// those whose reads have left.
void KeepDevice(ZYN* device);
// Deletes the kept devices no read is inside of any more: their gates take
// no read again, so none comes back in. Their clean-up ends by `by`, the
// deadline of the close or open that frees them.
void FreeKeptDevicesLeft(const Deadline& by);

} // namespace zyn
