// Device discovery: asks the device library for its boards and describes
// each in one record. Runs in the worker thread.
#pragma once

#include "ZYNdescriptor.h"

#include <vector>

class CZYNWorker;

class ConfigMgr {
public:
  void FindDevices(CZYNWorker* worker, void* controlUnit, std::vector<ZYNdescriptor>& list);
};
