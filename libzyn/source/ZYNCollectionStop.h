// The stop of a device whose averaging collection drives its streaming:
// the collection ends before the record transfer under it.
#pragma once

#include "ZYNClock.h"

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

// A delete past a stop that gave up: no part they use may go under them.
template <class Collection, class Transfer>
void WaitForCollectionAndTransfer(Collection* collection, Transfer* transfer) {
  if (collection != nullptr)
    collection->WaitForWFACompletion();
  if (transfer != nullptr)
    transfer->StopDataTransfer(Deadline());
}

} // namespace zyn
