// The close's policy: the one bound of a close or delete, the deadline that
// every wait of the close below its first step keeps, and the devices a
// close keeps whole because a read was still inside them past that bound.
// The waits of the lower layers read the deadline (this header includes
// nothing of the library); the kept devices are the control unit's.
#pragma once

#include <cstdint>

class ZYN;

namespace zyn {

// The one bound of a close or delete, whatever the transfer time-out: the
// close cancels the transfers its reads and waits are blocked in first, so
// they leave at once, and then waits for them and for every stop of the
// device, all together, at most this long on the library clock.
constexpr unsigned int kCloseBoundMs = 10000;

// The one bound of a close, on the thread that closes. The outermost scope
// (the control unit's close or delete, or a device's own Close or
// destructor called directly) takes the deadline; every wait of the close
// below it (its reads, its record waits, its transfer stops, the
// transport's aborts) ends by that deadline, so the whole close waits once
// however many layers it passes.
class close_scope {
public:
  close_scope();
  ~close_scope();
  close_scope(const close_scope&) = delete;
  close_scope& operator=(const close_scope&) = delete;

  // The deadline of the close on this thread (library clock, ns); outside
  // a close, kCloseBoundMs from now.
  static uint64_t Deadline();
  static bool Active();
  // What a wait of `ms` may take: within a close, at most what is left of
  // it (at least 1 ms, so a wait of 0 does not turn into one without end).
  static unsigned int Clip(unsigned int ms);
};

// Devices a read was still inside of when their close ran out of its bound:
// not freed, and reachable, while the read may still use them. They are
// the process's, not one control unit's: a later end of any unit frees
// those whose reads have left.
void KeepDevice(ZYN* device);
// Deletes the kept devices no read is inside of any more: their gates take
// no read again, so none comes back in.
void FreeKeptDevicesLeft();

} // namespace zyn
