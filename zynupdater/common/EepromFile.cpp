#include "EepromFile.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zynupdater {

namespace ee = zyn::eeprom;

namespace {

constexpr unsigned kSerialAt = 66;

void Say(bool quiet, const char* text) {
  if (!quiet)
    std::printf("%s\n", text);
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool ReadExact(std::FILE* f, void* to, size_t n) { return n == 0 || std::fread(to, 1, n, f) == n; }

// The size of the stream, its position restored; -1 when unknown.
long StreamSize(std::FILE* f) {
  const long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0)
    return -1;
  const long size = std::ftell(f);
  return std::fseek(f, at, SEEK_SET) == 0 ? size : -1;
}

// The header after its version; a header length below 37 or past the end
// of the file is refused, and the stream is left at the payload.
bool ReadHeaderRest(std::FILE* f, EepromFileHeader* h) {
  uint8_t b[kEepromFileHeaderSize - 4];
  if (!ReadExact(f, b, sizeof b))
    return false;
  std::memcpy(h->serial, b, kEepromSerialSize);
  h->serial[kEepromSerialSize] = '\0';
  h->payload_length = ee::LoadU32(b + 16);
  h->header_length = ee::LoadU32(b + 20);
  h->checksum = int32_t(ee::LoadU32(b + 24));
  h->xor_value = b[28];
  h->reserved = b[29];
  const long size = StreamSize(f);
  if (h->header_length < kEepromFileHeaderSize || size < 0 || uint64_t(h->header_length) > uint64_t(size))
    return false;
  return std::fseek(f, long(h->header_length), SEEK_SET) == 0;
}

bool ReadVersion(std::FILE* f, uint32_t* version) {
  uint8_t b[4];
  if (!ReadExact(f, b, 4))
    return false;
  *version = ee::LoadU32(b);
  return true;
}

} // namespace

void ScrambleEepromData(const uint8_t* in, uint8_t* out, size_t count) {
  ScrambleEepromData(in, out, count, zyn::kEepromScramblerSeed);
}

void ScrambleEepromData(const uint8_t* in, uint8_t* out, size_t count, uint16_t seed) {
  uint16_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    out[i] = uint8_t(in[i] ^ uint8_t(state >> 1));
    const unsigned feedback = __builtin_parity(unsigned(state & zyn::kEepromScramblerTaps));
    state = uint16_t((state >> 1) | (feedback << 15));
  }
}

void EepromChecksum(const uint8_t* data, size_t count, int32_t* checksum, uint8_t* xor_value) {
  uint32_t sum = 0;
  uint8_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += uint32_t(int32_t(int8_t(data[i])));
    x ^= data[i];
  }
  *checksum = int32_t(sum);
  *xor_value = x;
}

int ValidateEepromDirectory(const uint8_t* buffer, size_t limit, bool quiet, size_t* invalid_at) {
  if (limit < 4 || !ee::IsMapVersion(buffer)) {
    Say(quiet, "ERROR: Unkown map version. Aborting. ");
    return 1;
  }
  uint64_t offset = ee::kFirstBlock;
  for (;;) {
    // The header must lie in the buffer before any of it is read.
    if (offset + ee::kHeaderSize > limit) {
      Say(quiet, "ERROR: Invalid EEPROM. Aborting.");
      return 1;
    }
    const uint8_t* block = buffer + offset;
    if (block[ee::kMarkerAt] != ee::kMarker) {
      if (invalid_at)
        *invalid_at = size_t(offset);
      Say(quiet, "ERROR: Invalid EEPROM blocks detected. Aborting.");
      return 1;
    }
    const uint32_t length = ee::LoadU32(block + ee::kLengthAt);
    if (length < ee::kHeaderSize || offset + length > limit) {
      Say(quiet, "ERROR: Invalid EEPROM. Aborting.");
      return 1;
    }
    if (std::memcmp(block + ee::kTagAt, ee::kTagLast, ee::kTagSize) == 0)
      return 0;
    offset += length;
  }
}

int ReadEepromImageStream(std::FILE* f, std::vector<uint8_t>* payload, EepromFileHeader* header, uint32_t max_payload) {
  uint32_t version = 0;
  if (!ReadVersion(f, &version))
    return 1;
  if (version != kEepromImageVersion) {
    std::printf("ERROR: Unsupported EEPROM file version.\n");
    return 1;
  }
  header->version = version;
  if (!ReadHeaderRest(f, header) || header->payload_length > max_payload)
    return 1;
  payload->assign(header->payload_length, 0);
  return ReadExact(f, payload->data(), payload->size()) ? 0 : 1;
}

int ReadEepromImageFile(const std::string& path, std::vector<uint8_t>* payload, EepromFileHeader* header) {
  File f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    std::printf("ERROR: Failed to open file %s.\n", path.c_str());
    return 1;
  }
  return ReadEepromImageStream(f.get(), payload, header);
}

int CheckEepromImage(const std::vector<uint8_t>& plain, const EepromFileHeader& header) {
  if (header.payload_length < 30 || plain.size() < header.payload_length)
    return 1;
  int32_t checksum = 0;
  uint8_t x = 0;
  EepromChecksum(plain.data(), header.payload_length, &checksum, &x);
  if (checksum != header.checksum || x != header.xor_value) {
    std::printf("ERROR: EEPROM checksum mismatch.\n");
    return 1;
  }
  if (ValidateEepromDirectory(plain.data(), header.payload_length, false) != 0) {
    std::printf("ERROR: EEPROM content not valid.\n");
    return 1;
  }
  return 0;
}

int ReadEepromPatchStream(std::FILE* f, EepromFileHeader* header, std::vector<EepromBlockRecord>* blocks) {
  uint32_t version = 0;
  if (!ReadVersion(f, &version))
    return 1;
  if (version != kEepromPatchVersion) {
    std::printf("ERROR: Unsupported patch file version.\n");
    return 1;
  }
  header->version = version;
  // The length is checked before it sizes anything.
  if (!ReadHeaderRest(f, header) || header->payload_length > kEepromWindowSize)
    return 1;
  std::vector<uint8_t> plain(header->payload_length);
  if (!ReadExact(f, plain.data(), plain.size()))
    return 1;
  ScrambleEepromData(plain.data(), plain.data(), plain.size());
  int32_t checksum = 0;
  uint8_t x = 0;
  EepromChecksum(plain.data(), plain.size(), &checksum, &x);
  if (checksum != header->checksum || x != header->xor_value) {
    std::printf("ERROR: Checksum mismatch.\n");
    return 1;
  }
  blocks->clear();
  for (size_t offset = 0; offset < plain.size();) {
    if (plain.size() - offset < ee::kHeaderSize)
      return 1;
    const uint8_t* b = plain.data() + offset;
    EepromBlockRecord r;
    r.length = ee::LoadU32(b + ee::kLengthAt);
    if (r.length < ee::kHeaderSize || r.length > plain.size() - offset)
      return 1;
    std::memcpy(r.tag, b + ee::kTagAt, ee::kTagSize);
    r.data.assign(b, b + r.length);
    offset += r.length;
    blocks->push_back(std::move(r));
  }
  return 0;
}

int ReadEepromPatchFile(const std::string& path, EepromFileHeader* header, std::vector<EepromBlockRecord>* blocks) {
  File f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    std::printf("ERROR: Failed to open EEPROM file\n");
    return 1;
  }
  return ReadEepromPatchStream(f.get(), header, blocks);
}

bool WriteEepromFile(const std::string& path, uint32_t version, const std::string& serial,
                     const std::vector<uint8_t>& plain, uint8_t board, int* error) {
  if (plain.size() > kEepromWindowSize)
    return false;
  std::vector<uint8_t> bytes(kEepromFileHeaderSize + plain.size(), 0);
  ee::StoreU32(&bytes[0], version);
  std::memcpy(&bytes[4], serial.data(), std::min(serial.size(), kEepromFileSerialChars));
  ee::StoreU32(&bytes[20], uint32_t(plain.size()));
  ee::StoreU32(&bytes[24], kEepromFileHeaderSize);
  int32_t checksum = 0;
  uint8_t x = 0;
  EepromChecksum(plain.data(), plain.size(), &checksum, &x);
  ee::StoreU32(&bytes[28], uint32_t(checksum));
  bytes[32] = x;
  bytes[33] = board;
  ScrambleEepromData(plain.data(), &bytes[kEepromFileHeaderSize], plain.size());
  return WriteWholeFile(path, bytes, error);
}

bool BasicBlockSerial(const uint8_t* block, size_t length, std::string* serial) {
  if (length < kSerialAt + kEepromSerialSize)
    return false;
  const char* field = reinterpret_cast<const char*>(block + kSerialAt);
  serial->assign(field, strnlen(field, kEepromSerialSize));
  return true;
}

int MatchBasicSerial(const std::vector<EepromBlockRecord>& blocks, const std::string& serial) {
  for (const EepromBlockRecord& b : blocks) {
    std::string own;
    if (std::memcmp(b.tag, ee::kTagBasic, ee::kTagSize) != 0 || !BasicBlockSerial(b.data.data(), b.data.size(), &own))
      continue;
    if (own.substr(0, kEepromFileSerialChars) == serial.substr(0, kEepromFileSerialChars))
      return 0;
  }
  return 1;
}

bool ImageBasicSerial(const std::vector<uint8_t>& plain, std::string* serial) {
  const ee::WalkResult r = ee::WalkDirectory(plain.data(), plain.size(), ee::kTagBasic, plain.size());
  return r.status == ee::Walk::kFound && BasicBlockSerial(plain.data() + r.offset, r.length, serial);
}

std::string BasicBlockModel(const uint8_t* block, size_t length) {
  if (length < ee::kDataAt + kEepromSerialSize)
    return std::string();
  const char* field = reinterpret_cast<const char*>(block + ee::kDataAt);
  return std::string(field, strnlen(field, kEepromSerialSize));
}

bool StandingBasicBlock(const EepromByteReader& read, EepromBlockRecord* basic, uint32_t* end) {
  uint8_t header[ee::kHeaderSize];
  // Every block is at least a header long, so the walk ends within the window.
  for (uint32_t offset = ee::kFirstBlock; offset + ee::kHeaderSize <= kEepromWindowSize;) {
    for (uint32_t i = 0; i < ee::kHeaderSize; ++i)
      if (!read(offset + i, header + i))
        return false;
    const uint32_t length = ee::LoadU32(header);
    if (header[ee::kMarkerAt] != ee::kMarker || length < ee::kHeaderSize || length > kEepromWindowSize - offset ||
        std::memcmp(header + ee::kTagAt, ee::kTagLast, ee::kTagSize) == 0)
      return false;
    if (std::memcmp(header + ee::kTagAt, ee::kTagBasic, ee::kTagSize) == 0) {
      std::vector<uint8_t> block(length);
      for (uint32_t i = 0; i < length; ++i)
        if (!read(offset + i, &block[i]))
          return false;
      std::string serial;
      if (!BasicBlockSerial(block.data(), length, &serial) || serial.empty())
        return false;
      std::memcpy(basic->tag, ee::kTagBasic, ee::kTagSize);
      basic->tag[ee::kTagSize] = '\0';
      basic->length = length;
      basic->data = std::move(block);
      *end = offset + kSerialAt + kEepromSerialSize;
      return true;
    }
    offset += length;
  }
  return false;
}

int ReadEepromBlockWith(const EepromByteReader& read, uint32_t address, uint8_t* buffer, uint32_t maximum) {
  uint8_t field[4];
  for (uint32_t i = 0; i < 4; ++i)
    if (!read(address + i, field + i)) {
      std::printf("ERROR: Failed to read EEPROM\n");
      return -1;
    }
  const uint32_t length = ee::LoadU32(field);
  if (length == 0)
    return 0;
  // A block shorter than its header has no tag to read.
  if (length > maximum || length < ee::kHeaderSize || length > uint32_t(INT32_MAX))
    return -1;
  for (uint32_t i = 0; i < length; ++i)
    if (!read(address + i, buffer + i))
      return -1;
  return int(length);
}

int ReadEepromDirectoryWith(const EepromByteReader& read, std::vector<EepromBlockRecord>* blocks) {
  blocks->clear();
  uint8_t version[4];
  for (uint32_t i = 0; i < 4; ++i)
    if (!read(i, version + i)) {
      std::printf("ERROR: Failed to read EEPROM version\n");
      return 1;
    }
  if (!ee::IsMapVersion(version)) {
    std::printf("ERROR: EEPROM version is not compatible with current ZYNUpdater\n");
    return 1;
  }
  std::vector<uint8_t> block(kEepromWindowSize);
  for (uint32_t offset = ee::kFirstBlock;;) {
    const int length = ReadEepromBlockWith(read, offset, block.data(), kEepromWindowSize - offset);
    if (length <= 0)
      return 1;
    EepromBlockRecord r;
    r.length = uint32_t(length);
    std::memcpy(r.tag, block.data() + ee::kTagAt, ee::kTagSize);
    r.data.assign(block.begin(), block.begin() + length);
    offset += r.length;
    blocks->push_back(std::move(r));
    if (offset > ee::kWindowEnd)
      return 1;
    if (std::memcmp(block.data() + ee::kTagAt, ee::kTagLast, ee::kTagSize) == 0)
      return 0;
  }
}

namespace {

bool HasTag(const EepromBlockRecord& b, const char* tag) { return std::memcmp(b.tag, tag, ee::kTagSize) == 0; }

// The serial of the first BASIC block; false without one that holds it.
bool FirstBasicSerial(const std::vector<EepromBlockRecord>& blocks, std::string* serial) {
  for (const EepromBlockRecord& b : blocks)
    if (HasTag(b, ee::kTagBasic))
      return BasicBlockSerial(b.data.data(), b.data.size(), serial);
  return false;
}

} // namespace

int MergeEepromPatch(const std::vector<EepromBlockRecord>& directory, const std::vector<EepromBlockRecord>& patch,
                     std::vector<EepromBlockRecord>* merged) {
  merged->clear();
  size_t lasts = 0;
  for (const EepromBlockRecord& d : directory)
    lasts += HasTag(d, ee::kTagLast) ? 1 : 0;
  if (directory.empty() || lasts != 1 || !HasTag(directory.back(), ee::kTagLast)) {
    std::printf("ERROR: The board's EEPROM directory does not end with its LAST block. Nothing written.\n");
    return 1;
  }
  std::string serial;
  if (!FirstBasicSerial(directory, &serial)) {
    std::printf("ERROR: The board's EEPROM holds no BASIC block with a serial number. Nothing written.\n");
    return 1;
  }
  // Every patch block is checked before any of them is merged.
  for (const EepromBlockRecord& p : patch) {
    if (p.length < ee::kHeaderSize || p.data.size() != p.length || ee::LoadU32(p.data.data()) != p.length ||
        std::memcmp(p.data.data() + ee::kTagAt, p.tag, ee::kTagSize) != 0) {
      std::printf("ERROR: Patch block %s is damaged. Nothing written.\n", p.tag);
      return 1;
    }
    if (p.data[ee::kMarkerAt] != ee::kMarker) {
      std::printf("ERROR: Patch block %s is not marked valid (marker 0x%02X). Nothing written.\n", p.tag,
                  unsigned(p.data[ee::kMarkerAt]));
      return 1;
    }
    // The board's LAST ends its directory: a patch never adds or moves it.
    if (HasTag(p, ee::kTagLast)) {
      std::printf("ERROR: Patch holds a LAST block, which a patch may not write. Nothing written.\n");
      return 1;
    }
  }
  std::vector<EepromBlockRecord> result = directory;
  for (const EepromBlockRecord& p : patch) {
    auto at = result.begin();
    while (!HasTag(*at, ee::kTagLast) && !HasTag(*at, p.tag))
      ++at;
    if (HasTag(*at, ee::kTagLast))
      result.insert(result.begin(), p);
    else
      *at = p;
  }
  uint64_t end = ee::kFirstBlock;
  for (const EepromBlockRecord& r : result)
    end += r.length;
  // A directory past the window would run into the factory copy.
  if (end > ee::kWindowEnd) {
    std::printf("ERROR: Patched EEPROM would end at byte %llu, past its window of %u bytes. Nothing written.\n",
                static_cast<unsigned long long>(end), unsigned(ee::kWindowEnd));
    return 1;
  }
  std::string own;
  if (!FirstBasicSerial(result, &own) || own != serial) {
    std::printf("ERROR: Patched EEPROM would lack the BASIC block of serial number %s. Nothing written.\n",
                serial.c_str());
    return 1;
  }
  for (const EepromBlockRecord& r : result)
    if (r.data[ee::kMarkerAt] != ee::kMarker) {
      std::printf("ERROR: EEPROM block %s of the board is not marked valid. Nothing written.\n", r.tag);
      return 1;
    }
  // The whole result as an image file is checked before it is written.
  const std::vector<uint8_t> bytes = EepromDirectoryBytes(result);
  if (ValidateEepromDirectory(bytes.data(), bytes.size(), false) != 0) {
    std::printf("ERROR: Patched EEPROM would not be valid. Nothing written.\n");
    return 1;
  }
  *merged = std::move(result);
  return 0;
}

std::vector<uint8_t> EepromDirectoryBytes(const std::vector<EepromBlockRecord>& blocks) {
  std::vector<uint8_t> bytes(ee::kFirstBlock, 0xFF);
  std::memcpy(bytes.data(), ee::kMapVersion, 4);
  for (const EepromBlockRecord& b : blocks)
    bytes.insert(bytes.end(), b.data.begin(), b.data.end());
  return bytes;
}

bool WriteEepromDirectoryWith(const EepromByteWriter& write, const std::vector<EepromBlockRecord>& blocks,
                              const std::function<void(const EepromBlockRecord&)>& tell) {
  // Address 4 keeps its byte; the map version goes last, so an interrupted
  // write leaves a directory that reads as invalid.
  for (uint32_t i = 0; i < ee::kFirstBlock; ++i)
    if (i != 4 && !write(i, 0xFF))
      return false;
  uint32_t address = ee::kFirstBlock;
  for (const EepromBlockRecord& b : blocks) {
    if (tell)
      tell(b);
    for (uint8_t byte : b.data)
      if (!write(address++, byte))
        return false;
  }
  for (uint32_t i = 0; i < 4; ++i)
    if (!write(i, uint8_t(ee::kMapVersion[i])))
      return false;
  return true;
}

std::string SafeFileNamePart(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (!keep)
      c = '_';
  }
  if (!name.empty() && name[0] == '.')
    name[0] = '_';
  return name;
}

} // namespace zynupdater
