#include "GenericModules/GenMod_Result.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"

namespace {

// The two-byte frame of the I2C port expanders: register, value.
constexpr unsigned int kExpanderDirectionRegister = 0x09;
constexpr unsigned int kGpioExpanderBus = 1;
constexpr unsigned int kGpioExpanderDaughterBoard = 0x22;
constexpr unsigned int kGpioExpanderMtca = 0x23;
constexpr unsigned int kMlvdsExpanderBus = 0;
constexpr unsigned int kMlvdsExpander = 0x24;
// Bits 12-15 of the GPIO register carry the direction of lines 0-3 on a
// board with built-in GPIO; the user's data never reaches them.
constexpr unsigned int kDirectionBits = 0xF000;
constexpr unsigned int kUserLines = 0xFFF;

struct PllPreset {
  unsigned char a;
  unsigned short b;
  unsigned char divider;
};
constexpr PllPreset kPllPresets[] = {{10, 15, 10}, {10, 15, 8}, {10, 15, 5}, {8, 16, 4}};

constexpr const char* kNoGpioCtrl = "GPIOCTRL access is not allowed when using the built-in GPIO.\n";
constexpr const char* kNotMtca = "The point-to-point PLL is only available on MTCA devices.";

} // namespace

bool ZYNGen7::IsMtcaBoard() { return m_ee_main->IsMTCA(); }

bool ZYNGen7::HasBuiltInGpio() { return IsMtcaBoard() || m_zynattio->HasGPIOHardware(); }

int ZYNGen7::HasGPIOHardware() { return m_zynattio->HasGPIOHardware() ? 1 : 0; }

int ZYNGen7::WriteGPIOPort(unsigned int port, unsigned int data, unsigned int mask) {
  TransferLock lock(m_data_transfer.get());
  switch (port) {
  case 0:
    if (HasBuiltInGpio())
      mask |= kDirectionBits;
    return m_general_io->SetGPIO(data, mask);
  case 1:
    if (HasBuiltInGpio()) {
      Error("%s", kNoGpioCtrl);
      return 0;
    }
    return m_general_io->SetGPIOCTRL(data, mask);
  case 2:
    return m_general_io->SetTriggerGPIO(1, data);
  case 3:
    return m_general_io->SetSYNCGPIO(1, data);
  default:
    Error("Unknown GPIO port: %d\n", int(port));
    return 0;
  }
}

int ZYNGen7::ReadGPIOPort(unsigned int port, unsigned int* value) {
  TransferLock lock(m_data_transfer.get());
  unsigned int read = 0;
  int result = 0;
  switch (port) {
  case 0:
    result = m_general_io->ReadGPIO(&read);
    if (HasBuiltInGpio())
      read &= kUserLines;
    break;
  case 1:
    result = m_general_io->ReadGPIOCTRL(&read);
    break;
  case 2:
    result = m_general_io->ReadTriggerGPIO(1, &read);
    break;
  case 3:
    result = m_general_io->ReadSYNCGPIO(1, &read);
    break;
  default:
    Error("Unknown GPIO port: %d\n", int(port));
    return 0;
  }
  if (result && value)
    *value = read;
  return result;
}

int ZYNGen7::WriteGPIO(unsigned int data, unsigned int mask) { return WriteGPIOPort(0, data, mask); }

int ZYNGen7::ReadGPIO() {
  unsigned int value = 0;
  return ReadGPIOPort(0, &value) ? int(value) : 0;
}

int ZYNGen7::SetDirectionGPIO(unsigned int direction, unsigned int mask) {
  return SetDirectionGPIOPort(0, direction, mask);
}

int ZYNGen7::SetDirectionGPIOPort(unsigned int port, unsigned int direction, unsigned int mask) {
  switch (port) {
  case 0: {
    unsigned int current = 0;
    if (!m_general_io->GetGPIODirection(&current))
      return 0;
    const unsigned int next = (direction & ~mask) | (current & mask);
    if (!HasBuiltInGpio())
      return m_general_io->SetGPIODirection(next);
    unsigned int levels = 0;
    const unsigned int expander = IsMtcaBoard() ? kGpioExpanderMtca : kGpioExpanderDaughterBoard;
    const unsigned int frame = kExpanderDirectionRegister | ((next >> 4) & 0xFF) << 8;
    return m_general_io->ReadGPIO(&levels) && m_general_io->SetGPIODirection(kDirectionBits) &&
                   m_general_io->SetGPIO((levels & kUserLines) | (next & 0xF) << 12, 0) &&
                   m_i2c->Write(kGpioExpanderBus, expander, 2, frame) &&
                   m_general_io->SetGPIODirection(next | kDirectionBits)
               ? 1
               : 0;
  }
  case 1: {
    if (HasBuiltInGpio()) {
      Error("%s", kNoGpioCtrl);
      return 0;
    }
    unsigned int current = 0;
    if (!m_general_io->GetGPIOCTRLDirection(&current))
      return 0;
    return m_general_io->SetGPIOCTRLDirection((current & mask) | (direction & ~mask));
  }
  case 2:
    return m_general_io->SetTriggerGPIODirection(1, direction);
  case 3:
    return m_general_io->SetSYNCGPIODirection(1, direction);
  default:
    Error("Unknown GPIO port: %d\n", int(port));
    return 0;
  }
}

int ZYNGen7::EnableGPIOPort(unsigned int port, unsigned int enable) {
  switch (port) {
  case 0:
  case 1:
    Warning("GPIO port %d is always enabled.\n", int(port));
    return 1;
  case 2:
    return m_data_trig->EnableTriggerGPIOControl(1, enable == 1);
  case 3:
    return m_data_trig->EnableSYNCGPIOControl(1, enable == 1);
  default:
    Error("Unknown GPIO port: %d\n", int(port));
    return 0;
  }
}

int ZYNGen7::EnableGPIOSupplyOutput(unsigned int enable) {
  if (!HasBuiltInGpio()) {
    Error("GPIO 3.3V supply is only available on units with GPIO hardware (ZYNATTIO daughterboard or MTCA form "
          "factor)");
    return 0;
  }
  // Bit 1 low switches the supply on.
  return m_general_io->SetGPIOCTRL(enable ? 0 : 2, 0xFFFFFFFD);
}

int ZYNGen7::SetDirectionMLVDS(unsigned char direction) {
  if (!IsMtcaBoard())
    return 0;
  return m_i2c->Write(kMlvdsExpanderBus, kMlvdsExpander, 2, kExpanderDirectionRegister | unsigned(direction) << 8);
}

int ZYNGen7::SetTriggerMaskMLVDS(unsigned char mask) {
  if (!IsMtcaBoard())
    return 0;
  return m_data_trig->SetTriggerMaskMLVDS(mask);
}

int ZYNGen7::SetTriggerMaskPXI(unsigned char mask) { return m_data_trig->SetTriggerMaskPXI(mask); }

int ZYNGen7::SetDirectionPXI(unsigned char direction) { return m_data_trig->SetDirectionPXI(direction); }

int ZYNGen7::SetPointToPointPll(unsigned short r, unsigned char, unsigned char a, unsigned short b, unsigned char c,
                                unsigned char d, unsigned char divider, unsigned char) {
  if (!IsMTCADevice()) {
    Error("%s", kNotMtca);
    return 0;
  }
  return m_ad9517->Setup(1, true) && m_ad9517->SetDividers(r, a, b, c, d) &&
                 m_ad9517->SetChannelDivider(0, divider) && m_ad9517->Calibrate() && m_ad9517->VerifyVCOCal(true) &&
                 m_ad9517->VerifyLock(true)
             ? 1
             : 0;
}

int ZYNGen7::SetPointToPointPllFreq(unsigned char preset) {
  if (!IsMTCADevice()) {
    Error("%s", kNotMtca);
    return 0;
  }
  if (preset >= sizeof kPllPresets / sizeof kPllPresets[0]) {
    Error("Unrecognized point-to-point PLL preset: %d\n", int(preset));
    return 0;
  }
  const PllPreset& p = kPllPresets[preset];
  return SetPointToPointPll(1, 0, p.a, p.b, 16, 2, p.divider, p.divider);
}

// An unknown input or a refused module call is a failure, not a success.
int ZYNGen7::SetClockInputImpedance(unsigned int input, unsigned int value) {
  if (input != 1) {
    Error("Unrecognized clock input number.\n");
    return 0;
  }
  return zyn::ModuleSucceeded(m_general_io->ClockReferenceInputTermination(value == 1)) ? 1 : 0;
}

int ZYNGen7::SetTriggerInputImpedance(unsigned int input, unsigned int value) {
  if (input != 1 && input != 2) {
    Error("Unrecognized trigger input number.\n");
    return 0;
  }
  return zyn::ModuleSucceeded(m_data_trig->DisableOutputBuffer(input, value == 1)) ? 1 : 0;
}

int ZYNGen7::GetTriggerInputImpedance(unsigned int input, unsigned int* value) {
  if (input != 1 && input != 2) {
    Error("Unrecognized trigger input number.\n");
    return 0;
  }
  return zyn::ModuleSucceeded(m_data_trig->GetOutputBufferState(input, value)) ? 1 : 0;
}
