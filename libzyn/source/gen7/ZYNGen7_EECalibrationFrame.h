// The decoder of a Gen7 board's EEPROM calibration blocks as the device
// holds it: one for the main board, one for the daughter board.
#pragma once

class HWMod_EEPROM;
class ZYNTraceLogger;

class ZYNGen7_EECalibration {
public:
  explicit ZYNGen7_EECalibration(ZYNTraceLogger* logger) : m_logger(logger) {}
  virtual ~ZYNGen7_EECalibration() {}
  int Init(HWMod_EEPROM* eeprom) {
    m_eeprom = eeprom;
    return eeprom != nullptr ? 1 : 0;
  }

protected:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
};
