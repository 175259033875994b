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
  bool named; // the record names its board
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
    transport->SetTraceLogger(device->GetTraceLogger());
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    g_kept = new std::vector<Kept>;
  g_kept->push_back({device, record != nullptr ? *record : ZYNInfoListEntry{}, record != nullptr});
}

void FreeKeptDevicesLeft(const Deadline& by) {
  std::vector<ZYN*> left;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    if (g_kept == nullptr)
      return;
    auto gone =
        std::stable_partition(g_kept->begin(), g_kept->end(), [](const Kept& k) { return !k.device->NoReadInside(); });
    for (auto it = gone; it != g_kept->end(); ++it)
      left.push_back(it->device);
    g_kept->erase(gone, g_kept->end());
  }
  for (ZYN* d : left) {
    d->SetCloseDeadline(by);
    delete d;
  }
}

bool KeptDeviceHolds(const std::function<bool(const ZYNInfoListEntry&)>& same_board) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    return false;
  return std::any_of(g_kept->begin(), g_kept->end(),
                     [&](const Kept& k) { return k.named && !k.device->NoReadInside() && same_board(k.record); });
}

} // namespace zyn
