// The letters l, L and i: the listings with the device list file, and the
// identity of one board.
#include "LegacyPass.h"
#include "UpdaterCommon.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cstring>
#include <string>

namespace zynlegacy {

using zynupdater::ListedInterface;

namespace {

void Rule(char c, size_t width) { std::printf("%s\n", std::string(width, c).c_str()); }

std::string FamilyText(ZYN* device) {
  const unsigned family = FamilyOf(device);
  if (family == 5 || family == 6)
    return "V" + std::to_string(family);
  if (family == 7)
    return "K7";
  return {};
}

std::string PcieText(ZYN* device) {
  char text[32];
  std::snprintf(text, sizeof text, "P*Ie x%02dg%02d", device->GetPCIeLinkWidth(), device->GetPCIeLinkRate());
  return text;
}

ListedInterface InterfaceOf(ZYN* device) {
  return zynupdater::ListedInterfaceOf(device->IsUSBDevice(), device->IsUSB3Device(), device->IsPCIeLiteDevice());
}

const char* Text(const char* s) { return s ? s : ""; }

std::string ModelName(ZYN* device) { return zynupdater::ProductName(device->GetProductID()); }

void BusyLine(int number) { std::printf(" %d\tDevice is busy.\n\n", number); }

// The opened device at a list position; null for a busy board.
ZYN* DeviceAt(Pass* p, unsigned position) {
  const int n = p->opened[position - 1];
  return n ? static_cast<ZYN*>(ZYNControlUnit_GetZYN(p->cu, n)) : nullptr;
}

// The FPGA part of a board: text, speed grade and temperature grade; false
// when any of them cannot be read.
struct FpgaType {
  char part[64] = {};
  unsigned speed = 0;
  char grade = '?';
};
bool ReadFpgaType(ZYN* device, unsigned fpga, FpgaType* t) {
  const bool ok = device->GetFPGApart(fpga, t->part) && device->GetFPGASpeedGrade(fpga, &t->speed) &&
                  device->GetFPGATempGrade(fpga, &t->grade);
  t->part[sizeof t->part - 1] = '\0';
  return ok;
}

const int* Words(ZYN* device) {
  static const int kNone[6] = {};
  const int* w = device->GetRevision();
  return w ? w : kNone;
}

// The family part of L for one board; *type_failed keeps later boards
// from asking again once a type could not be read.
void DetailedFamily(ZYN* d, bool* type_failed) {
  const unsigned family = FamilyOf(d);
  FpgaType t;
  if (family == 7 || family == 6) {
    std::puts("\nFPGA");
    if (!*type_failed && ReadFpgaType(d, 1, &t))
      std::printf(family == 7 ? " Type:                    %s-%d (%c-grade)\n"
                              : " Type:                    XC6V%s-%d (%c-grade)\n",
                  t.part, int(t.speed), t.grade);
    else {
      *type_failed = true;
      std::puts(" Type:                    (Failed to read FPGA type)");
    }
    std::printf(" Firmware revision:       %u\n", unsigned(Words(d)[0]));
    if (family == 6)
      std::printf(" Firmware P/N:            %s | %s   (NGC | UL)\n", Text(d->GetNGCPartNumber()),
                  Text(d->GetUserLogicPartNumber()));
  } else if (family == 5) {
    const char* names[2] = {"\nFPGA 1 (Algorithm - ALG)", "\nFPGA 2 (Communications - COMM)"};
    for (unsigned fpga = 1; fpga <= 2; ++fpga) {
      std::puts(names[fpga - 1]);
      if (!*type_failed && ReadFpgaType(d, fpga, &t))
        std::printf(" Type:              XC5V%s\n", t.part);
      else {
        *type_failed = true;
        std::puts(" Type:              (Failed to read)");
      }
      std::printf(" Firmware revision: %u\n", unsigned(Words(d)[fpga == 1 ? 3 : 0]));
    }
    std::printf(" Firmware P/N:      %s | %s   (NGC | UL)\n", Text(d->GetNGCPartNumber()),
                Text(d->GetUserLogicPartNumber()));
  } else if (family == 1) {
    std::printf(" Firmware revision:       %u\n", unsigned(Words(d)[0]));
    std::printf(" Hardware revision:       %u\n", unsigned(Words(d)[3]));
  }
}

} // namespace

bool ListBrief(Pass* p) {
  zynupdater::DeviceListFile file;
  file.Open(zynupdater::UserDataFolder());
  Say("INFO : This list mode only shows the information that is available without");
  Say("       accessing the product firmware. Use 'L' flag for a detailed list.");
  std::printf(" \nDev\tVID \tPID \tHWIF%-12s Name%-12s Family   FPGAs\n", "", "");
  Rule('-', 72);
  for (unsigned position = 1; position <= p->found; ++position) {
    ZYN* d = DeviceAt(p, position);
    if (!d) {
      BusyLine(int(position));
      continue;
    }
    const ListedInterface kind = InterfaceOf(d);
    const std::string name = ModelName(d);
    const std::string hwif = kind == ListedInterface::kPcie ? PcieText(d) : zynupdater::ListedInterfaceText(kind);
    std::printf(" %d\t%04X\t%04X\t%-16s %-16s %-6s   %d\n\n", int(position),
                unsigned(d->IsUSBDevice() ? zyn::kUsbVendorId : zynupdater::kPciVendorId), unsigned(d->GetProductID()),
                hwif.c_str(), name.c_str(), kind == ListedInterface::kPcieLite ? "Ext" : FamilyText(d).c_str(),
                d->GetNofFPGAs());
    file.Add(int(position), name, kind, zynupdater::SerialText(d->GetBoardSerialNumber()));
  }
  return true;
}

bool ListDetailed(Pass* p) {
  zynupdater::DeviceListFile file;
  file.Open(zynupdater::UserDataFolder(), "ERROR: Failed to open device list file %s\n");
  std::fputs("\n", stdout);
  bool type_failed = false;
  for (unsigned position = 1; position <= p->found; ++position) {
    std::printf("--- Device: %3d -----------------------------------------------------------\n", int(position));
    const bool busy = p->opened[position - 1] == 0;
    ZYN* d = busy ? nullptr : DeviceAt(p, position);
    if (!d || !ZYNControlUnit_SetupDevice(p->cu, int(position) - 1)) {
      std::puts("Failed to open interface.");
      Rule('-', 75);
      // A busy board is passed over; one that opened and cannot be set up
      // ends the listing.
      if (busy)
        continue;
      break;
    }
    const std::string name = ModelName(d);
    std::printf("Digitizer:          %s\n", name.c_str());
    std::printf("Serial no:          %s\n", Text(d->GetBoardSerialNumber()));
    static const char* const kInterfaceLines[] = {"Hardware interface: USB", "Hardware interface: USB3",
                                                  "Hardware interface: PCI express Lite",
                                                  "Hardware interface: PCI express"};
    const ListedInterface kind = InterfaceOf(d);
    std::puts(kInterfaceLines[int(kind)]);
    file.Add(int(position), name, kind, zynupdater::SerialText(d->GetBoardSerialNumber()));
    DetailedFamily(d, &type_failed);
    Rule('-', 75);
    std::fputs("\n", stdout);
  }
  return true;
}

bool Identify(Pass* p) {
  ZYN* d = p->device;
  std::printf("\nShowing Device #: %d\n\n", p->number);
  std::printf(" VID \tPID \tHWIF%-12s Name%-12s Family   FPGAs\n", "", "");
  Rule('-', 64);
  const bool usb = d->IsUSBDevice() || d->IsUSB3Device();
  const std::string hwif = d->IsUSBDevice() ? "USB" : d->IsUSB3Device() ? "USB3" : PcieText(d);
  std::printf(" %04X\t%04X\t%-16s %-16s %-6s   %d\n", unsigned(usb ? zyn::kUsbVendorId : zynupdater::kPciVendorId),
              unsigned(d->GetProductID()), hwif.c_str(), ModelName(d).c_str(), FamilyText(d).c_str(), d->GetNofFPGAs());
  if (FamilyOf(d) == 7 && !p->Setup()) {
    Say("ERROR: Setting up device failed.");
    return false;
  }
  const int revision = int(ZYNAPI_GetRevision());
  if (Words(d)[0] != 0) {
    std::printf(d->IsBootloader() ? "\nRunning code identified as BOOTLOADER. Using ZYNAPI Revision: %d.\n\n"
                                  : "\nRunning code identified as FIRMWARE. Using ZYNAPI Revision: %d.\n\n",
                revision);
    RevisionReport(d);
    d->Blink();
  } else {
    std::printf("\nWARN : Cannot identify current running code. Bootloader or Firmware missing?\nUsing ZYNAPI "
                "Revision: %d.\n\n",
                revision);
    RevisionReport(d);
  }
  return true;
}

} // namespace zynlegacy
