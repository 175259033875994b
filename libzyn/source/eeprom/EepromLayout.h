// The stored format of the board EEPROM: its block directory and the layout
// of every block. Header-only and free of the library, so the console tools
// that edit EEPROM images include the same definitions as the device code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyn {
namespace eeprom {

// Directory.
constexpr char kMapVersion[4] = {'0', '0', '0', '1'};
constexpr unsigned kFirstBlock = 16;
constexpr unsigned kHeaderSize = 18;
constexpr unsigned kTagSize = 8;
constexpr unsigned kRevisionSize = 4;
// Every block, LAST included, ends at or below this offset.
constexpr unsigned kWindowEnd = 16383;
constexpr uint8_t kMarker = 0xA5;

// Block header, block offsets.
constexpr unsigned kLengthAt = 0;
constexpr unsigned kMarkerAt = 4;
constexpr unsigned kTagAt = 6;
constexpr unsigned kRevisionAt = 14;
constexpr unsigned kDataAt = kHeaderSize;

// Tags, 8 characters, not terminated in the image.
constexpr const char* kTagLast = "LAST    ";
constexpr const char* kTagBasic = "BASIC   ";
constexpr const char* kTagCalDate = "CALDATE ";
constexpr const char* kTagFeatures = "FEATURES";
constexpr const char* kTagChannels = "CHANNELS";
constexpr const char* kTagClockSys = "CLOCKSYS";
constexpr const char* kTagDelayLin = "DELAYLIN";
constexpr const char* kTagTrigDel = "TRIGDEL ";
constexpr const char* kTagRefCal = "REFCAL  ";
constexpr const char* kTagGainOffs = "GAINOFFS";
constexpr const char* kTagInpRang2 = "INPRANG2";
constexpr const char* kTagInpRange = "INPRANGE";
constexpr const char* kTagAdcRange = "ADCRANGE";
constexpr const char* kTagDcAfeCal = "DCAFECAL";
constexpr const char* kTagAdjBias = "ADJBIAS ";
constexpr const char* kTagAdjBias2 = "ADJBIAS2";
constexpr const char* kTagZyn5 = "ZYN5    ";
constexpr const char* kTagZyn6 = "ZYN6    ";
constexpr const char* kTagPrCal = "ZYNPRCAL";

// Little-endian access to image bytes; the caller has checked the range.
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline float LoadF32(const uint8_t* p) {
  uint32_t bits = LoadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}
inline void StoreF32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  StoreU32(p, bits);
}

// Decimal value of four ASCII digits; the characters are not checked.
inline unsigned RevisionFromAscii(const char* digits) {
  return unsigned((digits[0] - '0') * 1000 + (digits[1] - '0') * 100 + (digits[2] - '0') * 10 + (digits[3] - '0'));
}

inline bool IsMapVersion(const uint8_t* first4) { return std::memcmp(first4, kMapVersion, 4) == 0; }

// Writes an 18-byte header: length, marker, tag and the 4-digit revision.
inline void StoreHeader(uint8_t* p, uint32_t length, const char* tag, unsigned revision) {
  StoreU32(p + kLengthAt, length);
  p[kMarkerAt] = kMarker;
  p[kMarkerAt + 1] = 0;
  std::memcpy(p + kTagAt, tag, kTagSize);
  for (int i = 3; i >= 0; --i, revision /= 10)
    p[kRevisionAt + i] = uint8_t('0' + revision % 10);
}

// Result of a directory walk over image bytes.
enum class Walk {
  kFound,      // the block lies whole within the image
  kLast,       // the LAST block was reached (its offset and length are given)
  kAbsent,     // the walk reached the end of the image without the tag
  kZeroLength, // a block of length 0
  kShort,      // a block shorter than its header
  kPastEnd,    // a block that ends past the image or the window
};

struct WalkResult {
  Walk status = Walk::kAbsent;
  uint64_t offset = 0; // of the block the walk stopped at
  uint32_t length = 0;
};

// Walks the blocks of `size` image bytes from offset 16 until the block with
// `tag` (8 characters; null finds only LAST) or LAST. Offsets are 64-bit, so
// lengths that sum past 2^32 end the walk instead of wrapping round. A block
// must end at or below `window_end`. Without stop_at_last the walk passes
// LAST like any other block (and can find it).
inline WalkResult WalkDirectory(const uint8_t* image, size_t size, const char* tag, uint64_t window_end = kWindowEnd,
                                bool stop_at_last = true) {
  WalkResult r;
  uint64_t offset = kFirstBlock;
  while (offset + kHeaderSize <= size) {
    const uint8_t* h = image + offset;
    r.offset = offset;
    r.length = LoadU32(h + kLengthAt);
    const bool wanted = tag && std::memcmp(h + kTagAt, tag, kTagSize) == 0;
    const bool last = std::memcmp(h + kTagAt, kTagLast, kTagSize) == 0;
    if (r.length == 0) {
      r.status = Walk::kZeroLength;
      return r;
    }
    if (r.length < kHeaderSize) {
      r.status = Walk::kShort;
      return r;
    }
    const uint64_t end = offset + r.length;
    if (end > size || end > window_end) {
      r.status = Walk::kPastEnd;
      return r;
    }
    if (wanted && !(last && stop_at_last)) {
      r.status = Walk::kFound;
      return r;
    }
    if (last && stop_at_last) {
      r.status = Walk::kLast;
      return r;
    }
    offset = end;
  }
  r.status = Walk::kAbsent;
  return r;
}

// Block layouts, block offsets (data from 18).
namespace basic {
constexpr unsigned kRevision = 3;
// name, offset, field width
#define ZYN_EE_BASIC_STRINGS(X) \
  X(product_name, 18, 16)       \
  X(pcb_num, 34, 16)            \
  X(pcba_num, 50, 16)           \
  X(serial_number, 66, 16)      \
  X(options, 100, 32)           \
  X(fpga_type, 236, 16)         \
  X(hwsa_num, 284, 16)          \
  X(hwa_num, 316, 16)
constexpr unsigned kFpgaTempGrade = 232;
constexpr unsigned kFpgaSpeedGrade = 234;
constexpr unsigned kSize = 332;
} // namespace basic

namespace caldate {
constexpr unsigned kCalibrationDate = 18, kTestDate = 34, kRecalibrationDate = 50, kRecalibrationType = 66,
                   kFieldCalibrationDate = 70, kFieldCalibrationType = 86, kProductValidationDate = 90,
                   kInServiceDate = 106, kModificationCounter = 122;
constexpr unsigned kDateSize = 16;
constexpr unsigned kSizeRev2 = 90, kSizeRev3 = 106, kSizeRev4 = 124;
} // namespace caldate

namespace features {
constexpr unsigned kFirst = 18, kCount = 20, kBits = 22;
}

namespace channels {
constexpr unsigned kModes = 18, kFirstMode = 19;
constexpr unsigned kRecordSizeRev01 = 8, kRecordSizeRev2 = 9;
constexpr unsigned kCoupling = 0, kInverted = 1, kSampleRateLimit = 2, kDefaultSampleRate = 4, kInterleaving = 6,
                   kOutput = 7, kAfeChannel = 8;
} // namespace channels

namespace clocksys {
constexpr unsigned kVcxo = 18, kReference = 22, kSize = 26;
}

namespace delaylin {
constexpr unsigned kLines = 18, kFirstLine = 19, kPointSize = 6;
}

namespace trigdel {
constexpr unsigned kEntries = 18, kFirstEntry = 19;
}

namespace refcal {
constexpr unsigned kValue = 18, kSize = 20;
}

namespace gainoffs {
constexpr unsigned kAdcs = 18, kModes = 19, kRecords = 20, kRecordSize = 4;
}

namespace inprang2 {
constexpr unsigned kCalTemp = 18, kChannels = 20, kSettings = 21, kRanges = 22, kRecords = 23;
constexpr unsigned kRecordSize = 17, kRecordSizeRev2 = 21;
constexpr unsigned kNominal = 0, kActual = 4, kImpedance = 8, kDigitalGain = 10, kAttenuator = 12, kTempCo = 13,
                   kExtra = 17;
} // namespace inprang2

namespace inprange {
constexpr unsigned kRevision = 4, kCalTemp = 18, kReferences = 20, kMaxInputs = 8;
}

namespace adcrange {
constexpr unsigned kCores = 18, kValues = 19;
}

namespace dcafecal {
constexpr unsigned kRecords = 18, kRecordSize = 10, kMaxChannels = 8;
}

namespace adjbias {
constexpr unsigned kCalTemp = 18, kRecords = 20, kRecordSize = 12, kMaxChannels = 8;
constexpr unsigned kZeroCode = 0, kSlope = 2, kDefault = 6, kTempCo = 8;
} // namespace adjbias

namespace adjbias2 {
constexpr unsigned kCalTemp = 18, kModes = 20, kFirstMode = 21;
}

namespace zyn5 {
constexpr unsigned kVctcxo = 18, kDacCal = 22, kModeSupport = 24, kVariant = 25, kExtRef = 26, kCoarse1 = 27,
                   kFine1 = 31, kCoarse2 = 35, kFine2 = 39, kWord1 = 43, kWord2 = 47;
constexpr unsigned kSizeRev1 = 43, kSizeRev2 = 51;
} // namespace zyn5

namespace zyn6 {
constexpr unsigned kVctcxo = 18, kDacCal = 22, kConnectors = 24, kSets = 25;
constexpr unsigned kTrimRev1 = 25, kTrimRev2 = 26;
constexpr unsigned kSetSize = 24, kPoints = 16, kPointSize = 6;
} // namespace zyn6

namespace prcal {
constexpr unsigned kRecords = 18, kRecordSize = 8, kChannels = 4, kSize = 50;
}

} // namespace eeprom
} // namespace zyn
