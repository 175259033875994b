#include "ZYNKeptDevices.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zyn {

// ---- the kept devices ----------------------------------------------------------

namespace {
struct Kept {
  ZYN* device;
  ZYNInfoListEntry record;
  bool named;   // the record names its board
  bool freeing; // deleted right now by a close or open, outside the lock
};
std::mutex g_kept_lock;
// Never destroyed: a kept device may still be freed by a control unit ended
// from a static destructor.
std::vector<Kept>* g_kept = nullptr;
} // namespace

void KeepDevice(ZYN* device, const ZYNInfoListEntry* record) {
  // What it uses of its unit it holds a share of (the USB 3 context); the
  // unit's logger, which goes with the unit, it does not use: its transport
  // logs into the device's own.
  HWIF* transport = device->GetHWIF();
  if (transport != nullptr && transport->GetTraceLogger() != device->GetTraceLogger())
    transport->ShareTraceLogger(device->TraceLoggerShare());
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    g_kept = new std::vector<Kept>;
  g_kept->push_back({device, record != nullptr ? *record : ZYNInfoListEntry{}, record != nullptr, false});
}

void FreeKeptDevicesLeft() {
  std::vector<ZYN*> left;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    // One another close or open frees already is its own; its threads are
    // looked at only by the one that marks it.
    if (g_kept != nullptr)
      for (Kept& k : *g_kept)
        if (!k.freeing && k.device->NoReadInside() && !k.device->ThreadLeftRunning()) {
          k.freeing = true;
          left.push_back(k.device);
        }
  }
  // Off the list only once deleted: while its transport, abort and drain
  // still reach the board, an open of the board is refused.
  for (ZYN* d : left) {
    const Deadline by = OwnCloseBound();
    d->SetCloseDeadline(by);
    const bool ended = d->EndRuns(by);
    if (ended)
      delete d;
    std::lock_guard<std::mutex> hold(g_kept_lock);
    auto it = std::find_if(g_kept->begin(), g_kept->end(), [d](const Kept& k) { return k.device == d; });
    if (ended)
      g_kept->erase(it);
    else
      it->freeing = false; // a thread of it runs on: kept for a later look
  }
  FreeKeptTransportsLeft();
}

bool KeptDeviceHolds(const std::function<bool(const ZYNInfoListEntry&)>& same_board) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    return false;
  return std::any_of(g_kept->begin(), g_kept->end(),
                     [&](const Kept& k) { return k.named && same_board(k.record); });
}

} // namespace zyn
