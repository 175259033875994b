// The transport of the virtual device: no board, a register map in memory
// that answers the processor's register commands (30 write with keep mask,
// 31 read). Every register reads 0 until written; the data path is refused.
#pragma once

#include "hwif/HWIF.h"

#include <map>

class VirtualHWIF : public HWIF {
public:
  VirtualHWIF();
  ~VirtualHWIF() override {}

  int Open() override { return 1; }
  int SetTransferBuffers(unsigned int n, unsigned int size) override;
  int GetTransferBufferStatus(unsigned int*) override;
  unsigned int GetMaxTransferSize() override { return m_transfer_size; }
  int GetNofBuffers() override { return int(m_nof_buffers); }
  int IsVirtualDevice() override { return 1; }
  int SendCommand(unsigned char*) override;
  int SendCommand(unsigned char*, unsigned int) override;
  int SendCommand(unsigned int command, unsigned int address, unsigned int mask, unsigned int data) override;
  int SendCommand(unsigned int command, unsigned int address, unsigned int mask, unsigned int* inout) override;
  int ReceiveStatusFinish(unsigned int*) override;
  int ReceiveDataFinish(int, unsigned char**) override;
  int ReceiveDataAbort() override;
  using HWIF::ReceiveDataAbort;
  int ResetDevice(int) override { return 0; }
  unsigned int Address() override { return 42; }
  int HwVersion() override { return 0; }

  void PrintRegisterMap() {}

  static constexpr unsigned int kCmdWriteRegister = 30;
  static constexpr unsigned int kCmdReadRegister = 31;

private:
  unsigned int& Register(unsigned int address) { return m_registers[address]; }
  void Error(const char* format, unsigned int command = 0);

  std::map<unsigned int, unsigned int> m_registers;
  unsigned int m_nof_buffers = 0;
  unsigned int m_transfer_size = 0;
};
