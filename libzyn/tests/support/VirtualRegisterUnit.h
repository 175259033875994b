// A transport that gives an RF unit the virtual-register access no
// transport of the library has: it wraps the transport the control unit
// opened (and owns it, as the device owns this one), records every
// virtual-register write, answers reads from preset registers and the
// calibration tables 33 (synthesizer) and 36 (transmitter, receiver).
#pragma once

#include "hwif/HWIF.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zyntest {

class VirtualRegisterUnit : public HWIF {
public:
  // A unit with identity words and versions in both tables.
  explicit VirtualRegisterUnit(HWIF* opened);
  ~VirtualRegisterUnit() override;

  struct Write {
    unsigned reg;
    int length;
    unsigned long long value;
    bool operator==(const Write& o) const { return reg == o.reg && length == o.length && value == o.value; }
  };
  struct Read {
    unsigned reg;
    int address_length;
    unsigned long long address;
    int data_length;
  };

  int vRegWrite(unsigned char reg, int length, unsigned long long value) override;
  int vRegRead(unsigned char reg, int address_length, unsigned long long address, int data_length,
               unsigned int* value) override;
  int vReadCalU32(unsigned int table, unsigned int offset, unsigned int* value) override;
  int vReadCalF32(unsigned int table, unsigned int offset, float* value) override;

  std::vector<Write> writes;
  std::vector<Read> reads;
  std::map<unsigned, unsigned int> registers; // read values by register
  std::map<unsigned, std::map<unsigned, uint32_t>> u32_tables;
  std::map<unsigned, std::map<unsigned, float>> f32_tables;
  int write_result = 1; // what every write returns
  int read_result = 1;  // what every register read returns
  // Destructions of any unit transport in this process.
  static std::atomic<int> destroyed;

  // The rest goes to the opened transport.
  int GetTransferBufferStatus(unsigned int* n) override { return m_opened->GetTransferBufferStatus(n); }
  unsigned int GetMaxTransferSize() override { return m_opened->GetMaxTransferSize(); }
  int GetNofBuffers() override { return m_opened->GetNofBuffers(); }
  int SendCommand(unsigned char* p) override { return m_opened->SendCommand(p); }
  int SendCommand(unsigned char* p, unsigned int n) override { return m_opened->SendCommand(p, n); }
  int ReceiveStatusFinish(unsigned int* s) override { return m_opened->ReceiveStatusFinish(s); }
  int ReceiveDataFinish(int n, unsigned char** b) override { return m_opened->ReceiveDataFinish(n, b); }
  int ReceiveDataAbort() override { return m_opened->ReceiveDataAbort(); }
  int ReceiveDataAbort(const zyn::Deadline& by) override { return m_opened->ReceiveDataAbort(by); }
  bool EndTransfers(const zyn::Deadline& by) override { return m_opened->EndTransfers(by); }
  unsigned int Address() override { return m_opened->Address(); }
  int HwVersion() override { return m_opened->HwVersion(); }
  int IsPCIeDevice() override { return m_opened->IsPCIeDevice(); }
  int IsUSBDevice() override { return m_opened->IsUSBDevice(); }
  int IsUSB3Device() override { return m_opened->IsUSB3Device(); }

private:
  std::unique_ptr<HWIF> m_opened;
};

} // namespace zyntest
