#include "ZYNClose.h"

#include "ZYN.h"
#include "ZYNClock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zyn {

// ---- the deadline ------------------------------------------------------------

namespace {
thread_local unsigned t_close_depth = 0;
thread_local uint64_t t_close_deadline = 0;
} // namespace

close_scope::close_scope() {
  if (t_close_depth++ == 0)
    t_close_deadline = clock().NowNs() + uint64_t(kCloseBoundMs) * 1000000ull;
}

close_scope::~close_scope() { --t_close_depth; }

bool close_scope::Active() { return t_close_depth > 0; }

uint64_t close_scope::Deadline() {
  return Active() ? t_close_deadline : clock().NowNs() + uint64_t(kCloseBoundMs) * 1000000ull;
}

unsigned int close_scope::Clip(unsigned int ms) {
  if (!Active())
    return ms;
  const uint64_t now = clock().NowNs();
  const uint64_t left = t_close_deadline > now ? (t_close_deadline - now) / 1000000ull : 0;
  if (ms != 0 && ms < left)
    return ms;
  return unsigned(left > 1 ? left : 1);
}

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

void FreeKeptDevicesLeft() {
  std::vector<ZYN*> left;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    if (g_kept == nullptr)
      return;
    auto gone = std::stable_partition(g_kept->begin(), g_kept->end(), [](ZYN* d) { return !d->NoReadInside(); });
    left.assign(gone, g_kept->end());
    g_kept->erase(gone, g_kept->end());
  }
  for (ZYN* d : left)
    delete d;
}

} // namespace zyn
