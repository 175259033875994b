// The ZYN5's classic GPIO ports (PXIe backplane lines, general-purpose
// digital lines, TRIG and SYNC connectors), the MLVDS and PXI trigger line
// directions and masks. Port reads and writes stay off the averaging
// stream's and the record transfer's register traffic.
#include "zyn5/ZYN5_PortLock.h"

namespace {

// These numbers are what callers pass as port, so they must keep their values.
enum GpioPort : unsigned int { kBackplane = 0, kDigital = 1, kTrigConnector = 2, kSyncConnector = 3 };
// The TRIG and SYNC connectors have a single pin here, which is why their cases below ignore the
// mask.
constexpr unsigned int kConnectorPin = 1;
constexpr unsigned int kMlvdsExpander = 36, kMlvdsDirectionRegister = 9;

} // namespace

// Only an enable of 1 switches a port on. The backplane port has no enable and returns 0 like an
// unknown number.
int ZYN5::EnableGPIOPort(unsigned int port, unsigned int enable) {
  switch (port) {
  case kDigital:
    // Without an initialized PXIe block the port does not exist, and the call returns 0 before
    // touching it. The other methods guard their PXIe cases the same way.
    return m_pxie_io->IsInitialized() ? m_pxie_io->EnableGPDO(enable == 1) : 0;
  case kTrigConnector:
    return m_data_trig->EnableTriggerGPIOControl(kConnectorPin, enable == 1);
  case kSyncConnector:
    return m_data_trig->EnableSYNCGPIOControl(kConnectorPin, enable == 1);
  default:
    return 0;
  }
}

// The digital port has no selectable direction and so ends in the default case with 0.
int ZYN5::SetDirectionGPIOPort(unsigned int port, unsigned int direction, unsigned int mask) {
  switch (port) {
  case kBackplane:
    return m_pxie_io->IsInitialized() ? m_pxie_io->SetGPIODirection(direction, mask) : 0;
  case kTrigConnector:
    return m_general_io->SetTriggerGPIODirection(kConnectorPin, direction);
  case kSyncConnector:
    return m_general_io->SetSYNCGPIODirection(kConnectorPin, direction);
  default:
    return 0;
  }
}

int ZYN5::WriteGPIOPort(unsigned int port, unsigned int value, unsigned int mask) {
  // Lives until the function returns, so it covers the module call in whichever case is taken.
  PortLock lock(*this);
  switch (port) {
  case kBackplane:
    return m_pxie_io->IsInitialized() ? m_pxie_io->SetGPIO(value, mask) : 0;
  case kDigital:
    return m_pxie_io->IsInitialized() ? m_pxie_io->SetGPDO(value, mask) : 0;
  case kTrigConnector:
    return m_general_io->SetTriggerGPIO(kConnectorPin, value);
  case kSyncConnector:
    return m_general_io->SetSYNCGPIO(kConnectorPin, value);
  default:
    return 0;
  }
}

int ZYN5::ReadGPIOPort(unsigned int port, unsigned int* value) {
  // A port that cannot be read fails rather than report a value it never read.
  if (value == nullptr)
    return 0;
  // Taken after the null test, so a bad call does not wait for the lock.
  PortLock lock(*this);
  switch (port) {
  case kBackplane:
    return m_pxie_io->IsInitialized() ? m_pxie_io->ReadGPIO(value) : 0;
  case kDigital:
    // Reading uses ReadGPDI while writing uses SetGPDO, so a read here should not be taken as a
    // read-back of the last write.
    return m_pxie_io->IsInitialized() ? m_pxie_io->ReadGPDI(value) : 0;
  case kTrigConnector:
    return m_general_io->ReadTriggerGPIO(kConnectorPin, value);
  case kSyncConnector:
    return m_general_io->ReadSYNCGPIO(kConnectorPin, value);
  default:
    return 0;
  }
}

// Pin functions exist on the backplane port only. The port is tested before the hardware, so a
// wrong number gets its own message on any device.
int ZYN5::SetFunctionGPIOPort(unsigned int port, int function, int pin) {
  if (port != kBackplane) {
    Error("Unsupported port %u. Supported ports are: 0\n", port);
    return 0;
  }
  if (!m_pxie_io->IsInitialized()) {
    Error("Selected port %u is not supported by current hardware\n", port);
    return 0;
  }
  return m_pxie_io->SetFunctionGPIO(function, pin);
}

// Needs both PXIe hardware and a GainAndOffset module of at least 0.1, because the range is set up
// in that module rather than in the PXIe block.
int ZYN5::SetupUserRangeGPIO(unsigned int channel, int high, int low) {
  if (!m_pxie_io->IsInitialized()) {
    Error("SetupUserRangeGPIO Not supported by hardware. Requires PCIe/PXIe device.\n");
    return 0;
  }
  if (!m_gain_and_offset->VersionGreaterOrEqual(0, 1)) {
    Error("SetupUserRangeGPIO is not supported by firmware. Requires GainAndOffset v0.1 or later.\n");
    return 0;
  }
  return m_gain_and_offset->SetupUserRange(channel, high, low);
}

int ZYN5::EnableGPIOSupplyOutput(unsigned int enable) {
  return m_pxie_io->IsInitialized() ? m_pxie_io->EnableGPIOSupplyOutput(enable) : 0;
}

// Boards other than MTCA return 0 without a log entry.
int ZYN5::SetDirectionMLVDS(unsigned char direction) {
  if (!m_ee_main->IsMTCA())
    return 0;
  // The register number sits in the low byte and the direction in the one above: direction 0x0F is
  // sent as 0x0F09. The cast widens the byte before the shift.
  return m_i2c->Write(0, kMlvdsExpander, 2, unsigned(direction) << 8 | kMlvdsDirectionRegister);
}

int ZYN5::SetTriggerMaskMLVDS(unsigned char mask) {
  return m_ee_main->IsMTCA() ? m_data_trig->SetTriggerMaskMLVDS(mask) : 0;
}

int ZYN5::SetDirectionPXI(unsigned char direction) { return m_pxie_io->SetDirectionPXI(direction); }

int ZYN5::SetTriggerMaskPXI(unsigned char mask) { return m_data_trig->SetTriggerMaskPXI(mask); }
