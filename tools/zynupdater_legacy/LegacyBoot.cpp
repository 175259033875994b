// The letters m, b, t and T: the FPGA reboot method, reboots between the
// primary (bootloader) and secondary (firmware) partitions, and the boot
// tests built on them.
#include "LegacyPass.h"
#include "ZYN.h"
#include "ZYNApi.h"

#include <cstdio>
#include <string>

namespace zynlegacy {

namespace {

// A text from a format with one %s.
std::string WithPart(const char* format, const char* part) {
  char text[256];
  std::snprintf(text, sizeof text, format, part);
  return text;
}

void SayWith(const char* format, const char* part) { Say(WithPart(format, part).c_str()); }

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

unsigned FamilyOf(ZYN* device) {
  unsigned family = 0;
  device->GetProductFamily(&family);
  return family;
}

bool Fail(const char* text) {
  Say(text);
  return false;
}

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

namespace {

// One boot test from the code found running: its lines, the reboot to the
// partition, and the code that must run after it.
struct BootTest {
  const char* identified;
  const char* rebooting;
  const char* reboot_failed;
  const char* wrong_code;
  const char* passed;
};

bool RunBootTest(Pass* p, const BootTest& t, unsigned partition, bool want_bootloader) {
  Say(t.identified);
  Say(t.rebooting);
  if (!RebootTo(p, partition))
    return Fail(t.reboot_failed);
  if ((p->device->IsBootloader() != 0) != want_bootloader)
    return Fail(t.wrong_code);
  Say(t.passed);
  return true;
}

const char* const kFirmwareFound = "INFO : Device identified as Firmware.";
const char* const kBootloaderFound = "INFO : Device identified as Bootloader.";
const char* const kTest2Failed = "ERROR: Test 2 failed! Secondary partition was not identified as Firmware after "
                                 "reboot. Secondary partition missing or not loaded with firmware?";

// Per test, from firmware and from the bootloader.
const BootTest kTest1[2] = {
    {kFirmwareFound, "Rebooting to Primary Partition...", "ERROR: Reboot to primary partition (Bootloader) failed!",
     "ERROR: Test 1 failed! Primary partition is still not identified as bootloader even after reboot. Primary "
     "partition missing or not loaded with bootloader?",
     "Test 1 successful! Device identified as bootloader.\n"},
    {kBootloaderFound, "Rebooting current running code (Bootloader).", "ERROR: Bootloader reboot failed!",
     "ERROR: Test 1 failed! Primary partition was not identified as bootloader after reboot. Primary partition "
     "missing or not loaded with bootloader?",
     "Test 1 successful! Device is still identified as bootloader after reboot.\n"},
};
const BootTest kTest2[2] = {
    {kFirmwareFound, "Rebooting current running code (Firmware).", nullptr, kTest2Failed,
     "Reboot sucessful! Device is still identified as Firmware after reboot."},
    {kBootloaderFound, "Rebooting to Secondary Partition...",
     "ERROR: Reboot to Secondary Partition (Firmware) failed! Secondary partition missing or not loaded with "
     "firmware?",
     kTest2Failed, "Reboot sucessful! Device is identified as Firmware"},
};

} // namespace

bool TestPrimary(Pass* p) {
  if (FamilyOf(p->device) == 5 && p->fpga == 1)
    return Fail("ERROR: Test 1 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!");
  if (!RunBootTest(p, kTest1[p->device->IsBootloader() ? 1 : 0], 0, true))
    return false;
  RevisionReport(p->device);
  return true;
}

bool TestSecondary(Pass* p) {
  const bool v5 = FamilyOf(p->device) == 5;
  if (v5 && p->fpga == 1)
    return Fail("ERROR: Test 2 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!");
  BootTest test = kTest2[p->device->IsBootloader() ? 1 : 0];
  // From firmware a failed reboot reads as b's.
  const std::string firmware_failed = WithPart(kCurrentCode[1].failure, v5 ? "COMM-FPGA " : "");
  if (!test.reboot_failed)
    test.reboot_failed = firmware_failed.c_str();
  if (!RunBootTest(p, test, 1, false))
    return false;
  Say("Seting up Firmware...");
  if (!p->Setup())
    return Fail("ERROR: Test 2 failed! Firmware Setup failed!");
  Say("Test 2 passed! Firmware Setup successful.\n");
  RevisionReport(p->device);
  return true;
}

} // namespace zynlegacy
