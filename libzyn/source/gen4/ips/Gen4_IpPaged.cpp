/*
 * Adds page addressing, version checks and caching rules on top of the raw register access. A
 * paged read or write first requires the enumerated flag, then GetAbsoluteAddress turns page and
 * offset into an address within the IP's window, and the raw layer does the transfer. The words
 * describing the layout are themselves read through the raw calls, which need just the base
 * address. InitAndCheckVersion therefore sets the base first and the enumerated flag last.
 */
#include "gen4/ips/Gen4_IpPaged.h"

#include "ZYNTraceLogger.h"

Gen4_IpPaged::Gen4_IpPaged(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) {
  // These words describe the IP and are needed for each paged access, so they are served from the
  // cache after the first read.
  for (unsigned offset : {kVersion, 8u, kGeometry, kAddressWidths})
    SetVolatile(offset, false);
  // A register without a mark counts as volatile already. For kReset this matters: if it were
  // cached, a second write of 1 would be taken for a repeat and never sent.
  for (unsigned offset : {20u, kReset})
    SetVolatile(offset, true);
}

// Extracts one 8-bit field with a raw read, so it works before the IP is enumerated. The output is
// untouched on failure.
int Gen4_IpPaged::ReadField(unsigned offset, unsigned shift, unsigned& field) {
  unsigned value = 0;
  if (int rc = ReadRegister(offset, value))
    return rc;
  field = (value >> shift) & 0xFF;
  return 0;
}

int Gen4_IpPaged::GetNofControlledPages(int& count) {
  unsigned v = 0;
  const int rc = ReadField(kGeometry, 0, v);
  if (rc == 0)
    count = static_cast<int>(v);
  return rc;
}

int Gen4_IpPaged::GetNofUncontrolledPages(int& count) {
  unsigned v = 0;
  const int rc = ReadField(kGeometry, 8, v);
  if (rc == 0)
    count = static_cast<int>(v);
  return rc;
}

int Gen4_IpPaged::GetNofControlledRegisters(int& count) {
  unsigned v = 0;
  const int rc = ReadField(kGeometry, 16, v);
  if (rc == 0)
    count = static_cast<int>(v);
  return rc;
}

int Gen4_IpPaged::GetAxiAddrWidth(unsigned& width) { return ReadField(kAddressWidths, 0, width); }

int Gen4_IpPaged::GetPageAddrWidth(unsigned& width) { return ReadField(kAddressWidths, 8, width); }

// The result is relative to the IP's base, which the raw layer adds later. The reads here must
// stay raw ones, as a paged read would call this method again.
int Gen4_IpPaged::GetAbsoluteAddress(int page, unsigned offset, unsigned& address) {
  const char* name = GetModuleName().c_str();
  // Every paged access comes here (a buffer unlock among them): the two
  // geometry words are read once each, their fields taken from the words,
  // failing with the message of the first field each word holds.
  unsigned widths = 0, geometry = 0;
  int rc;
  if ((rc = ReadRegister(kAddressWidths, widths)) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: Failed to get page address width (internal error).\n", name);
    return rc;
  }
  if ((rc = ReadRegister(kGeometry, geometry)) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: Failed to get number of controlled registers (internal error).\n",
                        name);
    return rc;
  }
  const unsigned page_width = (widths >> 8) & 0xFF, axi_width = widths & 0xFF;
  const int registers = static_cast<int>((geometry >> 16) & 0xFF);
  const int controlled = static_cast<int>(geometry & 0xFF), uncontrolled = static_cast<int>((geometry >> 8) & 0xFF);
  const int total = controlled + uncontrolled;
  if (page < 0 || page >= total) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Attempting to access invalid register page '%d' for %s. Valid range is [0, %d].\n", page, name,
                        total - 1);
    return -1;
  }
  // Only controlled pages have a known register count. With 16 registers the last valid offset is
  // 0x3C; offsets on uncontrolled pages are not checked.
  if (page < controlled && offset >= 4u * static_cast<unsigned>(registers)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Attempting to access invalid page address 0x%08X for %s. Valid range is [0, 0x%08X].\n",
                        offset, name, 4u * static_cast<unsigned>(registers) - 4u);
    return -1;
  }
  // The widths are 8-bit fields: a shift of 32 or more cannot address a
  // 32-bit register space, so such an IP is refused like crossed widths.
  if (axi_width <= page_width || axi_width - page_width >= 32) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: Invalid page and AXI address widths (internal error).\n", name);
    return -9;
  }
  // A widths word of 0x0410 means an AXI width of 16 and a page width of 4, so pages lie 1 << 12
  // bytes apart and page 2, offset 0x24 becomes 0x2024.
  address = offset + (static_cast<unsigned>(page) << (axi_width - page_width));
  return 0;
}

int Gen4_IpPaged::InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major,
                                      int max_minor) {
  // Must come before GetVersion, whose read fails while the base is unset.
  m_base_address = base_address;
  const char* name = GetModuleName().c_str();
  int major = 0, minor = 0;
  if (GetVersion(major, minor) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read %s version information.\n", name);
    return -9;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s v%d.%d at base address 0x%08X.\n", name,
                      major, minor, base_address);
  // With a supported range of 1.0 to 1.0, version 0.9 and version 2.0 are both refused with -8,
  // while 1.3 draws a warning and is accepted: a newer minor number counts as compatible.
  if (!VersionAtLeast(major, minor, min_major, min_minor)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "%s version is too low to be supported by this API. Version: %d.%d. API supports version "
                        "%d.%d or above\n",
                        name, major, minor, min_major, min_minor);
    return -8;
  }
  if (major > max_major) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "%s version is too high to be supported by this API. Version: %d.%d. API supports version "
                        "%d.%d or less\n",
                        name, major, minor, max_major, max_minor);
    return -8;
  }
  if (major == max_major && minor > max_minor)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                        "%s version is higher than this API is built for, but module is backwards-compatible. "
                        "Version: %d.%d. API is built for version %d.%d or less\n",
                        name, major, minor, major, max_minor);
  // Set only once the version is accepted, so paged access stays refused after a failed check.
  m_enumerated = true;
  return 0;
}

int Gen4_IpPaged::CheckVersion(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor) {
  if (InitAndCheckVersion(base_address, min_major, min_minor, max_major, max_minor) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module version check failed.\n");
    return -9;
  }
  return 0;
}

int Gen4_IpPaged::GetVersion(int& major, int& minor) {
  unsigned v = 0;
  if (int rc = ReadRegister(kVersion, v))
    return rc;
  SplitVersionWord(v, major, minor);
  return 0;
}

// A failed version read also answers false, so false does not prove that the IP is older.
bool Gen4_IpPaged::IpVersionGreaterOrEqual(int major, int minor) {
  int have_major = 0, have_minor = 0;
  if (GetVersion(have_major, have_minor) != 0)
    return false;
  return VersionAtLeast(have_major, have_minor, major, minor);
}

int Gen4_IpPaged::ReadRegister(int page, unsigned offset, unsigned& value) {
  if (!EnsureEnumerated())
    return -8;
  unsigned address = 0;
  if (int rc = GetAbsoluteAddress(page, offset, address))
    return rc;
  return ReadRegister(address, value);
}

int Gen4_IpPaged::WriteRegister(int page, unsigned offset, unsigned mask, unsigned value) {
  if (!EnsureEnumerated())
    return -8;
  unsigned address = 0;
  if (int rc = GetAbsoluteAddress(page, offset, address))
    return rc;
  return WriteRegister(address, mask, value);
}

// Volatility is recorded per address within the window, so the same offset on another page needs
// its own call.
int Gen4_IpPaged::SetRegisterNonVolatile(int page, unsigned offset) {
  unsigned address = 0;
  if (int rc = GetAbsoluteAddress(page, offset, address))
    return rc;
  SetVolatile(address, false);
  return 0;
}

// The cached values are dropped before the reset is sent, so later reads fetch what the registers
// hold after it, even if this write reports a failure.
int Gen4_IpPaged::ResetRegisters() {
  ResetCache();
  return WriteRegister(kReset, 1u);
}

void Gen4_IpPaged::SetProperties(int nof_channels, int const (&parallel_samples)[8], int const (&bits_per_sample)[8]) {
  m_nof_channels = nof_channels;
  for (int i = 0; i < 8; ++i) {
    m_parallel_samples[i] = parallel_samples[i];
    m_bits_per_sample[i] = bits_per_sample[i];
  }
}

int Gen4_IpPaged::ValidateIndex(const char* what, int index, int count) {
  if (index >= 0 && index < count)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, INVALID_INDEX_MSG, what, index, count - 1);
  return -1;
}

// Stops at the first offset that cannot be resolved, leaving the earlier marks in place. With 3
// controlled pages the per-page offsets are marked on pages 1 and 2. The page count is read only
// if there are per-page offsets.
int Gen4_IpPaged::CacheRegisters(std::initializer_list<unsigned> page0, std::initializer_list<unsigned> per_page) {
  for (unsigned offset : page0)
    if (int rc = SetRegisterNonVolatile(0, offset))
      return rc;
  int pages = 0;
  if (per_page.size() == 0)
    return 0;
  if (int rc = GetNofControlledPages(pages))
    return rc;
  for (int page = 1; page < pages; ++page)
    for (unsigned offset : per_page)
      if (int rc = SetRegisterNonVolatile(page, offset))
        return rc;
  return 0;
}
