#include "ZYNClose.h"

#include "ZYN.h"
#include "ZYNClock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zyn {

// ---- the kept devices ----------------------------------------------------------

namespace {
std::mutex g_kept_lock;
// Never destroyed: a kept device may still be freed by a control unit ended
// from a static destructor.
std::vector<ZYN*>* g_kept = nullptr;
} // namespace

void KeepDevice(ZYN* device) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    g_kept = new std::vector<ZYN*>;
  g_kept->push_back(device);
}

void FreeKeptDevicesLeft(const Deadline& by) {
  std::vector<ZYN*> left;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    if (g_kept == nullptr)
      return;
    auto gone = std::stable_partition(g_kept->begin(), g_kept->end(), [](ZYN* d) { return !d->NoReadInside(); });
    left.assign(gone, g_kept->end());
    g_kept->erase(gone, g_kept->end());
  }
  for (ZYN* d : left) {
    d->SetCloseDeadline(by);
    delete d;
  }
}

} // namespace zyn
