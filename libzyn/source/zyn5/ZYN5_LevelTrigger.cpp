// The ZYN5's classic level trigger: the last level, edge, reset value and
// channel mask, programmed into every detector, and the choice of the
// detector each channel triggers on (one detector for all, or each its own
// through the trigger matrix).
#include "zyn5/ZYN5.h"

namespace {

constexpr unsigned int kAllChannels = 0xFFFFFFFF;
// The value serves twice: as the channel mask that gives each channel its own detector, and as the
// argument SetMatrix takes when the trigger matrix is used.
constexpr unsigned int kOwnDetectors = 3;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 12 (binary 1100) becomes
// 8, then 0, and the count is 2.
int BitCount(unsigned int v) {
  int n = 0;
  for (; v != 0; v &= v - 1)
    ++n;
  return n;
}

} // namespace

// The level is stored before it is programmed and stays in m_level even when the set-up returns 0,
// so the next setter sends it again. With individual 0 the three pointers lead to one shared value
// each.
int ZYN5::SetLvlTrigLevel(int level) {
  m_level = level;
  const int result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  Trace("SetLvlTrigLevel(%d) -> %d\n", level, result);
  return result;
}

int ZYN5::SetLvlTrigEdge(int edge) {
  // A detector has a rising and a falling polarity only; a refused edge
  // leaves the one in force.
  int result = 0;
  if (edge != 0 && edge != 1) {
    Error("Invalid level trigger edge %d, valid values are 0 (falling) and 1 (rising).\n", edge);
  } else {
    m_level_edge = edge;
    result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  }
  Trace("SetLvlTrigEdge(%d) -> %d\n", edge, result);
  return result;
}

int ZYN5::SetTrigLevelResetValue(int reset) {
  m_level_reset = reset;
  const int result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  Trace("SetTrigLevelResetValue(%d) -> %d\n", reset, result);
  return result;
}

int ZYN5::SetLvlTrigChannel(int mask) {
  const unsigned int m = unsigned(mask);
  int result = 0;
  // Between them the two tests refuse every mask above 15: 0x11 has one low bit and fails here,
  // 0x13 has two and fails the next test. A negative argument is a large unsigned number and is
  // refused the same way. Of the masks with several bits only 3 passes.
  if (m > 15 && BitCount(m & 15) <= 1) {
    Error("Not allowed channel mask used (too high channel bits set)\n");
  } else if (BitCount(m) > 1 && m != 3) {
    Error("Not allowed channel mask used (more than one channel bit set)\n");
  } else {
    m_level_mask = m;
    result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  }
  Trace("SetLvlTrigChannel(%d) -> %d\n", mask, result);
  return result;
}

// With individual nonzero, level, edge and reset are arrays with one entry per processed channel,
// channel 1 at index 0. With individual 0 only their first entry is read and every channel gets
// it.
int ZYN5::SetupLevelTrigger(int const* level, int const* edge, int const* reset, unsigned int mask,
                            unsigned int individual) {
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  bool ok = level != nullptr && edge != nullptr && reset != nullptr;
  bool matrix_ok = true;
  if (ok && m_level_trig->VersionGreaterOrEqual(2, 1)) {
    // The matrix is switched off before the new choice is made. A failure is kept apart in
    // matrix_ok, so that the mask below is still checked and its error still logged.
    matrix_ok = m_level_trig->SetMatrix(0) != 0;
    for (unsigned int c = 1; c <= n && matrix_ok; ++c)
      matrix_ok = m_level_trig->EnableMatrix(c, false) != 0;
  }
  bool own = individual != 0;
  unsigned int detector = 0;
  // A null pointer skips the mask choice, and ok stays false through every later step.
  if (!ok) {
  } else if (mask == 1 || mask == 2) {
    // The detector counts only while own is false; with individual settings each channel selects
    // its own detector whatever the mask says.
    detector = mask;
  } else if (mask == kOwnDetectors) {
    own = true;
    ok = m_level_trig->SetMatrix(kOwnDetectors) != 0;
    for (unsigned int c = 1; c <= n && ok; ++c)
      ok = m_level_trig->EnableMatrix(c, true) != 0;
  } else if (!own) {
    Error("Invalid level trigger channel mask (0x%02X).\n", mask);
    ok = false;
  }
  ok = ok && matrix_ok;
  // All edges are checked before the first detector is written, so a bad edge on the last channel
  // leaves every detector as it was.
  for (unsigned int c = 1; c <= n && ok; ++c) {
    const int e = edge[individual != 0 ? c - 1 : 0];
    if (e != 0 && e != 1) {
      Error("Invalid level trigger edge %d, valid values are 0 (falling) and 1 (rising).\n", e);
      ok = false;
    }
  }
  for (unsigned int c = 1; c <= n && ok; ++c) {
    const unsigned int i = individual != 0 ? c - 1 : 0;
    // The second polarity is the complement of the first: edge 1 passes 1 and 0, edge 0 passes 0
    // and 1. The check above keeps 1 - edge within that range.
    ok = m_level_trig->SetupLevelTrig(c, level[i], level[i], reset[i], reset[i], unsigned(edge[i]),
                                      unsigned(1 - edge[i])) != 0;
  }
  for (unsigned int c = 1; c <= n && ok; ++c)
    ok = m_level_trig->ChannelSourceSelect(c, own ? c : detector) != 0;
  if (!ok)
    Error("Failed to set up the level trigger.\n");
  Trace("SetupLevelTrigger(ptr, ptr, ptr, 0x%02X, %d) -> %d\n", mask, int(individual), ok ? 1 : 0);
  return ok ? 1 : 0;
}

// The choice is not stored in m_level_mask. A later SetLvlTrigLevel, SetLvlTrigEdge or
// SetTrigLevelResetValue selects the sources of all channels again from that member and replaces
// what was set here.
int ZYN5::SetChannelLevelTriggerMask(unsigned int channel, unsigned int mask) {
  if (!RecordChannelOk(channel))
    return 0;
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  bool ok = true;
  if (m_level_trig->VersionGreaterOrEqual(2, 1)) {
    ok = m_level_trig->SetMatrix(kOwnDetectors) != 0;
    for (unsigned int c = 1; c <= n && ok; ++c)
      if (channel == kAllChannels || c == channel)
        ok = m_level_trig->EnableMatrix(c, false) != 0;
  }
  if (ok && (mask < 1 || mask > kOwnDetectors)) {
    Error("Invalid level trigger channel mask (0x%02X).\n", mask);
    ok = false;
  }
  for (unsigned int c = 1; c <= n && ok; ++c) {
    if (channel != kAllChannels && c != channel)
      continue;
    const bool own = mask == kOwnDetectors;
    // Mask 3 enables the channel's matrix entry and selects detector c; mask 2 disables the entry
    // and selects detector 2.
    ok = m_level_trig->EnableMatrix(c, own) && m_level_trig->ChannelSourceSelect(c, own ? c : mask);
  }
  Trace("SetChannelLevelTriggerMask(%d, %d) -> %d\n", int(channel), int(mask), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN5::SetLevelTriggerSequenceLength(unsigned int a, unsigned int length) {
  return m_level_trig->SetSequenceLength(a, length);
}
