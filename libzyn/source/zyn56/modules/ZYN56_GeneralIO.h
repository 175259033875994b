// The general I/O block of the ZYN5 and ZYN6 firmware: LEDs, trigger and
// sync pins as GPIO, the clock path, ADC and daughter-board power, front-end
// relays, PCIe link status and the running firmware's identity.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <string>

namespace zyn56 {
// The firmware information word shared by the families.
struct FirmwareInfo {
  // Parallel and width are 8-bit fields, the other three 4-bit ones, so channels and both rate
  // counts reach at most 15.
  unsigned int parallel, channels, width, full_rate, low_rate;
  // Signed, from -7 to 8; ZYN6 reads the same bits as an unsigned factor instead.
  int interleave;
};
// Pure bit unpacking with no version check, so a caller must correct the rate counts itself where
// old firmware does not supply them.
FirmwareInfo DecodeFirmwareInfo(unsigned int word);
} // namespace zyn56

// Holds no state beyond what it inherits. GPIO pins are numbered from 1 and only pin 1 is
// accepted.
class ZYN5_GeneralIO : public ZYN56_Module {
public:
  ZYN5_GeneralIO(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Reset();
  // The three status LEDs each carry an extra flag bit, which is rewritten on every call; pass its
  // current state to keep it.
  int SetPWRLED(bool on, bool flag) { return Led(0, on, flag); }
  int SetRDYLED(bool on, bool flag) { return Led(1, on, flag); }
  int SetSTATLED(bool on, bool flag) { return Led(2, on, flag); }
  int SetUserLED(bool on);
  int SetVoltageMonitorMux(int select);
  // ADCs are numbered 1 and 2, not from 0.
  int PowerDownADC(unsigned int adc, bool down);
  int SetFrontendRelay(unsigned int relay, bool on);
  int ResetPLL(bool reset);
  int ExtrefEnable(bool on);
  int ClockOutBufferEnable(bool on);
  // Accepts 0 or 1 and changes the same register bit as ClockOutBufferEnable.
  int SetClockInputImpedance(unsigned int mode);
  int SendSysref();
  int EnableSysrefMask(bool enable);
  int UseDataClockForPllSync(bool use);
  // Accepts 0 to 0xFFFE.
  int SetSysrefWaitCycles(unsigned int cycles);
  int VerifyDataClockLock();
  int GetPCIeLinkWidth(unsigned int* width);
  int GetPCIeLinkRate(unsigned int* rate);
  int GetPCIeUsb3LinkRate(unsigned int* rate);
  int GetDaughterBoardPowerGood(bool* good);
  // The four setters below share one register: levels in bits 0 and 1, directions in bits 2 and 3,
  // trigger before SYNC in each pair. The readers take bits 0 and 1 of a separate input register.
  int SetTriggerGPIODirection(unsigned int pin, unsigned int dir) {
    return SetPin("SetTriggerGPIODirection", pin, 2, dir);
  }
  int SetSYNCGPIODirection(unsigned int pin, unsigned int dir) { return SetPin("SetSYNCGPIODirection", pin, 3, dir); }
  int SetTriggerGPIO(unsigned int pin, unsigned int level) { return SetPin("SetTriggerGPIO", pin, 0, level); }
  int SetSYNCGPIO(unsigned int pin, unsigned int level) { return SetPin("SetSYNCGPIO", pin, 1, level); }
  int ReadTriggerGPIO(unsigned int pin, unsigned int* level) { return ReadPin("ReadTriggerGPIO", pin, 0, level); }
  int ReadSYNCGPIO(unsigned int pin, unsigned int* level) { return ReadPin("ReadSYNCGPIO", pin, 1, level); }
  int SetJesdDelay(unsigned int a, unsigned int b);
  // Returns the register value itself rather than a status, as does GetJesdLockErr.
  unsigned int GetJesdDLockelay();
  unsigned int GetJesdLockErr();
  // parallel: one entry per data channel, full_rate + low_rate of them;
  // both are 4-bit fields, so it needs room for 30. Any output may be null.
  int GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width, int* interleave,
                      unsigned int* full_rate, unsigned int* low_rate);
  // Nine bytes each, NUL-terminated; either may be null.
  int GetFirmwareName(char* name, char* variant);
  // Fails on a failed name read, or when a DC or WB build runs on the other kind of hardware.
  int CheckValidFirmware(bool wb_hardware);

private:
  static const unsigned int m_rf_addr[21][2];
  // bit is 0 to 2 here; the LED's flag sits four bits higher.
  int Led(unsigned int bit, bool on, bool flag);
  int ReadWord(const char* function, int line, unsigned int reg, unsigned int* value);
  // Records 0x1000 when the module is absent.
  int GuardedBit(const char* function, int line, unsigned int reg, unsigned int bit, bool on);
  int SetPin(const char* function, unsigned int pin, unsigned int bit, unsigned int value);
  int ReadPin(const char* function, unsigned int pin, unsigned int bit, unsigned int* level);
};

// Mirrors part of the ZYN5 interface but numbers its registers and bits differently, so nothing
// below may be carried over between the classes by name alone.
class ZYN6_GeneralIO : public ZYN56_Module {
public:
  enum GPIODirection { GPIO_INPUT = 0, GPIO_OUTPUT = 1 };
  ZYN6_GeneralIO(GenMod_Register* reg, ZYNTraceLogger* logger);
  // This and the next three do nothing on ZYN6. Their 0 is the same value that other methods
  // return on failure, and GetPCIeUsb3LinkRate leaves its output unset.
  int Reset() { return 0; }
  int SetVoltageMonitorMux(int) { return 0; }
  int SetFrontendRelay(unsigned int, bool) { return 0; }
  int GetPCIeUsb3LinkRate(unsigned int*) { return 0; }
  int SetPwrLED(bool on) { return WriteBit(kLeds, 0, on); }
  int SetRdyLED(bool on) { return WriteBit(kLeds, 1, on); }
  int SetStatLED(bool on) { return WriteBit(kLeds, 2, on); }
  int SetUserLED(bool on) { return WriteBit(kLeds, 3, on); }
  // Here the argument is true for power on, the opposite sense of PowerDownADC on ZYN5.
  int PowerEnableADC(bool on) { return WriteBit(kPower, 0, on); }
  int DaughterBoardDCDCEnable(bool on) { return WriteBit(kPower, 1, on); }
  int PLLSync() { return Strobe(kClock, 0); }
  // Any nonzero select sets the bit, so there are only two choices.
  int PLL2ReferenceSelect(unsigned int select) { return WriteBit(kClock, 1, select != 0); }
  int EnablePLLCLKI1(bool on) { return WriteBit(kClock, 2, on); }
  int ReferenceOscillatorControlSelect(unsigned int select) { return WriteBit(kClock, 4, select != 0); }
  int EnablePXIe10M(bool on) { return WriteBit(kClock, 5, on); }
  int EnablePXIe100M(bool on) { return WriteBit(kClock, 6, on); }
  int EnableExtrefDelayPath(bool on) { return WriteBit(kClock, 7, on); }
  int ClockReferenceOutputEnabled(bool on) { return WriteBit(kClock, 9, on); }
  // The register bit switches the oscillator off, hence the negation.
  int EnableDRAMOscillator(bool on) { return WriteBit(kDramOscillator, 0, !on); }
  // Blocks for kZyn6RefFrequencyGateMs, and null is refused before anything is started.
  int EstimateRefFrequency(unsigned int* frequency);
  int VerifyDataClockLock();
  int GetPCIeLinkWidth(unsigned int* lanes);
  int GetPCIeLinkRate(unsigned int* generation);
  int GetSDCardInserted(bool* inserted);
  int SetSyncGPIODirection(GPIODirection dir) { return SetDirection(true, dir); }
  int SetTrigGPIODirection(GPIODirection dir) { return SetDirection(false, dir); }
  int SetSyncGPIO(unsigned int level);
  int SetTrigGPIO(unsigned int level);
  int GetSyncGPIO(unsigned int& level);
  int GetTrigGPIO(unsigned int& level);
  int ResetOnewire();
  int WriteOnewire(unsigned int byte);
  // Fails when the bus has not signalled done within kZyn6OnewireDoneLimitMs.
  int ReadOnewire(unsigned int& byte);
  // Any output may be null; factor is never 0.
  int GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width, unsigned int* factor);
  int GetFirmwareName(std::string& name);
  int CheckValidFirmware();

private:
  // Rows of this class's m_rf_addr, not offsets. The table is not in address order: row 10 is 0x3C
  // and row 11 is 0x38. kName covers four rows, 13 to 16, which is why kSdCard is 17.
  enum Reg : unsigned int {
    kLeds = 2,
    kPower = 4,
    kClock = 5,
    kLink = 6,
    kDramOscillator = 10,
    kRefFrequency = 11,
    kInfo = 12,
    kName = 13,
    kSdCard = 17,
    kPins = 18,
    // Takes the data byte in bits 0 to 7 and the write, read and reset pulses on bits 8, 9 and 10.
    kOnewire = 19,
    kOnewireStatus = 20
  };
  static const unsigned int m_rf_addr[21][2];
  bool PinsSupported(bool sync);
  // One-wire access needs firmware 0.3, one step later than the GPIO pins.
  bool OnewireSupported(const char* function);
  int SetDirection(bool sync, GPIODirection dir);
};
