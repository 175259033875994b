// The close's policy: the one bound of a close or delete. The one who
// closes takes the deadline (zyn::Deadline) of the bound and hands it down,
// as an argument, to every wait of the close: aborts, ring drains, thread
// joins. The devices a close keeps are the control unit's
// (ZYNKeptDevices.h).
//
// Where the cancel is set and lifted, per device:
// - set by a close or delete, at its first step (ZYN::CancelReads): the
//   device's gate takes no read again, its own waits are woken, and with a
//   read inside its transport's transfer waits answer their failure at once
//   (HWIF::CancelTransfers);
// - lifted once the reads have left (ZYN::EndReads), so the rest of the
//   close stops the device's runs as an ordinary stop does;
// - set again around the drain of what an ended read had asked the board
//   for, for the abort of its transfers alone, and lifted before the drain
//   reads;
// - lifted for good, the gate open again, by the next open
//   (ZYN::ReopenReads).
// A read still inside at the deadline keeps its device whole, as a thread
// of the device that has not ended by it does.
#pragma once

#include "ZYNClock.h"

namespace zyn {

// The one bound of a close or delete, whatever the transfer time-out: the
// close cancels the transfers its reads and waits are blocked in first, so
// they leave at once, and then waits for them and for every stop of the
// device, all together, at most this long on the library clock.
constexpr unsigned int kCloseBoundMs = 10000;

// A bound of a clean-up called on its own (an abort outside a close, a
// transport deleted directly): the close's bound from now, for all of it.
inline Deadline OwnCloseBound() { return Deadline::In(kCloseBoundMs); }

} // namespace zyn
