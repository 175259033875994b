// One pass of the letter commands (the repeat loop runs several): its
// control unit, the listing it made, the selected board and the commands
// that run on it. Internal to the program.
#pragma once

#include "BoardLock.h"
#include "LegacyMain.h"
#include "LegacyMcs.h"
#include "LetterCommands.h"

#include <cstdint>
#include <string>
#include <vector>

class ZYN;

namespace zynlegacy {

struct PassTimes {
  int64_t start = 0, selected = 0, erase_start = -1, tasks_end = 0;
  int64_t erase = 0, upload = 0, verify = 0;
};

// The flash letters' state for the selected board (see LegacyFlash.cpp).
struct FlashState {
  McsFile file;
  uint32_t start_page = 0, page_size = 256, secondary_start = 5242880;
  // e and o as the partition-mode adjustments leave them.
  bool erase = false, override_boot = false;
  bool spi_on = false; // this pass switched the bridge's SPI on
  bool uploaded = false;
  // Worked out once before the first erase, and taken by the check, the
  // erases and the upload alike: the bytes the upload writes, [start, end),
  // and the sectors each partition-mode erase clears (first > last: none).
  struct Reach {
    uint64_t start = 0, end = 0;
    uint64_t primary_first = 1, primary_last = 0;
    uint64_t secondary_first = 1, secondary_last = 0;
  } reach;
};

struct Pass {
  Pass(const Letters& l, const Positional& a, const LegacyConsole& c)
      : letters(l), args(a), console(c),
        lock_folder(c.lock_folder.empty() ? zynupdater::SystemLockFolder() : c.lock_folder) {}
  ~Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  const Letters& letters;
  const Positional& args;
  const LegacyConsole& console;
  const std::string lock_folder; // of the board locks

  void* cu = nullptr;
  // The listing: its count, and per list position the opened-device
  // number of the entry (0 when it did not open).
  unsigned found = 0;
  std::vector<int> opened;
  std::vector<std::string> nodes; // per list position: its device node, if any
  unsigned failed_opens = 0;

  // The selection: the list position (1-based), its device, its serial.
  ZYN* device = nullptr;
  int number = 0;
  int fpga = 0;
  bool partition_mode = false;
  std::string serial = "NOT_READ";
  PassTimes times;
  FlashState flash;
  zynupdater::BoardLock lock; // the selected board's, for the pass

  // Lists and opens every entry; the count found.
  unsigned List();
  // Sets the selected board up (its open sequence); false when it fails.
  bool Setup();
  int64_t Now() const;
};

// Commands on the selected board; each returns false after its message.
bool ChangeRebootMethod(Pass* p);
bool ToggleRunningCode(Pass* p);
bool RebootPartition(Pass* p);
bool TestPrimary(Pass* p);
bool TestSecondary(Pass* p);
bool Identify(Pass* p);
bool ListBrief(Pass* p);
bool ListDetailed(Pass* p);
bool DumpEeprom(Pass* p);
bool WriteEepromFromFile(Pass* p);

// The flash letters, in the command order: page size and secondary start
// at selection, the partition preparation, then the tasks; the pass's end
// switches the bridge's SPI off again. Each returns false after its message
// (a declined question included).
void SetFlashLayout(Pass* p);
void BridgeSpiOff(Pass* p);
bool PartitionPreparation(Pass* p);
bool FlashTasks(Pass* p);
void FlashPassEnd(Pass* p);
void SpiStatus(Pass* p, const char* head);
bool CreateBitfile(Pass* p);

// y after blanks; end of input is no.
bool Confirmed(std::FILE* in, const char* question);

// The reboot to partition 0 or 1 (the ALG FPGA of a Virtex-5 board only
// has its primary image).
bool RebootTo(Pass* p, unsigned partition);
void RevisionReport(ZYN* device);
bool IsVirtex5Type(int type);
unsigned FamilyOf(ZYN* device);
// Says text; false.
bool Fail(const char* text);

} // namespace zynlegacy
