// The ZYN6's classic GPIO ports (the TRIG and SYNC connectors), the MLVDS
// and PXI trigger line directions and masks.
#include "zyn6/ZYN6.h"

namespace {

// Routes the two classic port numbers, 2 for TRIG and 3 for SYNC, to the matching trigger and I/O
// module calls; another port number is logged and refused first. EnableGPIOPort switches GPIO
// control of the connector, while separate calls set its direction and level. The MLVDS and PXI
// methods pass whole bytes on, and the MLVDS ones also require MTCA hardware.
enum GpioPort : unsigned int { kTrigConnector = 2, kSyncConnector = 3 };
constexpr unsigned int kConnectorPin = 1;
// Bit 0 of a mask keeps the connector as it is.
constexpr unsigned int kKeepLine = 1;

// Only bit 0 counts: 2 selects input, 3 selects output.
ZYN6_GeneralIO::GPIODirection DirectionOf(unsigned int direction) {
  return (direction & 1) != 0 ? ZYN6_GeneralIO::GPIO_OUTPUT : ZYN6_GeneralIO::GPIO_INPUT;
}

} // namespace

bool ZYN6::GpioPortOk(unsigned int port) {
  if (port == kTrigConnector || port == kSyncConnector)
    return true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported port %u\n", port);
  return false;
}

int ZYN6::EnableGPIOPort(unsigned int port, unsigned int enable) {
  if (!GpioPortOk(port))
    return 0;
  return port == kTrigConnector ? m_data_trig->EnableTriggerGPIOControl(kConnectorPin, enable != 0)
                                : m_data_trig->EnableSYNCGPIOControl(kConnectorPin, enable != 0);
}

int ZYN6::SetDirectionGPIOPort(unsigned int port, unsigned int direction, unsigned int mask) {
  if (!GpioPortOk(port))
    return 0;
  // A kept line counts as success, but only after the port check, so a wrong port fails whatever
  // the mask.
  if ((mask & kKeepLine) != 0)
    return 1;
  return port == kTrigConnector ? m_general_io->SetTrigGPIODirection(DirectionOf(direction))
                                : m_general_io->SetSyncGPIODirection(DirectionOf(direction));
}

int ZYN6::WriteGPIOPort(unsigned int port, unsigned int value, unsigned int mask) {
  if (!GpioPortOk(port))
    return 0;
  if ((mask & kKeepLine) != 0)
    return 1;
  return port == kTrigConnector ? m_general_io->SetTrigGPIO(value & 1) : m_general_io->SetSyncGPIO(value & 1);
}

int ZYN6::ReadGPIOPort(unsigned int port, unsigned int* value) {
  if (!GpioPortOk(port))
    return 0;
  if (value == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'data'.\n");
    return 0;
  }
  // Read into a local first, so the caller's variable stays unchanged when the read fails.
  unsigned int level = 0;
  const int ok = port == kTrigConnector ? m_general_io->GetTrigGPIO(level) : m_general_io->GetSyncGPIO(level);
  if (ok)
    *value = level;
  return ok ? 1 : 0;
}

// The MLVDS lines exist where the MTCA I/O module was found.
int ZYN6::SetDirectionMLVDS(unsigned char direction) {
  if (!m_mtca_io->IsInitialized() || !m_port_expander->SetOutputs(direction))
    return 0;
  // Updated only after the port expander accepted the outputs, so it mirrors the last direction
  // applied.
  m_mlvds_direction = direction;
  return 1;
}

int ZYN6::SetTriggerMaskMLVDS(unsigned char mask) {
  // Decided by the main-board EEPROM block, not by the I/O module that SetDirectionMLVDS asks.
  return m_ee_main->IsMTCA() ? m_data_trig->SetTriggerMaskMLVDS(mask) : 0;
}

int ZYN6::SetDirectionPXI(unsigned char direction) { return m_pxie_io->SetDirectionPXI(direction); }

int ZYN6::SetTriggerMaskPXI(unsigned char mask) { return m_data_trig->SetTriggerMaskPXI(mask); }
