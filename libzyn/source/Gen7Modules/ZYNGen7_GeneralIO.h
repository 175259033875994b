// The Gen7 boards' general I/O block: LEDs, the general-purpose and control
// ports, trigger and sync pins, clock path, ADC and DRAM power and status,
// the data-clock lock, PXIe clocks, PCIe link status and the firmware
// information word. Major version 0 and later majors place the ports in
// different registers.
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

class ZYNGen7_GeneralIO : public GenMod_KrvFrame {
public:
  GEN7_CTOR_REG_LOG(ZYNGen7_GeneralIO)
  // Processor-time bounds of the two waits.
  static constexpr unsigned int kDramInitWaitMs = 8000;
  static constexpr unsigned int kDataClockLockWaitMs = 2000;

  int Reset();
  int SetPWRLED(bool on, bool flag);
  int SetRDYLED(bool on, bool flag);
  int SetSTATLED(bool on, bool flag);
  int SetUserLED(bool on);
  int SetClockBuffEnableMux(unsigned int select);
  int SetVoltageMonitorMux(int select);
  int SetCalSenseMux(unsigned int select);
  int ReadCalSensePolarity(unsigned int* polarity);
  int PowerEnabledADC(unsigned int adc, bool on);
  int PowerEnabledDRAM(unsigned int bank, bool on);
  int EnableSelfTestDRAM(unsigned int bank, bool on);
  int ResetDRAM(bool reset);
  int CheckSelfTestDRAM(unsigned int bank, bool* passed);
  int HasDram();
  int CheckDRAMInitDone(unsigned int bank, bool wait, unsigned int* done);
  int PLL2ReferenceSelect(unsigned int select);
  int PXIReferenceSelect(unsigned int select);
  int ReferenceOscillatorControlSelect(unsigned int select);
  int PLLSync(bool level);
  int ClockReferenceInputTermination(bool on);
  int ClockReferenceOutputEnabled(bool on);
  int DataClockReset(bool* locked);
  int EnablePXIeSync(bool on);
  int EnablePXIe10M(bool on);
  int EnablePXIe100M(bool on);
  int ResetPCIeDMAFIFO();
  // Negotiated lanes: 1 << bits 4-5 of the link status.
  int GetPCIeLinkWidth(unsigned int* lanes);
  // Generation = bit 0 + 1; flag (may be null) = bit 2.
  int GetPCIeLinkRate(unsigned int* generation, unsigned int* flag);
  int SetGPIODirection(unsigned int directions);
  int GetGPIODirection(unsigned int* directions);
  int SetGPIO(unsigned int levels, unsigned int keep);
  int ReadGPIO(unsigned int* levels);
  int SetGPIOCTRLDirection(unsigned int directions);
  int GetGPIOCTRLDirection(unsigned int* directions);
  int ReadGPIOCTRL(unsigned int* levels);
  int SetGPIOCTRL(unsigned int levels, unsigned int keep);
  int SetTriggerGPIODirection(unsigned int pin, unsigned int dir);
  int SetSYNCGPIODirection(unsigned int pin, unsigned int dir);
  int GetTriggerGPIODirection(unsigned int which, unsigned int* dir);
  int GetSYNCGPIODirection(unsigned int pin, unsigned int* dir);
  int SetTriggerGPIO(unsigned int pin, unsigned int level);
  int SetSYNCGPIO(unsigned int pin, unsigned int level);
  int ReadTriggerGPIO(unsigned int pin, unsigned int* level);
  int ReadSYNCGPIO(unsigned int pin, unsigned int* level);
  int GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width, int* interleave,
                      unsigned int* virtual_channels, unsigned int* processing_channels);

private:
  enum Reg : unsigned {
    kId, kVersion, kLeds, kVoltageMux, kPower, kClock, kCalSense, kPortOut, kPortDir, kDramControl, kDataClock,
    kLinkStatus, kDramStatus, kDmaFifoReset, kPortIn, kFirmwareInfo, kNofRegs
  };
  static const unsigned int m_rf_addr[kNofRegs][2];
  unsigned int Address(Reg reg) const;
  // Records 0x1000 for the operation when the module is absent.
  bool Absent(const char* operation, int line);
  bool Version1() const { return m_version_major != 0; }
  int SetBit(Reg reg, unsigned int bit, bool on);
  int ReadField(Reg reg, unsigned int shift, unsigned int mask, unsigned int* out);

  bool m_input_termination = false;
};
