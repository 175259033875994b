/*
 * Works out how many channels an IP has, from a page 0 register or from its controlled pages, and
 * uses that count to check channel numbers and map them to pages.
 */
#include "gen4/ips/Gen4_IpChannels.h"

#include "ZYNTraceLogger.h"

int Gen4_IpChannels::GetNofChannels(int& count) {
  if (!EnsureEnumerated())
    return -8;
  if (m_count_offset == kCountFromPages) {
    int pages = 0;
    if (int rc = GetNofControlledPages(pages)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, m_count_failure, GetModuleName().c_str());
      return rc;
    }
    count = pages - 1;
    return 0;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, m_count_offset, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, m_count_failure, GetModuleName().c_str());
    return rc;
  }
  // Larger register values are capped, so the count cannot turn negative in the conversion to int.
  count = v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
  return 0;
}

int Gen4_IpChannels::ValidateChannel(int channel, int& page) {
  int count = 0;
  if (int rc = GetNofChannels(count))
    return rc;
  if (int rc = ValidateIndex("channel", channel, count))
    return rc;
  // Page 0 is the control page, so channel 0 lives on page 1.
  page = channel + 1;
  return 0;
}

int Gen4_IpChannels::ValidateChannel(int channel) {
  int page = 0;
  return ValidateChannel(channel, page);
}

int Gen4_IpChannels::PulseBit(unsigned offset, unsigned bit) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteBit(0, offset, bit, true))
    return rc;
  return WriteBit(0, offset, bit, false);
}
