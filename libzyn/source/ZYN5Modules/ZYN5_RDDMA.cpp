/*
 * Drives two register blocks through a shared mapped-frame base: one bounds and flushes memory
 * regions, the other sets up NVMe commands, endpoints, buffers and doorbells. Row numbers are
 * turned into offsets by a table per block, and At adds a stride where a register repeats per
 * region, endpoint, buffer or command. Init has to come first in both classes, since it reads the
 * sizes that later index checks rely on and writes a quiet starting state. Some settings are also
 * kept in members, and their getters answer from there without reading the hardware.
 */
#include "ZYN5Modules/ZYN5_RDDMA.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
constexpr unsigned int kDumpRegisters = 33;

constexpr unsigned int kDramRows = 22;
// Rows are consecutive 32-bit words, so the offset is 4 times the row. The three region rows
// describe region 0; later regions follow at kRegionStride.
enum DramRow : unsigned int {
  kResetA = 3, kResetB = 4, kResetC = 5, kResetD = 6, kMaxLengthLow = 7, kMaxLengthHigh = 8, kChannelMask = 9,
  kGeometry = 10, kStatus0 = 11, kOverUnderflow = 15, kMaxWrites = 18, kRegionLower = 19, kRegionUpper = 20,
  kRegionFlush = 21
};
// Three 4-byte registers per region: the flush register of region 2 is at 4 * 21 + 24 = 108.
constexpr unsigned int kRegionStride = 12;
constexpr uint64_t kMaxRecordCycles = 0x1000000000ull;

constexpr unsigned int kNvmeRows = 26;
// These values index kNvmeOffsets, so the enum and the table must be changed together.
enum NvmeRow : unsigned int {
  kError = 3, kParams1 = 5, kParams2 = 6, kParams3 = 7, kControl = 8, kCmdMask0 = 10, kCmdMaskMask = 11,
  kCmdSize = 12, kActiveCmds = 13, kDoorbell0 = 14, kBufferMap = 18, kDbValMask = 19, kActiveBuffers = 20,
  kBufferEndpoints = 21, kBytesPerDb = 22, kActiveEndpoints = 23, kCfgAccess = 24, kCfgData = 25
};
// The jumps leave room for repeated registers. Command masks run from 0x028 up to 0x0A8, which is
// 32 words; doorbells take 16 bytes per endpoint from 0x0B4 up to 0x1B4, which is 16 endpoints.
const unsigned int kNvmeOffsets[kNvmeRows] = {0x000, 0x004, 0x008, 0x00C, 0x010, 0x014, 0x018, 0x01C, 0x020,
                                              0x024, 0x028, 0x0A8, 0x0AC, 0x0B0, 0x0B4, 0x0B8, 0x0BC, 0x0C0,
                                              0x1B4, 0x1F4, 0x1F8, 0x1FC, 0x23C, 0x27C, 0x280, 0x284};
// What the register layout has room for: 32 command masks, 16 endpoints.
constexpr uint32_t kCommandRoom = 32;
constexpr uint32_t kEndpointRoom = 16;
constexpr uint32_t kDefaultBytesPerDb = 0x80000;
// Bit positions in the kCfgAccess register, just above the 19-bit register number.
constexpr uint32_t kCfgStart = 19, kCfgDone = 20;
constexpr unsigned int kCfgPolls = 10;

// Sized for the larger table so that both blocks share one type. The frame gets its own row count,
// so the spare DRAM rows are not part of its map.
struct Map {
  unsigned int m[kNvmeRows > kDramRows ? kNvmeRows : kDramRows][2];
};
constexpr Map DramMap() {
  Map map{};
  for (unsigned int r = 0; r < kDramRows; ++r) {
    map.m[r][0] = 4 * r;
    map.m[r][1] = kAbsent;
  }
  return map;
}
Map NvmeMap() {
  Map map{};
  for (unsigned int r = 0; r < kNvmeRows; ++r) {
    map.m[r][0] = kNvmeOffsets[r];
    map.m[r][1] = kAbsent;
  }
  return map;
}
constexpr Map kDramMap = DramMap();
const Map kNvmeMap = NvmeMap();
constexpr genmod::FrameInfo kDramFrame{"RDDMA_DRAM", 0, 0, 0, 4};
constexpr genmod::FrameInfo kNvmeFrame{"RDDMA_NVME", 0, 0, 0, 4};

// Converts a byte address to 64-byte units and clears the low 13 bits, which rounds it down to 512
// KiB. 0x10010000 becomes 0x400400 and then 0x400000.
uint32_t Limit(uint64_t address) { return uint32_t(address >> 6) & 0xFFFFE000u; }
uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
// 2^n, for the masks' limits; masks of 32 or more bits take every value.
uint64_t Pow2(uint32_t n) { return n >= 32 ? (uint64_t(1) << 32) : (uint64_t(1) << n); }
} // namespace

// ---- DRAM

ZYN5_RDDMA_DRAM::ZYN5_RDDMA_DRAM(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, kDramFrame, kDramMap.m, kDramRows) {
  m_nof_registers = kDumpRegisters;
}

unsigned int ZYN5_RDDMA_DRAM::At(unsigned int row, unsigned int extra) const {
  const unsigned int a = Address(row);
  // The absent marker is passed on unchanged; adding the stride to it would turn it into an
  // ordinary-looking address.
  return a == kAbsent ? kAbsent : a + extra;
}

// The geometry is read before the defaults are written, because SetDefaultRegionLimits and Reset
// loop over m_regions. The chain stops at the first failure.
int ZYN5_RDDMA_DRAM::Init(unsigned int base_address) {
  if (!GenMod_MappedFrame::Init(base_address))
    return 0;
  // Setparameters must therefore be called after Init; until then FlushAllBKU has no channels to
  // flush.
  m_nof_channels = 0;
  unsigned int g = 0;
  if (!m_reg->Read(m_base_address + 4 * kGeometry, &g))
    return 0;
  // The low byte is the number of regions and the rest a size in 64-byte units: 0x408 gives 8
  // regions and a granule of 256 bytes.
  m_regions = g & 0xFF;
  m_granule = (g >> 8) * 64;
  return SetMaxRecordLength(0xFFFFFFFF) && SetChannelMask(0) && SetMaxSucceedingWrites(9) &&
         SetDefaultRegionLimits(true, true) && Reset();
}

int ZYN5_RDDMA_DRAM::Setparameters(unsigned int nof_channels) {
  m_nof_channels = nof_channels;
  return 1;
}

int ZYN5_RDDMA_DRAM::Enable(bool on) {
  GENMOD_BOUND_OR_FAIL("Enable");
  // The registers hold the block when set, so enabling writes 0. The fourth is changed in bit 0
  // alone.
  const unsigned int hold = on ? 0 : 1;
  return Write(kResetA, 0, hold) && Write(kResetB, 0, hold) && Write(kResetC, 0, hold) && WriteBit(kResetD, 0, hold);
}

// Holds the block, flushes each region with a count of 0, then releases it. It ends in the state
// that Enable(true) sets, so a successful Init leaves the block released.
int ZYN5_RDDMA_DRAM::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  if (!(Write(kResetA, 0, 1) && Write(kResetB, 0, 1) && Write(kResetC, 0, 1) && WriteBit(kResetD, 0, true)))
    return 0;
  int rc = 1;
  for (uint32_t i = 0; i < m_regions && rc; ++i)
    rc = Flush(i, 0);
  // Released also after a failed flush, so the module is not left held.
  const int released = Write(kResetA, 0, 0) && Write(kResetB, 0, 0) && Write(kResetC, 0, 0) &&
                       WriteBit(kResetD, 0, false);
  return rc && released;
}

int ZYN5_RDDMA_DRAM::GetStatus(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3, uint32_t& s4, uint32_t& s5,
                               uint32_t& s6) {
  GENMOD_BOUND_OR_FAIL("GetStatus");
  // Seven consecutive rows starting at 11. The fifth, row 15, is the register that GetOverflow
  // tests.
  return Read(kStatus0, &s0) && Read(kStatus0 + 1, &s1) && Read(kStatus0 + 2, &s2) && Read(kStatus0 + 3, &s3) &&
         Read(kStatus0 + 4, &s4) && Read(kStatus0 + 5, &s5) && Read(kStatus0 + 6, &s6);
}

// The return value tells whether the read worked, not whether there was an overflow. overflow is
// raised to 1 and otherwise left alone, so the caller must zero it beforehand and can collect
// several calls in one variable.
int ZYN5_RDDMA_DRAM::GetOverflow(uint32_t& overflow) {
  GENMOD_BOUND_OR_FAIL("GetOverflow");
  unsigned int v = 0;
  const int rc = Read(kOverUnderflow, &v);
  if (rc && v != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetOverflow", __LINE__, "Over/under-flow, status value %x\n", v);
    overflow = 1;
  }
  return rc;
}

int ZYN5_RDDMA_DRAM::SetMaxRecordLength(uint64_t cycles) {
  GENMOD_BOUND_OR_FAIL("SetMaxRecordLength");
  // The registers hold 36 bits; a longer bound is refused rather than cut.
  if (cycles > kMaxRecordCycles) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetMaxRecordLength", __LINE__,
                               "Max record length %lu is above limit %lu [cycles]\n", static_cast<unsigned long>(cycles),
                               static_cast<unsigned long>(kMaxRecordCycles - 1));
    return 0;
  }
  // The registers take the length minus one, which is why exactly 2^36 cycles still fits: low word
  // 0xFFFFFFFF, high word 0xF.
  const uint64_t v = cycles - 1;
  return Write(kMaxLengthLow, 0, uint32_t(v)) && Write(kMaxLengthHigh, 0, uint32_t(v >> 32));
}

int ZYN5_RDDMA_DRAM::SetChannelMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetChannelMask");
  // Kept for GetChannelMask and for the flush methods, which decide from this copy which channels
  // are active.
  m_channel_mask = mask;
  return Write(kChannelMask, 0, mask);
}

int ZYN5_RDDMA_DRAM::GetChannelMask(uint32_t& mask) {
  GENMOD_BOUND_OR_FAIL("GetChannelMask");
  mask = m_channel_mask;
  return 1;
}

// Both limits are byte addresses and get rounded down to 512 KiB by Limit. The lower limit of
// region 3 is written at 4 * 19 + 36 = 112.
int ZYN5_RDDMA_DRAM::SetRegionLimits(uint32_t region, uint64_t lower, uint64_t upper) {
  GENMOD_BOUND_OR_FAIL("SetRegionLimits");
  if (region >= m_regions) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetRegionLimits", __LINE__, "Region index %u out of bounds\n",
                               region);
    return 0;
  }
  return m_reg->Write(At(kRegionLower, kRegionStride * region), 0, Limit(lower)) &&
         m_reg->Write(At(kRegionUpper, kRegionStride * region), 0, Limit(upper));
}

// Splits 2 GiB between the regions. With host and disk, even regions span 0 to 1 GiB, odd ones 1
// to 1.25 GiB, and the last of each half 1.25 to 2 GiB. With host alone the last of each half gets
// the whole 2 GiB and the others are empty. Without host the even ones get 0 to 1.5 GiB, the odd
// ones 1.5 to 2 GiB, and the last is empty.
int ZYN5_RDDMA_DRAM::SetDefaultRegionLimits(bool host, bool disk) {
  GENMOD_BOUND_OR_FAIL("SetDefaultRegionLimits");
  uint64_t d = 0x20000000, c = 3, b = 0, s = 1;
  if (host && disk) {
    d = 0x10000000;
    c = 4;
    b = 3;
    s = 1;
  } else if (host) {
    d = 0x80000000;
    c = 0;
    b = 1;
    s = 0;
  }
  const uint32_t half = m_regions / 2;
  for (uint32_t r = 0; r < m_regions; ++r) {
    uint64_t lower = 0, upper = 0;
    // Both halves get the same limits, as r is reduced modulo half. With an odd count the final
    // region stays at 0 to 0, and with fewer than two regions this test also keeps the modulo from
    // dividing by zero.
    if (r < 2 * half) {
      const uint32_t i = r % half;
      // Tested before the parity, because the last index of a half may be even or odd.
      if (i == half - 1) {
        lower = (c + s) * d;
        upper = (b + c + s) * d;
      } else if (i % 2 == 0) {
        upper = c * d;
      } else {
        lower = c * d;
        upper = c * d + s * d;
      }
    }
    if (!SetRegionLimits(r, lower, upper))
      return 0;
  }
  return 1;
}

int ZYN5_RDDMA_DRAM::GetNumRegions(uint32_t& regions) {
  GENMOD_BOUND_OR_FAIL("GetNumRegions");
  regions = m_regions;
  return 1;
}

int ZYN5_RDDMA_DRAM::Flush(uint32_t region, uint32_t bytes) {
  GENMOD_BOUND_OR_FAIL("Flush");
  if (region >= m_regions) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Flush", __LINE__, "Region index %u out of bounds\n", region);
    return 0;
  }
  return m_reg->Write(At(kRegionFlush, kRegionStride * region), 0, bytes);
}

int ZYN5_RDDMA_DRAM::SetMaxSucceedingWrites(uint32_t writes) {
  GENMOD_BOUND_OR_FAIL("SetMaxSucceedingWrites");
  return Write(kMaxWrites, 0, writes);
}

// Pure arithmetic, without a range check; Flush refuses a region that does not exist. Channel 0
// has regions 0 and 1, channel 1 has 3 and 4, channel 2 has 5 and 6, so region 2 belongs to no
// channel.
int ZYN5_RDDMA_DRAM::GetChannelRegion(uint32_t channel, uint32_t& first, uint32_t& second) {
  first = channel == 0 ? 0 : 2 * channel + 1;
  second = first + 1;
  return 1;
}

// bytes holds two counts per channel, indexed by channel number, so inactive channels still occupy
// their two entries. The first failing flush ends the loop, leaving later channels unflushed.
int ZYN5_RDDMA_DRAM::FlushAllBKU(const uint32_t* bytes) {
  GENMOD_BOUND_OR_FAIL("FlushAllBKU");
  if (bytes == nullptr)
    return 0;
  // The mask has two bits per channel, so 16 channels use up its 32 bits, and a higher channel
  // would shift too far.
  for (uint32_t c = 0; c < m_nof_channels && c < 16; ++c) {
    if (!((m_channel_mask >> (2 * c)) & 1u))
      continue;
    uint32_t a = 0, b = 0;
    GetChannelRegion(c, a, b);
    if (!Flush(a, bytes[2 * c]) || !Flush(b, bytes[2 * c + 1]))
      return 0;
  }
  return 1;
}

int ZYN5_RDDMA_DRAM::FlushBKUChannel(uint32_t channel, uint32_t bytes) {
  GENMOD_BOUND_OR_FAIL("FlushBKUChannel");
  // The range is tested first so that the shift stays below 32.
  if (channel >= 16 || !((m_channel_mask >> (2 * channel)) & 1u)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FlushBKUChannel", __LINE__, "Channel %u is not active\n",
                               channel);
    return 0;
  }
  uint32_t a = 0, b = 0;
  GetChannelRegion(channel, a, b);
  return Flush(a, bytes) && Flush(b, bytes);
}

// Rounds the count up to a multiple of two granules: with a granule of 256, 1000 bytes become
// 1024. Zero stays zero, and a granule of zero skips the rounding.
int ZYN5_RDDMA_DRAM::FlushPkt(uint32_t bytes) {
  GENMOD_BOUND_OR_FAIL("FlushPkt");
  const uint64_t unit = 2ull * m_granule;
  uint64_t n = bytes;
  if (n != 0 && unit != 0)
    n = (n + unit - 1) / unit * unit;
  // The target is the last region of the first half. With fewer than two regions the index wraps
  // to a huge value, which Flush refuses. The count is capped because rounding up may pass 32
  // bits.
  return Flush(m_regions / 2 - 1, n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n));
}

// ---- NVMe

ZYN5_RDDMA_NVME::ZYN5_RDDMA_NVME(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, kNvmeFrame, kNvmeMap.m, kNvmeRows) {
  m_nof_registers = kDumpRegisters;
}

// Formats the text here, cutting it to 255 characters, and hands it on through "%s" so that a
// percent sign in it is not interpreted again.
void ZYN5_RDDMA_NVME::Log(unsigned int level, const char* function, int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  m_logger->LogMessageAtLine(level, function, line, "%s", text);
}

unsigned int ZYN5_RDDMA_NVME::At(unsigned int row, unsigned int extra) const {
  const unsigned int a = Address(row);
  return a == kAbsent ? kAbsent : a + extra;
}

// The hardware reports its buffer count in 8 bits, so it is capped at kBuffers, the room on this
// side. The caller passes its own name and line, so that the log points to the call that was
// refused.
bool ZYN5_RDDMA_NVME::BufferValid(const char* function, int line, uint32_t buffer) {
  const uint32_t n = Min(m_buffers, kBuffers);
  if (buffer < n)
    return true;
  Log(ZYN_TRACE_LEVEL_ERROR, function, line, "RDDMA_NVME: buffer_no %u is above limit %u\n", buffer, n - 1);
  return false;
}

bool ZYN5_RDDMA_NVME::EndpointValid(const char* function, int line, uint32_t endpoint) {
  // An index above 15 would reach past the doorbell area into the buffer map, whatever count the
  // hardware reports.
  const uint32_t n = Min(m_endpoints, kEndpointRoom);
  if (endpoint < n)
    return true;
  Log(ZYN_TRACE_LEVEL_ERROR, function, line, "RDDMA_NVME: endpoint_no %u is above limit %u\n", endpoint, n - 1);
  return false;
}

int ZYN5_RDDMA_NVME::Init(unsigned int base_address) {
  if (!GenMod_MappedFrame::Init(base_address))
    return 0;
  return InitParams();
}

// Splits three parameter registers into the limits used by the setters. If a read fails, the
// values are still logged, but the result is 0 and no register is written.
int ZYN5_RDDMA_NVME::InitParams() {
  GENMOD_BOUND_OR_FAIL("InitParams");
  unsigned int p1 = 0, p2 = 0, p3 = 0;
  const bool read = Read(kParams1, &p1) && Read(kParams2, &p2) && Read(kParams3, &p3);
  // For example, 0x04200100 means 4 endpoints, a queue depth of 32 and a BAR of 256 MiB, hence 128
  // commands.
  m_endpoints = p1 >> 24;
  m_queue_depth = (p1 >> 16) & 0xFF;
  m_bar_mib = p1 & 0xFFF;
  m_commands = m_queue_depth * m_endpoints;
  // Both command sizes are reported in KiB and kept in bytes: 0x02000004 gives 4096 and 524288.
  m_cmd_min = (p2 & 0xFFFF) * 1024;
  m_cmd_max = (p2 >> 16) * 1024;
  m_buffers = p3 & 0xFF;
  static const char* const kName = "InitParams";
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Initializing RDDMA_NVME with parameters:\n");
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  nof_endpoints: %u\n", m_endpoints);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  nof_buffers %u\n", m_buffers);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  QD_max: %u\n", m_queue_depth);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  nof_commands: %u\n", m_commands);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  cmd_size_min: %u\n", m_cmd_min);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  cmd_size_max: %u\n", m_cmd_max);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "  BAR_size_MiB: %u\n", m_bar_mib);
  // The block is disabled before its masks are cleared. A mask of 0 passes the limit checks even
  // when the hardware reports no buffers or endpoints.
  return read && Enable(false) && SetActiveCmdsMask(0) && SetActiveBuffersMask(0) && SetActiveEndpointsMask(0);
}

int ZYN5_RDDMA_NVME::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return Pulse(kControl, 1);
}

int ZYN5_RDDMA_NVME::Enable(bool on) {
  GENMOD_BOUND_OR_FAIL("Enable");
  return WriteBit(kControl, 0, on);
}

int ZYN5_RDDMA_NVME::GetEnabled(bool& on) {
  GENMOD_BOUND_OR_FAIL("GetEnabled");
  unsigned int v = 0;
  if (!Read(kControl, &v)) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GetEnabled", __LINE__, "GetEnabled failed\n");
    on = false;
    return 0;
  }
  if (v & 1u)
    on = true;
  return 1;
}

// The result tells whether the register could be read; the state of the block comes back in error.
// The decoded bits are logged in either case, as errors or as information.
int ZYN5_RDDMA_NVME::CheckError(bool& error) {
  GENMOD_BOUND_OR_FAIL("CheckError");
  unsigned int v = 0;
  const int rc = Read(kError, &v);
  if (!rc)
    return 0;
  // Bits 0 to 12 are the ones decoded below, three per FIFO and one for the command tracker. A
  // value of 0x10 is bit 4, an underflow of DESCR_fifo.
  error = (v & 0x1FFFu) != 0;
  const unsigned int level = error ? ZYN_TRACE_LEVEL_ERROR : ZYN_TRACE_LEVEL_INFO;
  static const char* const kName = "CheckError";
  Log(level, kName, __LINE__, error ? "RDDMA_NVME status\n" : "RDDMA_NVME status:\n");
  auto b = [v](unsigned int bit) { return (v >> bit) & 1u; };
  Log(level, kName, __LINE__, "  REQ_fifo,   ovf: %u undf: %u rst_err: %u\n", b(0), b(1), b(2));
  Log(level, kName, __LINE__, "  DESCR_fifo, ovf: %u undf: %u rst_err: %u\n", b(3), b(4), b(5));
  Log(level, kName, __LINE__, "  DB_fifo,    ovf: %u undf: %u rst_err: %u\n", b(6), b(7), b(8));
  Log(level, kName, __LINE__, "  RLAST_fifo, ovf: %u undf: %u rst_err: %u\n", b(9), b(10), b(11));
  Log(level, kName, __LINE__, "  CMD tracker addr_err %u\n", b(12));
  return rc;
}

int ZYN5_RDDMA_NVME::SetCmdBitmask(uint32_t command, uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetCmdBitmask");
  // Queue depth times endpoints can exceed the 32 mask registers. Command 32 would land at 0x028 +
  // 0x80 = 0x0A8, which is the register of SetCmdBitmaskMask.
  const uint32_t n = Min(m_commands, kCommandRoom);
  if (command >= n) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetCmdBitmask", __LINE__, "RDDMA_NVME: Cmd_no %u is above limit %u\n", command, n - 1);
    return 0;
  }
  return m_reg->Write(At(kCmdMask0, 4 * command), 0, mask);
}

int ZYN5_RDDMA_NVME::SetCmdBitmaskMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetCmdBitmaskMask");
  return Write(kCmdMaskMask, 0, mask);
}

int ZYN5_RDDMA_NVME::SetCmdSize(uint32_t size) {
  GENMOD_BOUND_OR_FAIL("SetCmdSize");
  return Write(kCmdSize, 0, size);
}

int ZYN5_RDDMA_NVME::SetActiveCmdsMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetActiveCmdsMask");
  return Write(kActiveCmds, 0, mask);
}

int ZYN5_RDDMA_NVME::SetEndpointDBAddr(uint32_t endpoint, uint32_t ste, uint64_t address) {
  GENMOD_BOUND_OR_FAIL("SetEndpointDBAddr");
  if (!EndpointValid("SetEndpointDBAddr", __LINE__, endpoint))
    return 0;
  if (ste > 1) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetEndpointDBAddr", __LINE__, "RDDMA_NVME: STE %u, valid values are 0,1 \n", ste);
    return 0;
  }
  // Each endpoint has two 64-bit addresses, chosen by ste, with the low word first. Endpoint 2
  // with ste 1 gives 40, so the words go to 0x0DC and 0x0E0.
  const unsigned int at = 16 * endpoint + 8 * ste;
  if (!m_reg->Write(At(kDoorbell0, at), 0, uint32_t(address)) ||
      !m_reg->Write(At(kDoorbell0, at + 4), 0, uint32_t(address >> 32)))
    return 0;
  Log(ZYN_TRACE_LEVEL_INFO, "SetEndpointDBAddr", __LINE__, "Setting doorbell addres %lx for endpoint %u, STE %u\n",
      static_cast<unsigned long>(address), endpoint, ste);
  return 1;
}

int ZYN5_RDDMA_NVME::SetEndpointBufferMap(uint32_t endpoint, uint32_t buffer) {
  GENMOD_BOUND_OR_FAIL("SetEndpointBufferMap");
  if (!EndpointValid("SetEndpointBufferMap", __LINE__, endpoint) ||
      !BufferValid("SetEndpointBufferMap", __LINE__, buffer))
    return 0;
  // Stores the buffer's number for the endpoint. The opposite direction, the endpoints of a
  // buffer, is a separate register set by SetBufferEndpointMask; neither call updates the other,
  // so the caller has to keep them consistent.
  return m_reg->Write(At(kBufferMap, 4 * endpoint), 0, buffer);
}

int ZYN5_RDDMA_NVME::SetBufferEndpointMask(uint32_t buffer, uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetBufferEndpointMask");
  // One bit per endpoint: with 4 endpoints the limit is 16, so 0xF is accepted and 0x10 is
  // refused.
  const uint64_t limit = Pow2(Min(m_endpoints, kEndpointRoom));
  if (mask >= limit) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetBufferEndpointMask", __LINE__, "RDDMA_NVME: endpoint_mask %x is above limit %x\n",
        mask, uint32_t(limit - 1));
    return 0;
  }
  if (!BufferValid("SetBufferEndpointMask", __LINE__, buffer))
    return 0;
  return m_reg->Write(At(kBufferEndpoints, 4 * buffer), 0, mask);
}

int ZYN5_RDDMA_NVME::SetDBValMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetDBValMask");
  if (mask > 0xFFFF) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetDBValMask", __LINE__, "RDDMA_NVME: DB_val_mask %x is above limit %x\n", mask,
        0xFFFFu);
    return 0;
  }
  return Write(kDbValMask, 0, mask);
}

int ZYN5_RDDMA_NVME::SetActiveBuffersMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetActiveBuffersMask");
  const uint64_t limit = Pow2(Min(m_buffers, kBuffers));
  if (mask >= limit) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetActiveBuffersMask", __LINE__,
        "RDDMA_NVME: active_buffers_mask %x is above limit %x\n", mask, uint32_t(limit - 1));
    return 0;
  }
  // Stored after the check, so a refused mask does not change what GetActiveBuffersMask returns.
  m_active_buffers = mask;
  return Write(kActiveBuffers, 0, mask);
}

int ZYN5_RDDMA_NVME::GetActiveBuffersMask(uint32_t& mask) {
  GENMOD_BOUND_OR_FAIL("GetActiveBuffersMask");
  mask = m_active_buffers;
  return 1;
}

int ZYN5_RDDMA_NVME::SetBufferBytesPerDBIncr(uint32_t buffer, uint32_t bytes) {
  GENMOD_BOUND_OR_FAIL("SetBufferBytesPerDBIncr");
  if (!BufferValid("SetBufferBytesPerDBIncr", __LINE__, buffer))
    return 0;
  // Zero asks for the default of 512 KiB. The substituted value is what gets stored, so the getter
  // returns 0x80000 and not 0.
  if (bytes == 0)
    bytes = kDefaultBytesPerDb;
  m_bytes_per_db[buffer] = bytes;
  return m_reg->Write(At(kBytesPerDb, 4 * buffer), 0, bytes);
}

int ZYN5_RDDMA_NVME::GetBufferBytesPerDBIncr(uint32_t buffer, uint32_t& bytes) {
  GENMOD_BOUND_OR_FAIL("GetBufferBytesPerDBIncr");
  if (!BufferValid("GetBufferBytesPerDBIncr", __LINE__, buffer))
    return 0;
  bytes = m_bytes_per_db[buffer];
  return 1;
}

int ZYN5_RDDMA_NVME::SetActiveEndpointsMask(uint32_t mask) {
  GENMOD_BOUND_OR_FAIL("SetActiveEndpointsMask");
  // The limit is 64 bits wide so that the power of two for a full 32-bit mask can still be
  // represented.
  const uint64_t limit = Pow2(Min(m_endpoints, kEndpointRoom));
  if (mask > limit - 1) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetActiveEndpointsMask", __LINE__, "RDDMA_NVME: endpoints_mask %u is above limit %u\n",
        mask, uint32_t(limit - 1));
    return 0;
  }
  return Write(kActiveEndpoints, 0, mask);
}

// Hands out what InitParams read, with both sizes in bytes; the hardware is not asked again.
int ZYN5_RDDMA_NVME::GetCMDLimits(uint32_t& min_bytes, uint32_t& max_bytes, uint32_t& queue_depth) {
  GENMOD_BOUND_OR_FAIL("GetCMDLimits");
  min_bytes = m_cmd_min;
  max_bytes = m_cmd_max;
  queue_depth = m_queue_depth;
  return 1;
}

int ZYN5_RDDMA_NVME::GetBARSize(uint32_t& bar, uint32_t& buffers) {
  GENMOD_BOUND_OR_FAIL("GetBARSize");
  // bar is returned in units of 4 MiB, rounded down: 256 MiB gives 64.
  bar = m_bar_mib / 4;
  buffers = m_buffers;
  return 1;
}

int ZYN5_RDDMA_NVME::GetNofEndpoints(uint32_t& endpoints) {
  GENMOD_BOUND_OR_FAIL("GetNofEndpoints");
  endpoints = m_endpoints;
  return 1;
}

// Reads one configuration register through an access and data register pair, waiting up to 10
// polls, each after a sleep of 1 ms. value is left alone unless the data was read.
int ZYN5_RDDMA_NVME::ReadPCIeCfg(uint32_t reg, uint32_t& value) {
  GENMOD_BOUND_OR_FAIL("ReadPCIeCfg");
  // The first write sets the register number with the start bit clear, and the second raises
  // start. Masking to 19 bits keeps a large number from spilling into the start and done bits;
  // register 6 gives 0x6 and then 0x80006.
  if (!Write(kCfgAccess, 0, reg & 0x7FFFF) || !WriteBit(kCfgAccess, kCfgStart, true))
    return 0;
  bool done = false;
  for (unsigned int i = 0; i < kCfgPolls && !done; ++i) {
    zyn::clock().SleepMs(1);
    unsigned int v = 0;
    if (!Read(kCfgAccess, &v))
      return 0;
    done = (v >> kCfgDone) & 1u;
  }
  if (!done)
    return 0;
  unsigned int v = 0;
  if (!Read(kCfgData, &v))
    return 0;
  value = v;
  // Clears the start bit once the data is fetched. If this write fails the call returns 0,
  // although value has already been set.
  return Write(kCfgAccess, 0, 0);
}

int ZYN5_RDDMA_NVME::GetBKUBAR(uint64_t& bar) {
  uint32_t v = 0;
  const int rc = ReadPCIeCfg(6, v);
  // The register is 32 bits wide, so the upper half of bar becomes zero. On failure bar keeps its
  // old value.
  if (rc)
    bar = v;
  return rc;
}
