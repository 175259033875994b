// A board record as discovery or the device-hierarchy file gives it, and
// the tables it is read against.
#pragma once

#include <acquisition/ZYNdescriptor.h>

inline ZYNdescriptor SimulatedBoard(const QString& model, int channels, const QString& options = QString(),
                                    const QString& firmware = QStringLiteral("FWKLA"), int interface = 0) {
  ZYNdescriptor d;
  d.m_DeviceNumber = 1;
  d.m_NumChannels = channels;
  d.m_NumDBSInstances = 4;
  d.m_NumAdcCores = 4;
  d.m_FirmwareType = firmware;
  d.m_Interface = interface;
  d.m_ProductName = model;
  d.m_ProductOptions = options;
  d.m_SerialNumber = QStringLiteral("SIM-0001");
  d.m_FirmwareRevision = QStringLiteral("0000");
  return d;
}

// Board i (from 0) of a set of classic two-channel boards with distinct
// keys, numbered from 1 as discovery numbers them.
inline ZYNdescriptor ClassicBoard(int i) {
  ZYNdescriptor d = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
  d.m_DeviceNumber = i + 1;
  d.m_SerialNumber = QStringLiteral("S") + QString::number(i + 1);
  d.m_Family = QStringLiteral("A");
  return d;
}

inline std::vector<ZYNdescriptor> ClassicBoards(int n) {
  std::vector<ZYNdescriptor> list;
  for (int i = 0; i < n; ++i)
    list.push_back(ClassicBoard(i));
  return list;
}
