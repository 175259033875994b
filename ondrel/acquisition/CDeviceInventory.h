// The device inventory: keeps the digitizer bags in step with a discovery.
// Stand-in: it keeps the bags that are there, counts them and tells the
// controller whether a supported board was found.
#pragma once

#include "ZYNdescriptor.h"

#include <QString>

#include <vector>

class CAcquisition;

class CDeviceInventory {
public:
  explicit CDeviceInventory(CAcquisition* controller) : m_Controller(controller) {}

  void Update(const std::vector<ZYNdescriptor>& list);
  int Count() const { return m_Count; }
  void SetHierarchyFile(const QString& path) { m_HierarchyFile = path; }
  QString HierarchyFile() const { return m_HierarchyFile; }

private:
  int m_Count = 0;
  QString m_HierarchyFile;
  CAcquisition* m_Controller;
};
