/*
 * Holds one process-wide map from root object to log, reached through TheRegistry. Registering and
 * unregistering take the lock exclusively, while lookups and deliveries share it. DeliverToLog
 * keeps its share while FillQue runs, so an unregistering thread waits for it to finish; FillQue
 * must therefore not register or unregister a log itself.
 */
#include "LogRegistry.h"

#include "SLog.h"

#include <map>
#include <shared_mutex>

namespace PelloryDetail {

namespace {

struct Registry {
  std::shared_mutex lock;
  std::map<ISObject*, SLog*> logs;
};

Registry& TheRegistry() {
  // Never destroyed: objects may log while the process shuts down.
  static Registry* registry = new Registry;
  return *registry;
}

} // namespace

void RegisterLog(ISObject* root, SLog* log) {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> hold(r.lock);
  r.logs[root] = log;
}

void UnregisterRoot(ISObject* root) {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> hold(r.lock);
  r.logs.erase(root);
}

void UnregisterLog(SLog* log) {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> hold(r.lock);
  // One log may stand under several roots, so the scan goes on after a match; erase returns the
  // iterator to continue from.
  for (auto it = r.logs.begin(); it != r.logs.end();) {
    if (it->second == log)
      it = r.logs.erase(it);
    else
      ++it;
  }
}

SLog* RegisteredLog(ISObject* root) {
  Registry& r = TheRegistry();
  std::shared_lock<std::shared_mutex> hold(r.lock);
  const auto it = r.logs.find(root);
  return it == r.logs.end() ? nullptr : it->second;
}

bool LogReachable(ISObject* root) { return RegisteredLog(root) != nullptr; }

void DeliverToLog(ISObject* root, LogType type, const QString& source, const QString& title, const QString& message) {
  Registry& r = TheRegistry();
  std::shared_lock<std::shared_mutex> hold(r.lock);
  const auto it = r.logs.find(root);
  if (it != r.logs.end())
    it->second->FillQue(type, source, title, message);
}

} // namespace PelloryDetail
