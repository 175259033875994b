// The averaging firmware's marks in a record's general-purpose header words:
// super-batch start and stop, a new configuration, the data-batch part and an
// arithmetic overflow. A null header carries none of them.
#pragma once

#include "ZYNApi.h"

namespace zyn {
namespace averaging {

inline bool IsSbatchStart(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStart & 0x1); }
inline bool IsNewConfiguration(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStart & 0x4); }
inline bool IsSbatchStop(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStop & 0x1); }
inline bool IsArithmeticOverflow(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStop & 0x2); }
// 0 with the part, -1 for a null header.
inline int GetDbatchPart(const ZYNGen4RecordHeader* h, int& part) {
  if (h == nullptr)
    return -1;
  part = (h->GeneralPurposeStart >> 1) & 0x1;
  return 0;
}

} // namespace averaging
} // namespace zyn
