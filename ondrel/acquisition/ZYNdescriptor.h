// The device-descriptor record that the acquisition worker hands to the GUI
// thread in lists.
#pragma once

#include <QMetaType>

#include <vector>

struct ZYNdescriptor {
  int m_ProductId = 0;
  int m_Number = 0;
};

Q_DECLARE_METATYPE(std::vector<ZYNdescriptor>)
