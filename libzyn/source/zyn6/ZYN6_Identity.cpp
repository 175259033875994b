// The ZYN6's identity and transport queries that are its own: the FPGA
// data of the main-board block, the processor's short command, register
// reads, the USB 3 bridge's firmware version and the power LED's blink.
#include "ZYNClock.h"
#include "zyn6/ZYN6.h"

#include <cstring>

// Answers identity queries from the main-board EEPROM block and passes commands, register reads
// and USB version requests to the hardware. The FPGA getters ignore the FPGA number, accept a null
// target and return 1. This command form sends zeros as its last two words and returns 0 when
// there is no hardware interface.
int ZYN6::SendProcessorCommand(int command, int argument) {
  return m_hwif != nullptr ? m_hwif->SendCommand(unsigned(command), unsigned(argument), 0u, 0u) : 0;
}

// A failed read gives 0, the same as a register that holds 0.
int ZYN6::ReadRegister(unsigned int address) {
  unsigned int value = 0;
  return m_reg->Read(address, &value) ? int(value) : 0;
}

int ZYN6::GetUSBFWVersion(unsigned int* major, unsigned int* minor) {
  static const char* const kName = "GetUSBFWVersion";
  if (!IsUSB3Device()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Command not supported by the current interface.\n");
    return 0;
  }
  if (major == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Invalid reference given for argument 'major'.\n");
    return 0;
  }
  // The major number is fetched before minor is checked, so a null minor returns 0 with major
  // possibly already written. The second argument selects the part: 0 for major, 1 for minor.
  const bool read_major = zyn::HwifSucceeded(m_hwif->GetUSBFWVersion(major, 0));
  if (minor == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Invalid reference given for argument 'minor'.\n");
    return 0;
  }
  return read_major && zyn::HwifSucceeded(m_hwif->GetUSBFWVersion(minor, 1)) ? 1 : 0;
}

int ZYN6::GetFPGApart(unsigned int, char* text) {
  if (text != nullptr)
    std::strcpy(text, m_ee_main->GetFPGAType());
  return 1;
}

int ZYN6::GetFPGATempGrade(unsigned int, char* grade) {
  if (grade != nullptr)
    *grade = char(m_ee_main->GetFPGATempGrade());
  return 1;
}

int ZYN6::GetFPGASpeedGrade(unsigned int, unsigned int* grade) {
  if (grade != nullptr)
    *grade = unsigned(m_ee_main->GetFPGASpeedGrade());
  return 1;
}

int ZYN6::Blink() {
  bool ok = true;
  for (unsigned int i = 0; i < kBlinkCycles; ++i) {
    // After a failed write the LED is left alone, but the sleeps continue, so the call takes its
    // full time either way.
    if (ok)
      ok = m_general_io->SetPwrLED(true) != 0;
    zyn::clock().SleepMs(kBlinkHalfPeriodMs);
    if (ok)
      ok = m_general_io->SetPwrLED(false) != 0;
    zyn::clock().SleepMs(kBlinkHalfPeriodMs);
  }
  // Leaves the LED lit after the last off phase.
  return ok ? m_general_io->SetPwrLED(true) : 0;
}
