// The EEPROM patch merge as --eeprompatch runs it: the board's directory
// walked from its EEPROM, the patch file read, the merge, the write. For
// every patch the merge accepts, the board's BASIC block (or the patch's,
// with the board's serial) and the factory copy survive unchanged, every
// board block the patch does not name stays as it was, and the written
// window reads back as the merged directory: all blocks valid, one LAST,
// at its end.
//
// Input: a flag byte (bit 0: the patch part is a plain payload, made into
// a patch file for the board here), the patch part's length (16 bits, LE),
// the patch part, then changes to the board image: (address 16 bits LE,
// byte) each.
#include "EepromFile.h"
#include "QuietOutput.h"
#include "eeprom/EepromLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zynupdater;
namespace ee = zyn::eeprom;

namespace {

constexpr const char* kSerial = "SPD-07001";
constexpr uint32_t kImageSize = 2 * kEepromWindowSize;
constexpr uint8_t kAddressFour = 0x5C; // kept by every patch write

void Check(bool ok) {
  if (!ok)
    std::abort();
}

std::vector<uint8_t> Block(const char* tag, unsigned revision, uint32_t length) {
  std::vector<uint8_t> b(length, 0);
  ee::StoreHeader(b.data(), length, tag, revision);
  for (uint32_t i = ee::kDataAt; i < length; ++i)
    b[i] = uint8_t(i * 7 + tag[0]);
  return b;
}

// A board of BASIC, CALDATE, ZYNPRCAL and LAST, with its factory copy.
std::vector<uint8_t> Board() {
  std::vector<uint8_t> window(ee::kFirstBlock, 0xFF);
  std::memcpy(window.data(), ee::kMapVersion, 4);
  window[4] = kAddressFour;
  std::vector<uint8_t> basic = Block(ee::kTagBasic, 3, ee::basic::kSize);
  std::memset(&basic[66], 0, kEepromSerialSize);
  std::memcpy(&basic[66], kSerial, std::strlen(kSerial));
  for (const std::vector<uint8_t>& b : {basic, Block(ee::kTagCalDate, 4, ee::caldate::kSizeRev4),
                                        Block(ee::kTagPrCal, 1, ee::prcal::kSize), Block(ee::kTagLast, 0, 18)})
    window.insert(window.end(), b.begin(), b.end());
  std::vector<uint8_t> image(kImageSize, 0xFF);
  std::copy(window.begin(), window.end(), image.begin());
  std::copy(window.begin(), window.end(), image.begin() + kEepromFactoryAddress);
  return image;
}

// A patch file for the board around a plain payload, as the writers make it.
std::vector<uint8_t> PatchFile(const uint8_t* plain, size_t size) {
  std::vector<uint8_t> file(kEepromFileHeaderSize + size, 0);
  ee::StoreU32(&file[0], kEepromPatchVersion);
  std::memcpy(&file[4], kSerial, std::strlen(kSerial));
  ee::StoreU32(&file[20], uint32_t(size));
  ee::StoreU32(&file[24], kEepromFileHeaderSize);
  int32_t checksum = 0;
  uint8_t x = 0;
  EepromChecksum(plain, size, &checksum, &x);
  ee::StoreU32(&file[28], uint32_t(checksum));
  file[32] = x;
  ScrambleEepromData(plain, &file[kEepromFileHeaderSize], size);
  return file;
}

bool Same(const EepromBlockRecord& a, const EepromBlockRecord& b) {
  return a.length == b.length && a.data == b.data && std::memcmp(a.tag, b.tag, ee::kTagSize) == 0;
}

bool Tagged(const EepromBlockRecord& b, const char* tag) { return std::memcmp(b.tag, tag, ee::kTagSize) == 0; }

const EepromBlockRecord* FirstBasic(const std::vector<EepromBlockRecord>& blocks) {
  for (const EepromBlockRecord& b : blocks)
    if (Tagged(b, ee::kTagBasic))
      return &b;
  return nullptr;
}

EepromByteReader ReaderOf(const std::vector<uint8_t>& image) {
  return [&image](uint32_t address, uint8_t* byte) {
    if (address >= image.size())
      return false;
    *byte = image[address];
    return true;
  };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  if (size < 3)
    return 0;
  const bool plain = (data[0] & 1) != 0;
  const size_t part = std::min<size_t>(ee::LoadU16(data + 1), size - 3);
  const uint8_t* patch_bytes = data + 3;
  std::vector<uint8_t> image = Board();
  for (size_t at = 3 + part; at + 3 <= size; at += 3)
    image[ee::LoadU16(data + at) % kImageSize] = data[at + 2];

  // What a cut directory still says: a BASIC block with its serial, ending
  // within the window.
  {
    EepromBlockRecord standing;
    uint32_t after = 0;
    if (StandingBasicBlock(ReaderOf(image), &standing, &after)) {
      std::string serial;
      Check(after <= image.size() && standing.length == standing.data.size() &&
            BasicBlockSerial(standing.data.data(), standing.data.size(), &serial) && !serial.empty());
    }
  }

  std::vector<EepromBlockRecord> directory;
  if (ReadEepromDirectoryWith(ReaderOf(image), &directory) != 0)
    return 0;
  std::vector<uint8_t> file =
      plain ? PatchFile(patch_bytes, part) : std::vector<uint8_t>(patch_bytes, patch_bytes + part);
  if (file.empty())
    return 0;
  std::FILE* f = fmemopen(file.data(), file.size(), "rb");
  if (!f)
    return 0;
  EepromFileHeader header;
  std::vector<EepromBlockRecord> patch;
  const int read = ReadEepromPatchStream(f, &header, &patch);
  std::fclose(f);
  if (read != 0 || patch.empty() || MatchBasicSerial(directory, header.serial) != 0)
    return 0;

  std::vector<EepromBlockRecord> merged;
  if (MergeEepromPatch(directory, patch, &merged) != 0) {
    Check(merged.empty());
    return 0;
  }

  // The merged directory: sound blocks, one LAST at the end, in the window.
  Check(!merged.empty() && Tagged(merged.back(), ee::kTagLast));
  uint64_t end = ee::kFirstBlock;
  for (size_t i = 0; i < merged.size(); ++i) {
    const EepromBlockRecord& b = merged[i];
    Check(b.length >= ee::kHeaderSize && b.data.size() == b.length && ee::LoadU32(b.data.data()) == b.length);
    Check(b.data[ee::kMarkerAt] == ee::kMarker);
    Check(i + 1 == merged.size() || !Tagged(b, ee::kTagLast));
    end += b.length;
  }
  Check(end <= ee::kWindowEnd);
  // BASIC: the board's own, or the last patch BASIC with the board's serial.
  const EepromBlockRecord* board_basic = FirstBasic(directory);
  const EepromBlockRecord* basic = FirstBasic(merged);
  Check(board_basic && basic);
  const EepromBlockRecord* patched_basic = nullptr;
  for (const EepromBlockRecord& p : patch)
    if (Tagged(p, ee::kTagBasic))
      patched_basic = &p;
  Check(Same(*basic, patched_basic ? *patched_basic : *board_basic));
  std::string board_serial, serial;
  Check(BasicBlockSerial(board_basic->data.data(), board_basic->length, &board_serial));
  Check(BasicBlockSerial(basic->data.data(), basic->length, &serial) && serial == board_serial);
  // The board's blocks of tags the patch does not name stay, in order.
  const auto named = [&](const EepromBlockRecord& b) {
    for (const EepromBlockRecord& p : patch)
      if (Tagged(b, p.tag))
        return true;
    return false;
  };
  std::vector<const EepromBlockRecord*> kept, found;
  for (const EepromBlockRecord& d : directory)
    if (!named(d))
      kept.push_back(&d);
  for (const EepromBlockRecord& m : merged)
    if (!named(m))
      found.push_back(&m);
  Check(kept.size() == found.size());
  for (size_t i = 0; i < kept.size(); ++i)
    Check(Same(*kept[i], *found[i]));

  // Written, the window reads back as the merged directory; address 4 and
  // the factory copy are left as they were.
  const std::vector<uint8_t> before = image;
  const bool written = WriteEepromDirectoryWith(
      [&image](uint32_t address, uint8_t byte) {
        Check(address < kEepromWindowSize);
        image[address] = byte;
        return true;
      },
      merged);
  Check(written);
  Check(image[4] == before[4]);
  Check(std::equal(image.begin() + kEepromFactoryAddress, image.end(), before.begin() + kEepromFactoryAddress));
  Check(ValidateEepromDirectory(image.data(), kEepromWindowSize, true) == 0);
  std::vector<EepromBlockRecord> back;
  Check(ReadEepromDirectoryWith(ReaderOf(image), &back) == 0 && back.size() == merged.size());
  for (size_t i = 0; i < back.size(); ++i)
    Check(Same(back[i], merged[i]));
  return 0;
}
