#include "CalImage.h"

#include "WholeFile.h"
#include "eeprom/EepromLayout.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zyncal {

namespace ee = zyn::eeprom;
using zynupdater::EepromFileHeader;

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Checksums(const std::vector<uint8_t>& plain, int32_t* sum, uint8_t* x) {
  zynupdater::EepromChecksum(plain.data(), plain.size(), sum, x);
}

void HeaderLine(const char* prefix, const char* copy, const EepromFileHeader& h) {
  std::printf("INFO: %s(%s) EEPROM file header data length: %u bytes (payload is %u bytes).\n", prefix, copy,
              unsigned(h.header_length + h.payload_length), unsigned(h.payload_length));
}

void IdentityLine(const char* prefix, const char* copy, const std::string& serial, const std::string& name) {
  std::printf("INFO: %s(%s) Serial: %9s Product name: %-15s\n", prefix, copy, serial.c_str(), name.c_str());
}

// The FCAL copy: absent, or whole and of the same board.
int OpenFcal(const std::string& path, const char* prefix, int verbosity, ImageSet* set) {
  if (path.empty())
    return 0;
  InputFile f = OpenInput(path);
  if (!f) {
    if (verbosity > 0)
      std::printf("INFO: Could not read factory calibration file (%s). Proceeding without these checks.\n",
                  path.c_str());
    return 0;
  }
  if (ReadImage(f.get(), &set->fcal) != 0) {
    std::printf("ERROR: Could not use %s.Existing?\n", path.c_str());
    return 1;
  }
  if (verbosity > 0)
    HeaderLine(prefix, "FCAL", set->fcal.header);
  std::string name, serial;
  BasicIdentity(set->fcal.payload, &name, &serial);
  IdentityLine(prefix, "FCAL", serial, name);
  if (ProductFromName(name) != set->product) {
    std::printf("ERROR: Products are different in base and factory cal EEPROM data. Aborting.\n");
    return 1;
  }
  // Another board's factory values would turn the checks against the
  // wrong limits.
  if (serial != set->serial) {
    std::printf("ERROR: Serial numbers are different in base and factory cal EEPROM data. Aborting.\n");
    return 1;
  }
  WalkBlocks(set->fcal.payload, &set->fcal.blocks);
  if (RequireComplete(set->fcal.blocks, "factory calibration ") != 0)
    return 1;
  set->fcal_present = true;
  return 0;
}

} // namespace

InputFile OpenInput(const std::string& path) {
  if (IsDirectory(path))
    return InputFile(nullptr, std::fclose);
  return InputFile(std::fopen(path.c_str(), "rb"), std::fclose);
}

void SayWhyNotOpened(const std::string& path) {
  if (IsDirectory(path))
    std::printf("ERROR: %s is a directory, not a file.\n", path.c_str());
}

int ReadImage(std::FILE* file, ImageCopy* copy) {
  EepromFileHeader& h = copy->header;
  if (zynupdater::ReadEepromImageStream(file, &copy->payload, &h, kMaxPayload) != 0)
    return 1;
  // Padding up to the header length is written again: bound it like the payload.
  if (h.header_length > kMaxPayload)
    return 1;
  zynupdater::ScrambleEepromData(copy->payload.data(), copy->payload.data(), copy->payload.size());
  int32_t sum = 0;
  uint8_t x = 0;
  Checksums(copy->payload, &sum, &x);
  // Fresh checksums must not pass a damaged payload on as a good one.
  if (sum != h.checksum || x != h.xor_value) {
    std::printf("ERROR: EEPROM checksum mismatch.\n");
    return 1;
  }
  return 0;
}

void WalkBlocks(const std::vector<uint8_t>& payload, BlockList* blocks) {
  blocks->clear();
  if (payload.size() < 4 || !ee::IsMapVersion(payload.data())) {
    std::printf("ERROR: EEPROM version is not compatible with current ZYNUpdater\n");
    return;
  }
  for (size_t offset = ee::kFirstBlock; offset + ee::kHeaderSize <= payload.size();) {
    const uint8_t* b = payload.data() + offset;
    EepromBlockRecord r;
    r.length = ee::LoadU32(b + ee::kLengthAt);
    // A zero or short length would stand still or overlap; a long one
    // would read past the payload.
    if (r.length < ee::kHeaderSize || r.length > payload.size() - offset) {
      std::printf("ERROR: EEPROM block at offset %zu has an invalid length (%u bytes).\n", offset, unsigned(r.length));
      return;
    }
    std::memcpy(r.tag, b + ee::kTagAt, ee::kTagSize);
    r.data.assign(b, b + r.length);
    offset += r.length;
    blocks->push_back(std::move(r));
    if (std::memcmp(blocks->back().tag, ee::kTagLast, ee::kTagSize) == 0)
      return;
  }
}

bool BasicIdentity(const std::vector<uint8_t>& payload, std::string* name, std::string* serial) {
  name->clear();
  serial->clear();
  const size_t at = ee::kFirstBlock;
  if (payload.size() < at + ee::kHeaderSize)
    return false;
  EepromBlockRecord first;
  first.length = ee::LoadU32(payload.data() + at + ee::kLengthAt);
  if (std::memcmp(payload.data() + at + ee::kTagAt, ee::kTagBasic, ee::kTagSize) != 0 ||
      first.length > payload.size() - at)
    return false;
  first.data.assign(payload.begin() + long(at), payload.begin() + long(at + first.length));
  constexpr size_t kName = 18, kSerial = 66, kWidth = 16;
  if (!Field(first, kSerial, kWidth))
    return false;
  *name = TextField(first, kName, kWidth);
  *serial = TextField(first, kSerial, kWidth);
  return true;
}

int OpenImageSet(const std::string& path, const std::string& fcal_path, const char* prefix, int verbosity,
                 ImageSet* set) {
  *set = ImageSet();
  InputFile f = OpenInput(path);
  if (!f) {
    std::printf("ERROR: EEPROM file %s could not be opened. Exiting.\n", path.c_str());
    SayWhyNotOpened(path);
    return 1;
  }
  if (ReadImage(f.get(), &set->current) != 0) {
    std::printf("ERROR: Could not open or use %s.Existing?\n", path.c_str());
    return 1;
  }
  std::printf("INFO: %s(CURR) Opened EEPROM file: %s\n", prefix, path.c_str());
  if (verbosity > 0)
    HeaderLine(prefix, "CURR", set->current.header);
  BasicIdentity(set->current.payload, &set->product_name, &set->serial);
  IdentityLine(prefix, "CURR", set->serial, set->product_name);
  set->product = ProductFromName(set->product_name);
  if (set->product == Product::kNone) {
    std::printf("ERROR: Non-supported product type detected. Aborting.\n");
    return 1;
  }
  WalkBlocks(set->current.payload, &set->current.blocks);
  if (OpenFcal(fcal_path, prefix, verbosity, set) != 0)
    return 1;
  set->open = true;
  return 0;
}

int RequireComplete(const BlockList& blocks, const char* prefix) {
  if (IsComplete(blocks))
    return 0;
  std::printf("ERROR: The %sEEPROM block list is incomplete (no LAST block reached). Aborting.\n", prefix);
  return 1;
}

void ListBlocks(const BlockList& blocks, int verbosity) {
  uint64_t total = ee::kFirstBlock;
  for (const EepromBlockRecord& b : blocks) {
    std::printf("INFO: Found EEPROM block %8s (length %5u bytes) VER=%.4s ", b.tag, unsigned(b.length),
                reinterpret_cast<const char*>(b.data.data() + ee::kRevisionAt));
    std::printf("%s\n", b.data[ee::kMarkerAt] == ee::kMarker ? "VALID" : "INVALID!");
    if (verbosity > 9) {
      std::printf("HEX DATA:");
      for (size_t i = 0; i < b.data.size(); ++i) {
        if (i % 4 == 0)
          std::printf(" ");
        if (i % 32 == 0)
          std::printf("\n");
        std::printf("%02X", b.data[i]);
      }
      std::printf("\n");
    }
    total += b.length;
  }
  std::printf("\nTotal EEPROM size is %6u bytes.\n", unsigned(total));
}

std::vector<uint8_t> AssemblePayload(const BlockList& blocks, int verbosity) {
  std::vector<uint8_t> plain(ee::kMapVersion, ee::kMapVersion + 4);
  plain.resize(ee::kFirstBlock, 0xFF);
  for (const EepromBlockRecord& b : blocks) {
    if (verbosity > 0)
      std::printf("INFO: Writing EEPROM block %8s (length %u bytes)\n", b.tag, unsigned(b.length));
    plain.insert(plain.end(), b.data.begin(), b.data.end());
  }
  if (verbosity > 0)
    std::printf("INFO: Wrote %u bytes to memory location.\n", unsigned(plain.size()));
  return plain;
}

std::vector<uint8_t> ImageFileBytes(const EepromFileHeader& header, const std::vector<uint8_t>& plain) {
  const size_t header_length = std::max<size_t>(header.header_length, zynupdater::kEepromFileHeaderSize);
  std::vector<uint8_t> bytes(header_length + plain.size(), 0xFF);
  ee::StoreU32(&bytes[0], header.version);
  std::memcpy(&bytes[4], header.serial, zynupdater::kEepromSerialSize);
  ee::StoreU32(&bytes[20], uint32_t(plain.size()));
  ee::StoreU32(&bytes[24], uint32_t(header_length));
  int32_t sum = 0;
  uint8_t x = 0;
  Checksums(plain, &sum, &x);
  ee::StoreU32(&bytes[28], uint32_t(sum));
  bytes[32] = x;
  bytes[33] = header.reserved;
  std::memset(&bytes[34], 0, 3);
  zynupdater::ScrambleEepromData(plain.data(), &bytes[header_length], plain.size());
  return bytes;
}

bool WriteOutputFiles(const std::vector<OutputFile>& files) {
  // Through the shared writer: an output kept private stays so, and one
  // that is a symbolic link stays one, as the updater's dumps do.
  std::vector<zynupdater::PendingFile> pending(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    int error = 0;
    if (!pending[i].Prepare(files[i].path, files[i].bytes.data(), files[i].bytes.size(), &error)) {
      if (!pending[i].Opened())
        std::printf("ERROR: Failed to open file %s.\n", files[i].path.c_str());
      else
        std::printf("ERROR: Failed to write file %s: %s.\n", files[i].path.c_str(), std::strerror(error));
      return false;
    }
  }
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    int error = 0;
    if (!pending[i].Commit(&error)) {
      std::printf("ERROR: Failed to write file %s: %s.\n", files[i].path.c_str(), std::strerror(error));
      ok = false;
    }
  }
  return ok;
}

} // namespace zyncal
