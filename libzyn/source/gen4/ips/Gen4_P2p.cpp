/*
 * Drives two paged IPs that share one layout: page 0 holds the common registers and channel c owns
 * page c + 1. ChannelCount and CheckChannel provide the enumeration check, channel count and range
 * check for both classes, whose methods then read or write the page they are given. Common
 * switches are changed by masked writes to the control register, so that one bit can change
 * without disturbing its neighbours. The dispatcher also uses a second block of pages, behind the
 * controlled ones, to unlock buffers. Errors travel up as nonzero return codes.
 */
#include "gen4/ips/Gen4_P2p.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {

// Offset of the control register on page 0, the same in both IPs, though the bits differ in
// meaning.
constexpr unsigned kControl = 0x28;

// Channel count of both IPs: controlled pages minus the common page 0.
int ChannelCount(Gen4_IpPaged& ip, ZYNTraceLogger& logger, const char* what, int& count) {
  if (!ip.EnsureEnumerated())
    return -8;
  int pages = 0;
  if (int rc = ip.GetNofControlledPages(pages)) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: failed to read the number of register pages.\n",
                      ip.GetModuleName().c_str());
    return rc;
  }
  // At least the common page and one channel page must exist. With 9 pages the count is 8; with 1
  // page it would be 0, which is treated as an internal error.
  if (pages < 2) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Unrecognized number of register pages '%d'. Cannot compute the number of %s channels "
                      "(internal error).\n",
                      pages, what);
    return -9;
  }
  count = pages - 1;
  return 0;
}

// Accepts indices from 0 to count - 1 and reads the page count anew on each call. The page pointer
// may be null when a caller needs only the check.
int CheckChannel(Gen4_IpPaged& ip, ZYNTraceLogger& logger, const char* what, int channel, int* page) {
  int count = 0;
  if (int rc = ChannelCount(ip, logger, what, count))
    return rc;
  if (channel < 0 || channel >= count) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, Gen4_IpPaged::INVALID_INDEX_MSG, "channel", channel, count - 1);
    return -1;
  }
  if (page != nullptr)
    *page = channel + 1;
  return 0;
}

} // namespace

// --- packer --------------------------------------------------------------------

const std::string& Gen4_P2pPacker::GetModuleName() const {
  static const std::string name = "P2pPacker";
  return name;
}

int Gen4_P2pPacker::Enumerate(unsigned base_address) { return CheckVersion(base_address, 1, 0, 1, 0); }

int Gen4_P2pPacker::GetNofChannels(int& count) { return ChannelCount(*this, m_logger, "P2P packer", count); }

int Gen4_P2pPacker::ValidateChannel(int channel, int* page) {
  return CheckChannel(*this, m_logger, "P2P packer", channel, page);
}

// Holds the reset at the given level; it does not pulse. A caller that sets it must clear it
// again, as SoftReset does.
int Gen4_P2pPacker::SetReset(bool value) {
  if (!EnsureEnumerated())
    return -8;
  return WriteRegister(0, kControl, ~1u, value ? 1u : 0u);
}

int Gen4_P2pPacker::SetChannelMuxMode(uint32_t mode) {
  if (!EnsureEnumerated())
    return -8;
  // The mode is given in register position, on bits 2 and 4, and other bits are dropped without an
  // error: 0xFF is written as 0x14.
  constexpr uint32_t kMux = (1u << 2) | (1u << 4);
  return WriteRegister(0, kControl, ~kMux, mode & kMux);
}

// Pulses bit 5. The second write matters because the bit would otherwise stay set.
int Gen4_P2pPacker::ClearErrors() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(0, kControl, ~(1u << 5), 1u << 5))
    return rc;
  return WriteRegister(0, kControl, ~(1u << 5), 0u);
}

// Releases the reset before clearing the errors. The chain stops at the first failure, so if the
// release fails the reset bit may still be set.
int Gen4_P2pPacker::SoftReset() {
  int rc;
  if ((rc = SetReset(true)) || (rc = SetReset(false)))
    return rc;
  return ClearErrors();
}

int Gen4_P2pPacker::EnableMetadataPackets(int channel, bool enable) {
  int page = 0;
  if (int rc = ValidateChannel(channel, &page))
    return rc;
  return WriteRegister(page, 0x04, ~1u, enable ? 1u : 0u);
}

int Gen4_P2pPacker::GetMaxChunkSize(int channel, uint32_t& bytes) {
  int page = 0;
  if (int rc = ValidateChannel(channel, &page))
    return rc;
  unsigned v = 0;
  const int rc = ReadRegister(page, 0x08, v);
  if (rc == 0)
    bytes = v;
  return rc;
}

// The version is packed in the low 16 bits, major above minor: 0x0102 gives 1 and 2. Higher bits
// are ignored.
int Gen4_P2pPacker::GetHeaderVersion(int& major, int& minor) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, 0x2C, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the P2P packer metadata version.\n");
    return rc;
  }
  major = static_cast<int>((v >> 8) & 0xFF);
  minor = static_cast<int>(v & 0xFF);
  return 0;
}

// Returns 0 even when errors are found, so callers must look at flags as well. The flags of all
// channels are merged: 0x20 on channel 0 and 0x01 on channel 1 give 0x21, and only the log tells
// which channel was hit.
int Gen4_P2pPacker::CheckError(uint32_t& flags) {
  int count = 0;
  if (int rc = GetNofChannels(count))
    return rc;
  flags = 0;
  for (int c = 0; c < count; ++c) {
    unsigned v = 0;
    if (int rc = ReadRegister(c + 1, 0x00, v))
      return rc;
    if (v != 0)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Error(s) detected ch %d, header fifo overflow %u, header fifo underflow %u,metadata fifo "
                          "overflow %u, metadata fifo underflow %u,data fifo overflow %u, data fifo underflow %u\n",
                          c, (v >> 5) & 1, (v >> 4) & 1, (v >> 3) & 1, (v >> 2) & 1, (v >> 1) & 1, v & 1);
    flags |= v;
  }
  return 0;
}

// Resets first, then selects mux mode 0 and turns metadata packets off on every channel. Callers
// that want metadata must enable it afterwards.
int Gen4_P2pPacker::DefaultSetup() {
  int rc;
  if ((rc = SoftReset()) || (rc = ClearErrors()) || (rc = SetChannelMuxMode(0)))
    return rc;
  int count = 0;
  if ((rc = GetNofChannels(count)))
    return rc;
  for (int c = 0; c < count; ++c)
    if ((rc = EnableMetadataPackets(c, false)))
      return rc;
  return 0;
}

// --- dispatcher ----------------------------------------------------------------

const std::string& Gen4_P2pDispatcher::GetModuleName() const {
  static const std::string name = "P2pDispatcher";
  return name;
}

int Gen4_P2pDispatcher::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 1))
    return rc;
  int pages = 0, registers = 0;
  int rc;
  if ((rc = GetNofControlledPages(pages)) || (rc = GetNofControlledRegisters(registers)))
    return rc;
  // Covers the channel pages only, leaving out page 0 with its control register. Registers are 4
  // bytes apart, so 6 registers mean offsets 0x00 to 0x14.
  for (int page = 1; page < pages; ++page)
    for (int r = 0; r < registers; ++r)
      if ((rc = SetRegisterNonVolatile(page, 4u * static_cast<unsigned>(r))))
        return rc;
  return 0;
}

int Gen4_P2pDispatcher::GetNofChannels(int& count) { return ChannelCount(*this, m_logger, "P2P dispatcher", count); }

int Gen4_P2pDispatcher::ValidateChannel(int channel, int* page) {
  return CheckChannel(*this, m_logger, "P2P dispatcher", channel, page);
}

int Gen4_P2pDispatcher::ValidateNofBuffers(int64_t count) {
  // The unsigned cast catches negative counts with the same comparison: -1 becomes a huge number
  // and fails, while 0 and 16 pass.
  if (static_cast<uint64_t>(count) > kMaxBuffers) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of buffers '%d', supported range [0,%d].\n",
                        static_cast<int>(count), kMaxBuffers);
    return -1;
  }
  return 0;
}

int Gen4_P2pDispatcher::ControlBit(unsigned bit, bool value) {
  if (!EnsureEnumerated())
    return -8;
  return WriteRegister(0, kControl, ~(1u << bit), value ? (1u << bit) : 0u);
}

// Leaves value untouched on failure. The text goes through "%s" so that a percent sign in it could
// not be taken for a format.
int Gen4_P2pDispatcher::ReadControlBit(unsigned bit, bool& value, const char* failure) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", failure);
    return rc;
  }
  value = (v >> bit) & 1u;
  return 0;
}

int Gen4_P2pDispatcher::Reset() {
  if (int rc = ControlBit(0, true))
    return rc;
  // Keeps the reset asserted for a millisecond, on the library clock, before releasing it.
  zyn::clock().SleepMs(1);
  return ControlBit(0, false);
}

int Gen4_P2pDispatcher::Enable(bool enable) { return ControlBit(1, enable); }
int Gen4_P2pDispatcher::SetInteruptOnMarker(bool enable) { return ControlBit(2, enable); }
int Gen4_P2pDispatcher::SetWriteLock(bool enable) { return ControlBit(3, enable); }
int Gen4_P2pDispatcher::SetShortMarker(bool enable) { return ControlBit(4, enable); }

int Gen4_P2pDispatcher::IsEnabled(bool& enabled) {
  return ReadControlBit(1, enabled, "Failed to read the P2P dispatcher control register.\n");
}
int Gen4_P2pDispatcher::GetWriteLock(bool& enabled) {
  return ReadControlBit(3, enabled, "Failed to read the P2P dispatcher write lock status.\n");
}
int Gen4_P2pDispatcher::GetShortMarker(bool& enabled) {
  return ReadControlBit(4, enabled, "Failed to read the P2P dispatcher control register.\n");
}

// Programs one channel's sizes and buffer addresses. Each of the three arrays must hold at least
// count entries. A failed write ends the call and leaves the earlier registers already changed.
int Gen4_P2pDispatcher::SetBuffers(int channel, int64_t count, const uint64_t* records, int64_t record_size,
                                   int64_t header_size, const uint64_t* metadata, int64_t metadata_size,
                                   const uint64_t* markers) {
  int page = 0;
  int rc;
  if ((rc = ValidateChannel(channel, &page)) || (rc = ValidateNofBuffers(count)))
    return rc;
  // Each write carries the low 32 bits only. Addresses therefore take two writes, low and high
  // half, while the sizes get a single one.
  auto w = [&](unsigned offset, uint64_t value) {
    return WriteRegister(page, offset, 0, static_cast<unsigned>(value));
  };
  if ((rc = w(0x00, static_cast<uint64_t>(count))) || (rc = w(0x04, static_cast<uint64_t>(record_size))) ||
      (rc = w(0x08, static_cast<uint64_t>(metadata_size))) || (rc = w(0x0C, static_cast<uint64_t>(header_size))))
    return rc;
  // Each bank has 16 entries of 4 bytes, so the banks lie 0x40 apart, the high halves right behind
  // the low ones. Record address 3 goes to 0x20 and 0x60.
  for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
    // The register holds the metadata address plus 2; GetBuffers takes the 2 off again, so both
    // sides must change together.
    const uint64_t meta = metadata[i] + 2;
    if ((rc = w(0x14 + 4 * i, records[i])) || (rc = w(0x54 + 4 * i, records[i] >> 32)) ||
        (rc = w(0x94 + 4 * i, meta)) || (rc = w(0xD4 + 4 * i, meta >> 32)) || (rc = w(0x114 + 4 * i, markers[i])) ||
        (rc = w(0x154 + 4 * i, markers[i] >> 32)))
      return rc;
  }
  return 0;
}

int Gen4_P2pDispatcher::GetBuffers(int channel, int64_t& count, uint64_t (&records)[16], int64_t& record_size,
                                   uint64_t (&metadata)[16], int64_t& metadata_size, uint64_t (&markers)[16]) {
  int page = 0;
  if (int rc = ValidateChannel(channel, &page))
    return rc;
  unsigned n = 0, rsize = 0, msize = 0;
  int rc;
  if ((rc = ReadRegister(page, 0x00, n)) || (rc = ReadRegister(page, 0x04, rsize)) ||
      (rc = ReadRegister(page, 0x08, msize)))
    return rc;
  count = n;
  record_size = rsize;
  metadata_size = msize;
  // A count of 0 or above 16 reads all 16 entries, which also keeps the loop inside the fixed
  // arrays. The reported count stays the raw register value.
  const unsigned entries = (n == 0 || n > 16) ? 16 : n;
  auto pair = [&](unsigned low, unsigned i, uint64_t& value) {
    unsigned lo = 0, hi = 0;
    int r;
    if ((r = ReadRegister(page, low + 4 * i, lo)) || (r = ReadRegister(page, low + 0x40 + 4 * i, hi)))
      return r;
    value = (uint64_t{hi} << 32) | lo;
    return 0;
  };
  for (unsigned i = 0; i < entries; ++i) {
    uint64_t meta = 0;
    if ((rc = pair(0x14, i, records[i])) || (rc = pair(0x94, i, meta)) || (rc = pair(0x114, i, markers[i])))
      return rc;
    // An unset address register would wrap around to a huge address when 2 is subtracted, so
    // values below 2 become 0.
    metadata[i] = meta < 2 ? 0 : meta - 2;
  }
  return 0;
}

// Reads the register that SetBuffers fills with its buffer count.
int Gen4_P2pDispatcher::GetNofActiveBuffers(int channel, uint32_t& count) {
  int page = 0;
  if (int rc = ValidateChannel(channel, &page))
    return rc;
  unsigned v = 0;
  const int rc = ReadRegister(page, 0x00, v);
  if (rc == 0)
    count = v;
  return rc;
}

int Gen4_P2pDispatcher::GetChannelStatus(int channel, uint32_t& status) {
  int page = 0;
  if (int rc = ValidateChannel(channel, &page))
    return rc;
  unsigned v = 0;
  const int rc = ReadRegister(page, 0x10, v);
  if (rc == 0)
    status = v;
  return rc;
}

// Bit i of the mask stands for buffer i, hence the limit of 16 bits, matching kMaxBuffers.
int Gen4_P2pDispatcher::UnlockBuffers(int channel, uint64_t mask) {
  if (!EnsureEnumerated())
    return -8;
  if (mask > 0xFFFF) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The buffer unlocking bit mask only supports nonzero bits in positions 0 up to %d "
                        "(inclusive).",
                        15);
    return -1;
  }
  int rc;
  if ((rc = ValidateChannel(channel)))
    return rc;
  int pages = 0;
  if ((rc = GetNofControlledPages(pages)))
    return rc;
  // The unlock pages start right after the controlled ones, one per channel. With 3 controlled
  // pages, channel 1 unlocks through page 4, not through its register page 2.
  return WriteRegister(pages + channel, 0x00, 0, static_cast<unsigned>(mask));
}
