// The ZYN6's classic level trigger: the last level, edge, reset value and
// channel mask, programmed into every detector, and the detector each
// channel triggers on (the one the mask names, or each its own). The ZYN6
// has no trigger matrix.
#include "zyn6/ZYN6.h"

namespace {

// Keeps one level, edge, reset value and channel mask, and programs the detectors again whenever a
// setter changes one of them. The setters store first and then call SetupLevelTrigger in shared
// mode, where each channel triggers on the single detector the mask names. While the stored mask
// does not name exactly one detector, they keep the new value but return 0. In individual mode the
// arrays supply settings per channel and each channel uses its own detector.
constexpr unsigned int kMaxMask = 0xFF;

int BitCount(unsigned int v) {
  int n = 0;
  // Each step clears the lowest set bit: 0x0C becomes 0x08, then 0, which counts 2.
  for (; v != 0; v &= v - 1)
    ++n;
  return n;
}

// The detector a one-bit mask names (bit 0: detector 1); 0 for any other mask.
unsigned int DetectorOf(unsigned int mask) {
  if (mask == 0 || mask > kMaxMask || BitCount(mask) != 1)
    return 0;
  unsigned int detector = 1;
  // Ends because the check above left exactly one bit set: 0x04 shifts twice and gives detector 3.
  for (; (mask & 1) == 0; mask >>= 1)
    ++detector;
  return detector;
}

} // namespace

int ZYN6::SetLvlTrigLevel(int level) {
  m_level = level;
  const int result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetLvlTrigLevel(%d) -> %d\n", level, result);
  return result;
}

int ZYN6::SetLvlTrigEdge(int edge) {
  m_level_edge = edge;
  const int result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetLvlTrigEdge(%d) -> %d\n", edge, result);
  return result;
}

int ZYN6::SetTrigLevelResetValue(int reset) {
  m_level_reset = reset;
  const int result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetTrigLevelResetValue(%d) -> %d\n", reset, result);
  return result;
}

int ZYN6::SetLvlTrigChannel(int mask) {
  const unsigned int m = unsigned(mask);
  // The bits of channels the board has, 0x0F for four. A mask of 0 passes the checks here and is
  // stored, but SetupLevelTrigger refuses it.
  const unsigned int board_bits = (1u << m_nof_channels) - 1;
  int result = 0;
  if (m > kMaxMask) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Not allowed channel mask used (too high channel bits set).\n");
  } else if (BitCount(m & board_bits) > 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Not allowed channel mask used (more than one channel bit set)\n");
  } else {
    m_level_mask = m;
    result = SetupLevelTrigger(&m_level, &m_level_edge, &m_level_reset, m_level_mask, 0);
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetLvlTrigChannel(%d) -> %d\n", mask, result);
  return result;
}

int ZYN6::SetupLevelTrigger(int const* level, int const* edge, int const* reset, unsigned int mask,
                            unsigned int individual) {
  const unsigned int detector = DetectorOf(mask);
  bool ok = level != nullptr && edge != nullptr && reset != nullptr;
  if (ok && detector == 0 && individual == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid level trigger channel mask (0x%02X).\n", mask);
    ok = false;
  }
  for (unsigned int c = 1; c <= m_nof_channels && ok; ++c) {
    // Shared mode reads element 0 for each channel, so the setters can pass single members;
    // individual mode needs arrays with one entry per channel.
    const unsigned int i = individual != 0 ? c - 1 : 0;
    ok = m_level_trig->SetupLevelTrig(c, level[i], level[i], reset[i], reset[i], unsigned(edge[i]),
                                      unsigned(1 - edge[i])) != 0;
  }
  // Sources are selected only after the detectors have been programmed.
  for (unsigned int c = 1; c <= m_nof_channels && ok; ++c)
    ok = m_level_trig->ChannelSourceSelect(c, individual != 0 ? c : detector) != 0;
  if (!ok)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Level trigger setup failed.\n");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetupLevelTrigger(ptr, ptr, ptr, 0x%02X, %d) -> %d\n", mask,
                       int(individual), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::EnableLevelTriggerLogicOr(int channel, int enable) {
  return m_level_trig->ChannelLevelTrigModeEnable(unsigned(channel), enable != 0, enable != 0);
}
