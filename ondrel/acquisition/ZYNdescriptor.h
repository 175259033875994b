// The record of one discovered or simulated board, as discovery fills it
// in the worker thread and the GUI thread turns it into a digitizer bag.
// A record shares its constant-parameter block with its copies, so a copy
// stays valid however long it lives.
#pragma once

#include <ZYNApi.h>

#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

struct ZYNdescriptor {
  int m_DeviceNumber = 0;
  int m_NumChannels = 0;
  int m_NumDBSInstances = 0;
  int m_NumAdcCores = 0;
  QString m_FirmwareType;
  int m_Interface = 0;
  QString m_ProductName;
  QString m_ProductOptions;
  QString m_SerialNumber;
  QString m_FirmwareRevision;
  QString m_Family;
  // Parameter-interface boards only; never written after discovery.
  std::shared_ptr<const ZYNConstantParameters> m_ConstantParameters;
};

// Firmware texts naming a down-converter or a software-radio firmware.
inline bool IsDownConverterFirmware(const QString& firmware) {
  return firmware.contains(QLatin1String("FW4HLX")) || firmware.contains(QLatin1String("FW2HLX"));
}
inline bool IsSoftwareRadioFirmware(const QString& firmware) { return firmware.contains(QLatin1String("FWTXB")); }

Q_DECLARE_METATYPE(ZYNdescriptor)
Q_DECLARE_METATYPE(std::vector<ZYNdescriptor>)
