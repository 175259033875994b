// The device class of the stand-alone USB configuration manager (product
// id 50): a microcontroller board without digitizer, reached through
// system-manager transactions over USB instead of a transport. Its EEPROM
// sectors "Motherboard" and "Daughterboard" are served through it.
#pragma once

#include "ZYN.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_SystemManagerUsb.h"

class ZYNSystemManager : public ZYN {
public:
  ZYNSystemManager(libusb_context* context, int bus, int device_address);
  ~ZYNSystemManager() override;

  int GetZYNType() override { return 0; }
  int GetNofChannels() override { return 0; }
  int GetNofFPGAs() override { return 1; }
  int GetProductFamily(unsigned int*) override { return 0; }
  int GetProductID() override { return 50; }
  int IsUSBDevice() override { return 1; }
  int GetUSBAddress() override;
  int GetSystemManagerType() override { return 3; }
  int Open() override { return 1; }
  int EnumerateIps() override;
  int ReadEEPROM(unsigned int address) override;
  int ReadEEPROM(unsigned int address, unsigned int) override { return ReadEEPROM(address); }
  int ReadEEPROMDB(unsigned int address) override;
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) override;
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard, unsigned int) override {
    return WriteEEPROM(address, value, guard);
  }
  int WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) override;
  int SmTransaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                    unsigned long reply_size) override;
  int SmTransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                             unsigned long reply_size) override;

private:
  int ReadSector(HWMod_SystemManagerEEPROM& sector, unsigned int address);
  int WriteSector(HWMod_SystemManagerEEPROM& sector, unsigned int address, unsigned int value, unsigned int guard);

  Gen4_SystemManagerUsb m_system_manager;
  HWMod_SystemManagerEEPROM m_motherboard_eeprom;
  HWMod_SystemManagerEEPROM m_daughterboard_eeprom;
};
