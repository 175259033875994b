// EEPROM image files as zyncalibrationutil reads and writes them: the image
// file header, the descrambled payload walked into a block list, the
// factory-calibration copy beside it, and the rebuilt files.
#pragma once

#include "CalBlocks.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zyncal {

// The updater writes and the boards hold at most this much.
constexpr uint32_t kMaxOutputPayload = zynupdater::kEepromWindowSize;

struct ImageCopy {
  zynupdater::EepromFileHeader header;
  std::vector<uint8_t> payload; // plain
  BlockList blocks;
};

struct ImageSet {
  ImageCopy current, fcal;
  bool open = false;
  bool fcal_present = false;
  std::string product_name, serial;
  Product product = Product::kNone;
};

// fopen(path, "rb") for a file: a directory, which would read as an empty
// file, is refused after the caller's own line with a line that says so.
using InputFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
InputFile OpenInput(const std::string& path);
// After OpenInput gave none: the line that names a directory as such.
void SayWhyNotOpened(const std::string& path);

// Header and payload (at most 32768 bytes, header at most as long), the
// checksums of the descrambled payload; 0, or 1 (a message only for a
// version or checksum that does not fit).
int ReadImage(std::FILE* file, ImageCopy* copy);
// The blocks of a plain payload from offset 16 up to LAST; the walk ends at
// a block that does not lie whole in the payload.
void WalkBlocks(const std::vector<uint8_t>& payload, BlockList* blocks);
// Product name and serial of the BASIC block that opens the directory;
// false when there is none holding them.
bool BasicIdentity(const std::vector<uint8_t>& payload, std::string* name, std::string* serial);

// Opens an image with its FCAL copy (fcal_path empty or missing: none).
// prefix: "" or "(DB)". 0, or 1 after its message.
int OpenImageSet(const std::string& path, const std::string& fcal_path, const char* prefix, int verbosity,
                 ImageSet* set);
// 0 when the list ends with LAST, else 1 after its message.
int RequireComplete(const BlockList& blocks, const char* prefix);

void ListBlocks(const BlockList& blocks, int verbosity);

// "0001", 12 bytes 0xFF and the blocks.
std::vector<uint8_t> AssemblePayload(const BlockList& blocks, int verbosity);
// The file: the header read (new lengths and checksums, bytes 34 to 36
// zero), 0xFF up to its header length, the scrambled payload.
std::vector<uint8_t> ImageFileBytes(const zynupdater::EepromFileHeader& header, const std::vector<uint8_t>& plain);
struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};
// Writes each beside its path and renames them once all are written, so a
// failure leaves no output behind and any file of those names as it was;
// a replaced file keeps its mode, and a link its target. False after its
// message.
bool WriteOutputFiles(const std::vector<OutputFile>& files);

} // namespace zyncal
