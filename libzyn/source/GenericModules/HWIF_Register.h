// Module-register access straight through a device's transport: word reads
// and masked word writes become ReadRegister/WriteRegister. Owns neither
// the device nor the transport.
#pragma once

#include "base/GenMod_Register.h"

class HWIF;
class ZYN;
class ZYNTraceLogger;

class HWIF_Register : public GenMod_Register {
public:
  // The device's trace logger receives the messages (a ZYN5 in practice).
  HWIF_Register(ZYN* device, HWIF* transport) : m_device(device), m_hwif(transport) {}
  ~HWIF_Register() override {}
  int Write(unsigned int address, unsigned int mask, unsigned int value) override;
  int Read(unsigned int address, unsigned int* value) override;
  int BlockRead(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int mode) override;
  int BlockWrite(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int mode) override;

  ZYN* Device() const { return m_device; }

private:
  // The device's, whatever logger its transport was given.
  ZYNTraceLogger* Logger() const;

  ZYN* m_device;
  HWIF* m_hwif;
};
