// The backplane blocks of the PXIe and MTCA firmware forms: which one the
// firmware carries tells the form it was built for. The PXIe block switches
// the PXI clocks and direction and, on ZYN5, drives the front-panel GPIO
// port, the GPDO/GPDI lines and the pin-function multiplexer; the MTCA
// block enables the TCLKA and TCLKB backplane clocks.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

class ZYN;

class ZYN6_PXIEIO : public ZYN56_Module {
public:
  ZYN6_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetDirectionPXI(unsigned char direction);

protected:
  ZYN6_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger, RegisterTable map, unsigned int size);
  ZYN* m_device;

private:
  static const unsigned int m_rf_addr[3][2];
};

class ZYN5_PXIEIO : public ZYN6_PXIEIO {
public:
  ZYN5_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int EnablePXI10M(bool on);
  int EnablePXI100M(bool on);
  int EnablePXISync(bool on);
  int SetGPIODirection(unsigned int directions, unsigned int keep);
  int GetGPIODirection(unsigned int* directions);
  int SetGPIO(unsigned int levels, unsigned int keep);
  int ReadGPIO(unsigned int* levels);
  int SetGPDO(unsigned int levels, unsigned int keep);
  int ReadGPDI(unsigned int* levels);
  int EnableGPDO(bool on);
  int EnableGPIOSupplyOutput(unsigned int on);
  int SelectGPIOMuxPin(unsigned int pin);
  int StrobeGPIOMuxFunction();
  int SetFunctionGPIO(int function, int pin);

private:
  static const unsigned int m_rf_addr[10][2];
  int Initialized(unsigned int reg, unsigned int bit, bool on);
  int ReadPort(const char* function, int line, unsigned int reg, unsigned int* value);
  int UpdatePort(const char* function, int line, unsigned int reg, unsigned int levels, unsigned int keep);
  bool MuxSupported(const char* function, unsigned int pin);
};

class ZYN5_MTCAIO : public ZYN56_Module {
public:
  ZYN5_MTCAIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int EnableTCLKA(bool on);
  int EnableTCLKB(bool on);

protected:
  ZYN* m_device;

private:
  static const unsigned int m_rf_addr[4][2];
};

class ZYN6_MTCAIO : public ZYN5_MTCAIO {
public:
  using ZYN5_MTCAIO::ZYN5_MTCAIO;
};
