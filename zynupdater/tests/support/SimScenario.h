// The board scenario of a simulation twin: a folder holding scenario.txt,
// one board per line in list order (USB 2.0, then PCIe, then USB 3 boards),
//
//   <profile> [busy (USB only)] [busy_stuck] [key=value ...]
//
// (profiles: V5Pcie V5Usb2 V6Pcie V6Usb2 V6Usb3 Zyn21Usb2 Zyn5Usb3 Zyn6Pcie
// Zyn5ConManUsb3 Zyn5ConManPcie; keys: type, family, fpgas, sysman, lite,
// bootloader, serial, fail_request, fail_count, fail_usb_request,
// eeprom_fail_read, eeprom_fail_write, eeprom_power_cut, no_daughter_board,
// stall_write=<n>, stall_erase=<n>, stall_eeprom_write=<n> and
// stall_read=<n> (the n-th flash write or erase, EEPROM byte write or USB
// flash read-back chunk waits,
// the output so far written out and "simulation twin: a write is held" on
// standard error, for a signal: one the program does not
// catch ends it there, one it takes to stop the write lets the held one
// land, as a board finishes the page it was sent);
// secondary_bootloader, primary_empty, secondary_empty, setup_boots_firmware,
// usb_flash_id, spi_flash_id,
// dll=<word>, and reenumerate for a USB board that moves behind the others
// with each reboot; with a configuration manager also conman_minor,
// usb_minor, spi_minor, controller_unreadable, erase_never_ends,
// conman_fail_i2c=<request> or conman_fail_spi=<command> with
// conman_fail_nth=<n> before it), and per board n (from 1) its
// contents: board<n>.flash1, board<n>.flash2, board<n>.eeprom and
// board<n>.dbeeprom (erased when missing). Each erase and write lands in
// them as it lands on the board, so a run ended by a signal leaves them as
// a board would be left; after a run the twin writes back those of the
// boards it erased, wrote or rebooted (or whose files were missing)
// (board<n>.dbeeprom only when written or given; board<n>.conman, the
// configuration manager's metadata, nonvolatile data and design, on boards
// that have one, also kept after each change) with board<n>.log, the
// erases and writes, and board<n>.eeprom.log, one line per EEPROM write
// ("mb|db <address> <byte>[ failed]"), and board<n>.reboot.log, the images
// rebooted (2: the ALG FPGA's primary), one a line.
// Boards with a system manager (ConfigurationManager, Zyn43, Zyn47; keys
// minor, largest, digest_mismatch) are counted apart: system manager k
// keeps sm<k>.metadata, sm<k>.flash, sm<k>.host and sm<k>.firmware, written
// back after a run only.
#pragma once

#include "SimRig.h"

#include <functional>
#include <map>
#include <string>

namespace zynupdater_test {

// Loads the scenario's boards into the rig; false with the reason.
bool LoadScenario(const std::string& folder, SimRig* rig, std::string* error);
// Writes every board's contents and log back; false with the reason.
bool SaveScenario(const std::string& folder, SimRig& rig, std::string* error);
// What the folder's boards hold (every file but the logs and the board
// list), by file name: to compare before and after a run.
std::map<std::string, std::string> ScenarioContents(const std::string& folder);

// A twin's main: the scenario named by ZYN_SIM_SCENARIO on the fake buses
// (ZYN_SIM_MONITOR_PORT, when set, the trace monitor's loopback port;
// ZYN_SIM_FILE_SIZE_LIMIT, when set, the bytes the program's own files may
// grow to, as a full disk), a clock that jumps on every sleep, the entry run with the arguments as
// given, the boards saved back; the entry's status.
// While the boards are loaded and while they are saved, the twin holds a
// lock on scenario.txt (shared, then exclusive), so twins run at once on one
// scenario, as two programs on one board, never read a half-saved board.
// Its PCIe boards' nodes lock as one node would across the twins of the
// scenario (files in ScenarioLockFolder()).
int RunSimTwin(int argc, char** argv, const std::function<int(int, char**)>& entry);

// The board-lock folder of the twins of ZYN_SIM_SCENARIO: "<folder>.locks"
// beside it, made on first use, so the twins of one scenario meet there and
// no other program's do; empty without a scenario.
std::string ScenarioLockFolder();
// The board-lock folder a twin gives its program: ZYN_SIM_LOCK_FOLDER when
// set (a program with a lock folder of its own, whose updater lock another
// twin's never meets), else ScenarioLockFolder().
std::string ProgramLockFolder();

} // namespace zynupdater_test
