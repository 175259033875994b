// The Gen5/6 EEPROM image: the first 16 KiB of a board EEPROM as the device
// caches it, the walk that fills it, the block search, and the readers of
// block copies. Free of the device, so the parsers can be driven on their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyn {
namespace gen5 {

constexpr size_t kImageSize = 16384;
constexpr uint32_t kImageLast = 0x3FFF;

// Where the walk reads from: the board's EEPROM through its I2C commands.
class EepromSource {
public:
  virtual ~EepromSource() = default;
  virtual uint32_t Read4(uint32_t offset) = 0; // first byte in bits 0-7
  virtual uint8_t Read1(uint32_t offset) = 0;
  virtual bool LastReadFailed() = 0;
  virtual void ZeroLengthBlock(uint32_t offset) = 0;
};

// Fills `image` (kImageSize bytes) from the block chain; 1 when the chain
// ends in LAST inside the window. Stops with 0 before storing a header that
// does not fit the window or a block whose end passes it.
int WalkEeprom(EepromSource& source, const char* format, uint8_t* image);

// Block search on a filled image; `zero_length` (may be null) is told of a
// zero-length block that ends the search.
bool FindBlock(const uint8_t* image, const char* tag, const char* format, uint32_t* offset,
               void (*zero_length)(void* context, uint32_t offset) = nullptr, void* context = nullptr);

// Bytes of the block at `offset` a copy of at most `maxlen` holds: its length
// field, never past the image.
uint32_t BlockCopyLength(const uint8_t* image, uint32_t offset, uint32_t maxlen);

// Readers of block copies (`size` bytes from the length field). Each returns
// false when the copy is too short for what it reads.
bool SerialFromBasic(const uint8_t* block, size_t size, char* serial /* 16 */);
bool OptionFromBasic(const uint8_t* block, size_t size, char* option /* 21 */);
// 0 none, 1 PXIe, 2 PCIe, 3 MTCA.
unsigned FormFactorOf(const char* option);
// The option field at block offset 100 (at most 32 characters) as text.
size_t OptionField(const uint8_t* block, size_t size, char* field /* 33 */);
// A '-' followed by `name`'s first characters (5 compared) at positions 0-26.
bool OptionFieldHas(const char* field, const char* name);
bool CalibrationFromBlock(const uint8_t* block, size_t size, int gain0[4], int offset0[4], int gain1[4],
                          int offset1[4]);
bool SuppliesFromBlock(const uint8_t* block, size_t size, float* first, float* second);

constexpr uint32_t kBasicMaxLength = 332;
constexpr uint32_t kOptionAt = 100;

} // namespace gen5
} // namespace zyn
