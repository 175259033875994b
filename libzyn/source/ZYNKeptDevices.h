// The devices a close keeps whole because a read, or a thread of theirs,
// was still inside them past the close's bound (ZYNClose.h).
#pragma once

#include "ZYNClose.h"

#include <functional>

class ZYN;
struct ZYNInfoListEntry;

namespace zyn {

// Devices a read (or a thread of theirs) was still inside of when their
// close ran out of its bound: not freed, and reachable, while it may still
// use them. They are
// the process's, not one control unit's: a later end of any unit frees
// those whose reads have left. A kept device outlives its unit with what it
// uses: a share of the unit's USB context (its transport's), its own logger.
// `record` (copied; may be null) names the device's board.
void KeepDevice(ZYN* device, const ZYNInfoListEntry* record);
// Deletes the kept devices no read is inside of any more and none of whose
// threads that an end gave up on still runs; their gates take no read
// again, so none comes back in. Looked at without waiting: a device whose
// read or thread is still inside costs the close, find or open that looks
// nothing, and is looked at again by the next. The end of one freed here is
// an ordinary stop, on a bound of its own. The transports their owners left
// for a thread that had not ended go the same way (FreeKeptTransportsLeft).
void FreeKeptDevicesLeft();
// Whether a device still kept, or being freed, was opened from a record
// `same_board` takes for the board asked about: such a device may still
// have transfers of its own on the board, which would take the data of a
// device opened on it anew. Free the devices left first.
bool KeptDeviceHolds(const std::function<bool(const ZYNInfoListEntry&)>& same_board);

} // namespace zyn
