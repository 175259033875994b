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
