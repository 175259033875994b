#include "LegacyMain.h"

#include "LegacyPass.h"
#include "UpdaterCommon.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZynMonitor.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace zynlegacy {

namespace {

constexpr const char* kEdition = "2023.1";
// More entries than the library ever lists is no listing.
constexpr unsigned kMaxEntries = 256;
constexpr size_t kMaxSerial = 31;

void Banner() {
  const std::string rule(67, '=');
  std::printf("%s\nZYNUpdater - ZYN Firmware Configuration Utility (%s)\n%s\n", rule.c_str(), kEdition, rule.c_str());
}

// The board the first pass of a repeat loop selected.
struct LoopGuard {
  bool set = false;
  std::string serial;
};

enum class Outcome {
  kDone,
  kFailed,
  kFailedUnlisted, // ends without the second listing
};

std::string SerialOf(ZYN* device) {
  const char* s = device->GetBoardSerialNumber();
  return s ? std::string(s, strnlen(s, kMaxSerial)) : std::string();
}

void PrintTime(const char* format, int64_t seconds) {
  const int64_t minutes = seconds / 60;
  std::printf(format, int(minutes), int(seconds - 60 * minutes));
}

void TimingReport(const PassTimes& t) {
  const int64_t preparation_end = t.erase_start >= 0 ? t.erase_start : t.tasks_end;
  PrintTime("INFO : Total elapsed time for process was %02d:%02d. [mm:ss]\n", t.tasks_end - t.start);
  PrintTime("       whereof preparation time was       %02d:%02d. [mm:ss]\n", preparation_end - t.selected);
  PrintTime("       whereof erase time was             %02d:%02d. [mm:ss]\n", t.erase);
  PrintTime("       whereof upload time was            %02d:%02d. [mm:ss]\n", t.upload);
  PrintTime("       whereof verification time was      %02d:%02d. [mm:ss]\n", t.verify);
}

// The selection of the board the commands run on.
Outcome Select(Pass& p, LoopGuard* guard) {
  const Letters& l = p.letters;
  int position = p.args.device;
  p.fpga = p.args.fpga;
  // The listings name every board themselves; the checks below run on the
  // first that opened.
  if (l.Any('l', 'L')) {
    p.fpga = 2;
    position = 1;
    for (unsigned i = 0; i < p.found; ++i)
      if (p.opened[i]) {
        position = int(i) + 1;
        break;
      }
  }
  if (p.found == 0) {
    Say("\nERROR: This task require a connected device.\nNo usable devices connected.\nExiting...");
    return Outcome::kFailed;
  }
  // A number is the board's list position, as in the device list file;
  // a busy board keeps its number.
  if (position < 1 || unsigned(position) > p.found) {
    std::printf("\nERROR: Device number %d does not exist. Please provide/choose a valid device number.\n", position);
    return Outcome::kFailed;
  }
  p.number = position;
  const int opened = p.opened[size_t(position - 1)];
  p.device = opened ? static_cast<ZYN*>(ZYNControlUnit_GetZYN(p.cu, opened)) : nullptr;
  if (!p.device) {
    Say("ERROR: Device interface could not be used.\nERROR: Device may be locked up by another running application.");
    std::string serial;
    int holder = 0;
    if (zynupdater::BoardLock::HolderOfNode(p.lock_folder, p.nodes[size_t(position - 1)], &serial, &holder))
      zynupdater::SayHeldBy(serial, holder);
    return Outcome::kFailed;
  }
  if (p.device->ValidateDll() != zyn::kDllIdentityWord || ZYNAPI_GetRevision() != unsigned(zyn::kLibraryRevision)) {
    Say("ERROR: This ZYNUpdater does not match the loaded ZYNAPI.");
    return Outcome::kFailedUnlisted;
  }
  if (l.Has('U') && !p.device->IsUSBDevice() && !p.device->IsUSB3Device()) {
    Say("ERROR: This device is not USB while forcing USB flag U has been specified.");
    return Outcome::kFailed;
  }
  if (l.Has('P') && !p.device->IsPCIeDevice()) {
    Say("ERROR: This device is not PCIe while forcing PCIe flag P has been specified.");
    return Outcome::kFailed;
  }
  // One updater per board, before anything is written: the listings only
  // read, and name every board.
  if (!l.Any('l', 'L')) {
    const std::string serial = zynupdater::SerialText(p.device->GetBoardSerialNumber());
    switch (p.lock.Take(p.lock_folder, serial, p.nodes[size_t(position - 1)])) {
    case zynupdater::BoardLock::Result::kTaken:
      break;
    case zynupdater::BoardLock::Result::kHeld:
      Say("ERROR: Device interface could not be used.\nERROR: Device may be locked up by another running application.");
      zynupdater::SayHeldBy(serial, p.lock.Holder());
      return Outcome::kFailed;
    case zynupdater::BoardLock::Result::kNoLock:
      std::printf("WARN : Board S/N %s could not be locked (%s: %s); another updater is not kept from it.\n",
                  serial.c_str(), p.lock.Path().c_str(), p.lock.Error().c_str());
      break;
    }
  }
  // A reboot can enumerate another board into the number: the repeats stay
  // on the board of the first pass.
  if (l.Has('n')) {
    const std::string serial = SerialOf(p.device);
    if (!guard->set) {
      guard->set = true;
      guard->serial = serial;
    } else if (guard->serial != serial) {
      std::printf("ERROR: Device number %d is now another board (serial %s, not %s).\n", position, serial.c_str(),
                  guard->serial.c_str());
      return Outcome::kFailed;
    }
  }
  return Outcome::kDone;
}

Outcome Commands(Pass& p) {
  const Letters& l = p.letters;
  // The first command whose letters are given ends the pass, in this order.
  static const struct {
    char letter, with;
    bool (*run)(Pass*);
  } kCommands[] = {
      {'m', 0, ChangeRebootMethod}, {'t', 'T', ToggleRunningCode}, {'b', 0, RebootPartition}, {'t', 0, TestPrimary},
      {'i', 0, Identify},           {'T', 0, TestSecondary},       {'l', 0, ListBrief},       {'L', 0, ListDetailed},
  };
  SetFlashLayout(&p);
  if (!p.partition_mode)
    BridgeSpiOff(&p);
  // The partition preparation runs after b, before the other commands.
  bool prepared = false;
  for (const auto& c : kCommands) {
    if (c.run == TestPrimary && p.partition_mode && !prepared) {
      prepared = true;
      if (!PartitionPreparation(&p))
        return Outcome::kFailed;
    }
    if (l.Has(c.letter) && (!c.with || l.Has(c.with)))
      return c.run(&p) ? Outcome::kDone : Outcome::kFailed;
  }
  if (!p.partition_mode && l.Has('d'))
    SpiStatus(&p, "INFO : SPI status = ");
  p.times.erase_start = p.Now();
  if (!FlashTasks(&p))
    return Outcome::kFailed;
  if (l.Has('E') && !DumpEeprom(&p))
    return Outcome::kFailed;
  if (l.Has('W') && !WriteEepromFromFile(&p))
    return Outcome::kFailed;
  if (!p.partition_mode && l.Has('d'))
    SpiStatus(&p, "INFO : SPI status:");
  p.times.tasks_end = p.Now();
  if (l.Has('c'))
    TimingReport(p.times);
  if (p.flash.uploaded && p.device->IsPCIeDevice())
    Say("INFO: PCIe/PXIe/MTCA devices need a full host system reboot to load firmware and get enumerated.");
  return Outcome::kDone;
}

// Validation, selection and commands of one pass after its listing.
Outcome RunPass(Pass& p, Letters* letters, Positional* args, int argc, char** argv, LoopGuard* guard) {
  if (!ScanLetters(argv[1], letters))
    return Outcome::kFailed;
  *args = ReadPositional(argc, argv, *letters);
  if (!ValidateLetters(*letters, *args, argc))
    return Outcome::kFailed;
  if (letters->Has('p')) {
    Say("INFO : Enabling failsafe partition update mode.");
    p.partition_mode = true;
  }
  if (letters->Any('q', 'Q'))
    Say("Errortrace for ZYNUpdater is not supported on Linux yet!");
  if (p.failed_opens) {
    Say("\nWARN : Failed to open interface to at least one device.");
    Say("WARN : Device may be locked up by another running application.");
    if (p.found < 2)
      Say("\nERROR:  As this is the only one device connected and it failed to open no device are updatable.");
  }
  if (letters->Has('r')) {
    std::printf("INFO : ZYNUpdater revision is %s.\n", kEdition);
    std::printf("INFO : ZYNAPI     revision is %08x.\n", unsigned(ZYNAPI_GetRevision()));
    return Outcome::kDone;
  }
  std::printf("Number of compatible ZYN devices found: %d \n", int(p.found));
  if (letters->Has('B')) {
    Say("INFO : Bitfile creation mode does not require a connected device.");
    return CreateBitfile(&p) ? Outcome::kDone : Outcome::kFailed;
  }
  const Outcome selected = Select(p, guard);
  if (selected != Outcome::kDone)
    return selected;
  p.times.selected = p.Now();
  return Commands(p);
}

int LetterCommands(int argc, char** argv, const LegacyConsole& console) {
  int status = 0;
  int repeat = 0;
  LoopGuard guard;
  for (bool first = true;; first = false) {
    if (!first)
      Banner();
    Letters letters;
    Positional args;
    Pass p(letters, args, console);
    p.times.start = p.Now();
    p.cu = CreateZYNControlUnit();
    if (argc < 2) {
      PrintUsage();
      break;
    }
    if (ZYNAPI_GetRevision() != unsigned(zyn::kLibraryRevision))
      std::printf("WARN : The loaded ZYNAPI (r%d) is not of the same revision as the ZYNUpdater (r%d) used.\n"
                  "         May cause unexpected behaviour, including application crashes.\n\n",
                  int(ZYNAPI_GetRevision()), zyn::kLibraryRevision);
    p.List();
    const Outcome outcome = RunPass(p, &letters, &args, argc, argv, &guard);
    if (p.device)
      FlashPassEnd(&p);
    if (outcome != Outcome::kDone) {
      // Whatever failed or was declined, the caller must not read it as
      // done: the device count is no success status here.
      if (outcome == Outcome::kFailed && !letters.Any('u', 'v', 's')) {
        const unsigned before = p.found;
        ZYNInfoListEntry* list = nullptr;
        unsigned count = 0;
        if (ZYNControlUnit_ListDevices(p.cu, &list, &count) && before == 0 && count > 0) {
          Say("WARN : Connected device detected before exiting!");
          Say("WARN : Please re-run to update device list correctly!");
        }
      }
      status = -1;
      if (letters.Has('n'))
        std::printf("Failed at repeat counter %d", repeat);
      break;
    }
    for (unsigned i = 0; i < p.found; ++i)
      ZYNControlUnit_CloseDevice(p.cu, int(i));
    status = int(p.found);
    if (!letters.Has('n'))
      break;
    ++repeat;
    std::printf("INFO : Repeat counter: %d\n", repeat);
    if (repeat >= args.repeats)
      break;
  }
  // Ended, so that whatever a caller adds after it starts a line of its own.
  std::printf("\nINFO : Finished\n");
  std::fflush(stdout);
  return status;
}

} // namespace

Pass::~Pass() {
  if (cu)
    DeleteZYNControlUnit(cu);
}

unsigned Pass::List() {
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  if (!ZYNControlUnit_ListDevices(cu, &list, &count) || count > kMaxEntries)
    count = 0;
  found = count;
  opened.assign(count, 0);
  nodes.assign(count, std::string());
  for (unsigned i = 0; i < count; ++i)
    nodes[i].assign(list[i].device_node, strnlen(list[i].device_node, sizeof list[i].device_node));
  failed_opens = 0;
  // A fresh control unit numbers opened devices in the order they open.
  int next = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (ZYNControlUnit_OpenDeviceInterface(cu, int(i)))
      opened[i] = ++next;
    else
      ++failed_opens;
  }
  return count;
}

bool Pass::Setup() { return ZYNControlUnit_SetupDevice(cu, number - 1) != 0; }

int64_t Pass::Now() const { return console.seconds ? console.seconds() : int64_t(std::time(nullptr)); }

int LegacyMain(int argc, char** argv, uint16_t monitorPort) {
  return LegacyMain(argc, argv, monitorPort, LegacyConsole());
}

int LegacyMain(int argc, char** argv, uint16_t monitorPort, const LegacyConsole& console) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Banner();
  if (argc >= 2 && std::strcmp(argv[1], "zynmon") == 0) {
    // The client table alone is large.
    auto state = std::make_unique<zynmon::MonitorState>();
    return zynmon::ZynmonMode(argc, argv, monitorPort, *state);
  }
  return LetterCommands(argc, argv, console);
}

} // namespace zynlegacy
