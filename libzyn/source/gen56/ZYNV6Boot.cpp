// Booting a Gen6 board between its bootloader and application images.
#include "ZYNV6.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <iterator>

namespace {
// Tells which image is running, asks the FPGA to load another one, brings the link back and
// confirms what was loaded. BootZynFromFlash runs the sequence and RequestReboot picks the
// register path. The revision and the bootloader test must be read before the request, since they
// choose that path and belong to the image about to be replaced. On PCIe the configuration header
// is saved before the reboot and restored after it; otherwise the link is reconnected.
constexpr unsigned int kApplicationAddress = 0x500000;
// Both limits are inclusive and their ranges overlap: firmware 16000 counts as old and as capable
// of method 2, while 18585 is no longer old.
constexpr unsigned int kFirstMethod2Revision = 14658;
constexpr unsigned int kLastOldRebootRevision = 18584;
constexpr unsigned int kBootloaderMarkRegister = 160;
constexpr unsigned int kBootloaderMark = 0x89ABCDEF;
constexpr unsigned int kRebootControl = 0x2800;
constexpr unsigned int kRebootAddress = 0x2801;
constexpr unsigned int kRebootDelay = 0x2802;
constexpr unsigned int kRebootSpare = 0x2803;
constexpr unsigned int kBootWaitMs = 6000;
constexpr unsigned int kUsb2SettleMs = 3000;
constexpr double kReconnectSeconds = 6.0;
constexpr int kRebootMethod = 1;

// The FPGA configuration-port sequence: dummy word, sync word, no-op, the
// warm-boot start address, the reboot command, no-op.
constexpr unsigned int kWarmBoot[8] = {0xFFFFFFFF, 0xAA995566, 0x20000000, 0x30020001,
                                       0x001F9000, 0x30008001, 0x0000000F, 0x20000000};
} // namespace

int ZYNV6::IsBootloader() {
  unsigned int mark = 0;
  // The mark is compared after a successful PCIe read. Without a match, or off PCIe, bit 31 of the
  // status register decides.
  if (OnPcie() && zyn::HwifSucceeded(m_hwif->ReadRegister(kBootloaderMarkRegister, &mark)) && mark == kBootloaderMark)
    return 1;
  if (unsigned(ReadNamed("MB_CSR_I_ADDR")) >> 31) {
    G56_LOG(kLogInfo, "Running FPGA code identified as Bootloader!\n");
    return 1;
  }
  G56_LOG(kLogInfo, "Running FPGA code identified as Firmware!\n");
  return 0;
}

int ZYNV6::ReBootZYNFromFlash(unsigned int image) { return BootImage(image, kApplicationAddress); }

int ZYNV6::BootZynFromBootloader() { return BootZynFromFlash(kApplicationAddress); }

int ZYNV6::SetFPGARebootMethod(unsigned int) {
  G56_LOG(kLogError, "FPGA Reboot Method cannot be changed on Linux Systems.\n");
  return 0;
}

bool ZYNV6::RequestReboot(bool old_firmware, bool method2, unsigned int address, bool ok) {
  // A failed header backup arrives as ok == false and stops the request before any write. The last
  // write sets bit 27, the bit BootZynFromFlash later tests as pending.
  if (old_firmware)
    return ok && (!method2 || WriteNamed("DB_CSR_O_ADDR", 0xFFFFF7FF, 0xFFFFF7FF)) &&
           WriteNamed("MB_CSR_O_ADDR", 0xF7FFFFFF, 0x08000000);
  unsigned int mark = 0;
  bool done = false;
  // The mark is read again because IsBootloader can also answer 1 from the status bit alone. A
  // bootloader known just by that bit takes the register path below.
  if (OnPcie() && zyn::HwifSucceeded(m_hwif->ReadRegister(kBootloaderMarkRegister, &mark)) && mark == kBootloaderMark) {
    // The bootloader reboots into the application whatever the address.
    unsigned int words[8];
    std::copy(std::begin(kWarmBoot), std::end(kWarmBoot), words);
    done = ok && zyn::HwifSucceeded(m_hwif->WriteMemBlock32(words, sizeof words));
  } else {
    // The four reboot registers are zeroed before the address and delay go in. Control bit 0 is
    // set last, so everything else is in place when the reboot is started.
    done = ok && WriteRegister(kRebootControl, 0, 0) && WriteRegister(kRebootAddress, 0, 0) &&
           WriteRegister(kRebootDelay, 0, 0) && WriteRegister(kRebootSpare, 0, 0) &&
           WriteNamed("MB_CSR_O_ADDR", 0xF7FFFFFF, 0x08000000) && WriteRegister(kRebootAddress, 0, address) &&
           WriteRegister(kRebootDelay, 0, 1000000) && WriteRegister(kRebootControl, 0xFFFFFFFD, 2) &&
           WriteRegister(kRebootControl, 0xFFFFFFFB, 4) &&
           (!method2 || WriteRegister(kRebootControl, 0xFFFFFFF7, 0xFFFFFFF7)) &&
           WriteRegister(kRebootControl, 0xFFFFFFFE, 1);
  }
  if (!done)
    G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL3);
  return done;
}

int ZYNV6::BootZynFromFlash(unsigned int address) {
  const RevisionText start = ReadRevisionText();
  const bool method2 = start.number >= kFirstMethod2Revision;
  if (!method2) {
    G56_LOG(kLogInfo, "Bootloader/Firmware revision does not support Reboot Method 2.\n");
    G56_LOG(kLogInfo, "Using Reboot Method %d.\n", kRebootMethod);
  }
  G56_LOG(kLogInfo, "Using Reboot Method %d.\n", kRebootMethod);
  if (m_hwif == nullptr)
    return 0;

  const bool pcie = OnPcie();
  unsigned int header[16] = {};
  bool ok = true;
  if (pcie)
    ok = BackupPcieHeader(true, header);
  else if (m_hwif->IsUSBDevice())
    Pause(kUsb2SettleMs);

  const int bl = IsBootloader();
  if (bl)
    G56_LOG(kLogInfo, "Current BOOTLOADER (START) revision: %d%s%s\n", int(start.number), start.l, start.m);
  else
    G56_LOG(kLogInfo, "Current FIRMWARE (START) revision: %d%s%s\n", int(start.number), start.l, start.m);

  // A bootloader is excluded whatever its revision number, so it can still be sent to the
  // application address.
  const bool old_firmware = !bl && start.number <= kLastOldRebootRevision;
  // Older firmware can only fall back to its bootloader.
  if (old_firmware && address != 0)
    return 0;

  int result = 0;
  if (RequestReboot(old_firmware, method2, address, ok)) {
    Pause(kBootWaitMs);
    const bool back = pcie ? RestorePcieHeader(true, header) : UsbLinkBack(m_hwif->ReConnect(kReconnectSeconds));
    if (back)
      result = CheckBootDestination(address, 1, 1);
    else
      G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL4);
  }

  G56_LOG(kLogInfo, "Checking if FPGA has been reset...\n");
  // The request bit lives in the FPGA and is lost when a new image loads. Finding it still set
  // means the reload did not happen, and that overrides a destination check that passed.
  const bool pending =
      old_firmware ? (unsigned(ReadNamed("MB_CSR_O_ADDR")) >> 27) & 1 : unsigned(ReadRegister(kRebootControl)) & 1;
  if (pending) {
    G56_LOG(kLogError, "FPGA has not been reset.\n");
    result = 0;
  }
  char const* image = nullptr;
  const RevisionText dest = ReadDestination(result, image);
  if (result == 1) {
    G56_LOG(kLogInfo, "Boot SUCCESS!\n");
    G56_LOG(kLogInfo, "Current %s (DESTINATION) revision: %d%s%s\n", image, int(dest.number), dest.l, dest.m);
    return 1;
  }
  G56_LOG(kLogError, "Boot FAILED!\n");
  G56_LOG(kLogWarning, "Current %s (DESTINATION) revision: %d\n", image, int(dest.number));
  G56_LOG(kLogInfo, "Using Reboot Method %d.\n", kRebootMethod);
  return 0;
}
