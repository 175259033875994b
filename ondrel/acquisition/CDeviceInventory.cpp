#include "CDeviceInventory.h"

#include "CAcquisition.h"
#include "CDigitizer.h"
#include "shell/ShellConstants.h"

void CDeviceInventory::Update(const std::vector<ZYNdescriptor>& list) {
  bool supported = false;
  for (const ZYNdescriptor& d : list)
    supported = supported || g_ModelMap.contains(d.m_ProductName);
  m_Controller->SetHardwareFound(supported);
  m_Count = 0;
  while (m_Count < m_Controller->NumObjects() && dynamic_cast<CDigitizer*>(m_Controller->GetObject(m_Count)))
    ++m_Count;
}
