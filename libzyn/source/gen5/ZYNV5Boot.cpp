// Booting a Gen5 board between its bootloader and application images.
#include "ZYNV5.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <initializer_list>

#define G56_ERROR(code) m_logger->UpdateErrorCode(code, __FILE__, __func__, __LINE__)
#define G56_LOG(level, ...) m_logger->LogMessageAtLine(level, __func__, __LINE__, __VA_ARGS__)

namespace {
constexpr unsigned kLogError = ZYN_TRACE_LEVEL_ERROR;
constexpr unsigned kLogWarning = ZYN_TRACE_LEVEL_WARNING;
constexpr unsigned kLogInfo = ZYN_TRACE_LEVEL_INFO;
constexpr unsigned int kApplicationAddress = 1636800;
constexpr unsigned int kLastSecondaryImageRevision = 21035;
constexpr unsigned int kBootWaitMs = 6000;
constexpr double kReconnectSeconds = 6.0;
constexpr int kReconnectRetries = 10;

// The reboot register takes each byte with its bits mirrored.
unsigned int MirrorBytes(unsigned int address) {
  // Byte order stays and only the bits inside each byte are mirrored: 1636800 is 0x0018F9C0 and
  // becomes 0x00189F03, as 0xC0 turns into 0x03 and 0xF9 into 0x9F. Address 0 stays 0.
  unsigned int out = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const unsigned int b = (address >> (8 * byte)) & 0xFF;
    unsigned int m = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1u << bit))
        m |= 0x80u >> bit;
    out |= m << (8 * byte);
  }
  return out;
}
} // namespace

// Bit 31 alone is the answer; the unsigned cast keeps the shift from copying the sign, so the
// result is exactly 0 or 1.
int ZYNV5::IsBootloader() { return int(unsigned(ReadNamed("GPIO_I_ADDR")) >> 31); }

int ZYNV5::ReBootZYNFromFlash(unsigned int image) {
  if (image == 0)
    return BootZynFromFlash(0);
  if (image == 1)
    return BootZynFromFlash(kApplicationAddress);
  return 0;
}

int ZYNV5::BootZynFromBootloader() { return BootZynFromFlash(kApplicationAddress); }

// Clears four registers, saves the PCIe state where there is one, writes the reboot sequence,
// waits, restores the link and then judges the outcome from what the board reports. Returns 1 only
// when the link came back, the reset check passed and the new revision is not 0.
int ZYNV5::BootZynFromFlash(unsigned int address) {
  const unsigned int encoded = MirrorBytes(address);
  const int* revision = GetRevision();
  const unsigned int start = unsigned(revision[0]);
  const char* start_l = revision[1] ? "L" : "";
  const char* start_m = revision[2] ? "M" : "";
  // This path gets the plain address, not the mirrored one, and a revision read as 0 takes it too.
  if (start <= kLastSecondaryImageRevision)
    return RebootCOMFPGAFromSecondaryImage(m_hwif ? m_hwif->Address() : 0, address);
  if (IsBootloader())
    G56_LOG(kLogInfo, "Current COMM-FPGA BOOTLOADER (START) revision: %d%s%s\n", int(start), start_l, start_m);
  else
    G56_LOG(kLogInfo, "Current COMM-FPGA FIRMWARE (START) revision: %d%s%s\n", int(start), start_l, start_m);

  bool ok = true;
  for (const char* name : {"MCU2UL_REG_ADDR0", "MCU2UL_REG_ADDR1", "MCU2UL_REG_ADDR2", "MCU2UL_REG_ADDR3"}) {
    // One failed write ends the loop and leaves ok false, which keeps both branches below from
    // starting the reboot.
    ok = WriteNamed(name, 0, 0) != 0;
    if (!ok)
      break;
  }
  int result = 0;
  unsigned int header[16] = {};
  const bool pcie = m_hwif != nullptr && !m_hwif->IsUSBDevice() && !m_hwif->IsUSB3Device();
  bool rebooted = false;
  if (pcie) {
    G56_LOG(kLogInfo, "Backup PCI Configuration Space Header...\n");
    // Must come before the reboot: the FPGA loses its configuration space when it reloads, and
    // this copy is written back after the wait.
    if (!ok || !m_hwif->ReadPCIConfigurationSpaceHeader(m_hwif->Address(), header)) {
      G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL1);
      G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL2);
    } else {
      // The transport frees the buffers the page cache and stream pointer refer to.
      const bool closed = m_hwif->CloseAndDeleteDMA() != 0;
      // Runs before the result of the close is looked at, so the old pointers are dropped even
      // when the close failed.
      InvalidateCache();
      m_stream_buffer = m_data_pointer = nullptr;
      if (!closed)
        G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL2);
      else
        rebooted = true;
    }
  } else {
    rebooted = ok && m_hwif != nullptr;
  }

  if (rebooted) {
    struct Step {
      char const* name;
      unsigned int keep, data;
    } const steps[] = {{"FPGA_REBOOT_CTRL_ADDR", 0, 1},          {"MCU2UL_REG_ADDR1", 0, encoded},
                       {"MCU2UL_REG_ADDR2", 0, 10000000},        {"MCU2UL_REG_ADDR0", 0xFFFFFFFD, 2},
                       {"MCU2UL_REG_ADDR0", 0xFFFFFFFB, 4},      {"MCU2UL_REG_ADDR0", 0xFFFFFFF7, 0xFFFFFFF7},
                       {"MCU2UL_REG_ADDR0", 0xFFFFFFFE, 1}};
    bool seq = true;
    // Order matters: the encoded address is in MCU2UL_REG_ADDR1 before the last step writes 1 to
    // MCU2UL_REG_ADDR0, whose bit 0 serves later as the reset check. The first failed write ends
    // the sequence.
    for (const Step& s : steps) {
      seq = WriteNamed(s.name, s.keep, s.data) != 0;
      if (!seq)
        break;
    }
    Pause(kBootWaitMs);
    bool back = false;
    if (pcie) {
      G56_LOG(kLogInfo, "Restoring PCI Configuration Space Header...\n");
      back = seq && m_hwif->WritePCIConfigurationSpaceHeader(m_hwif->Address(), header) != 0;
      result = back ? 1 : 0;
    } else {
      back = seq && m_hwif->ReConnect(kReconnectSeconds) != 0;
      // Together with the call above this makes at most 11 attempts. After a failed sequence the
      // first is skipped but the retries still run, so the link can return although the boot
      // counts as failed.
      for (int i = 0; !back && i < kReconnectRetries; ++i) {
        G56_LOG(kLogWarning, "Retrying USB reconnection...%d\n", i);
        back = m_hwif->ReConnect(kReconnectSeconds) != 0;
      }
      // A reboot whose writes failed has not happened, however the board answers.
      result = back && seq ? 1 : 0;
    }
    if (back) {
      // Address 0 expects 1 here, other addresses expect 0. On a match the state is read again and
      // must agree for result to stay 1; a mismatch only warns and leaves result unchanged.
      const int d = IsBootloader();
      if (d == int(address == 0))
        result = result && IsBootloader() == d ? 1 : 0;
      else
        G56_LOG(kLogWarning, "Current destination does not match intended destination! Bootloader or firmware "
                             "might be missing!\n");
    }
  }

  G56_LOG(kLogInfo, "Checking if FPGA has been reset...\n");
  // The sequence ended by writing 1 here and a reset is expected to clear it, so a bit still set
  // overrides a link that came back.
  if (unsigned(ReadNamed("MCU2UL_REG_ADDR0")) & 1) {
    G56_LOG(kLogError, "FPGA has NOT been reset.\n");
    result = 0;
  } else {
    G56_LOG(kLogInfo, "FPGA has been reset.\n");
  }
  revision = GetRevision();
  const unsigned int dest = unsigned(revision[0]);
  const char* dest_l = revision[1] ? "L" : "";
  const char* dest_m = revision[2] ? "M" : "";
  const bool bootloader = dest != 0 && IsBootloader();
  if (dest == 0) {
    G56_LOG(kLogError, "Failed to retrieve valid FPGA revision!\n");
    result = 0;
  }
  if (result == 1) {
    G56_LOG(kLogInfo, "Boot SUCCESS!\n");
    if (bootloader)
      G56_LOG(kLogInfo, "Current COMM-FPGA BOOTLOADER (DESTINATION) revision: %u%s%s\n", dest, dest_l, dest_m);
    else
      G56_LOG(kLogInfo, "Current COMM-FPGA FIRMWARE (DESTINATION) revision: %u%s%s\n", dest, dest_l, dest_m);
    return 1;
  }
  G56_LOG(kLogError, "Boot FAILED!\n");
  if (bootloader)
    G56_LOG(kLogWarning, "Current COMM-FPGA BOOTLOADER (DESTINATION) revision: %u%s%s\n", dest, dest_l, dest_m);
  else
    G56_LOG(kLogWarning, "Current COMM-FPGA FIRMWARE (DESTINATION) revision: %u%s%s\n", dest, dest_l, dest_m);
  return 0;
}
