// Which log each root reaches. A log is entered when it is inserted under a
// bag and leaves when it is removed, when that bag ends, or when the log
// ends; events are delivered under a shared lock, so a log is never used
// after its end, from any thread.
#pragma once

#include "PelloryInterfaces.h"

class SLog;

namespace PelloryDetail {

void RegisterLog(ISObject* root, SLog* log);
void UnregisterRoot(ISObject* root);
void UnregisterLog(SLog* log);
SLog* RegisteredLog(ISObject* root); // for the owning bag's checks only
bool LogReachable(ISObject* root);
void DeliverToLog(ISObject* root, LogType type, const QString& source, const QString& title, const QString& message);

} // namespace PelloryDetail
