// The trigger modes that may reset the record timestamp, as the source codes
// of the ZYN5 and ZYN6 trigger modules.
#pragma once

namespace zyn56 {

enum class Family { kZyn5, kZyn6 };

constexpr int kNoSyncSource = -1;

struct TimestampSyncSource {
  unsigned int mode;
  int zyn5, zyn6; // kNoSyncSource where the family lacks the source
};

// Mode 3 (a level trigger) has no row: it is refused with its own message.
constexpr TimestampSyncSource kTimestampSyncSources[] = {
    {1, 0, 0},
    {2, 1, 1},
    {4, 3, 3},
    {6, 2, 2},
    {9, 4, 4},
    {10, 11, kNoSyncSource},
    {11, 8, 8},
    {12, 5, 5},
    {13, 12, kNoSyncSource},
    {14, 13, kNoSyncSource},
    {16, 7, 7},
    {19, 6, 6},
    {23, kNoSyncSource, 11},
    {25, 14, kNoSyncSource},
    {26, 15, kNoSyncSource},
};

// The family's code for a trigger mode; kNoSyncSource when it has none.
constexpr int TimestampSyncCode(Family family, unsigned int mode) {
  for (const TimestampSyncSource& s : kTimestampSyncSources)
    if (s.mode == mode)
      return family == Family::kZyn5 ? s.zyn5 : s.zyn6;
  return kNoSyncSource;
}

} // namespace zyn56
