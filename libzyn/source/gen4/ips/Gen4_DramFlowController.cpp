/*
 * Controls and monitors the DRAM FIFO through a paged register file. Page 0 holds the control
 * word, the geometry, the stall counters and the test pattern status, while pages 1 and up each
 * hold the fill and status of one DRAM instance. Switches and resets are single bits of the shared
 * control word, changed through SetControlBit and PulseControlBit. Sizes and fills are built from
 * several reads: the per-instance figures count words and are scaled by the word size to give
 * bytes. Methods return 0 or a negative code of their own, or pass on the code of the register
 * access that failed.
 */
#include "gen4/ips/Gen4_DramFlowController.h"

#include "ZYNTraceLogger.h"

namespace {

// Page 0 registers.
constexpr unsigned kControl = 0x28, kFifoFirst = 0x2C, kFifoLast = 0x30, kWord = 0x38, kFeatures = 0x3C, kDepth = 0x40,
                   kInputStall = 0x44, kOutputStall = 0x48, kPatternLow = 0x4C, kPatternHigh = 0x50, kInputTimer = 0x54,
                   kOutputTimer = 0x58;
// Instance pages.
constexpr unsigned kFifoStatus = 0x04, kArbiterStatus = 0x08, kFill = 0x0C, kFillMax = 0x10;
// Control bits.
enum : unsigned {
  // These are bit positions, not masks; SetControlBit does the shift.
  kFifoReset = 0,
  kFillMaxReset = 1,
  kBypass = 2,
  kStallReset = 3,
  kForceReady = 4,
  kTestPattern = 5,
  kInputRestart = 6,
  kOutputRestart = 7,
  kMinReadBlock = 8,
  kReadRowStop = 9,
};

} // namespace

const std::string& Gen4_DramFlowController::GetModuleName() const {
  static const std::string name = "DramFlowController";
  return name;
}

int Gen4_DramFlowController::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  int pages = 0;
  if (int rc = GetNofControlledPages(pages))
    return rc;
  for (int page = 1; page < pages; ++page)
    for (unsigned offset : {kControl, kFifoFirst, kFifoLast, kWord, kFeatures})
      if (int rc = SetRegisterNonVolatile(page, offset))
        return rc;
  return 0;
}

// Reads a page 0 register into a local first, so the caller's value stays as it was when the read
// fails.
int Gen4_DramFlowController::Read0(unsigned offset, uint32_t& value) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  const int rc = ReadRegister(0, offset, v);
  if (rc == 0)
    value = v;
  return rc;
}

int Gen4_DramFlowController::SetControlBit(unsigned bit, bool value) {
  if (!EnsureEnumerated())
    return -8;
  // The mask names the bits to keep, so the other switches in the shared word survive. Setting bit
  // 5 passes the mask 0xFFFFFFDF and the value 0x20; clearing it passes the same mask and 0.
  return WriteRegister(0, kControl, ~(1u << bit), value ? (1u << bit) : 0u);
}

// Raises the bit and lowers it again in two separate writes, so the bit does not stay set after a
// successful call. The second write is skipped when the first fails.
int Gen4_DramFlowController::PulseControlBit(unsigned bit) {
  if (int rc = SetControlBit(bit, true))
    return rc;
  return SetControlBit(bit, false);
}

int Gen4_DramFlowController::GetNofDramInstances(int& count) {
  if (!EnsureEnumerated())
    return -8;
  int pages = 0;
  if (int rc = GetNofControlledPages(pages)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: failed to read the number of register pages.\n",
                        GetModuleName().c_str());
    return rc;
  }
  // Page 0 belongs to the controller and not to an instance, so at least two pages are needed.
  // Three pages give two instances, and a successful call never reports fewer than one.
  if (pages < 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unrecognized number of register pages '%d'. Cannot compute the number of DRAM instances "
                        "(internal error).\n",
                        pages);
    return -9;
  }
  count = pages - 1;
  return 0;
}

// Instances count from 0 and their pages from 1, so instance 0 maps to page 1. The page pointer
// may be null when just the range check is wanted, and it is not written on failure.
int Gen4_DramFlowController::ValidateInstance(int instance, int* page) {
  int count = 0;
  if (int rc = GetNofDramInstances(count))
    return rc;
  if (instance < 0 || instance >= count) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, INVALID_INDEX_MSG, "DRAM instance", instance, count - 1);
    return -9;
  }
  if (page != nullptr)
    *page = instance + 1;
  return 0;
}

int Gen4_DramFlowController::GetDramDepth(uint32_t& words) { return Read0(kDepth, words); }

int Gen4_DramFlowController::GetDramWordSize(uint32_t& bytes) {
  uint32_t v = 0;
  if (int rc = Read0(kWord, v))
    return rc;
  // The field is masked in place and not shifted down, so the result is a multiple of 8. A raw
  // value of 0x43 gives 0x40, which is 64 bytes.
  bytes = v & 0xFFF8u; // bits 15-3 hold the byte count
  return 0;
}

int Gen4_DramFlowController::GetDramSize(uint64_t& bytes) {
  uint32_t depth = 0, word = 0;
  int instances = 0;
  int rc;
  if ((rc = GetDramDepth(depth)) || (rc = GetDramWordSize(word)) || (rc = GetNofDramInstances(instances)))
    return rc;
  // Widening the depth first makes the whole product 64 bits wide. A depth of 2^27 words of 64
  // bytes is 2^33 bytes, which 32 bits could not hold.
  bytes = uint64_t{depth} * word * static_cast<uint64_t>(instances);
  return 0;
}

// Adds one register over the instance pages and scales the total from words to bytes. With fills
// of 100 and 50 words and a 64-byte word the result is 150 * 64 = 9600. One failed read ends the
// sum and leaves the output unchanged.
int Gen4_DramFlowController::SumInstances(unsigned offset, uint64_t& bytes) {
  uint32_t word = 0;
  int instances = 0;
  int rc;
  if ((rc = GetDramWordSize(word)) || (rc = GetNofDramInstances(instances)))
    return rc;
  uint64_t sum = 0;
  for (int k = 0; k < instances; ++k) {
    unsigned v = 0;
    if ((rc = ReadRegister(k + 1, offset, v)))
      return rc;
    sum += v;
  }
  bytes = sum * word;
  return 0;
}

int Gen4_DramFlowController::GetDramFifoFill(uint64_t& bytes) { return SumInstances(kFill, bytes); }
int Gen4_DramFlowController::GetDramFifoFillMax(uint64_t& bytes) { return SumInstances(kFillMax, bytes); }

int Gen4_DramFlowController::GetArbiterStatus(int instance, uint32_t& status) {
  int page = 0;
  if (int rc = ValidateInstance(instance, &page))
    return rc;
  unsigned v = 0;
  const int rc = ReadRegister(page, kArbiterStatus, v);
  if (rc == 0)
    status = v;
  return rc;
}

int Gen4_DramFlowController::GetFifoStatus(int instance, uint32_t& status) {
  int page = 0;
  if (int rc = ValidateInstance(instance, &page))
    return rc;
  unsigned v = 0;
  const int rc = ReadRegister(page, kFifoStatus, v);
  if (rc == 0)
    status = v;
  return rc;
}

int Gen4_DramFlowController::HasTestPattern(bool& present) {
  uint32_t v = 0;
  if (int rc = Read0(kFeatures, v))
    return rc;
  // Bit 1 of the feature word tells whether the test pattern is there; the other bits are ignored.
  present = (v >> 1) & 1u;
  return 0;
}

int Gen4_DramFlowController::GetTestPatternStatus(uint64_t& status) {
  uint32_t low = 0, high = 0;
  int rc;
  if ((rc = Read0(kPatternLow, low)) || (rc = Read0(kPatternHigh, high)))
    return rc;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  status = (uint64_t{high} << 32) | low;
  return 0;
}

int Gen4_DramFlowController::GetInputStallCounter(uint32_t& counter, uint32_t& timer) {
  int rc;
  if ((rc = Read0(kInputStall, counter)) || (rc = Read0(kInputTimer, timer)))
    return rc;
  return 0;
}

int Gen4_DramFlowController::GetOutputStallCounter(uint32_t& counter, uint32_t& timer) {
  int rc;
  if ((rc = Read0(kOutputStall, counter)) || (rc = Read0(kOutputTimer, timer)))
    return rc;
  return 0;
}

int Gen4_DramFlowController::ResetDramFillCounterMax() { return PulseControlBit(kFillMaxReset); }
int Gen4_DramFlowController::ResetStallCounters() { return PulseControlBit(kStallReset); }

// Clears the stall counters as well, but only once the FIFO pulse has gone through.
int Gen4_DramFlowController::ResetDramFifo() {
  if (int rc = PulseControlBit(kFifoReset))
    return rc;
  return ResetStallCounters();
}

int Gen4_DramFlowController::BypassDram(bool enable) { return SetControlBit(kBypass, enable); }
int Gen4_DramFlowController::EnableTestPattern(bool enable) { return SetControlBit(kTestPattern, enable); }
int Gen4_DramFlowController::EnableForceReady(bool enable) { return SetControlBit(kForceReady, enable); }
int Gen4_DramFlowController::RestartInputStallCounter() { return PulseControlBit(kInputRestart); }
int Gen4_DramFlowController::RestartOutputStallCounter() { return PulseControlBit(kOutputRestart); }
int Gen4_DramFlowController::EnableMinReadBlock(bool enable) { return SetControlBit(kMinReadBlock, enable); }
int Gen4_DramFlowController::EnableReadRowStop(bool enable) { return SetControlBit(kReadRowStop, enable); }

int Gen4_DramFlowController::SetDramFifoRange(uint32_t first, uint32_t last) {
  if (!EnsureEnumerated())
    return -8;
  // The bounds must differ, so a range of one address is refused. This check returns -1, while the
  // checks against the device's depth return -9.
  if (first >= last) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "DRAM FIFO 'first_addr' must be strictly less then 'last_addr'.\n");
    return -1;
  }
  uint32_t depth = 0;
  if (GetDramDepth(depth) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read DRAM depth from device.\n");
    return -9;
  }
  // The last address is part of the range, so with a depth of 1024 the highest one accepted is
  // 1023. The first address needs no check of its own because it is already below the last.
  if (last >= depth) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "DRAM FIFO addresses out of range. Supported range: [0, %u]\n",
                        depth - 1);
    return -9;
  }
  int rc;
  // The FIFO is held in reset while its two bounds change, so it does not run with one new and one
  // old bound. The short-circuit keeps this order and stops at the first failure.
  if ((rc = SetControlBit(kFifoReset, true)) || (rc = WriteRegister(0, kFifoFirst, 0, first)) ||
      (rc = WriteRegister(0, kFifoLast, 0, last)) || (rc = SetControlBit(kFifoReset, false)))
    return rc;
  return 0;
}

int Gen4_DramFlowController::LogDramFifoFill() {
  uint64_t fill = 0, max = 0;
  int rc;
  // Both figures are read before either is logged, so a failed read logs no half report.
  if ((rc = GetDramFifoFill(fill)) || (rc = GetDramFifoFillMax(max)))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Current: %lu bytes", static_cast<unsigned long>(fill));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Max: %lu bytes", static_cast<unsigned long>(max));
  return 0;
}

int Gen4_DramFlowController::LogStallCounters() {
  int rc;
  // Both counters are restarted before either is read, and a failed restart is returned to the
  // caller, unlike a failed read below.
  if ((rc = RestartInputStallCounter()) || (rc = RestartOutputStallCounter()))
    return rc;
  uint32_t in_counter = 0, in_timer = 0, out_counter = 0, out_timer = 0;
  if (GetInputStallCounter(in_counter, in_timer) != 0 || GetOutputStallCounter(out_counter, out_timer) != 0)
    return 0; // the report ends silently
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Input stall counter %u, timer %u\n", in_counter, in_timer);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Output stall counter %u, timer %u\n", out_counter, out_timer);
  // A timer of 0 would divide by zero, so the ratio is left out. The product is formed in 64 bits
  // because a counter of 50,000,000 times 100 already exceeds 32 bits. The division truncates, so
  // 1 in 3 prints as 33%.
  if (in_timer != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Input stall ratio %u%%\n",
                        static_cast<unsigned>(uint64_t{in_counter} * 100 / in_timer));
  if (out_timer != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Output stall ratio %u%%\n",
                        static_cast<unsigned>(uint64_t{out_counter} * 100 / out_timer));
  return 0;
}
