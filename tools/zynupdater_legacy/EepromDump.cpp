#include "EepromDump.h"

#include "EepromFile.h"
#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstring>

namespace zynlegacy {

namespace ee = zyn::eeprom;

namespace {

// Header offsets.
constexpr size_t kSumAt = 0, kFirstAt = 4, kLastAt = 8, kXorAt = 12, kSelectorAt = 13, kMark1At = 14, kMark2At = 15,
                 kLengthAt = 16, kSerialAt = 20;
constexpr unsigned kBasicSerialAt = 66;
constexpr size_t kBasicSerialSize = 16;
constexpr size_t kComparedSerialChars = 15;
constexpr size_t kWildcardAt = 15;

} // namespace

void DumpSums(const uint8_t* plain, size_t count, uint32_t* sum, uint8_t* xor_value) {
  uint32_t s = 0;
  uint8_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    s += plain[i];
    x ^= plain[i];
  }
  *sum = s;
  *xor_value = x;
}

std::vector<uint8_t> BuildDumpFile(const std::string& serial, uint8_t selector, uint32_t first,
                                   const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> file(kDumpHeaderSize + plain.size(), 0);
  uint32_t sum = 0;
  uint8_t x = 0;
  DumpSums(plain.data(), plain.size(), &sum, &x);
  ee::StoreU32(&file[kSumAt], sum);
  ee::StoreU32(&file[kFirstAt], first);
  ee::StoreU32(&file[kLastAt], first + uint32_t(plain.size()) - 1);
  file[kXorAt] = x;
  file[kSelectorAt] = selector;
  file[kMark1At] = kDumpMark1;
  file[kMark2At] = kDumpMark2;
  ee::StoreU32(&file[kLengthAt], uint32_t(plain.size()));
  std::memcpy(&file[kSerialAt], serial.data(), std::min(serial.size(), kDumpSerialSize - 1));
  zynupdater::ScrambleEepromData(plain.data(), &file[kDumpHeaderSize], plain.size(), zyn::kEepromDumpScramblerSeed);
  return file;
}

std::vector<const char*> DumpCheckMessages(DumpCheck check) {
  static const char* const kGeneral = "ERROR: EEPROM file integrity check failed.";
  switch (check) {
  case DumpCheck::kOk:
    return {};
  case DumpCheck::kIntegrity:
    return {"ERROR: EEPROM file integrity check failed [1].", kGeneral};
  case DumpCheck::kSerial:
    return {"ERROR: Generated EEPROM file does not match device.", kGeneral};
  case DumpCheck::kSelector:
    return {"ERROR: Generated EEPROM file does not match this device EEPROM.", kGeneral};
  case DumpCheck::kLayout:
  case DumpCheck::kShortPayload:
    return {kGeneral};
  case DumpCheck::kSums:
    return {"ERROR: EEPROM file integrity check failed [2]."};
  case DumpCheck::kDirectory:
    return {"ERROR: EEPROM file integrity check failed [3]."};
  case DumpCheck::kBasicSerial:
    return {"ERROR: EEPROM file integrity check failed [4]."};
  }
  return {kGeneral};
}

DumpCheck CheckDumpFile(const uint8_t* bytes, size_t size, const std::string& device_serial, int selector,
                        DumpHeader* header, std::vector<uint8_t>* plain) {
  if (size < kDumpHeaderSize || bytes[kMark1At] != kDumpMark1 || bytes[kMark2At] != kDumpMark2)
    return DumpCheck::kIntegrity;
  DumpHeader h;
  h.sum = ee::LoadU32(bytes + kSumAt);
  h.first = ee::LoadU32(bytes + kFirstAt);
  h.last = ee::LoadU32(bytes + kLastAt);
  h.xor_value = bytes[kXorAt];
  h.selector = bytes[kSelectorAt];
  h.length = ee::LoadU32(bytes + kLengthAt);
  const char* serial = reinterpret_cast<const char*>(bytes + kSerialAt);
  h.serial.assign(serial, strnlen(serial, kDumpSerialSize));
  if (h.serial != device_serial)
    return DumpCheck::kSerial;
  if (int(h.selector) != selector)
    return DumpCheck::kSelector;
  // The range the bytes go to is the range they came from, whole.
  if (h.first > h.last || uint64_t(h.last) - h.first + 1 != h.length || h.length > kDumpMaxLength)
    return DumpCheck::kLayout;
  if (size - kDumpHeaderSize < h.length)
    return DumpCheck::kShortPayload;
  std::vector<uint8_t> p(bytes + kDumpHeaderSize, bytes + kDumpHeaderSize + h.length);
  zynupdater::ScrambleEepromData(p.data(), p.data(), p.size(), zyn::kEepromDumpScramblerSeed);
  uint32_t sum = 0;
  uint8_t x = 0;
  DumpSums(p.data(), p.size(), &sum, &x);
  if (sum != h.sum || x != h.xor_value)
    return DumpCheck::kSums;
  const DumpCheck directory = CheckDumpPayload(p, h.serial, device_serial);
  if (directory != DumpCheck::kOk)
    return directory;
  *header = std::move(h);
  *plain = std::move(p);
  return DumpCheck::kOk;
}

DumpCheck CheckDumpPayload(const std::vector<uint8_t>& plain, const std::string& header_serial,
                           const std::string& device_serial) {
  // The walk stays inside the payload, whatever its blocks claim.
  const ee::WalkResult r = ee::WalkDirectory(plain.data(), plain.size(), ee::kTagBasic, plain.size());
  if (r.status != ee::Walk::kFound)
    return DumpCheck::kDirectory;
  if (header_serial.size() > kWildcardAt && header_serial[kWildcardAt] == '*')
    return DumpCheck::kOk;
  if (r.length < kBasicSerialAt + kBasicSerialSize)
    return DumpCheck::kBasicSerial;
  const char* field = reinterpret_cast<const char*>(plain.data() + r.offset + kBasicSerialAt);
  const std::string basic(field, strnlen(field, kComparedSerialChars));
  return basic == device_serial.substr(0, kComparedSerialChars) ? DumpCheck::kOk : DumpCheck::kBasicSerial;
}

} // namespace zynlegacy
