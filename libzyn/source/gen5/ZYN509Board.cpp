// The ZYN509's internal trigger by frequency and its counter, the debug
// counter of the algorithm FPGA, and the reboots of both FPGAs.
#include "ZYN509.h"

#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <cstdint>

using namespace zyn::gen5;

namespace {
constexpr unsigned int kDebugControl = 0x2D04;
constexpr unsigned int kDebugValue = 0x2D05;
constexpr unsigned int kRebootWaitMs = 5000;
constexpr unsigned int kLastOldComRevision = 21036;
constexpr double kReconnectSeconds = 6.0;
constexpr int kReconnectRetries = 10;
constexpr unsigned int kPcieHeaderWords = 16;
} // namespace

// The reboot's messages go out under the operation's name.
#define REBOOT_LOG(level, ...) \
  m_logger->LogMessageAtLine(level, "RebootCOMFPGAFromSecondaryImage", __LINE__, __VA_ARGS__)

int ZYN509::GetComFlashEnableBit() {
  if (m_hwif == nullptr)
    return 0;
  ProcessorCommandPacket packet = ArgumentPacket(kWordArgumentLength, PCC_COM_FLASH_ENABLE, 0);
  m_hwif->ReceiveStatusInit();
  const bool sent = zyn::HwifSucceeded(m_hwif->SendCommand(&packet.length));
  const bool answered = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&m_last_status));
  return sent && answered && m_last_status != 0 ? 1 : 0;
}

int ZYN509::SetInternalTriggerFrequency(unsigned int frequency) {
  const int divider = GetPllFreqDivider();
  if (divider <= 0) {
    G56_LOG(kLogError, "The PLL frequency divider is 0: no internal trigger period.\n");
    return 0;
  }
  // In 64 bits: twice a frequency of 2^31 or more wraps in 32.
  uint64_t period = frequency == 0 ? 0 : (800000000ull / unsigned(divider)) / (2ull * frequency);
  if (m_sample_skip != 0)
    period -= period % m_sample_skip;
  return SetInternalTriggerPeriod(unsigned(period));
}

int ZYN509::EnableInternalTriggerCounts() {
  return WriteNamed("TRIG_CONTROL_ADDR", ~(1u << 16), 1u << 16) && SetInternalTriggerCounts(0) &&
                 ClearInternalTriggerCounts()
             ? 1
             : 0;
}

int ZYN509::DisableInternalTriggerCounts() { return WriteNamed("TRIG_CONTROL_ADDR", ~(1u << 16), 0); }

int ZYN509::ClearInternalTriggerCounts() {
  return WriteNamed("TRIG_CONTROL_ADDR", ~(1u << 17), 1u << 17) && WriteNamed("TRIG_CONTROL_ADDR", ~(1u << 17), 0) ? 1
                                                                                                                   : 0;
}

int ZYN509::SetInternalTriggerCounts(unsigned int counts) { return WriteNamed("INTERNAL_TRIG_COUNTS_ADDR", 0, counts); }

int ZYN509::ConfigureDebugCounter(unsigned int a, unsigned int b, unsigned int c, int d) {
  return WriteAlgoRegister(kDebugControl, 0, 0) && WriteAlgoRegister(kDebugValue, 0, unsigned(d)) &&
                 WriteAlgoRegister(kDebugControl, 0xFFE7, a) && WriteAlgoRegister(kDebugControl, 0xFFF8, b) &&
                 WriteAlgoRegister(kDebugControl, 0xFF1F, c) && WriteAlgoRegister(kDebugControl, ~(1u << 15), 1u << 15)
             ? 1
             : 0;
}

int ZYN509::RebootALGFPGAFromPrimaryImage() {
  int r = ProcessorFlashControl(14, 0);
  Pause(kRebootWaitMs);
  if (OnPcie())
    r = r | ProcessorFlashControl(15, 0);
  return r;
}

bool ZYN509::ReconnectUsb(bool first_try, int& result) {
  if (first_try && UsbLinkBack(m_hwif->ReConnect(kReconnectSeconds))) {
    result = 1;
    return true;
  }
  for (int i = 0; i < kReconnectRetries; ++i) {
    REBOOT_LOG(kLogWarning, "Retrying USB reconnection...%d\n", i);
    const int r = m_hwif->ReConnect(kReconnectSeconds);
    if (UsbLinkBack(r)) {
      result = r;
      return true;
    }
  }
  result = 0;
  return false;
}

int ZYN509::RebootCOMFPGAFromSecondaryImage(unsigned int pci_handle, unsigned int image) {
  if (m_hwif == nullptr)
    return 0;
  if (ReadRevisionText().number > kLastOldComRevision)
    return BootZynFromFlash(image);
  const unsigned int word = MirrorBytes(image);
  const bool written = WriteNamed("FPGA_REBOOT_CTRL_ADDR", 0, word) != 0;
  const bool pcie = OnPcie();
  unsigned int header[kPcieHeaderWords] = {};
  const bool prepared = pcie ? BackupPcieHeaderAt(pci_handle, true, header) : written;
  int result = 0;
  if (prepared) {
    const int c = ProcessorFlashControl(13, 0);
    Pause(kRebootWaitMs);
    bool back = false;
    if (pcie) {
      back = RestorePcieHeaderAt(pci_handle, true, header);
      result = back ? 1 : 0;
    } else {
      back = ReconnectUsb(c != 0, result);
    }
    // A reboot the processor refused did not happen, however the board
    // answers afterwards.
    if (c == 0)
      result = 0;
    if (back)
      result = CheckBootDestination(image, result, result);
  }
  if (word != 0) {
    REBOOT_LOG(kLogInfo, "Checking if FPGA has been reset...\n");
    if (unsigned(ReadNamed("FPGA_REBOOT_CTRL_ADDR")) == word) {
      REBOOT_LOG(kLogError, "FPGA has NOT been reset.\n");
      result = 0;
    } else {
      REBOOT_LOG(kLogInfo, "FPGA has been reset.\n");
    }
  }
  if (ReadRevisionText().number == 0) {
    REBOOT_LOG(kLogError, "Failed to retrieve valid FPGA revision!\n");
    return 0;
  }
  return result;
}
