#include "gen4/ips/Gen4_SampleSorter.h"

#include "ZYNTraceLogger.h"

namespace {

constexpr unsigned kReadoutDelay = 0x28, kControl = 0x2C, kInputDelay = 0x30;
constexpr unsigned kSoftResetBit = 0, kClearErrorsBit = 1, kInversionBit0 = 8;
constexpr unsigned kStatus = 0x00, kFillCount = 0x04;
constexpr unsigned kWriteError = 1, kReadError = 2, kOverflow = 4;
constexpr int kInvertibleChannels = 4;

} // namespace

Gen4_SampleSorter::Gen4_SampleSorter(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {
  SetVolatile(0x00, true);
  SetVolatile(kVersion, true);
}

const std::string& Gen4_SampleSorter::GetModuleName() const {
  static const std::string name = "SampleSorter";
  return name;
}

int Gen4_SampleSorter::Enumerate(unsigned base_address) { return CheckVersion(base_address, 1, 0, 1, 0); }

int Gen4_SampleSorter::ValidateInstance(int instance, int& page) {
  if (int rc = ValidateIndex("instance", instance, kNofInstances))
    return rc;
  page = instance + 1;
  return 0;
}

int Gen4_SampleSorter::ValidateInstance(int instance) {
  int page = 0;
  return ValidateInstance(instance, page);
}

int Gen4_SampleSorter::PulseControlBit(unsigned bit) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteBit(0, kControl, bit, true))
    return rc;
  return WriteBit(0, kControl, bit, false);
}

int Gen4_SampleSorter::SoftReset() { return PulseControlBit(kSoftResetBit); }

int Gen4_SampleSorter::ClearErrors() { return PulseControlBit(kClearErrorsBit); }

int Gen4_SampleSorter::CheckError(int instance, unsigned& errors) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateInstance(instance, page))
    return rc;
  unsigned status = 0;
  if (ReadRegister(page, kStatus, status) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read sample sorter status.\n");
    return -9;
  }
  errors = status & (kWriteError | kReadError | kOverflow);
  if (errors != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Error(s) detected for JESD inst %d, overflow: %u, read_err: %u, write_err: %u\n", instance,
                        status & kOverflow, status & kReadError, status & kWriteError);
  return 0;
}

int Gen4_SampleSorter::GetFifoCount(int instance, int& count) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateInstance(instance, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kFillCount, v))
    return rc;
  count = v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
  return 0;
}

int Gen4_SampleSorter::SetFifoReadoutEnableDelay(int delay) {
  if (!EnsureEnumerated())
    return -8;
  if (delay < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid FIFO readout delay '%d'.\n", delay);
    return -1;
  }
  return WriteRegister(0, kReadoutDelay, 0u, unsigned(delay));
}

int Gen4_SampleSorter::SetFifoInputEnableDelay(int delay) {
  if (!EnsureEnumerated())
    return -8;
  if (delay < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid FIFO enable delay '%d'.\n", delay);
    return -1;
  }
  return WriteRegister(0, kInputDelay, 0u, unsigned(delay));
}

int Gen4_SampleSorter::SetChannelInversion(int channel, bool invert) {
  if (!EnsureEnumerated())
    return -8;
  if (channel < 0 || channel >= kInvertibleChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid channel '%d' for JESD channel inversion.\n", channel);
    return -1;
  }
  return WriteBit(0, kControl, kInversionBit0 + unsigned(channel), invert);
}
