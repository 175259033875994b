// The letters E and W: an EEPROM window into the dump file named after the
// board's serial, and a checked dump file back into the board.
#include "EepromDump.h"
#include "EepromFile.h"
#include "LegacyPass.h"
#include "WriteStop.h"
#include "ZYN.h"
#include "ZYNConstants.h"

#include <cstring>
#include <memory>
#include <string>

namespace zynlegacy {

namespace {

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

} // namespace

bool DumpEeprom(Pass* p) {
  if (!SetupAndSerial(p, "INFO: Setting up device for EEPROM dump to file."))
    return false;
  Say("INFO: Starting to read out EEPROM of device.");
  const int selector = p->args.selector, first = p->args.first, last = p->args.last;
  // A range that runs backwards or past one window is no dump.
  if (first < 0 || last < first || int64_t(last) - first + 1 > kDumpMaxLength || !SelectorFits(selector))
    return Fail("ERROR: Failed EEPROM dump.");
  const uint32_t length = uint32_t(last - first + 1);
  std::vector<uint8_t> plain;
  plain.reserve(length);
  std::printf("INFO: Read %5d bytes.", 0);
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned address = unsigned(first) + i;
    const unsigned value = unsigned(selector == 1 ? p->device->ReadEEPROM(address) : p->device->ReadEEPROMDB(address));
    if (value > 0xFF) {
      std::fputs("\n", stdout);
      Say("ERROR: Failed dumping EEPROM from device.");
      return Fail("ERROR: Failed EEPROM dump.");
    }
    plain.push_back(uint8_t(value));
    if ((i + 1) % kRedrawEvery == 0)
      std::printf("%s%5d bytes.", kBack12.c_str(), int(i + 1));
  }
  std::printf("%s%5d bytes.\n", kBack12.c_str(), int(length));
  const std::string name = "EEPROM_dump_" + zynupdater::SafeFileNamePart(p->serial) + ".bin";
  if (!zynupdater::WriteWholeFile(name, BuildDumpFile(p->serial, uint8_t(selector), uint32_t(first), plain))) {
    Say("ERROR: Failed EEPROM dump to file. File error.");
    return Fail("ERROR: Failed EEPROM dump.");
  }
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
  Say("INFO: All integrity checks for EEPROM file passed OK.");
  std::printf("INFO: Start writing EEPROM to device (address range %08X:%08X).\n", header.first, header.last);
  const int length = int(header.length);
  std::printf("INFO: Written %5d (of %5d) bytes.", 0, length);
  // A signal stops the write at a whole byte; the pass says what it left.
  const zynupdater::WriteStopGuard guard;
  for (uint32_t i = 0; i < header.length; ++i) {
    const unsigned address = header.first + i;
    if (zynupdater::StopRequested()) {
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
  if (zynupdater::StopRequested())
    return Fail((std::string("ERROR: Stopped by ") + zynupdater::StopSignalName() + ".").c_str());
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
