// A device class for transport tests: it owns the transport the factory
// gives it and answers the queries the listing asks with the transport's
// own answers; register operations go straight to the transport.
#pragma once

#include "ZYN.h"
#include "ZYNDeviceFactory.h"
#include "hwif/HWIF.h"
#include "GenericModules/HWIF_Register.h"

namespace zyntest {

class TransportDevice : public ZYN {
public:
  explicit TransportDevice(HWIF* transport) : ZYN(transport), m_register(this, transport) {
    if (m_hwif)
      m_hwif->SetTraceLogger(m_logger);
  }
  ~TransportDevice() override { delete m_hwif; }
  int GetZYNType() override { return 7; }
  int GetNofChannels() override { return 2; }
  int GetNofFPGAs() override { return 1; }
  int GetProductID() override { return int(m_hwif->GetProductID()); }
  int IsPCIeDevice() override { return m_hwif->IsPCIeDevice(); }
  int IsUSBDevice() override { return m_hwif->IsUSBDevice(); }
  int IsUSB3Device() override { return m_hwif->IsUSB3Device(); }
  int GetPCIeAddress() override { return int(m_hwif->Address()); }
  int GetUSBAddress() override { return int(m_hwif->Address()); }
  int Open() override {
    ++opens;
    return open_result;
  }
  int GetSetupStatus() override { return setup_status; }
  int IsAlive() override { return alive; }
  int WriteRegister(unsigned int address, unsigned int mask, unsigned int value) override {
    return m_register.Write(address, mask, value);
  }
  int ReadRegister(unsigned int address) override {
    unsigned int value = 0;
    m_register.Read(address, &value);
    return int(value);
  }
  int WaitForP2pBuffers(ZYNP2pStatus* status, int timeout_ms) override {
    return status ? m_hwif->WaitForP2pBuffers(*status, timeout_ms, 8) : -1;
  }

  int open_result = 1;
  int opens = 0; // calls of Open()
  int setup_status = 0;
  int alive = 1;

private:
  HWIF_Register m_register;
};

// Installs TransportDevice as the class of every product for a test.
class ScopedTransportDeviceClass {
public:
  ScopedTransportDeviceClass() {
    zyn::SetDeviceClassHook(
        [](unsigned int, HWIF* transport) -> ZYN* { return transport ? new TransportDevice(transport) : nullptr; });
  }
  ~ScopedTransportDeviceClass() { zyn::SetDeviceClassHook(nullptr); }
};

} // namespace zyntest
