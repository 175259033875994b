// The record of one discovered or simulated board, handed from the worker
// thread to the GUI thread in lists and to every setup-bag constructor.
#pragma once

#include <ZYNApi.h>

#include <QMetaType>
#include <QString>

#include <vector>

struct ZYNdescriptor {
  int m_DeviceNumber = 0;
  int m_ChannelCount = 0;
  int m_DbsInstanceCount = 0;
  int m_AdcCoreCount = 0;
  QString m_FirmwareType;
  int m_Interface = 0;
  QString m_ProductName;
  QString m_ProductOptions;
  QString m_SerialNumber;
  QString m_FirmwareRevision;
  QString m_Family;
  // Owned by the worker's list of the last discovery; null for classic and
  // simulated boards.
  ZYNConstantParameters* m_pConstantParameters = nullptr;
};

Q_DECLARE_METATYPE(ZYNdescriptor)
Q_DECLARE_METATYPE(std::vector<ZYNdescriptor>)

// Down-converter firmware ("FW4HLX", "FW2HLX") and software-radio firmware
// ("FWTXB"): case-sensitive substring tests on the firmware type text.
inline bool IsDownConverterFirmware(const QString& firmware) {
  return firmware.contains(QLatin1String("FW4HLX")) || firmware.contains(QLatin1String("FW2HLX"));
}
inline bool IsSoftwareRadioFirmware(const QString& firmware) { return firmware.contains(QLatin1String("FWTXB")); }
