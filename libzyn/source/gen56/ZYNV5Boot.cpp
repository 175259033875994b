// Booting a Gen5 board between its bootloader and application images.
#include "ZYNV5.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <initializer_list>

namespace {
constexpr unsigned int kApplicationAddress = 1636800;
constexpr unsigned int kLastSecondaryImageRevision = 21035;
constexpr unsigned int kBootWaitMs = 6000;
constexpr double kReconnectSeconds = 6.0;
constexpr int kReconnectRetries = 10;

struct Write {
  char const* name;
  unsigned int keep, data;
};
} // namespace

// The reboot registers take each byte with its bits mirrored.
unsigned int ZYNV5::MirrorBytes(unsigned int address) {
  unsigned int out = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const unsigned int b = (address >> (8 * byte)) & 0xFF;
    unsigned int m = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1u << bit))
        m |= 0x80u >> bit;
    // Bits turn round inside their byte while the bytes keep their places: 1636800 is 0x18F9C0 and
    // becomes 0x189F03.
    out |= m << (8 * byte);
  }
  return out;
}

// The unsigned cast makes the shift bring in zeros, so a set bit 31 gives 1 and not -1.
int ZYNV5::IsBootloader() { return int(unsigned(ReadNamed("GPIO_I_ADDR")) >> 31); }

int ZYNV5::ReBootZYNFromFlash(unsigned int image) { return BootImage(image, kApplicationAddress); }

int ZYNV5::BootZynFromBootloader() { return BootZynFromFlash(kApplicationAddress); }

int ZYNV5::BootZynFromFlash(unsigned int address) {
  const unsigned int encoded = MirrorBytes(address);
  const RevisionText start = ReadRevisionText();
  // Revisions up to 21035 reboot by a different routine, which takes the plain address and not the
  // mirrored one.
  if (start.number <= kLastSecondaryImageRevision)
    return RebootCOMFPGAFromSecondaryImage(m_hwif ? m_hwif->Address() : 0, address);
  if (IsBootloader())
    G56_LOG(kLogInfo, "Current COMM-FPGA BOOTLOADER (START) revision: %d%s%s\n", int(start.number), start.l, start.m);
  else
    G56_LOG(kLogInfo, "Current COMM-FPGA FIRMWARE (START) revision: %d%s%s\n", int(start.number), start.l, start.m);

  bool ok = m_hwif != nullptr;
  for (const char* name : {"MCU2UL_REG_ADDR0", "MCU2UL_REG_ADDR1", "MCU2UL_REG_ADDR2", "MCU2UL_REG_ADDR3"})
    ok = ok && WriteNamed(name, 0, 0) != 0;
  const bool pcie = OnPcie();
  unsigned int header[16] = {};
  // On PCIe the header is saved before the reboot and put back after the wait. If the saving
  // fails, no reboot is attempted.
  const bool prepared = pcie ? BackupPcieHeader(ok, header) : ok;

  int result = 0;
  if (prepared) {
    // The mirrored address goes in before the control bits of MCU2UL_REG_ADDR0. Bit 0 of that
    // register is set last and doubles as a marker: it reads 0 again once the FPGA has been reset.
    const Write reboot[] = {{"FPGA_REBOOT_CTRL_ADDR", 0, 1},     {"MCU2UL_REG_ADDR1", 0, encoded},
                            {"MCU2UL_REG_ADDR2", 0, 10000000},   {"MCU2UL_REG_ADDR0", 0xFFFFFFFD, 2},
                            {"MCU2UL_REG_ADDR0", 0xFFFFFFFB, 4}, {"MCU2UL_REG_ADDR0", 0xFFFFFFF7, 0xFFFFFFF7},
                            {"MCU2UL_REG_ADDR0", 0xFFFFFFFE, 1}};
    bool seq = true;
    for (const Write& w : reboot)
      seq = seq && WriteNamed(w.name, w.keep, w.data) != 0;
    Pause(kBootWaitMs);
    bool back = false;
    if (pcie) {
      back = RestorePcieHeader(seq, header);
      result = back ? 1 : 0;
    } else {
      // Failed register writes skip this first attempt, but the loop below still tries up to ten
      // times, so the USB link can come back even though the boot is reported as failed.
      back = seq && UsbLinkBack(m_hwif->ReConnect(kReconnectSeconds));
      for (int i = 0; !back && i < kReconnectRetries; ++i) {
        G56_LOG(kLogWarning, "Retrying USB reconnection...%d\n", i);
        back = UsbLinkBack(m_hwif->ReConnect(kReconnectSeconds));
      }
      // A reboot whose register writes failed did not happen, however the
      // board answers afterwards.
      result = back && seq ? 1 : 0;
    }
    // The destination can only be checked over a working link; without one the result stays 0.
    if (back)
      result = CheckBootDestination(address, result, result);
  }

  G56_LOG(kLogInfo, "Checking if FPGA has been reset...\n");
  // A bit 0 that is still set means the register outlived the reboot, which overrules any success
  // found so far.
  if (unsigned(ReadNamed("MCU2UL_REG_ADDR0")) & 1) {
    G56_LOG(kLogError, "FPGA has NOT been reset.\n");
    result = 0;
  } else {
    G56_LOG(kLogInfo, "FPGA has been reset.\n");
  }
  char const* image = nullptr;
  // Read before the branch because both outcomes log the image and its revision.
  const RevisionText dest = ReadDestination(result, image);
  if (result == 1) {
    G56_LOG(kLogInfo, "Boot SUCCESS!\n");
    G56_LOG(kLogInfo, "Current COMM-FPGA %s (DESTINATION) revision: %u%s%s\n", image, dest.number, dest.l, dest.m);
    return 1;
  }
  G56_LOG(kLogError, "Boot FAILED!\n");
  G56_LOG(kLogWarning, "Current COMM-FPGA %s (DESTINATION) revision: %u%s%s\n", image, dest.number, dest.l, dest.m);
  return 0;
}
