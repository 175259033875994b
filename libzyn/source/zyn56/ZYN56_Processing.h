// What the ZYN5 and ZYN6 share of their processing configuration: the
// user-logic register operations on either area and the test-pattern modes.
#pragma once

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace zyn56 {

constexpr unsigned int kFirstUserAddress = 4, kBypassRegister = 3;
constexpr unsigned int kBlockPauseMs = 1;

// The register operations of both areas share the base driver's calls; any
// other area answers 0 without a message.
template <class One, class Two, class Op>
int OnUserArea(One& one, Two& two, int area, Op op) {
  return area == 1 ? op(one) : area == 2 ? op(two) : 0;
}

// The firmware keeps the registers below 4 (register 3 holds the bypass bits).
inline bool UserAddressOk(ZYNTraceLogger& logger, int area, unsigned int address, const char* function, int line) {
  if ((area != 1 && area != 2) || address >= kFirstUserAddress)
    return true;
  logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Address range for user logic starts at 4.\n");
  return false;
}

template <class One, class Two>
int WriteUserRegister(ZYNTraceLogger& logger, One& one, Two& two, int area, unsigned int address, unsigned int mask,
                      unsigned int data, unsigned int* readback) {
  if (!UserAddressOk(logger, area, address, "WriteUserRegister", __LINE__))
    return 0;
  return OnUserArea(one, two, area, [&](auto& m) { return m.WriteUserRegister(address, mask, data, readback); });
}

template <class One, class Two>
int ReadUserRegister(ZYNTraceLogger& logger, One& one, Two& two, int area, unsigned int address, unsigned int* data) {
  if (!UserAddressOk(logger, area, address, "ReadUserRegister", __LINE__))
    return 0;
  return OnUserArea(one, two, area, [&](auto& m) { return m.ReadUserRegister(address, data); });
}

// Block transfers pause after the module call, whatever it answered.
template <class One, class Two>
int BlockUserRegister(One& one, Two& two, int area, bool write, unsigned int start, unsigned int* data,
                      unsigned int bytes, unsigned int options) {
  if (area != 1 && area != 2)
    return 0;
  const int result = OnUserArea(one, two, area, [&](auto& m) {
    return write ? m.WriteBlockUserRegister(start, data, bytes, options)
                 : m.ReadBlockUserRegister(start, data, bytes, options);
  });
  zyn::clock().SleepMs(kBlockPauseMs);
  return result;
}

// Area 1 bypasses with bits 0-1 of register 3, area 2 with bit 0.
template <class One, class Two>
int BypassUserLogic(One& one, Two& two, unsigned int area, unsigned int bypass) {
  if (area == 1)
    return one.WriteUserRegister(kBypassRegister, ~3u, 3u * (bypass & 1), nullptr);
  if (area == 2)
    return two.WriteUserRegister(kBypassRegister, ~1u, bypass & 1, nullptr);
  return 0;
}

struct PatternRow {
  int mode;
  unsigned int pattern;
  int direction; // -1: not written
};
constexpr PatternRow kPatterns[] = {{0, 0, -1}, {2, 1, 0}, {3, 1, 3}, {4, 1, 1}, {5, 4, 1}, {8, 8, -1}};

// The mode's pattern and count direction, then a reset pulse whose end
// gives the result; a mode without a row is refused without a message.
template <class TestPattern>
int SetTestPatternMode(TestPattern& module, int mode) {
  for (const PatternRow& row : kPatterns)
    if (row.mode == mode) {
      const bool ok =
          module.SetPattern(row.pattern) && (row.direction < 0 || module.SetDirection(unsigned(row.direction)));
      return ok && module.Reset(true) && module.Reset(false) ? 1 : 0;
    }
  return 0;
}

} // namespace zyn56
