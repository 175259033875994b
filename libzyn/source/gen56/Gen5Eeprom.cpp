/*
 * Copies a chain of EEPROM blocks into a memory image, finds blocks in that image by tag and
 * decodes fields from copies of them. Each block starts with its length, which leads to the next
 * one, and a LAST block ends the chain. WalkEeprom has to fill the image before FindBlock can
 * search it; the offset found goes to BlockCopyLength, which limits the copy handed to the
 * readers. Two tag layouts are accepted, the older one starting a byte earlier.
 */
#include "Gen5Eeprom.h"

#include "eeprom/EepromLayout.h"

#include <cctype>
#include <cstring>

namespace zyn {
namespace gen5 {

namespace {

using eeprom::LoadU32;

// Bytes 0-13 of a block: length, marker, the older layout's first tag
// character and the 8-character tag.
constexpr uint32_t kWalkedHeader = 14;
constexpr uint32_t kLengthAt = 0;
constexpr uint32_t kOldTagAt = 5;
constexpr uint32_t kTagAt = 6;

bool HeaderFits(uint64_t pos) { return pos + kWalkedHeader <= kImageSize; }

// The old tag is seven characters in bytes 5-11 with a NUL in byte 12, so "LAST" is padded with
// three spaces.
bool IsOldLayout(const uint8_t* block, char first, const char* rest) {
  return block[kOldTagAt] == uint8_t(first) && std::memcmp(block + kTagAt, rest, 6) == 0 && block[12] == 0;
}
bool IsOldLast(const uint8_t* block) { return IsOldLayout(block, 'L', "AST   "); }
bool IsOldBasic(const uint8_t* block) { return IsOldLayout(block, 'B', "ASIC  "); }
// Caller's texts may be shorter than the field: their end is a mismatch.
bool SameChars(const uint8_t* bytes, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '\0' || bytes[i] != uint8_t(text[i]))
      return false;
  return true;
}
bool TagIs(const uint8_t* block, const char* tag) { return SameChars(block + kTagAt, tag, 8); }

bool FormatIsMap(const char* format) { return std::strncmp(format, eeprom::kMapVersion, 4) == 0; }

void Put4(uint8_t* at, uint32_t word, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    at[i] = uint8_t(word >> (8 * i));
}

// Text from a copy: stops at NUL, at `max` characters or at the copy's end.
size_t CopyText(const uint8_t* block, size_t size, size_t at, size_t max, char* out) {
  // `out` needs room for max + 1 characters, as the NUL is added after a full copy.
  size_t n = 0;
  while (n < max && at + n < size && block[at + n] != 0) {
    out[n] = char(block[at + n]);
    ++n;
  }
  out[n] = '\0';
  return n;
}

} // namespace

int WalkEeprom(EepromSource& source, const char* format, uint8_t* image) {
  uint32_t tag_word = source.Read4(0);
  Put4(image, tag_word, 4);
  if (!SameChars(image, format, 4))
    return 0;
  // Other formats have no block chain: only the four format bytes are stored and the walk
  // succeeds.
  if (!FormatIsMap(format))
    return 1;
  uint64_t pos = eeprom::kFirstBlock;
  for (;;) {
    if (!HeaderFits(pos))
      return 0;
    const uint32_t at = uint32_t(pos);
    const uint32_t len = source.Read4(at + kLengthAt);
    // A zero length would leave pos where it is and the loop would never end.
    if (len == 0) {
      source.ZeroLengthBlock(at);
      return 0;
    }
    const uint64_t next = pos + len;
    // pos is 64-bit, so adding a huge length read from the board cannot wrap round and pass this
    // test.
    if (next > kImageLast)
      return 0;
    Put4(image + at, len, 4);
    Put4(image + at + kTagAt, source.Read4(at + kTagAt), 4);
    Put4(image + at + kTagAt + 4, source.Read4(at + kTagAt + 4), 4);
    image[at + kOldTagAt] = source.Read1(at + kOldTagAt);
    // Tested before the body is copied, so of a LAST block only the length and tag bytes reach the
    // image.
    if (IsOldLast(image + at) || TagIs(image + at, eeprom::kTagLast))
      return 1;
    // Starts at 0 and so reads the header again. A length of 10 stores 4, 4 and then 2 bytes,
    // never touching the next block.
    for (uint32_t k = 0; k < len; k += 4) {
      uint32_t word = source.Read4(at + k);
      if (source.LastReadFailed())
        return 0;
      Put4(image + at + k, word, len - k < 4 ? len - k : 4);
    }
    pos = next;
  }
}

bool FindBlock(const uint8_t* image, const char* tag, const char* format, uint32_t* offset,
               void (*zero_length)(void*, uint32_t), void* context) {
  if (!FormatIsMap(format))
    return false;
  uint64_t pos = eeprom::kFirstBlock;
  while (HeaderFits(pos)) {
    const uint8_t* block = image + pos;
    const uint32_t len = LoadU32(block + kLengthAt);
    if (IsOldBasic(block) && std::strncmp(tag, eeprom::kTagBasic, 8) == 0) {
      *offset = uint32_t(pos);
      return true;
    }
    if (IsOldLast(block))
      return false;
    // LAST is only an end mark, so a search for that tag fails even when the block is there.
    if (TagIs(block, tag)) {
      if (TagIs(block, eeprom::kTagLast))
        return false;
      *offset = uint32_t(pos);
      return true;
    }
    if (TagIs(block, eeprom::kTagLast))
      return false;
    // Checked after the tag, so a matching block is reported even if its length is zero or runs
    // past the image; BlockCopyLength does the limiting.
    if (pos + len > kImageLast)
      return false;
    if (len == 0) {
      if (zero_length)
        zero_length(context, uint32_t(pos));
      return false;
    }
    pos += len;
  }
  return false;
}

uint32_t BlockCopyLength(const uint8_t* image, uint32_t offset, uint32_t maxlen) {
  if (offset >= kImageSize)
    return 0;
  uint32_t n = LoadU32(image + offset);
  if (n > maxlen)
    n = maxlen;
  // With a length of 500, maxlen 332 and offset 16100, n drops to 332 and then to the 284 bytes
  // left in the image.
  if (n > kImageSize - offset)
    n = uint32_t(kImageSize - offset);
  return n;
}

bool SerialFromBasic(const uint8_t* block, size_t size, char* serial) {
  constexpr size_t kAt = 66, kChars = 15;
  if (size < kAt + kChars)
    return false;
  std::memcpy(serial, block + kAt, kChars);
  serial[kChars] = '\0';
  return true;
}

bool OptionFromBasic(const uint8_t* block, size_t size, char* option) {
  constexpr size_t kSkip = 20, kChars = 20;
  if (size <= kOptionAt)
    return false;
  size_t at = kOptionAt;
  // Skips at most 20 blanks; FormFactorOf compares from the first character, so a blank left in
  // front would give 0.
  for (size_t k = 0; k < kSkip && at < size && std::isspace(block[at]); ++k)
    ++at;
  CopyText(block, size, at, kChars, option);
  return true;
}

unsigned FormFactorOf(const char* option) {
  if (std::strncmp(option, "-PX", 3) == 0)
    return 1;
  if (std::strncmp(option, "-PCIE", 4) == 0)
    return 2;
  if (std::strncmp(option, "-MT", 3) == 0)
    return 3;
  return 0;
}

size_t OptionField(const uint8_t* block, size_t size, char* field) {
  return CopyText(block, size, kOptionAt, 32, field);
}

bool OptionFieldHas(const char* field, const char* name) {
  const size_t length = std::strlen(field);
  // The comparison starts at the dash, so `name` must include it. A name under five characters
  // matches only at the end of the field: "-PX" is found in "A-PX" but not in "A-PXE".
  for (size_t i = 0; i <= 26 && i < length; ++i)
    if (field[i] == '-' && std::strncmp(field + i, name, 5) == 0)
      return true;
  return false;
}

bool CalibrationFromBlock(const uint8_t* block, size_t size, int gain0[4], int offset0[4], int gain1[4],
                          int offset1[4]) {
  constexpr size_t kAt = eeprom::kDataAt, kEntry = 8;
  if (size < kAt + 4 * kEntry)
    return false;
  for (int k = 0; k < 4; ++k) {
    const uint8_t* entry = block + kAt + kEntry * size_t(k);
    // The cast restores the sign: a stored 0xFFFE becomes -2.
    gain0[k] = int16_t(eeprom::LoadU16(entry));
    offset0[k] = int16_t(eeprom::LoadU16(entry + 2));
    gain1[k] = int16_t(eeprom::LoadU16(entry + 4));
    offset1[k] = int16_t(eeprom::LoadU16(entry + 6));
  }
  return true;
}

bool SuppliesFromBlock(const uint8_t* block, size_t size, float* first, float* second) {
  constexpr size_t kAt = eeprom::kDataAt, kSumAt = 26;
  if (size <= kSumAt)
    return false;
  uint8_t sum = 0;
  for (size_t i = kAt; i < kSumAt; ++i)
    sum = uint8_t(sum + block[i]);
  // The byte sum modulo 256 must equal byte 26, otherwise both outputs stay untouched. Each value
  // is a whole part and 256ths: bytes 3 and 128 give 3.5.
  if (sum != block[kSumAt])
    return false;
  *first = float(block[18]) + float(block[19]) / 256.0f;
  *second = float(block[20]) + float(block[21]) / 256.0f;
  return true;
}

} // namespace gen5
} // namespace zyn
