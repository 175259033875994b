// The letters E and W: an EEPROM window into the dump file named after the
// board's serial, and a checked dump file back into the board.
#include "EepromDump.h"
#include "EepromFile.h"
#include "LegacyPass.h"
#include "WriteStop.h"
#include "ZYN.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace zynlegacy {

namespace {

namespace ee = zyn::eeprom;

constexpr size_t kMaxSerial = 31;
constexpr unsigned kRedrawEvery = 128;
const std::string kBack12(12, '\b'), kBack23(23, '\b');

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Set-up and serial, as E and W both begin.
bool SetupAndSerial(Pass* p, const char* setting_up) {
  Say(setting_up);
  if (!p->Setup())
    return Fail("ERROR: Setting up device failed.");
  Say("INFO: Reading serial number of device.");
  if (const char* s = p->device->GetBoardSerialNumber())
    p->serial.assign(s, strnlen(s, kMaxSerial));
  return true;
}

// One selector byte names one EEPROM in the file; larger values would read
// one EEPROM and name the other.
bool SelectorFits(int selector) { return selector >= 0 && selector <= 0xFF; }

// Reads as a block directory, as zynupdater reads one: "0001", then blocks
// from 16, each marked and at least a header long, up to LAST within size
// bytes. A walk that runs past size is cut when size is the whole window,
// and only not known to be otherwise when it is the end of a dump that
// stopped short of LAST.
bool ReadsAsDirectory(const std::function<bool(uint32_t, uint8_t*)>& read, uint32_t size, bool whole_window) {
  uint8_t version[4];
  for (uint32_t i = 0; i < 4; ++i)
    if (!read(i, &version[i]))
      return false;
  if (!ee::IsMapVersion(version))
    return false;
  uint64_t offset = ee::kFirstBlock;
  while (offset + ee::kHeaderSize <= size) {
    uint8_t header[ee::kHeaderSize];
    for (uint32_t i = 0; i < ee::kHeaderSize; ++i)
      if (!read(uint32_t(offset) + i, &header[i]))
        return false;
    const uint32_t length = ee::LoadU32(header + ee::kLengthAt);
    if (header[ee::kMarkerAt] != ee::kMarker || length < ee::kHeaderSize)
      return false;
    if (std::memcmp(header + ee::kTagAt, ee::kTagLast, ee::kTagSize) == 0)
      return offset + length <= size;
    offset += length;
  }
  return !whole_window;
}

bool PayloadReadsAsDirectory(const std::vector<uint8_t>& plain) {
  return ReadsAsDirectory(
      [&plain](uint32_t at, uint8_t* byte) {
        if (at >= plain.size())
          return false;
        *byte = plain[at];
        return true;
      },
      uint32_t(plain.size()), false);
}

// The board's own directory window for the selector.
bool BoardReadsAsDirectory(Pass* p, int selector) {
  return ReadsAsDirectory(
      [p, selector](uint32_t at, uint8_t* byte) {
        const int value = selector == 1 ? p->device->ReadEEPROM(at) : p->device->ReadEEPROMDB(at);
        if (value < 0 || value > 0xFF)
          return false;
        *byte = uint8_t(value);
        return true;
      },
      ee::kWindowEnd + 1, true);
}

// The file at path passes W's checks for this board and EEPROM, and holds a
// valid directory.
bool IsWayBack(Pass* p, const std::string& path, int selector) {
  File f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f)
    return false;
  std::vector<uint8_t> bytes(kDumpHeaderSize + kDumpMaxLength);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  DumpHeader header;
  std::vector<uint8_t> plain;
  return CheckDumpFile(bytes.data(), bytes.size(), p->serial, selector, &header, &plain) == DumpCheck::kOk &&
         PayloadReadsAsDirectory(plain);
}

std::string DumpFileName(const std::string& serial) {
  return "EEPROM_dump_" + zynupdater::SafeFileNamePart(serial) + ".bin";
}

} // namespace

bool DumpEeprom(Pass* p) {
  if (!SetupAndSerial(p, "INFO: Setting up device for EEPROM dump to file."))
    return false;
  Say("INFO: Starting to read out EEPROM of device.");
  const int selector = p->args.selector, first = p->args.first, last = p->args.last;
  // A range that runs backwards or past one window is no dump.
  if (first < 0 || last < first || int64_t(last) - first + 1 > kDumpMaxLength || !SelectorFits(selector)) {
    if (!SelectorFits(selector))
      std::printf("ERROR: The EEPROM selector %d does not fit the dump file (1 for the board's EEPROM, 0 or 2 to "
                  "255 for the daughter board's).\n",
                  selector);
    else if (first < 0)
      std::printf("ERROR: The address range %d to %d starts below address 0.\n", first, last);
    else if (last < first)
      std::printf("ERROR: The address range %d to %d runs backwards: give the first address, then the last.\n",
                  first, last);
    else
      std::printf("ERROR: The address range %d to %d holds %lld bytes; a dump holds at most %u.\n", first, last,
                  (long long)(int64_t(last) - first + 1), unsigned(kDumpMaxLength));
    return Fail("ERROR: Failed EEPROM dump.");
  }
  const uint32_t length = uint32_t(last - first + 1);
  std::vector<uint8_t> plain;
  plain.reserve(length);
  std::printf("INFO: Read %5d bytes.", 0);
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned address = unsigned(first) + i;
    const unsigned value = unsigned(selector == 1 ? p->device->ReadEEPROM(address) : p->device->ReadEEPROMDB(address));
    if (value > 0xFF) {
      std::fputs("\n", stdout);
      std::printf("ERROR: Failed dumping EEPROM from device: reading address 0x%08X failed.\n", address);
      const std::string name = DumpFileName(p->serial);
      if (access(name.c_str(), F_OK) == 0)
        std::printf("INFO: %s, which is there, is left as it was.\n", name.c_str());
      else
        Say("INFO: No dump file was written.");
      return Fail("ERROR: Failed EEPROM dump.");
    }
    plain.push_back(uint8_t(value));
    if ((i + 1) % kRedrawEvery == 0)
      std::printf("%s%5d bytes.", kBack12.c_str(), int(i + 1));
  }
  std::printf("%s%5d bytes.\n", kBack12.c_str(), int(length));
  const std::string name = DumpFileName(p->serial);
  const bool there = access(name.c_str(), F_OK) == 0;
  if (!BoardReadsAsDirectory(p, selector)) {
    // A dump of a blank or cut directory is no way back: the one there may be.
    if (there) {
      std::printf("ERROR: The EEPROM directory of this device does not read as valid (blank or cut); %s, which "
                  "is there, is left as it was.\n",
                  name.c_str());
      if (IsWayBack(p, name, selector)) {
        const std::string device = std::to_string(p->args.device) +
                                   (p->args.fpga ? ":" + std::to_string(p->args.fpga) : std::string());
        std::printf("ERROR: Writing it back with W %s %d %s restores this EEPROM.\n", device.c_str(), selector,
                    name.c_str());
      }
      return Fail("ERROR: Failed EEPROM dump.");
    }
    Say("WARN: The EEPROM directory of this device does not read as valid (blank or cut); the dump holds it as "
        "it is.");
  }
  int error = 0;
  if (!zynupdater::WriteWholeFile(name, BuildDumpFile(p->serial, uint8_t(selector), uint32_t(first), plain),
                                  &error)) {
    Say("ERROR: Failed EEPROM dump to file. File error.");
    std::printf("ERROR: %s could not be written: %s.\n", name.c_str(), std::strerror(error));
    if (there)
      std::printf("INFO: The file %s that was there is left as it was.\n", name.c_str());
    return Fail("ERROR: Failed EEPROM dump.");
  }
  // W's directory checks hold with f too: a dump that fails them (a blank
  // board, a window without the BASIC block) is kept, but is no way back.
  const DumpCheck back = CheckDumpPayload(plain, p->serial, p->serial);
  if (back == DumpCheck::kDirectory)
    Say("WARN: This dump cannot be written back: its window holds no BASIC block, and W refuses such a file\n"
        "      with f as without (\"EEPROM file integrity check failed [3]\").");
  else if (back != DumpCheck::kOk)
    Say("WARN: This dump cannot be written back: its BASIC block names another board, and W refuses such a file\n"
        "      with f as without (\"EEPROM file integrity check failed [4]\").");
  return true;
}

bool WriteEepromFromFile(Pass* p) {
  Say("WARN: Do NOT close this application until finished and do not disconnect\n      any cables or power to the "
      "device.");
  Say("      Doing so, may leave your device in an inoperable status which may\n      require factory repair.\n ");
  // The board's EEPROM is only written on a person's explicit yes.
  const bool yes = Confirmed(p->console.in, "Are you sure you want to continue? (y/n)\n> ");
  std::fputs("\n ", stdout);
  if (!yes)
    return Fail("INFO: User selected to NOT update the EEPROM.");
  if (!SetupAndSerial(p, "INFO: Setting up device to write EEPROM."))
    return false;
  Say("INFO: Starting to check EEPROM file for device.");
  const std::string& path = p->args.eeprom_file;
  File f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    std::printf("ERROR: Specified EEPROM file %s could not be opened.\n", path.c_str());
    return false;
  }
  // The header and one window are all a dump holds; the rest is not read.
  std::vector<uint8_t> bytes(kDumpHeaderSize + kDumpMaxLength);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  f.reset();
  DumpHeader header;
  std::vector<uint8_t> plain;
  const DumpCheck check = CheckDumpFile(bytes.data(), bytes.size(), p->serial, p->args.selector, &header, &plain);
  if (check != DumpCheck::kOk) {
    for (const char* line : DumpCheckMessages(check))
      Say(line);
    return Fail("ERROR: Failed writing EEPROM.");
  }
  if (!PayloadReadsAsDirectory(plain)) {
    if (!p->letters.Has('f')) {
      Say("ERROR: The EEPROM window in this file does not hold a valid block directory (blank or cut): written, it "
          "would leave\n       this board's directory so. Use argument f = force, if you want to write it all the "
          "same.");
      return Fail("ERROR: Failed writing EEPROM.");
    }
    Say("WARN: The EEPROM window in this file does not hold a valid block directory; it is written all the same "
        "(forced).");
  }
  Say("INFO: All integrity checks for EEPROM file passed OK.");
  std::printf("INFO: Start writing EEPROM to device (address range %08X:%08X).\n", header.first, header.last);
  const int length = int(header.length);
  std::printf("INFO: Written %5d (of %5d) bytes.", 0, length);
  // A signal stops the write at a whole byte; the pass says what it left.
  const zynupdater::WriteStopGuard guard;
  for (uint32_t i = 0; i < header.length; ++i) {
    const unsigned address = header.first + i;
    if (zynupdater::StopRequested()) {
      zynupdater::MoveOutputToStderrIfGone();
      std::printf("\nERROR: Stopped by %s.\n", zynupdater::StopSignalName());
      std::printf("ERROR: The EEPROM of this device is now partly written (%u of %d bytes from 0x%08X). While the "
                  "board\n       still reads its serial number %s, the same command writes this file again and "
                  "restores it.\n",
                  unsigned(i), length, header.first, p->serial.c_str());
      return Fail("ERROR: Failed writing EEPROM.");
    }
    const int written = header.selector == 1 ? p->device->WriteEEPROM(address, plain[i], zyn::kEepromWriteGuard)
                                             : p->device->WriteEEPROMDB(address, plain[i], zyn::kEepromWriteGuard);
    if (!written) {
      std::fputs("\n", stdout);
      return Fail("ERROR: Failed writing EEPROM.");
    }
    if ((i + 1) % kRedrawEvery == 0)
      std::printf("%s%5d (of %5d) bytes.", kBack23.c_str(), int(i + 1), length);
  }
  std::printf("%s%5d bytes.               \n", kBack23.c_str(), length);
  Say("INFO: Successfully wrote EEPROM data to device.");
  // Written whole as a signal asked it to stop: the pass still fails.
  if (zynupdater::StopRequested()) {
    zynupdater::MoveOutputToStderrIfGone();
    std::printf("ERROR: Stopped by %s.\n", zynupdater::StopSignalName());
    return Fail("INFO: The EEPROM of this device was written whole before the stop took effect; nothing was left to "
                "run.");
  }
  return true;
}

// y, after blanks; end of input or a read error is no.
bool Confirmed(std::FILE* in, const char* question) {
  std::fputs(question, stdout);
  std::fflush(stdout);
  int c = EOF;
  if (in)
    do
      c = std::fgetc(in);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  return c == 'y';
}

} // namespace zynlegacy
