#include "UpdaterEeprom.h"

#include "ZYN.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <cstring>

namespace zynupdater {

namespace ee = zyn::eeprom;

namespace {

void Line(const char* text) { std::printf("%s\n", text); }

ZYN* Device(UpdaterSession* s) { return static_cast<ZYN*>(ZYNControlUnit_GetZYN(s->cu, s->device_number)); }

const char* ListName(int target) { return target == 1 ? "" : "DB "; }
const char* CopyName(int target) { return target == 1 ? "" : "DB"; }

int ReadEepromByte(ZYN* device, int target, uint32_t address, uint8_t* byte) {
  const int value = target == 1 ? device->ReadEEPROM(address) : device->ReadEEPROMDB(address);
  if (value < 0 || value > 0xFF)
    return 1;
  *byte = uint8_t(value);
  return 0;
}

int WriteEepromByte(ZYN* device, int target, uint32_t address, uint8_t byte) {
  const int ok = target == 1 ? device->WriteEEPROM(address, byte, zyn::kEepromWriteGuard)
                             : device->WriteEEPROMDB(address, byte, zyn::kEepromWriteGuard);
  return ok != 0 ? 0 : 1;
}

EepromByteReader Reader(ZYN* device, int target) {
  return
      [device, target](uint32_t address, uint8_t* byte) { return ReadEepromByte(device, target, address, byte) == 0; };
}

bool ReadBytes(ZYN* device, int target, uint32_t address, uint8_t* to, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (ReadEepromByte(device, target, address + i, to + i) != 0)
      return false;
  return true;
}

bool IsTag(const uint8_t* block, const char* tag) { return std::memcmp(block + ee::kTagAt, tag, ee::kTagSize) == 0; }

// Bytes 0 to 3 read, and are not "0001": a blank directory, or one whose
// write was cut (a write clears them first and puts them back last).
bool DirectoryCut(ZYN* device, int target) {
  uint8_t version[4];
  return ReadBytes(device, target, 0, version, 4) && !ee::IsMapVersion(version);
}

const char* ResetCommand(int target) {
  return target == 1 ? "--eepromresetfcal --force" : "--eepromresetfcal --eepromtarget=2 --force";
}

void TellCutDirectory(int target) {
  std::printf("ERROR: The %sEEPROM directory is blank or cut. Writing this board's dump back with --eepromwrite "
              "restores it with its user calibration; %s restores the factory copy and loses all user calibration "
              "data.\n",
              ListName(target), ResetCommand(target));
}

// The factory copy at 16384 as a block list, when it is a sound directory
// that names a serial; a write of the directory window never touches it.
bool FactoryIdentity(ZYN* device, int target, std::vector<EepromBlockRecord>* blocks, std::string* serial,
                     bool* sound) {
  const EepromByteReader copy = [device, target](uint32_t address, uint8_t* byte) {
    return ReadEepromByte(device, target, kEepromFactoryAddress + address, byte) == 0;
  };
  uint8_t version[4];
  *sound = false;
  if (!ReadBytes(device, target, kEepromFactoryAddress, version, 4) || !ee::IsMapVersion(version) ||
      ReadEepromDirectoryWith(copy, blocks) != 0)
    return false;
  const std::vector<uint8_t> bytes = EepromDirectoryBytes(*blocks);
  *sound = ValidateEepromDirectory(bytes.data(), bytes.size(), true) == 0;
  return *sound && ImageBasicSerial(bytes, serial) && !serial->empty();
}

// The directory a dump is checked against before it is written: the
// board's own, or the factory copy's where the own one is blank or cut, so
// that a write cut by a power loss can be repeated with the same dump.
int IdentityDirectory(UpdaterSession* s, ZYN* device, int target, std::vector<EepromBlockRecord>* blocks) {
  if (!DirectoryCut(device, target)) {
    if (ReadEepromDirectory(s, target, blocks) == 0)
      return 0;
    Line("ERROR: Failed to get serial number from digitizer");
    return 1;
  }
  std::string serial;
  bool sound = false;
  if (FactoryIdentity(device, target, blocks, &serial, &sound)) {
    std::printf("INFO: The %sEEPROM directory is blank or cut; the serial number %s is taken from its factory "
                "copy.\n",
                ListName(target), serial.c_str());
    return 0;
  }
  blocks->clear();
  Line("ERROR: Failed to get serial number from digitizer");
  std::printf("ERROR: The %sEEPROM directory is blank or cut and no factory copy names the board's serial number, "
              "so no dump can be checked against this board.\n",
              ListName(target));
  if (sound)
    std::printf("ERROR: %s writes the factory copy back; all user calibration data is lost.\n", ResetCommand(target));
  else
    Line("ERROR: The board holds no sound factory copy either: no command of ZYNUpdater can restore this EEPROM; "
         "it has to be rewritten at the factory.");
  return 1;
}

// Writes a directory window at base: its map version is made invalid
// first and written last, so an interrupted write leaves a directory that
// reads as invalid. at: the address of a failing write.
bool WriteDirectory(ZYN* device, int target, uint32_t base, const uint8_t* bytes, uint32_t length, uint32_t* at) {
  const uint32_t version = std::min<uint32_t>(4, length);
  for (uint32_t i = 0; i < version; ++i)
    if (WriteEepromByte(device, target, base + i, 0xFF) != 0)
      return *at = base + i, false;
  for (uint32_t i = version; i < length; ++i)
    if (WriteEepromByte(device, target, base + i, bytes[i]) != 0)
      return *at = base + i, false;
  for (uint32_t i = 0; i < version; ++i)
    if (WriteEepromByte(device, target, base + i, bytes[i]) != 0)
      return *at = base + i, false;
  return true;
}

// Walks a directory window at base into buffer (16384 bytes) up to and
// including LAST; its length, or 0 when a read fails, a block is damaged or
// the walk passes the window without LAST.
uint32_t ReadWindow(ZYN* device, int target, uint32_t base, uint8_t* buffer) {
  uint32_t offset = ee::kFirstBlock;
  while (offset <= ee::kWindowEnd) {
    const int length = ReadEepromBlock(device, target, base + offset, buffer + offset, kEepromWindowSize - offset);
    if (length <= 0)
      return 0;
    const bool last = IsTag(buffer + offset, ee::kTagLast);
    offset += uint32_t(length);
    if (last)
      return offset <= ee::kWindowEnd ? offset : 0;
  }
  return 0;
}

// A dump name given with --file serves the first dump of a run; later ones
// are named as the calibration utility looks for them beside it: the
// suffix and "_dump" before the extension, so "X_eeprom_dump.hex" gives
// "X_eeprom_fcal_dump.hex" and "X.hex" gives "X_fcal_dump.hex".
std::string Suffixed(const std::string& name, const std::string& suffix) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot != 0;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  const std::string dump = "_dump";
  if (stem.size() > dump.size() && stem.compare(stem.size() - dump.size(), dump.size(), dump) == 0)
    stem.resize(stem.size() - dump.size());
  return stem + suffix + dump + extension;
}

} // namespace

int CheckEepromFamily(int product_id) {
  static const int kSupported[] = {32, 35, 38, 49};
  for (int id : kSupported)
    if (id == product_id)
      return 0;
  Line("ERROR: Function only supported for ZYN21/ZYN5/ZYN6/ZYN4 Series.");
  return 1;
}

namespace {
int CheckFamily(UpdaterSession* s) {
  ZYN* device = Device(s);
  return CheckEepromFamily(device ? device->GetProductID() : 0);
}
} // namespace

bool HasDaughterBoardEeprom(ZYN* device) { return device && device->ReadEEPROMDB(0) != -1; }

int ReadEepromBlock(ZYN* device, int target, uint32_t address, uint8_t* buffer, uint32_t maximum) {
  return ReadEepromBlockWith(Reader(device, target), address, buffer, maximum);
}

int ReadEepromDirectory(UpdaterSession* s, int target, std::vector<EepromBlockRecord>* blocks) {
  blocks->clear();
  ZYN* device = Device(s);
  if (!device)
    return 1;
  return ReadEepromDirectoryWith(Reader(device, target), blocks);
}

int ListEepromBlocks(UpdaterSession* s, int target) {
  if (CheckFamily(s) != 0)
    return 1;
  if (!Device(s)) {
    Line("ERROR: Failed to open ZYN.");
    return 1;
  }
  std::printf("INFO: Reading %sEEPROM from device...\n", ListName(target));
  std::vector<EepromBlockRecord> blocks;
  if (ReadEepromDirectory(s, target, &blocks) != 0) {
    std::printf("ERROR: Failed to cache %sEEPROM data from digitizer.\n", ListName(target));
    if (DirectoryCut(Device(s), target))
      TellCutDirectory(target);
    return 1;
  }
  if (blocks.empty() || std::memcmp(blocks.back().tag, ee::kTagLast, ee::kTagSize) != 0) {
    std::printf("ERROR: Failed to list %sEEPROM due to invalid content.\n", ListName(target));
    return 1;
  }
  uint32_t total = ee::kFirstBlock;
  for (const EepromBlockRecord& b : blocks) {
    std::printf("INFO: Found EEPROM block %8s (length %5u bytes) VER=%.4s ", b.tag, b.length,
                reinterpret_cast<const char*>(b.data.data() + ee::kRevisionAt));
    Line(b.data[ee::kMarkerAt] == ee::kMarker ? "VALID" : "INVALID!");
    total += b.length;
  }
  std::printf("INFO: Total EEPROM size is %6u bytes.\n", total);
  std::printf("INFO: Successfully listed %sEEPROM blocks.\n", ListName(target));
  return 0;
}

int DumpEeprom(UpdaterSession* s, const char* file, int target, uint32_t start) {
  if (CheckFamily(s) != 0)
    return 1;
  Line("INFO: Dumping EEPROM contents to file");
  if (start != 0)
    std::printf("INFO: Reading EEPROM from non-standard start address %08u.\n", start);
  ZYN* device = Device(s);
  if (!device) {
    Line("ERROR: Failed to connect to ZYN");
    return 1;
  }
  std::vector<uint8_t> plain(kEepromWindowSize);
  if (!ReadBytes(device, target, start, plain.data(), ee::kFirstBlock)) {
    Line("ERROR: Reading EEPROM failed.");
    return 1;
  }
  if (!ee::IsMapVersion(plain.data())) {
    Line(start != 0 ? "INFO: EEPROM storage of factory cal not available."
                    : "ERROR: EEPROM version is not compatible with current ZYNUpdater");
    if (start == 0)
      TellCutDirectory(target);
    return 3;
  }
  const uint32_t length = ReadWindow(device, target, start, plain.data());
  if (length == 0)
    return 1;
  plain.resize(length);
  std::string serial;
  ImageBasicSerial(plain, &serial);
  if (s->check_serial_given) {
    const std::string given = s->check_serial.substr(0, kEepromSerialSize);
    if (given != serial) {
      std::printf("ERROR: Verification of argument serial number failed. Targeting %s but getting %s\n",
                  given.c_str(), serial.c_str());
      return 1;
    }
    std::printf("INFO: Verification of serial number %s OK.\n", serial.c_str());
  }
  std::string name;
  if (file) {
    name = file;
  } else {
    // A daughter board names its dump after the board it serves.
    const std::string& named = target != 1 && !s->check_serial.empty() ? s->check_serial : serial;
    name = SafeFileNamePart(named.substr(0, kEepromSerialSize)) + "_eeprom" + (target != 1 ? "_db" : "") +
           (start != 0 ? "_fcal" : "") + "_dump.hex";
  }
  if (!WriteEepromFile(name, kEepromImageVersion, serial, plain)) {
    std::printf("ERROR: Failed to open file %s.\n", name.c_str());
    Line("ERROR: Failed to write EEPROM dump file");
    return 1;
  }
  Line("INFO: Verifying EEPROM file contents");
  std::vector<uint8_t> back;
  EepromFileHeader header;
  if (ReadEepromImageFile(name, &back, &header) != 0) {
    std::printf("ERROR: Failed to read EEPROM file: %s.\n", name.c_str());
    return 1;
  }
  ScrambleEepromData(back.data(), back.data(), back.size());
  if (CheckEepromImage(back, header) != 0) {
    Line("ERROR: Verification unsuccessful. EEPROM file may be corrupted. Aborting. ");
    return 1;
  }
  Line("INFO: Verification successful");
  std::printf("INFO: EEPROM written to %s successfully\n", name.c_str());
  return 0;
}

int DumpEeproms(UpdaterSession* s, int mask, int number, const char* file) {
  bool named = false; // the --file name has been used
  const auto dump = [&](int target, uint32_t start, const char* suffix) {
    std::string name;
    if (file)
      name = named ? Suffixed(file, suffix) : std::string(file);
    const int result = DumpEeprom(s, file ? name.c_str() : nullptr, target, start);
    named = named || result == 0;
    return result;
  };
  if (mask & 1) {
    if (int r = dump(1, 0, ""))
      return r;
  }
  if (number > 1) {
    const int r = dump(1, kEepromFactoryAddress, "_fcal");
    if (r != 0 && r != 3)
      return r;
  }
  if (mask & 2) {
    if (!HasDaughterBoardEeprom(Device(s)))
      return 0;
    const bool given = s->check_serial_given;
    s->check_serial_given = false;
    int r = dump(2, 0, "_db");
    if (r == 0 && number > 1) {
      r = dump(2, kEepromFactoryAddress, "_db_fcal");
      r = r == 3 ? 0 : r;
    }
    s->check_serial_given = given;
    return r;
  }
  return 0;
}

int WriteEepromFromFile(UpdaterSession* s, int target, const std::string& path) {
  if (CheckFamily(s) != 0)
    return 1;
  ZYN* device = Device(s);
  if (!device) {
    Line("ERROR: Failed to open ZYN");
    return 1;
  }
  std::vector<EepromBlockRecord> blocks;
  if (IdentityDirectory(s, device, target, &blocks) != 0)
    return 1;
  std::vector<uint8_t> payload;
  EepromFileHeader header;
  if (ReadEepromImageFile(path, &payload, &header) != 0) {
    std::printf("ERROR: Failed to read EEPROM file: %s.\n", path.c_str());
    return 1;
  }
  if (MatchBasicSerial(blocks, header.serial) != 0) {
    Line("ERROR: Mismatch between digitizer and file serial number");
    return 1;
  }
  ScrambleEepromData(payload.data(), payload.data(), payload.size());
  Line("INFO: Verifying EEPROM file contents");
  if (CheckEepromImage(payload, header) != 0) {
    Line("ERROR: Verification unsuccessful EEPROM file may be corrupted. Aborting. ");
    return 1;
  }
  // The checksum leaves the header's serial uncovered: the payload's own
  // must name the board as well.
  std::string own;
  if (!ImageBasicSerial(payload, &own) || MatchBasicSerial(blocks, own) != 0) {
    Line("ERROR: Mismatch between digitizer and file serial number");
    return 1;
  }
  Line("INFO: Verification successful");
  Line("INFO: Updating EEPROM, please wait");
  uint32_t at = 0;
  if (!WriteDirectory(device, target, 0, payload.data(), header.payload_length, &at)) {
    Line("ERROR: Failed to update EEPROM. Contents may be corrupted.");
    std::printf("ERROR: The %sEEPROM directory may now read as invalid. The same command writes this dump again, "
                "checked against the board's factory copy where it holds one.\n",
                ListName(target));
    return 1;
  }
  Line("INFO: Successfully updated EEPROM");
  return 0;
}

int PatchEeprom(UpdaterSession* s, int mask, const std::string& path) {
  if (mask != 1 && mask != 2) {
    Line("ERROR: Patching can only address one EEPROM at a time. (MB=1, DB=2)");
    return 1;
  }
  if (CheckFamily(s) != 0)
    return 1;
  std::printf("INFO: Patching EEPROM with %s\n", path.c_str());
  EepromFileHeader header;
  std::vector<EepromBlockRecord> patch;
  if (ReadEepromPatchFile(path, &header, &patch) != 0) {
    std::printf("ERROR: Failed to read EEPROM patch file %s\n", path.c_str());
    return 1;
  }
  std::vector<EepromBlockRecord> directory;
  if (ReadEepromDirectory(s, mask, &directory) != 0) {
    Line("ERROR: Failed to read EEPROM");
    if (DirectoryCut(Device(s), mask))
      TellCutDirectory(mask);
    return 1;
  }
  if (patch.empty() || directory.empty())
    return 1;
  if (MatchBasicSerial(directory, header.serial) != 0) {
    Line("ERROR: Digitizer and patch serial number doesn't match.");
    return 1;
  }
  std::vector<EepromBlockRecord> merged;
  if (MergeEepromPatch(directory, patch, &merged) != 0)
    return 1;
  Line("INFO: Writing to EEPROM. Please wait.");
  ZYN* device = Device(s);
  if (!device) {
    Line("ERROR: Failed to write EEPROM. Contents may be corrupted");
    return 1;
  }
  const auto write = [device, mask](uint32_t address, uint8_t byte) {
    return WriteEepromByte(device, mask, address, byte) == 0;
  };
  const auto tell = [](const EepromBlockRecord& b) { std::printf("INFO: Writing EEPROM block %s\n", b.tag); };
  if (!WriteEepromDirectoryWith(write, merged, tell)) {
    Line("ERROR: Failed to write EEPROM. Contents may be corrupted");
    std::printf("ERROR: The %sEEPROM directory may now read as invalid; write a dump of this board back with "
                "--eepromwrite, which keeps its user calibration, or restore its factory copy with %s, which loses "
                "all user calibration data.\n",
                ListName(mask), ResetCommand(mask));
    return 1;
  }
  Line("INFO: EEPROM successfully updated");
  return 0;
}

int StoreFactoryCalibration(UpdaterSession* s, int target) {
  Line("INFO: Reading out the current EEPROM contents.");
  std::vector<uint8_t> buffer(kEepromWindowSize);
  uint32_t length = 0;
  ZYN* device = Device(s);
  if (!device) {
    Line("ERROR: Failed to connect to ZYN.");
  } else if (!ReadBytes(device, target, 0, buffer.data(), ee::kFirstBlock)) {
    Line("ERROR: Failed to read EEPROM byte from device. Aborting.");
  } else if (!ee::IsMapVersion(buffer.data())) {
    Line("ERROR: EEPROM version is not compatible with current ZYNUpdater");
  } else {
    length = ReadWindow(device, target, 0, buffer.data());
    // Only a sound directory may replace the factory copy.
    if (length != 0 && ValidateEepromDirectory(buffer.data(), length, false) != 0)
      length = 0;
  }
  if (length == 0) {
    Line("ERROR: Failed reading out eeprom information. Aborting.");
    return 1;
  }
  Line("INFO: Storing to the factory EEPROM storage.");
  device = Device(s);
  bool partly_written = false;
  if (!device) {
    Line("ERROR: Failed to connect to ZYN.");
  } else {
    uint32_t at = 0;
    if (WriteDirectory(device, target, kEepromFactoryAddress, buffer.data(), length, &at)) {
      Line("INFO: Successfully copied the current EEPROM contents to the factory EEPROM storage.");
      return 0;
    }
    std::printf("ERROR: Failed writing EEPROM information (%08dW%02X).\n", int(at),
                unsigned(buffer[at - kEepromFactoryAddress]));
    partly_written = true;
  }
  Line("ERROR: Failed writing factory EEPROM information. Aborting.");
  if (partly_written)
    std::printf("ERROR: The %sfactory copy may now read as invalid; the EEPROM directory is untouched, so the same "
                "command stores the copy again.\n",
                ListName(target));
  return 1;
}

int CheckFactoryCalibration(UpdaterSession* s, int target) {
  UpdaterSession::FactoryCopy& copy = s->factory[target == 1 ? 0 : 1];
  copy.valid = false;
  copy.buffer.assign(kEepromWindowSize, 0xFF);
  const char* name = CopyName(target);
  std::printf("INFO: Checking factory EEPROM%s storage on the device.\n", name);
  ZYN* device = Device(s);
  if (!device || !ReadBytes(device, target, kEepromFactoryAddress, copy.buffer.data(), ee::kFirstBlock)) {
    std::printf("ERROR: EEPROM factory EEPROM%s address can not be read on this device.\n", name);
    return 1;
  }
  std::printf("INFO: Reading out factory EEPROM%s storage.\n", name);
  uint8_t* buffer = copy.buffer.data();
  for (uint32_t offset = ee::kFirstBlock; offset < kEepromWindowSize;) {
    const int length =
        ReadEepromBlock(device, target, kEepromFactoryAddress + offset, buffer + offset, kEepromWindowSize - offset);
    if (length <= 0)
      break;
    const uint8_t* block = buffer + offset;
    if (IsTag(block, ee::kTagBasic)) {
      std::string serial, date;
      BasicBlockSerial(block, uint32_t(length), &serial);
      if (length >= 98)
        date.assign(reinterpret_cast<const char*>(block + 82), strnlen(reinterpret_cast<const char*>(block + 82), 16));
      std::printf("INFO: EEPROM%s contents.\n", name);
      std::printf("INFO: Serial number       : %8s.\n", serial.c_str());
      std::printf("INFO: Manufacturing date  : %16s.\n", date.c_str());
    }
    const bool last = IsTag(block, ee::kTagLast);
    offset += uint32_t(length);
    if (last) {
      std::printf("INFO: Checking factory EEPROM%s integrity.\n", name);
      if (offset > ee::kWindowEnd || ValidateEepromDirectory(buffer, kEepromWindowSize, true) != 0) {
        std::printf("INFO: Factory EEPROM%s storage is not valid or does not exist on this device.\n", name);
        return 1;
      }
      copy.length = offset;
      copy.valid = true;
      std::printf("INFO: Valid factory EEPROM%s storage found.\n", name);
      return 0;
    }
  }
  std::printf("ERROR: Factory EEPROM%s storage is corrupt on this device.\n", name);
  return 1;
}

int CheckFactoryCalibrations(UpdaterSession* s, int mask) {
  if ((mask & 3) == 0) {
    Line("ERROR: Checking factory cal for no EEPROM is not a valid operation.");
    return 2;
  }
  if ((mask & 1) && CheckFactoryCalibration(s, 1) != 0)
    return 1;
  if (mask & 2) {
    if (!HasDaughterBoardEeprom(Device(s))) {
      Line("ERROR: No DB detected. Exiting.");
      return 1;
    }
    return CheckFactoryCalibration(s, 2);
  }
  return 0;
}

int RestoreFactoryCalibration(UpdaterSession* s, int target, const uint8_t* buffer, uint32_t length) {
  if (length == 0) {
    Line("ERROR: Factory calibration size zero is not valid.");
    return 1;
  }
  if (length > kEepromWindowSize) {
    Line("ERROR: Factory calibration size too large.");
    return 1;
  }
  if (CheckFamily(s) != 0)
    return 1;
  std::printf("INFO: Restoring factory calibration for device (%d bytes).\n", int(length));
  ZYN* device = Device(s);
  bool failed = !device;
  for (uint32_t i = 0; i < 4 && !failed; ++i)
    failed = WriteEepromByte(device, target, i, 0xFF) != 0;
  for (uint32_t i = length; i-- > 0 && !failed;)
    failed = WriteEepromByte(device, target, i, buffer[i]) != 0;
  if (failed) {
    Line("ERROR: Failed to update EEPROM. Contents may be corrupted.");
    std::printf("ERROR: The %sEEPROM directory may now read as invalid; its factory copy is untouched, so the same "
                "command restores it again.\n",
                ListName(target));
    return 1;
  }
  return 0;
}

int SetFactoryCalibrations(UpdaterSession* s, int mask) {
  if ((mask & 3) == 0)
    return 1;
  if (mask & 1) {
    Line("INFO: Setting factory calibration of board.");
    if (StoreFactoryCalibration(s, 1) != 0)
      return 1;
  }
  if (mask & 2) {
    Line("INFO: Setting factory calibration of daughter-board.");
    if (StoreFactoryCalibration(s, 2) != 0)
      return 1;
  }
  return 0;
}

int ResetFactoryCalibrations(UpdaterSession* s, int mask, bool force, const std::function<bool()>& confirm) {
  if (CheckFactoryCalibrations(s, mask) != 0)
    return 1;
  Line("WARNING: Do NOT break power, may render a bricked device.");
  if ((mask & 1) && !s->factory[0].valid) {
    Line("ERROR: Factory calibration storage is not valid. Aborting.");
    return 1;
  }
  if ((mask & 2) && !s->factory[1].valid) {
    Line("ERROR: Factory calibration storage for DB read is not valid. Aborting.");
    return 1;
  }
  Line("WARNING: Restoring factory EEPROM will restore all content as it was when initially produced.");
  Line("         [1] All user calibration data will be lost.");
  if (!force && !confirm()) {
    Line("INFO: User selected to abort operation. Aborting.");
    return 1;
  }
  for (int target = 1; target <= 2; ++target) {
    const UpdaterSession::FactoryCopy& copy = s->factory[target - 1];
    if ((mask & target) && RestoreFactoryCalibration(s, target, copy.buffer.data(), copy.length) != 0)
      return 1;
  }
  return 0;
}

} // namespace zynupdater
