// Driver of the MVR averaging IP. Only the static record-header decoders
// live here so far; they touch nothing but the header they are given, so
// the transfer thread may call them at any time.
#pragma once

#include "ZYNApi.h"

#include <cstdint>

class Gen4_Mvr {
public:
  static bool IsSbatchStart(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStart & 0x1); }
  static bool IsNewConfiguration(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStart & 0x4); }
  static bool IsSbatchStop(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStop & 0x1); }
  static bool IsArithmeticOverflow(const ZYNGen4RecordHeader* h) { return h && (h->GeneralPurposeStop & 0x2); }
  static int GetDbatchPart(const ZYNGen4RecordHeader* h, int& part) {
    if (h == nullptr)
      return -1;
    part = (h->GeneralPurposeStart >> 1) & 0x1;
    return 0;
  }
};
