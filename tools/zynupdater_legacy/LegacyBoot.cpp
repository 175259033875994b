// The letters m, b, t and T: the FPGA reboot method, reboots between the
// primary (bootloader) and secondary (firmware) partitions, and the boot
// tests built on them.
#include "LegacyPass.h"
#include "ZYN.h"
#include "ZYNApi.h"

#include <algorithm>
#include <string>

namespace zynlegacy {

namespace {

unsigned FamilyOf(ZYN* device) {
  unsigned family = 0;
  device->GetProductFamily(&family);
  return family;
}

bool Fail(const char* text) {
  Say(text);
  return false;
}

// Prints the line for a format with one %s.
void SayWith(const char* format, const char* part) {
  std::string text(256, '\0');
  const int n = std::snprintf(&text[0], text.size(), format, part);
  text.resize(n > 0 ? std::min(size_t(n), text.size() - 1) : 0);
  Say(text.c_str());
}

// The texts of b: the board's own, or those of the COMM FPGA of a
// Virtex-5 board (the part inserted at each %s).
struct RebootTexts {
  const char* rebooting;
  const char* success;
  const char* failure;
};
const RebootTexts kCurrentCode[2] = {
    {"Rebooting current running code (%sBootloader).", "%sBootloader reboot successful.\n",
     "ERROR: %sBootloader reboot failed! Primary partition missing or not loaded with bootloader?"},
    {"Rebooting current running code (%sFirmware).", "%sFirmware reboot successful.\n",
     "ERROR: %sFirmware reboot failed! Secondary partition missing or not loaded with firmware?"},
};
const RebootTexts kPartition[2] = {
    {"Rebooting %sto Primary Partition.", "%sPrimary Partition reboot successful.\n",
     "ERROR: %sPrimary Partition reboot failed! No existing code in Primary Partition?"},
    {"Rebooting %sto Secondary Partition.", "%sSecondary Partition reboot successful.\n",
     "ERROR: %sSecondary Partition reboot failed! No existing code in Secondary Partition?"},
};

bool Reboot(Pass* p, const RebootTexts& texts, const char* part, unsigned partition) {
  SayWith(texts.rebooting, part);
  if (!RebootTo(p, partition)) {
    SayWith(texts.failure, part);
    return false;
  }
  SayWith(texts.success, part);
  RevisionReport(p->device);
  return true;
}

bool RebootAlg(Pass* p) {
  Say("Rebooting ALG-FPGA to Primary Partition...");
  if (!RebootTo(p, 0))
    return Fail("ERROR: ALG-FPGA reboot failed!");
  Say("ALG-FPGA reboot successful.\n");
  RevisionReport(p->device);
  return true;
}

void Flags(const int* words, int first) {
  if (words[first])
    std::fputs("L", stdout);
  if (words[first + 1])
    std::fputs("M", stdout);
}

} // namespace

bool IsVirtex5Type(int type) { return type == 509 || type == 326 || type == 517 || type == 318; }

bool RebootTo(Pass* p, unsigned partition) {
  if (IsVirtex5Type(p->device->GetZYNType()) && p->fpga == 1)
    return p->device->RebootALGFPGAFromPrimaryImage() != 0;
  return p->device->ReBootZYNFromFlash(partition) != 0;
}

void RevisionReport(ZYN* device) {
  static const int kNone[6] = {};
  const int* words = device->GetRevision();
  if (!words)
    words = kNone;
  const int product = device->GetProductID();
  const bool two = product == 1 || product == 3 || product == 5 || product == 21;
  std::printf("Revision FPGA #1: %7u", unsigned(words[two ? 3 : 0]));
  Flags(words, two ? 4 : 1);
  if (two) {
    std::printf("\nRevision FPGA #2: %7u", unsigned(words[0]));
    Flags(words, 1);
  }
  std::fputs(device->IsBootloader() ? " (BOOTLOADER)" : " (FIRMWARE)", stdout);
  std::fputs(two ? "\n\n" : "\n", stdout);
}

bool ChangeRebootMethod(Pass* p) {
  ZYN* d = p->device;
  if (!d->IsPCIeDevice()) {
    std::printf("ERROR: Reboot Method can only be changed for P*Ie devices! Current selected device nr %d is a USB "
                "device.\n",
                p->number);
    return false;
  }
  if (!IsVirtex5Type(d->GetZYNType()) && d->SetFPGARebootMethod(unsigned(p->args.method))) {
    std::printf("Successfully set FPGA Reboot Method %d for device nr %d.\n", p->args.method, p->number);
    return true;
  }
  if (IsVirtex5Type(d->GetZYNType()))
    Say("ERROR: Reboot method cannot be selected for V5 products.");
  std::printf("ERROR: Failed to set FPGA Reboot Method for device nr %d.\n", p->number);
  return false;
}

bool ToggleRunningCode(Pass* p) {
  if (p->device->IsBootloader()) {
    Say("Bootloader detected! Booting to firmware...");
    if (!p->Setup())
      return Fail("ERROR: Boot failed!");
    Say("FIRMWARE successfully booted.");
  } else {
    Say("Firmware detected! Booting to bootloader...");
    if (!RebootTo(p, 0))
      return Fail("ERROR: Boot failed!");
    Say("BOOTLOADER successfully booted.");
  }
  RevisionReport(p->device);
  return true;
}

bool RebootPartition(Pass* p) {
  const bool v5 = FamilyOf(p->device) == 5;
  const int partition = p->args.partition;
  if (v5 && p->fpga == 1) {
    if (partition == 2)
      Say("INFO : No valid partition specified (p = Primary, s = Secondary).");
    else if (partition != 0)
      return Fail("ERROR: ALG-FPGA can only be rebooted to Primary partition. Specify \"p\" for primary or just "
                  "leave it blank.");
    return RebootAlg(p);
  }
  if (v5 && p->fpga != 2) {
    if (partition == 2)
      Say("INFO : No valid partition specified (p = Primary, s = Secondary).");
    std::printf("ERROR: Invalid FPGA number (%d)!\n", p->fpga);
    return false;
  }
  const char* part = v5 ? "COMM-FPGA " : "";
  if (partition == 2) {
    Say("INFO : No valid partition specified (p = Primary, s = Secondary).");
    const bool bootloader = p->device->IsBootloader() != 0;
    return Reboot(p, kCurrentCode[bootloader ? 0 : 1], part, bootloader ? 0 : 1);
  }
  return Reboot(p, kPartition[partition], part, unsigned(partition));
}

bool TestPrimary(Pass* p) {
  if (FamilyOf(p->device) == 5 && p->fpga == 1)
    return Fail("ERROR: Test 1 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!");
  if (!p->device->IsBootloader()) {
    Say("INFO : Device identified as Firmware.");
    Say("Rebooting to Primary Partition...");
    if (!RebootTo(p, 0))
      return Fail("ERROR: Reboot to primary partition (Bootloader) failed!");
    if (!p->device->IsBootloader())
      return Fail("ERROR: Test 1 failed! Primary partition is still not identified as bootloader even after reboot. "
                  "Primary partition missing or not loaded with bootloader?");
    Say("Test 1 successful! Device identified as bootloader.\n");
  } else {
    Say("INFO : Device identified as Bootloader.");
    Say("Rebooting current running code (Bootloader).");
    if (!RebootTo(p, 0))
      return Fail("ERROR: Bootloader reboot failed!");
    if (!p->device->IsBootloader())
      return Fail("ERROR: Test 1 failed! Primary partition was not identified as bootloader after reboot. Primary "
                  "partition missing or not loaded with bootloader?");
    Say("Test 1 successful! Device is still identified as bootloader after reboot.\n");
  }
  RevisionReport(p->device);
  return true;
}

bool TestSecondary(Pass* p) {
  const bool v5 = FamilyOf(p->device) == 5;
  if (v5 && p->fpga == 1)
    return Fail("ERROR: Test 2 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!");
  if (!p->device->IsBootloader()) {
    Say("INFO : Device identified as Firmware.");
    Say("Rebooting current running code (Firmware).");
    if (!RebootTo(p, 1)) {
      SayWith(kCurrentCode[1].failure, v5 ? "COMM-FPGA " : "");
      return false;
    }
    if (!p->device->IsBootloader())
      Say("Reboot sucessful! Device is still identified as Firmware after reboot.");
  } else {
    Say("INFO : Device identified as Bootloader.");
    Say("Rebooting to Secondary Partition...");
    if (!RebootTo(p, 1))
      return Fail("ERROR: Reboot to Secondary Partition (Firmware) failed! Secondary partition missing or not loaded "
                  "with firmware?");
    if (!p->device->IsBootloader())
      Say("Reboot sucessful! Device is identified as Firmware");
  }
  if (p->device->IsBootloader())
    return Fail("ERROR: Test 2 failed! Secondary partition was not identified as Firmware after reboot. Secondary "
                "partition missing or not loaded with firmware?");
  Say("Seting up Firmware...");
  if (!p->Setup())
    return Fail("ERROR: Test 2 failed! Firmware Setup failed!");
  Say("Test 2 passed! Firmware Setup successful.\n");
  RevisionReport(p->device);
  return true;
}

} // namespace zynlegacy
