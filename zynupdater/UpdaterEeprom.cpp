#include "UpdaterEeprom.h"

#include "WriteStop.h"
#include "ZYN.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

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

bool g_stop_told = false;

// "Stopped by", once a run.
void TellStop() {
  MoveOutputToStderrIfGone();
  if (!g_stop_told)
    std::printf("ERROR: Stopped by %s.\n", StopSignalName());
  g_stop_told = true;
}

// A stop that came as the last byte of a write landed: the write is whole,
// and what the run had still to do did not run.
void TellStopAfterWhole(const std::string& whole, const std::string& not_run) {
  TellStop();
  std::printf("INFO: %s was written whole before the stop took effect; %s.\n", whole.c_str(), not_run.c_str());
}

int WriteEepromByte(ZYN* device, int target, uint32_t address, uint8_t byte) {
  // From the first byte written to the end of the run a signal stops the
  // write at a whole byte: every byte after it is refused, so the write's
  // own lines for a cut say what it left and what brings it back.
  static WriteStopGuard guard;
  if (StopRequested()) {
    TellStop();
    return 1;
  }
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

// The write of a dump back to the target, as the option rules take it.
std::string WriteCommand(int target, const std::string& dump) {
  return target == 1 ? "--eepromwrite -F " + dump : "--eepromwrite --eepromtarget=2 --dbfile=" + dump + " -F " + dump;
}

// A dump's name when no --file was given.
std::string DumpName(const std::string& serial, int target) {
  return SafeFileNamePart(serial.substr(0, kEepromSerialSize)) +
         (target == 1 ? "_eeprom_dump.hex" : "_eeprom_db_dump.hex");
}

const char* BoardName(uint8_t board) { return board == kEepromFileMainBoard ? "main-board" : "daughter-board"; }
uint8_t BoardOf(int target) { return target == 1 ? kEepromFileMainBoard : kEepromFileDaughterBoard; }

EepromByteReader FactoryReader(ZYN* device, int target) {
  return [device, target](uint32_t address, uint8_t* byte) {
    return ReadEepromByte(device, target, kEepromFactoryAddress + address, byte) == 0;
  };
}

// The factory copy at 16384 as a block list, when it is a sound directory
// that names a serial; a write of the directory window never touches it.
bool FactoryIdentity(ZYN* device, int target, std::vector<EepromBlockRecord>* blocks, std::string* serial,
                     bool* sound) {
  uint8_t version[4];
  *sound = false;
  if (!ReadBytes(device, target, kEepromFactoryAddress, version, 4) || !ee::IsMapVersion(version) ||
      ReadEepromDirectoryWith(FactoryReader(device, target), blocks) != 0)
    return false;
  const std::vector<uint8_t> bytes = EepromDirectoryBytes(*blocks);
  *sound = ValidateEepromDirectory(bytes.data(), bytes.size(), true) == 0;
  return *sound && ImageBasicSerial(bytes, serial) && !serial->empty();
}

// What a blank or cut directory window leaves to check a dump against:
// the BASIC block that still stands from 16, which the board's listing
// names, and its factory copy; a dump that either names is the board's.
struct CutIdentity {
  std::vector<EepromBlockRecord> blocks; // empty when nothing names the board
  std::string serial;                    // the first that names it
  bool standing = false;                 // the BASIC block is the first
  bool factory_sound = false;            // --eepromresetfcal can restore it
};

CutIdentity IdentityOfCut(ZYN* device, int target) {
  CutIdentity id;
  EepromBlockRecord basic;
  uint32_t end = 0;
  id.standing = StandingBasicBlock(Reader(device, target), &basic, &end);
  if (id.standing) {
    BasicBlockSerial(basic.data.data(), basic.length, &id.serial);
    id.blocks.push_back(std::move(basic));
  }
  std::vector<EepromBlockRecord> copy;
  std::string named;
  if (FactoryIdentity(device, target, &copy, &named, &id.factory_sound)) {
    if (!id.standing)
      id.serial = named;
    id.blocks.insert(id.blocks.end(), copy.begin(), copy.end());
  }
  return id;
}

// What brings a blank or cut directory back, naming only what works on it.
void TellCutDirectory(ZYN* device, int target) {
  const CutIdentity id = IdentityOfCut(device, target);
  const bool write = !id.blocks.empty();
  const std::string dump = DumpName(id.serial, target);
  if (write && id.factory_sound)
    std::printf("ERROR: The %sEEPROM directory is blank or cut. Writing this board's dump back with %s restores it "
                "with its user calibration; %s restores the factory copy and loses all user calibration data.\n",
                ListName(target), WriteCommand(target, dump).c_str(), ResetCommand(target));
  else if (write)
    std::printf("ERROR: The %sEEPROM directory is blank or cut. Writing this board's dump back with %s restores it "
                "with its user calibration; the board holds no factory copy to restore.\n",
                ListName(target), WriteCommand(target, dump).c_str());
  else if (id.factory_sound)
    std::printf("ERROR: The %sEEPROM directory is blank or cut and names no serial number a dump could be checked "
                "against; %s restores the factory copy and loses all user calibration data.\n",
                ListName(target), ResetCommand(target));
  else
    std::printf("ERROR: The %sEEPROM directory is blank or cut, and neither it nor a factory copy names the board's "
                "serial number: no command of ZYNUpdater can restore this EEPROM; it has to be rewritten at the "
                "factory.\n",
                ListName(target));
}

// The directory a dump is checked against before it is written: the
// board's own, or where that is blank or cut what still names the board,
// so that a write cut by a power loss can be repeated with the same dump.
int IdentityDirectory(UpdaterSession* s, ZYN* device, int target, std::vector<EepromBlockRecord>* blocks) {
  if (!DirectoryCut(device, target)) {
    if (ReadEepromDirectory(s, target, blocks) == 0)
      return 0;
    Line("ERROR: Failed to get serial number from digitizer");
    return 1;
  }
  CutIdentity id = IdentityOfCut(device, target);
  if (!id.blocks.empty()) {
    std::printf("INFO: The %sEEPROM directory is blank or cut; the serial number %s is taken from %s.\n",
                ListName(target), id.serial.c_str(),
                id.standing ? "its BASIC block, which still stands" : "its factory copy");
    *blocks = std::move(id.blocks);
    return 0;
  }
  blocks->clear();
  Line("ERROR: Failed to get serial number from digitizer");
  std::printf("ERROR: The %sEEPROM directory is blank or cut, and neither its BASIC block nor a factory copy names "
              "the board's serial number, so no dump can be checked against this board.\n",
              ListName(target));
  if (id.factory_sound)
    std::printf("ERROR: %s writes the factory copy back; all user calibration data is lost.\n", ResetCommand(target));
  else
    Line("ERROR: The board holds no sound factory copy either: no command of ZYNUpdater can restore this EEPROM; "
         "it has to be rewritten at the factory.");
  return 1;
}

std::string BoardSerial(const std::vector<EepromBlockRecord>& blocks) {
  std::string serial;
  for (const EepromBlockRecord& b : blocks)
    if (IsTag(b.data.data(), ee::kTagBasic) && BasicBlockSerial(b.data.data(), b.data.size(), &serial))
      break;
  return serial;
}

std::string BoardModel(const std::vector<EepromBlockRecord>& blocks) {
  for (const EepromBlockRecord& b : blocks)
    if (IsTag(b.data.data(), ee::kTagBasic))
      return BasicBlockModel(b.data.data(), b.data.size());
  return std::string();
}

// A refused dump: the file's header and its own content either name the
// same other board, or disagree, which only a damaged file does.
void TellMismatch(const std::string& header, const std::string* content, const std::string& board, int target) {
  Line("ERROR: Mismatch between digitizer and file serial number");
  const std::string named = header.substr(0, kEepromFileSerialChars);
  if (content && content->substr(0, kEepromFileSerialChars) == named)
    std::printf("ERROR: The file is a dump of the board with serial number \"%s\"; this %sEEPROM belongs to \"%s\". "
                "Nothing was written.\n",
                header.c_str(), ListName(target), board.c_str());
  else
    std::printf("ERROR: The file's header names serial number \"%s\" but its own content %s%s%s: the file is "
                "damaged, not a dump of one board. This %sEEPROM belongs to \"%s\". Nothing was written.\n",
                header.c_str(), content ? "names \"" : "names no serial number", content ? content->c_str() : "",
                content ? "\"" : "", ListName(target), board.c_str());
}

// A main-board and a daughter-board dump may name the same serial: the
// file's own mark, or for older files the BASIC product name, tells them
// apart. other_model: the BASIC product name of the board's other EEPROM,
// asked only for an older file. 0, or 1 after its message.
int CheckDumpBoard(const std::string& path, uint8_t marked, const std::vector<uint8_t>& plain,
                   const std::vector<EepromBlockRecord>& blocks, int target,
                   const std::function<std::string()>& other_model) {
  const uint8_t board = BoardOf(target);
  if (marked == kEepromFileMainBoard || marked == kEepromFileDaughterBoard) {
    if (marked == board)
      return 0;
    std::printf("ERROR: %s is a dump of a %s EEPROM, not of the %s one; nothing was written. %s writes it back "
                "where it came from; --force writes it here all the same.\n",
                path.c_str(), BoardName(marked), BoardName(board), WriteCommand(3 - target, path).c_str());
    return 1;
  }
  const ee::WalkResult r = ee::WalkDirectory(plain.data(), plain.size(), ee::kTagBasic, plain.size());
  const std::string model =
      r.status == ee::Walk::kFound ? BasicBlockModel(plain.data() + r.offset, r.length) : std::string();
  const std::string own = BoardModel(blocks);
  if (model.empty() || own.empty() || model == own)
    return 0;
  std::printf("ERROR: %s holds the EEPROM of a \"%s\" board, but this %sEEPROM belongs to a \"%s\" board (their "
              "BASIC product names); nothing was written.",
              path.c_str(), model.c_str(), ListName(target), own.c_str());
  if (other_model() == model)
    std::printf(" It is a dump of this board's %s EEPROM: %s writes it back where it came from;",
                BoardName(BoardOf(3 - target)), WriteCommand(3 - target, path).c_str());
  std::printf(" --force writes it here all the same.\n");
  return 1;
}

// What still names the board after a write of plain over the window that
// a power loss cuts at whatever byte: the bytes from 16 to the end of the
// BASIC serial when the write leaves them as they are, else its factory
// copy, which the write leaves alone.
enum class AfterCut { kFactoryCopy, kBasicBlock, kResetOnly, kNothing };

AfterCut WhatACutLeaves(ZYN* device, int target, const std::string& serial, const std::vector<uint8_t>& plain) {
  const EepromByteReader image = [&plain](uint32_t address, uint8_t* byte) {
    if (address >= plain.size())
      return false;
    *byte = plain[address];
    return true;
  };
  EepromBlockRecord basic;
  uint32_t end = 0;
  if (StandingBasicBlock(image, &basic, &end)) {
    std::vector<uint8_t> now(end - ee::kFirstBlock);
    if (ReadBytes(device, target, ee::kFirstBlock, now.data(), uint32_t(now.size())) &&
        std::equal(now.begin(), now.end(), plain.begin() + ee::kFirstBlock))
      return AfterCut::kBasicBlock;
  }
  std::vector<EepromBlockRecord> copy;
  std::string named;
  bool sound = false;
  if (FactoryIdentity(device, target, &copy, &named, &sound) && MatchBasicSerial(copy, serial) == 0)
    return AfterCut::kFactoryCopy;
  return sound ? AfterCut::kResetOnly : AfterCut::kNothing;
}

// After a write cut part way: what brings the window back now. again: the
// way back when something still names the board.
void TellCutWrite(int target, AfterCut left, const std::string& again) {
  switch (left) {
  case AfterCut::kFactoryCopy:
  case AfterCut::kBasicBlock:
    std::printf("ERROR: The %sEEPROM directory may now read as invalid. %s\n", ListName(target), again.c_str());
    break;
  case AfterCut::kResetOnly:
    std::printf("ERROR: The %sEEPROM directory may now read as invalid and name no serial number a dump could be "
                "checked against; %s restores the factory copy and loses all user calibration data.\n",
                ListName(target), ResetCommand(target));
    break;
  case AfterCut::kNothing:
    std::printf("ERROR: The %sEEPROM directory may now read as invalid, and neither it nor a factory copy may name "
                "the board's serial number: no command of ZYNUpdater can restore this EEPROM then; it has to be "
                "rewritten at the factory.\n",
                ListName(target));
    break;
  }
}

// Writes a directory window at base: its map version is made invalid
// first and written last, so an interrupted write leaves a directory that
// reads as invalid. at, byte: the address and byte of a failing write.
bool WriteDirectory(ZYN* device, int target, uint32_t base, const uint8_t* bytes, uint32_t length, uint32_t* at,
                    uint8_t* byte) {
  const uint32_t version = std::min<uint32_t>(4, length);
  const auto put = [&](uint32_t i, uint8_t value) {
    if (WriteEepromByte(device, target, base + i, value) == 0)
      return true;
    *at = base + i;
    *byte = value;
    return false;
  };
  for (uint32_t i = 0; i < version; ++i)
    if (!put(i, 0xFF))
      return false;
  for (uint32_t i = version; i < length; ++i)
    if (!put(i, bytes[i]))
      return false;
  for (uint32_t i = 0; i < version; ++i)
    if (!put(i, bytes[i]))
      return false;
  return true;
}

constexpr uint32_t kNoFailedRead = UINT32_MAX;

// Walks a directory window at base into buffer (16384 bytes) up to and
// including LAST; its length, or 0 when a read fails (its address in
// failed_read, else kNoFailedRead there), a block is damaged or the walk
// passes the window without LAST.
uint32_t ReadWindow(ZYN* device, int target, uint32_t base, uint8_t* buffer, uint32_t* failed_read = nullptr) {
  uint32_t failed = kNoFailedRead;
  const EepromByteReader read = [&](uint32_t address, uint8_t* byte) {
    if (ReadEepromByte(device, target, address, byte) == 0)
      return true;
    failed = address;
    return false;
  };
  const auto walk = [&]() -> uint32_t {
    uint32_t offset = ee::kFirstBlock;
    while (offset <= ee::kWindowEnd) {
      const int length = ReadEepromBlockWith(read, base + offset, buffer + offset, kEepromWindowSize - offset);
      if (length <= 0)
        return 0;
      const bool last = IsTag(buffer + offset, ee::kTagLast);
      offset += uint32_t(length);
      if (last)
        return offset <= ee::kWindowEnd ? offset : 0;
    }
    return 0;
  };
  const uint32_t length = walk();
  if (failed_read)
    *failed_read = failed;
  return length;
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
      TellCutDirectory(Device(s), target);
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

std::string DumpName(const UpdaterSession* s, const char* file, int target, uint32_t start, const std::string& serial) {
  if (file)
    return file;
  // A daughter board names its dump after the board it serves.
  const std::string& named = target != 1 && !s->check_serial.empty() ? s->check_serial : serial;
  return SafeFileNamePart(named.substr(0, kEepromSerialSize)) + "_eeprom" + (target != 1 ? "_db" : "") +
         (start != 0 ? "_fcal" : "") + "_dump.hex";
}

// A dump that was not written leaves the one of its name as it was; name:
// empty when the run did not learn it.
void TellEarlierDumpKept(const std::string& name) {
  if (name.empty())
    Line("INFO: No dump file was written or changed.");
  else if (access(name.c_str(), F_OK) == 0)
    std::printf("INFO: The file %s that was there is left as it was.\n", name.c_str());
}

namespace {

// One part of a dump run, read whole before any file is written.
struct DumpPart {
  int target = 1;
  uint32_t start = 0;
  std::string name; // the file it goes to; empty while the run cannot name it
  std::string serial;
  std::vector<uint8_t> plain;
  bool read_failed = false; // the board's EEPROM could not be read whole
};

// The read of one part and its checks; nothing is written. 0, 3 for a
// directory of another version (no factory copy where start is not 0), or 1
// after its message; part->name is what names are known on a failure.
int ReadDump(UpdaterSession* s, const char* file, int target, uint32_t start, DumpPart* part) {
  part->target = target;
  part->start = start;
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
  std::vector<uint8_t>& plain = part->plain;
  plain.assign(kEepromWindowSize, 0);
  const auto read_failed = [&](uint32_t address) {
    std::printf("ERROR: Reading the %sEEPROM failed at address 0x%08X: no dump is written.\n", ListName(target),
                unsigned(address));
    // The serial, where the BASIC block was read whole before the failure,
    // names the dump it keeps.
    plain.resize(address >= start ? std::min<size_t>(address - start, plain.size()) : 0);
    part->read_failed = true;
    if (file || ImageBasicSerial(plain, &part->serial))
      part->name = DumpName(s, file, target, start, part->serial);
    return 1;
  };
  for (uint32_t i = 0; i < ee::kFirstBlock; ++i)
    if (ReadEepromByte(device, target, start + i, &plain[i]) != 0)
      return read_failed(start + i);
  if (!ee::IsMapVersion(plain.data())) {
    Line(start != 0 ? "INFO: EEPROM storage of factory cal not available."
                    : "ERROR: EEPROM version is not compatible with current ZYNUpdater");
    if (start == 0)
      TellCutDirectory(device, target);
    return 3;
  }
  uint32_t failed_read = kNoFailedRead;
  const uint32_t length = ReadWindow(device, target, start, plain.data(), &failed_read);
  if (length == 0) {
    if (failed_read != kNoFailedRead)
      return read_failed(failed_read);
    std::printf("ERROR: The %sEEPROM block directory does not end inside its window: no dump is written.\n",
                ListName(target));
    part->read_failed = true;
    if (file || ImageBasicSerial(plain, &part->serial))
      part->name = DumpName(s, file, target, start, part->serial);
    return 1;
  }
  plain.resize(length);
  std::string& serial = part->serial;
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
  part->name = DumpName(s, file, target, start, serial);
  return 0;
}

// Writes a part read whole and reads it back. 0, or 1 after its message.
int WriteDump(const DumpPart& part) {
  const std::string& name = part.name;
  // An older dump of that name may be the only way back for this board: the
  // new one replaces it only once whole.
  int error = 0;
  if (!WriteEepromFile(name, kEepromImageVersion, part.serial, part.plain, BoardOf(part.target), &error)) {
    std::printf("ERROR: Failed to write file %s: %s.\n", name.c_str(), std::strerror(error));
    Line("ERROR: Failed to write EEPROM dump file");
    TellEarlierDumpKept(name);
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

std::string Joined(const std::vector<DumpPart>& parts, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += (i == 0 ? "" : ", ") + parts[i].name;
  return text;
}

} // namespace

int DumpEeprom(UpdaterSession* s, const char* file, int target, uint32_t start) {
  DumpPart part;
  const int read = ReadDump(s, file, target, start, &part);
  if (part.read_failed)
    TellEarlierDumpKept(part.name);
  return read != 0 ? read : WriteDump(part);
}

int DumpEeproms(UpdaterSession* s, int mask, int number, const char* file) {
  // Every part is read before the first file is replaced: a read that fails
  // in a later part leaves every dump of the run's names as it was.
  std::vector<DumpPart> parts;
  const auto read = [&](int target, uint32_t start, const char* suffix) {
    // The --file name serves the first part read; later ones get a suffix.
    std::string name;
    if (file)
      name = parts.empty() ? std::string(file) : Suffixed(file, suffix);
    DumpPart part;
    const int result = ReadDump(s, file ? name.c_str() : nullptr, target, start, &part);
    if (result == 0) {
      parts.push_back(std::move(part));
    } else if (result == 1 && (part.read_failed || !parts.empty())) {
      if (!parts.empty())
        Line("INFO: No dump file was written or changed.");
      for (const DumpPart& p : parts)
        TellEarlierDumpKept(p.name);
      if (parts.empty() || !part.name.empty())
        TellEarlierDumpKept(part.name);
    }
    return result;
  };
  const auto read_all = [&]() -> int {
    if (mask & 1) {
      if (int r = read(1, 0, ""))
        return r;
    }
    if (number > 1) {
      const int r = read(1, kEepromFactoryAddress, "_fcal");
      if (r != 0 && r != 3)
        return r;
    }
    if ((mask & 2) && HasDaughterBoardEeprom(Device(s))) {
      const bool given = s->check_serial_given;
      s->check_serial_given = false;
      int r = read(2, 0, "_db");
      if (r == 0 && number > 1) {
        r = read(2, kEepromFactoryAddress, "_db_fcal");
        r = r == 3 ? 0 : r;
      }
      s->check_serial_given = given;
      return r;
    }
    return 0;
  };
  if (const int r = read_all())
    return r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (WriteDump(parts[i]) == 0)
      continue;
    if (i > 0)
      std::printf("INFO: This run wrote %s before the failure; no later dump file was written or changed.\n",
                  Joined(parts, i).c_str());
    return 1;
  }
  return 0;
}

namespace {

// One EEPROM's write of a run, every check of its file and board done.
struct EepromWrite {
  int target = 1;
  std::string path;
  std::vector<uint8_t> payload;
  uint32_t length = 0;
  AfterCut left = AfterCut::kNothing;
};

// The checks of one file against its EEPROM; nothing is written. 0, or 1
// after its message.
int CheckEepromWrite(UpdaterSession* s, int target, const std::string& path, bool force, EepromWrite* plan) {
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
  ScrambleEepromData(payload.data(), payload.data(), payload.size());
  // The checksum leaves the header's serial uncovered: the payload's own
  // must name the board as well.
  std::string own;
  const bool has_own = ImageBasicSerial(payload, &own);
  const std::string board = BoardSerial(blocks);
  if (MatchBasicSerial(blocks, header.serial) != 0) {
    TellMismatch(header.serial, has_own ? &own : nullptr, board, target);
    return 1;
  }
  Line("INFO: Verifying EEPROM file contents");
  if (CheckEepromImage(payload, header) != 0) {
    Line("ERROR: Verification unsuccessful EEPROM file may be corrupted. Aborting. ");
    return 1;
  }
  if (!has_own || MatchBasicSerial(blocks, own) != 0) {
    TellMismatch(header.serial, has_own ? &own : nullptr, board, target);
    return 1;
  }
  const auto other_model = [s, device, target] {
    // Quietly: a board without a daughter board, or a cut directory, names
    // no other EEPROM.
    const int other = 3 - target;
    std::vector<EepromBlockRecord> blocks;
    if ((other == 2 && !HasDaughterBoardEeprom(device)) || DirectoryCut(device, other) ||
        ReadEepromDirectory(s, other, &blocks) != 0)
      return std::string();
    return BoardModel(blocks);
  };
  if (!force && CheckDumpBoard(path, header.reserved, payload, blocks, target, other_model) != 0)
    return 1;
  Line("INFO: Verification successful");
  plan->target = target;
  plan->path = path;
  plan->left = WhatACutLeaves(device, target, board, payload);
  plan->length = header.payload_length;
  plan->payload = std::move(payload);
  return 0;
}

int WriteChecked(UpdaterSession* s, const EepromWrite& w) {
  ZYN* device = Device(s);
  Line("INFO: Updating EEPROM, please wait");
  uint32_t at = 0;
  uint8_t byte = 0;
  if (!device || !WriteDirectory(device, w.target, 0, w.payload.data(), w.length, &at, &byte)) {
    Line("ERROR: Failed to update EEPROM. Contents may be corrupted.");
    TellCutWrite(w.target, w.left,
                 w.left == AfterCut::kFactoryCopy
                     ? "The same command writes this dump again, checked against the board's factory copy."
                     : "The same command writes this dump again, checked against the serial number its BASIC block "
                       "still holds.");
    return 1;
  }
  Line("INFO: Successfully updated EEPROM");
  return 0;
}

} // namespace

int WriteEepromsFromFiles(UpdaterSession* s, int mask, const std::string& file, const std::string& dbfile,
                          bool force) {
  // Both files are checked against their EEPROMs before the first byte of
  // either is written; the main board is written first.
  std::vector<EepromWrite> writes;
  for (int target = 1; target <= 2; ++target) {
    if ((mask & target) == 0)
      continue;
    writes.emplace_back();
    if (CheckEepromWrite(s, target, target == 1 ? file : dbfile, force, &writes.back()) != 0) {
      if (writes.size() > 1)
        Line("INFO: Neither EEPROM was written.");
      return 1;
    }
  }
  for (size_t i = 0; i < writes.size(); ++i) {
    if (WriteChecked(s, writes[i]) != 0) {
      if (i + 1 < writes.size())
        std::printf("INFO: The DB EEPROM write from %s did not run; that EEPROM is as it was.\n",
                    writes[i + 1].path.c_str());
      return 1;
    }
    if (!StopRequested())
      continue;
    const std::string whole = writes[i].target == 1 ? "The EEPROM" : "The DB EEPROM";
    TellStopAfterWhole(whole, i + 1 < writes.size()
                                  ? "the DB EEPROM write from " + writes[i + 1].path +
                                        " did not run, and that EEPROM is as it was"
                                  : "nothing of the write was left undone");
    return 1;
  }
  return 0;
}

int WriteEepromFromFile(UpdaterSession* s, int target, const std::string& path, bool force) {
  return WriteEepromsFromFiles(s, target == 1 ? 1 : 2, path, path, force);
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
      TellCutDirectory(Device(s), mask);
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
  const std::string serial = BoardSerial(directory);
  const AfterCut left = WhatACutLeaves(device, mask, serial, EepromDirectoryBytes(merged));
  if (!WriteEepromDirectoryWith(write, merged, tell)) {
    Line("ERROR: Failed to write EEPROM. Contents may be corrupted");
    TellCutWrite(mask, left,
                 "Writing a dump of this board back with " + WriteCommand(mask, DumpName(serial, mask)) +
                     " restores it with its user calibration.");
    return 1;
  }
  Line("INFO: EEPROM successfully updated");
  if (StopRequested()) {
    TellStopAfterWhole(std::string("The ") + ListName(mask) + "EEPROM patch", "nothing of it was left undone");
    return 1;
  }
  return 0;
}

namespace {

// The directory the factory copy is made of, read and checked; its length,
// or 0 after its message.
uint32_t ReadForFactoryCopy(UpdaterSession* s, int target, std::vector<uint8_t>* buffer) {
  Line("INFO: Reading out the current EEPROM contents.");
  buffer->assign(kEepromWindowSize, 0);
  uint32_t length = 0;
  ZYN* device = Device(s);
  if (!device) {
    Line("ERROR: Failed to connect to ZYN.");
  } else if (!ReadBytes(device, target, 0, buffer->data(), ee::kFirstBlock)) {
    Line("ERROR: Failed to read EEPROM byte from device. Aborting.");
  } else if (!ee::IsMapVersion(buffer->data())) {
    Line("ERROR: EEPROM version is not compatible with current ZYNUpdater");
  } else {
    length = ReadWindow(device, target, 0, buffer->data());
    // Only a sound directory may replace the factory copy.
    if (length != 0 && ValidateEepromDirectory(buffer->data(), length, false) != 0)
      length = 0;
  }
  if (length == 0)
    Line("ERROR: Failed reading out eeprom information. Aborting.");
  return length;
}

int WriteFactoryCopy(UpdaterSession* s, int target, const std::vector<uint8_t>& buffer, uint32_t length) {
  Line("INFO: Storing to the factory EEPROM storage.");
  ZYN* device = Device(s);
  bool partly_written = false;
  if (!device) {
    Line("ERROR: Failed to connect to ZYN.");
  } else {
    uint32_t at = 0;
    uint8_t byte = 0;
    if (WriteDirectory(device, target, kEepromFactoryAddress, buffer.data(), length, &at, &byte)) {
      Line("INFO: Successfully copied the current EEPROM contents to the factory EEPROM storage.");
      return 0;
    }
    std::printf("ERROR: Failed writing EEPROM information (%08dW%02X).\n", int(at), unsigned(byte));
    partly_written = true;
  }
  Line("ERROR: Failed writing factory EEPROM information. Aborting.");
  if (partly_written)
    std::printf("ERROR: The %sfactory copy may now read as invalid; the EEPROM directory is untouched, so the same "
                "command stores the copy again.\n",
                ListName(target));
  return 1;
}

} // namespace

int StoreFactoryCalibration(UpdaterSession* s, int target) {
  std::vector<uint8_t> buffer;
  const uint32_t length = ReadForFactoryCopy(s, target, &buffer);
  return length == 0 ? 1 : WriteFactoryCopy(s, target, buffer, length);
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
  // Both directories are read and checked before either copy is written;
  // the main board's goes first.
  std::vector<uint8_t> buffers[2];
  uint32_t lengths[2] = {0, 0};
  for (int target = 1; target <= 2; ++target) {
    if ((mask & target) == 0)
      continue;
    Line(target == 1 ? "INFO: Setting factory calibration of board."
                     : "INFO: Setting factory calibration of daughter-board.");
    lengths[target - 1] = ReadForFactoryCopy(s, target, &buffers[target - 1]);
    if (lengths[target - 1] == 0) {
      if (target == 2 && (mask & 1))
        Line("INFO: Neither factory copy was stored.");
      return 1;
    }
  }
  for (int target = 1; target <= 2; ++target) {
    if ((mask & target) == 0)
      continue;
    const bool db_next = target == 1 && (mask & 2);
    if (WriteFactoryCopy(s, target, buffers[target - 1], lengths[target - 1]) != 0) {
      if (db_next)
        Line("INFO: The DB factory copy was not stored; it is as it was.");
      return 1;
    }
    if (!StopRequested())
      continue;
    TellStopAfterWhole(target == 1 ? "The factory copy" : "The DB factory copy",
                       db_next ? "the DB factory copy was not stored, and it is as it was"
                               : "nothing of the write was left undone");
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
