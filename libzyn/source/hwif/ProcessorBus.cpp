/*
 * Turns register, block, SPI and I2C calls into processor commands sent through the
 * ProcessorBusDevice, and reads the board's module maps from its output FIFO. The register, SPI
 * and I2C operations take the device's bus lock first and keep it until they return, so a block's
 * opening command, its FIFO traffic and its final status poll form one unit. Block transfers open
 * with a command, then move as many words as the FIFO allows per step, with a stall timer ending
 * those that stand still. Results are 1 for success and 0 for failure.
 */
#include "hwif/ProcessorBus.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <algorithm>

namespace {

// Watches one block transfer: every step that moves nothing counts toward
// the stall limit; a step with progress starts it again.
class StallWatch {
public:
  // The limit runs from construction, so the block calls build the watch after their opening
  // command and its duration does not count.
  StallWatch() : m_clock(zyn::clock()), m_since(m_clock.NowNs()) {}
  void Progress() {
    m_since = m_clock.NowNs();
    // The spin count starts again too, so a short gap after progress is polled without sleeping.
    m_idle = 0;
  }
  // False once the transfer stood still for the limit; sleeps between idle
  // steps after a short spin.
  bool Idle() {
    // The cast makes the product 64-bit; in 32 bits a limit above 4294 ms would wrap.
    if (m_clock.NowNs() - m_since >= uint64_t(zyn::kGen7BlockStallLimitMs) * 1000000u)
      return false;
    if (++m_idle > zyn::kCommandBlockSpinChecks)
      m_clock.SleepUs(zyn::kCommandBlockPollSleepUs);
    return true;
  }

private:
  // Must stay declared before m_since, whose initialiser already reads this clock.
  zyn::Clock& m_clock;
  uint64_t m_since;
  unsigned int m_idle = 0;
};

} // namespace

namespace {
// The device's bus lock for one operation, where it has one.
std::unique_lock<mutex_recursive> Hold(ProcessorBusDevice* device) {
  mutex_recursive* lock = device ? device->BusLock() : nullptr;
  // Without a device lock the result owns nothing and its destructor does nothing, so callers need
  // no separate case.
  return lock ? std::unique_lock<mutex_recursive>(*lock) : std::unique_lock<mutex_recursive>();
}
} // namespace

int procbus::DrainFifoOut(HWIF& transport, unsigned int limit) {
  unsigned int waiting = 0;
  // The limit is checked before anything is read: a refused FIFO keeps its words.
  if (!transport.GetFifoOutAvailWords(&waiting) || waiting > limit)
    return 0;
  std::vector<unsigned int> scratch(waiting);
  // The conditional covers the whole "or": an empty FIFO succeeds without a read.
  return waiting == 0 || transport.ReadFifoOut(scratch.data(), waiting) ? 1 : 0;
}

int procbus::ReadModuleMap(HWIF& transport, ZYNTraceLogger& logger, unsigned int words, std::vector<uint32_t>& map) {
  map.clear();
  // The count comes from the device, so it is bounded before it sizes the vector.
  if (words > zyn::kModuleMapMaxWords) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module map size %u exceeds %u words.\n", words, zyn::kModuleMapMaxWords);
    return 0;
  }
  map.assign(words, 0);
  return words == 0 || transport.ReadFifoOut(map.data(), words) ? 1 : 0;
}

int procbus::ReadModuleMaps(ProcessorBusDevice& device, const ModuleMapReading& how, std::vector<uint32_t>& non_krv,
                            std::vector<uint32_t>& krv) {
  // Swapping with a temporary releases the old storage as well as the contents. Both maps are
  // emptied before the first command, so no failure leaves an earlier board's entries.
  std::vector<uint32_t>().swap(non_krv);
  std::vector<uint32_t>().swap(krv);
  HWIF& transport = *device.BusTransport();
  ZYNTraceLogger& log = *device.BusLogger();

  unsigned int n = 0;
  if (!device.SendBusCommand(kCmdNonKrvMapSize, 0u, 0u, &n)) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read Non-KRV module map size - return value 0x%08X.\n", n);
    unsigned int retry = 1;
    // The first request is not counted as a retry: size_retries = 3 allows four requests in all,
    // with two sleeps between the retries, or three when sleep_after_last_retry is set.
    for (;; ++retry) {
      n = 0;
      if (device.SendBusCommand(kCmdNonKrvMapSize, 0u, 0u, &n))
        break;
      if (retry < how.size_retries || how.sleep_after_last_retry)
        zyn::clock().SleepMs(how.retry_sleep_ms);
      if (retry == how.size_retries) {
        if (how.retries_exhausted != nullptr)
          log.LogMessage(ZYN_TRACE_LEVEL_ERROR, how.retries_exhausted);
        return 0;
      }
    }
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, how.retried_ok, retry);
  }
  // The map must be read before the next size is asked for, as both maps come through the same
  // FIFO.
  if (!ReadModuleMap(transport, log, n, non_krv)) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, how.non_krv_read_failed);
    return 0;
  }
  unsigned int m = 0;
  if (!device.SendBusCommand(kCmdKrvMapSize, 0u, 0u, &m) || !ReadModuleMap(transport, log, m, krv)) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Read KRV-Module HW Module Map failed.\n");
    return 0;
  }
  return 1;
}

unsigned int procbus::I2cBytes(unsigned int word, unsigned int count, bool reverse) {
  // A word holds four bytes: a larger count keeps the word and swaps four.
  const unsigned int n = count < 4 ? count : 4;
  // Zero is a case of its own because a shift by 32 is undefined. With word 0xAABBCCDD and count 2
  // the mask is 0xFFFF, leaving 0xCCDD, which reverses to 0xDDCC.
  if (n < 4)
    word &= n == 0 ? 0u : 0xFFFFFFFFu >> (32 - 8 * n);
  if (!reverse)
    return word;
  unsigned int swapped = 0;
  for (unsigned int i = 0; i < n; ++i)
    swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (n - 1 - i));
  return swapped;
}

int ProcessorBus_Register::Write(unsigned int address, unsigned int mask, unsigned int data) {
  const auto processor = Hold(m_device);
  if (address == zyn::kModuleAbsent)
    return 0;
  return m_device->SendBusCommand(procbus::kCmdWriteRegister, address, mask, data);
}

int ProcessorBus_Register::Read(unsigned int address, unsigned int* data) {
  const auto processor = Hold(m_device);
  if (address == zyn::kModuleAbsent)
    return 0;
  // The pointer argument selects the result form of SendBusCommand; Write's plain value selects
  // the other.
  return m_device->SendBusCommand(procbus::kCmdReadRegister, address, 0u, data);
}

// Shared start of both block calls, run under the caller's lock. The command carries the length in
// words, so 16 bytes go out as 4.
int ProcessorBus_Register::OpenBlock(char const* operation, unsigned int command, unsigned int address, unsigned int* data,
                                unsigned int num_bytes, unsigned int options, unsigned int* words) {
  ZYNTraceLogger* log = m_device->BusLogger();
  if (num_bytes % 4 != 0) {
    log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, operation, __LINE__,
                          "Wrong input argument num_bytes, must be divisible by 4.\n");
    return 0;
  }
  if (data == nullptr) {
    log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, operation, __LINE__, "Invalid pointer to data.\n");
    return 0;
  }
  *words = num_bytes / 4;
  if (!m_device->SendBusCommand(command, address, *words, options)) {
    log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, operation, __LINE__, "Block Reg Processor command failed.\n");
    return 0;
  }
  return 1;
}

int ProcessorBus_Register::BlockRead(unsigned int address, unsigned int* data, unsigned int num_bytes,
                                unsigned int options) {
  const auto processor = Hold(m_device);
  unsigned int left = 0;
  if (!OpenBlock("BlockRead", procbus::kCmdBlockRead, address, data, num_bytes, options, &left))
    return 0;
  ZYNTraceLogger* log = m_device->BusLogger();
  HWIF* hwif = m_device->BusTransport();
  StallWatch watch;
  while (left > 0) {
    unsigned int waiting = 0;
    if (!hwif->GetFifoOutAvailWords(&waiting)) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockRead", __LINE__,
                            "GetFifoOutAvailWords command failed (num_words = %d).\n", int(left));
      return 0;
    }
    // Capped at what is left, so words beyond this block stay in the FIFO. With 10 left and 6
    // waiting, this step reads 6 and a later one at most 4.
    const unsigned int n = std::min(waiting, left);
    if (n == 0) {
      if (!watch.Idle()) {
        log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockRead", __LINE__, "%s timed out (num_words = %d).\n",
                              "BlockRead", int(left));
        return 0;
      }
      continue;
    }
    if (!hwif->ReadFifoOut(data, n)) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockRead", __LINE__,
                            "ReadFifoOut command failed (num_words = %d).\n", int(left));
      return 0;
    }
    data += n;
    left -= n;
    watch.Progress();
  }
  return 1;
}

int ProcessorBus_Register::BlockWrite(unsigned int address, unsigned int* data, unsigned int num_bytes,
                                 unsigned int options) {
  const auto processor = Hold(m_device);
  unsigned int left = 0;
  if (!OpenBlock("BlockWrite", procbus::kCmdBlockWrite, address, data, num_bytes, options, &left))
    return 0;
  ZYNTraceLogger* log = m_device->BusLogger();
  HWIF* hwif = m_device->BusTransport();
  StallWatch watch;
  while (left > 0) {
    unsigned int free_words = 0;
    if (!hwif->GetFifoInFreeSpace(&free_words)) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__,
                            "GetFifoInFreeSpace command failed (num_words = %d).\n", int(left));
      return 0;
    }
    const unsigned int n = std::min(free_words, left);
    if (n == 0) {
      if (!watch.Idle()) {
        log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__, "%s timed out (num_words = %d).\n",
                              "BlockWrite", int(left));
        return 0;
      }
      continue;
    }
    if (!hwif->WriteFifoIn(data, n)) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__,
                            "WriteFifoIn command failed (num_words = %d).\n", int(left));
      return 0;
    }
    data += n;
    left -= n;
    watch.Progress();
  }
  // Filling the FIFO does not finish the write: success is reported once the processor's status
  // says so.
  return WaitForPendingCommand();
}

int ProcessorBus_Register::WaitForPendingCommand() {
  ZYNTraceLogger* log = m_device->BusLogger();
  // Progress is never called here, so the stall limit bounds the whole wait.
  StallWatch watch;
  for (;;) {
    unsigned int status = 0;
    if (!m_device->CheckBusPendingCommand(&status)) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__, "CheckPendingCommand command failed.\n");
      return 0;
    }
    if (status == 1)
      return 1;
    if (!watch.Idle()) {
      log->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__, "%s timed out (num_words = %d).\n",
                            "BlockWrite", 0);
      return 0;
    }
  }
}

int ProcessorBus_SPI::Send(unsigned int device, char const* tx, unsigned int num_bytes, unsigned int read_mask,
                      unsigned int mode, unsigned int hold, char* rx) {
  const auto processor = Hold(m_device);
  if (num_bytes > procbus::kSpiMaxBytes)
    return 0;
  // Zero bytes succeed before the pointer check, so tx may then be null.
  if (num_bytes == 0)
    return 1;
  if (tx == nullptr)
    return 0;
  unsigned int flags = procbus::SpiReadFlags(num_bytes, read_mask, mode != 0);
  bool ok = true;
  for (unsigned int at = 0; at < num_bytes;) {
    const unsigned int count = std::min(4u, num_bytes - at);
    unsigned int word = 0;
    // The first byte goes into the top of the word: 0x12, 0x34 become 0x12340000. The unsigned
    // cast keeps a byte of 0x80 or more from sign-extending over its neighbours.
    for (unsigned int i = 0; i < count; ++i)
      word |= unsigned(static_cast<unsigned char>(tx[at + i])) << (24 - 8 * i);
    const bool more = at + count < num_bytes;
    // Bit 26 stays set while more bytes follow, and on the last transfer if hold asks for it. The
    // top four bits are the read flags of this transfer's byte positions.
    const unsigned int control =
        count | (mode ? 1u << 27 : 0u) | ((flags & 0xF) << 28) | ((more || hold) ? 1u << 26 : 0u);
    // The word carries the sent bytes out and the result back. After a failure no further transfer
    // is sent.
    if (ok)
      ok = m_device->SendBusCommand(procbus::kCmdSpiTransfer, device, control, &word) != 0;
    if (rx != nullptr)
      for (unsigned int i = 0; i < count; ++i)
        rx[at + i] = static_cast<char>((word >> (24 - 8 * i)) & 0xFF);
    // Brings the next bytes' flags down to the low bits. For 6 bytes, mask 0 and mode 0, the first
    // transfer has flags 0 and the second 0xC, marking its two unused positions as read.
    flags >>= count;
    at += count;
  }
  return ok ? 1 : 0;
}

int ProcessorBus_I2C::Write(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int data) {
  const auto processor = Hold();
  return m_device->SendBusCommand(bus == 0 ? procbus::kCmdI2cWrite : procbus::kCmdI2cWriteSecondBus, address, num_bytes,
                                        data);
}

int ProcessorBus_I2C::Read(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int& data,
                           unsigned int swap) {
  const auto processor = Hold();
  // The content of data on entry goes out with the command, since this is the result form.
  const int ok = m_device->SendBusCommand(bus == 0 ? procbus::kCmdI2cRead : procbus::kCmdI2cReadSecondBus, address,
                                          num_bytes, &data);
  // Clears the bytes beyond num_bytes even when no swap is asked.
  data = procbus::I2cBytes(data, num_bytes, swap != 0);
  return ok ? 1 : 0;
}

// The leading :: is needed: inside the class the member's name hides the free function.
std::unique_lock<mutex_recursive> ProcessorBus_I2C::Hold() { return ::Hold(m_device); }
