// The stop of a device whose averaging collection drives its streaming:
// the collection ends before the record transfer under it.
#pragma once

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace zyn {

// By `by`: false while either still runs, and then the transfer is left
// for the collection.
template <class Collection, class Transfer>
bool StopCollectionAndTransfer(Collection* collection, Transfer* transfer, const Deadline& by) {
  if (collection != nullptr && !collection->WaitForWFACompletion(by))
    return false;
  if (transfer == nullptr)
    return true;
  transfer->StopDataTransfer(by);
  return transfer->ThreadEnded();
}

// A delete: the device's bounded stop (`stopped`, its answer), and past its
// bound a wait without one, said first: no part they use may go under them.
template <class Collection, class Transfer>
void EndCollectionAndTransferBeforeTheDeviceGoes(bool stopped, Collection* collection, Transfer* transfer,
                                                 ZYNTraceLogger& log) {
  if (stopped)
    return;
  log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Deleted while a thread of its own runs; waiting for its end.\n");
  if (collection != nullptr)
    collection->WaitForWFACompletion();
  if (transfer != nullptr)
    transfer->StopDataTransfer(Deadline());
}

} // namespace zyn
