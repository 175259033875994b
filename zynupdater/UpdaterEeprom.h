// The EEPROM commands of zynupdater on the opened board: listing, dumps to
// image files, writing an image back, patching blocks, and the factory copy
// at address 16384. Target 1 is the main board, any other the daughter
// board; masks have bit 0 for the main board and bit 1 for the daughter
// board. Every command returns 0 or 1 after its message unless said.
#pragma once

#include "EepromFile.h"
#include "Updater.h"

#include <functional>

class ZYN;

namespace zynupdater {

int CheckEepromFamily(int product_id);
bool HasDaughterBoardEeprom(ZYN* device);
// The block at address: its length (0 for a zero length field) or -1.
int ReadEepromBlock(ZYN* device, int target, uint32_t address, uint8_t* buffer, uint32_t maximum);
int ReadEepromDirectory(UpdaterSession* session, int target, std::vector<EepromBlockRecord>* blocks);

int ListEepromBlocks(UpdaterSession* session, int target);
// file: the name to use, or null for the board's own; 3 when there is no
// directory at start.
int DumpEeprom(UpdaterSession* session, const char* file, int target, uint32_t start);
int DumpEeproms(UpdaterSession* session, int mask, int number, const char* file);
// force: a dump of the other EEPROM of a board is written all the same.
int WriteEepromFromFile(UpdaterSession* session, int target, const std::string& path, bool force = false);
// --eepromwrite as a whole: every file of the mask is checked against its
// EEPROM before the first byte is written, the main board's first.
int WriteEepromsFromFiles(UpdaterSession* session, int mask, const std::string& file, const std::string& dbfile,
                          bool force);
int PatchEeprom(UpdaterSession* session, int mask, const std::string& path);
int StoreFactoryCalibration(UpdaterSession* session, int target);
int CheckFactoryCalibration(UpdaterSession* session, int target);
// 2 for an empty mask.
int CheckFactoryCalibrations(UpdaterSession* session, int mask);
int RestoreFactoryCalibration(UpdaterSession* session, int target, const uint8_t* buffer, uint32_t length);
// --eepromsetfcal and --eepromresetfcal as a whole; confirm asks the user.
int SetFactoryCalibrations(UpdaterSession* session, int mask);
int ResetFactoryCalibrations(UpdaterSession* session, int mask, bool force, const std::function<bool()>& confirm);

} // namespace zynupdater
