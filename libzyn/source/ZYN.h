// Placeholder of the device base class: only what the control unit calls
// (Close, EnableErrorTrace, the virtual destructor). The full class with its
// table of operations replaces this file.
#pragma once

#include "ZYNTraceLogger.h"

class HWIF;

class ZYNInterface {};

class ZYN : public ZYNInterface {
public:
  explicit ZYN(HWIF* hwif) : m_hwif(hwif) {}
  virtual ~ZYN() = default;

  virtual int GetZYNType() = 0;
  virtual int GetNofChannels() = 0;
  virtual int GetNofFPGAs() = 0;
  virtual int Close() { return 1; }
  virtual int EnableErrorTrace(unsigned int level, char const* directory, unsigned int append) {
    (void)level;
    (void)directory;
    (void)append;
    return 1;
  }

protected:
  HWIF* m_hwif;
};
