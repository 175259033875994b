// The zynupdater program as a function: main hands it the command line and
// how to ask the user; tests call it in-process on simulated boards.
#pragma once

#include "BoardLock.h"

#include "ZYNApi.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zynupdater {

class ZYNWrapper;
class FileParser;

// Where answers to prompts come from. Texts go to standard output, where
// the wrappers and readers print as well, so their order holds.
struct UpdaterConsole {
  std::FILE* in = stdin;
  bool is_terminal = false; // in is a terminal a person answers at
  // Where the board locks are (BoardLock.h); empty: the system's run-time
  // lock folder.
  std::string lock_folder;
};

// One run: the exit status (0, 1, 10, 246 for --has-spi without SPI, 255
// when the hand-off to the legacy program fails).
int UpdaterMain(int argc, char** argv, const UpdaterConsole& console);

// --- parts of a run, reachable for tests -----------------------------------

struct UpdaterOptions {
  int help = 0, version = 0, force = 0, forceop = 0, show_bundle = 0, list = 0, list_detailed = 0, identify = 0;
  int erase = 0, update = 0, verify = 0, verbose = 0, boot = 0, embeddedfile = 0;
  int device = -1, fpga = -1, image = -1, interface = 0;
  std::string file, dbfile;
  bool file_given = false, dbfile_given = false;
  int list_images = 0, list_sensors = 0, list_boot_status = 0, list_status = 0, list_calibration_blocks = 0;
  int list_faults = 0, clear_faults = 0, confirm_candidate_image = 0, has_spi = 0, show_memory_layout = 0;
  int set_default_image = -1, set_candidate_image = -1, set_reboot_method = -1;
  int sysman = 0, compute_hash = 0, reset = 0, hard_reset = 0, time = 0, pcie_only = 0, usb_only = 0;
  std::string imagedescr, imagerev, device_type, eepromcheckserial;
  bool imagedescr_given = false, imagerev_given = false, device_type_given = false, serial_given = false;
  int eepromhelp = 0, eepromcheck = 0, eepromlist = 0, eepromdump = 0, eepromwrite = 0, eeprompatch = 0;
  int eepromresetfcal = 0, eepromcheckfcal = 0, eepromsetfcal = 0, eepromtarget = 1;
  int dbgcmd = -1, size = -1, region = -1, log_level = -1;
};

// Fills options from the command line; false after printing why not.
bool ScanOptions(int argc, char** argv, UpdaterOptions* options);
// The long name of every option ScanOptions accepts.
std::vector<std::string> OptionNames();
// The combination rules; false after printing the first that fails.
bool ValidateOptions(const UpdaterOptions& options);

struct UpdaterSession {
  UpdaterSession();
  ~UpdaterSession();
  UpdaterSession(const UpdaterSession&) = delete;
  UpdaterSession& operator=(const UpdaterSession&) = delete;

  std::unique_ptr<ZYNWrapper> wrapper;
  std::unique_ptr<FileParser> reader;
  void* cu = nullptr;
  ZYNInfoListEntry* list = nullptr;
  unsigned int count = 0;
  int device_number = 0; // opened-device number of the target
  int list_index = -1;   // its 0-based position in the info list
  int fpga = -1;
  int interface = 2;
  std::string folder;
  std::string check_serial; // --eepromcheckserial, which dumps must match
  bool check_serial_given = false;
  // The factory EEPROM copies the check read, for the restore of the same run.
  struct FactoryCopy {
    std::vector<uint8_t> buffer;
    bool valid = false;
    uint32_t length = 0;
  };
  FactoryCopy factory[2]; // main board, daughter board
  // The target's lock is taken in this folder when it is opened; empty:
  // none is taken.
  std::string lock_folder;
  BoardLock lock;
};

bool GetUserDataFolder(UpdaterSession* session);
int OpenTargetDevice(UpdaterSession* session, int n);
int CreateWrapper(UpdaterSession* session, int image);
int SetupTargetDevice(UpdaterSession* session);
int ListDevices(UpdaterSession* session);
int ListDevicesDetailed(UpdaterSession* session);

// The image description a file path implies ("ZYN5-1CH-FW2HLX"); false
// when it names neither model.
bool DescriptionFromPath(const std::string& path, std::string* description);
// The revision after "_r" in the file's base name; false when there is none.
bool RevisionFromPath(const std::string& path, std::string* revision);

} // namespace zynupdater
