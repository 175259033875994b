// Steps both generation bases take around an FPGA reboot.
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

int ZYNGen5_6::BootImage(unsigned int image, unsigned int application_address) {
  if (image == 0)
    return BootZynFromFlash(0);
  if (image == 1)
    return BootZynFromFlash(application_address);
  return 0;
}

bool ZYNGen5_6::OnPcie() { return m_hwif != nullptr && m_hwif->IsPCIeDevice() != 0; }

ZYNGen5_6::RevisionText ZYNGen5_6::ReadRevisionText() {
  const int* revision = GetRevision();
  return {unsigned(revision[0]), revision[1] ? "L" : "", revision[2] ? "M" : ""};
}

ZYNGen5_6::RevisionText ZYNGen5_6::ReadDestination(int& result, char const*& image) {
  const RevisionText dest = ReadRevisionText();
  image = IsBootloader() ? "BOOTLOADER" : "FIRMWARE";
  if (dest.number == 0) {
    G56_LOG(kLogError, "Failed to retrieve valid FPGA revision!\n");
    result = 0;
  }
  return dest;
}

bool ZYNGen5_6::BackupPcieHeader(bool ok, unsigned int* header) {
  return BackupPcieHeaderAt(m_hwif->Address(), ok, header);
}

bool ZYNGen5_6::BackupPcieHeaderAt(unsigned int location, bool ok, unsigned int* header) {
  G56_LOG(kLogInfo, "Backup PCI Configuration Space Header...\n");
  if (!ok || !zyn::HwifSucceeded(m_hwif->ReadPCIConfigurationSpaceHeader(location, header))) {
    G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL1);
    G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL2);
    return false;
  }
  const bool closed = zyn::HwifSucceeded(m_hwif->CloseAndDeleteDMA());
  // The transport has freed the buffers the page cache and the stream
  // pointer point into.
  InvalidateCache();
  m_stream_buffer = m_data_pointer = nullptr;
  if (!closed)
    G56_ERROR(ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL2);
  return closed;
}

bool ZYNGen5_6::RestorePcieHeader(bool write, unsigned int* header) {
  return RestorePcieHeaderAt(m_hwif->Address(), write, header);
}

bool ZYNGen5_6::RestorePcieHeaderAt(unsigned int location, bool write, unsigned int* header) {
  G56_LOG(kLogInfo, "Restoring PCI Configuration Space Header...\n");
  return write && zyn::HwifSucceeded(m_hwif->WritePCIConfigurationSpaceHeader(location, header));
}

int ZYNGen5_6::CheckBootDestination(unsigned int address, int result, int on_mismatch) {
  const int d = IsBootloader();
  if (d == int(address == 0))
    return result && IsBootloader() == d ? 1 : 0;
  G56_LOG(kLogWarning,
          "Current destination does not match intended destination! Bootloader or firmware might be missing!\n");
  return on_mismatch;
}
