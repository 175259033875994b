/*
 * Drives a board over its PCIe kernel driver: registers, memory blocks and configuration space are
 * reached by ioctl, read and write on one descriptor, all of them through pcie_system. 8051 reads
 * and writes are tunnelled through UART commands of the on-board processor, with a handshake,
 * checksums and retries. For the table of transports, ScanPcie lists boards with a short open,
 * while OpenPcie opens a node, locks it and gives the descriptor to a PCIe_linux. Open must
 * succeed before that object is handed out, since it reads the DMA layout and sets the driver's
 * mode.
 */
#include "hwif/PCIe_linux.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "hwif/PCIeDriver.h"
#include "hwif/PCIeSystem.h"
#include "hwif/RegisterPoll.h"
#include "hwif/TransportLog.h"
#include "hwif/TransportRow.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace zyn::pcie;
namespace cb = zyn::cmdblock;

namespace {
const zyn::CommandBlockTraits kPcieTraits{51, 2.0, "PCIe", nullptr, "DMA Revision too low %d\n"};

// UART commands of the on-board processor that carry the 8051 tunnel.
constexpr unsigned int kUartSendBase = 80; // + number of bytes
// Sends use 81 to 92 here, for 1 to 12 bytes, and so stay below the receive command.
constexpr unsigned int kUartReceive = 96;
constexpr unsigned int kUartClear = 97;
constexpr unsigned int kUartFirstByteTimeout = 30000;
constexpr unsigned int kUartNextByteTimeout = 20000;
constexpr unsigned int kUartHandshakeTimeout = 50000;
constexpr uint8_t kUartReady = 0xA0;
} // namespace

PCIe_linux::PCIe_linux(unsigned int product_id, int fd, unsigned long address)
    : CommandBlockTransport(product_id, kPcieTraits), m_fd(fd), m_address(unsigned(address)) {
  m_transfer_timeout = 1000;
  IoctlValue(ZYN_IOCTL_DMA_RESET, 0);
}

PCIe_linux::~PCIe_linux() {
  // DMA is torn down while the descriptor is still open; Close also gives up the node's lock taken
  // in OpenPcie.
  if (m_dma_ready)
    CloseAndDeleteDMA();
  if (m_fd != 0)
    zyn::pcie_system().Close(m_fd);
}

int PCIe_linux::Ioctl(unsigned long request, void* arg) { return zyn::pcie_system().Ioctl(m_fd, request, arg); }

int PCIe_linux::IoctlValue(unsigned long request, long value) {
  // The driver gets the integer itself in the argument's place, not an address to read from.
  return zyn::pcie_system().Ioctl(m_fd, request, reinterpret_cast<void*>(value));
}

int PCIe_linux::Open() {
  unsigned int reg0 = 0;
  if (!ReadRegister(cb::kDmaInformation, &reg0))
    return 0;
  // reg0 packs the DMA layout: bits 1-2 engine type, 8-15 revision, 16-19 channel count less one.
  // 0x00010304 gives type 2, revision 3 and 2 channels; up to revision 2 the channel field is
  // ignored and one channel assumed.
  m_dma_engine_type = (reg0 >> 1) & 3;
  m_dma_revision = (reg0 >> 8) & 0xFF;
  m_dma_channels = m_dma_revision <= 2 ? 1 : ((reg0 >> 16) & 0xF) + 1;
  m_cmd.SetDmaInformation(reg0);
  m_mailbox_check = true;
  if (IoctlValue(ZYN_IOCTL_SET_MODE, 2) != 0)
    return 0;
  if ((m_product_id == 49 || m_product_id == 51) && m_dma_engine_type != 2) {
    ZYN_HWIF_ERROR("Invalid DMA engine version for ZYN4: %u\n", m_dma_engine_type);
    return 0;
  }
  return 1;
}

int PCIe_linux::ReadRegister(unsigned int address, unsigned int* value) {
  RegisterAccess r{address, 0, 0};
  if (Ioctl(ZYN_IOCTL_READ_REG, &r) < 0) {
    // A failed read leaves 0 rather than an old value; with a null value the call just tells
    // whether the register can be read.
    if (value)
      *value = 0;
    return 0;
  }
  if (value)
    *value = r.data;
  return 1;
}

int PCIe_linux::WriteRegisterMasked(unsigned int address, unsigned int mask, unsigned int value) {
  RegisterAccess r{address, mask, value};
  return Ioctl(ZYN_IOCTL_WRITE_REG, &r) < 0 ? 0 : 1;
}

int PCIe_linux::WriteRegister(unsigned int address, unsigned int value) {
  return WriteRegisterMasked(address, 0xFFFFFFFF, value);
}

// A memory block moves whole or the transfer failed.
int PCIe_linux::MemBlockResult(ssize_t moved, unsigned int bytes, bool read) {
  // A short count is a failure as well: 2048 of 4096 bytes logs status 2048 and returns 0.
  if (moved == ssize_t(bytes))
    return 1;
  if (read)
    ZYN_HWIF_ERROR("Read failed with status %d.\n", int(moved));
  else
    ZYN_HWIF_ERROR("Write failed with status %d.\n", int(moved));
  return 0;
}

int PCIe_linux::ReadMemBlock32(unsigned int* data, unsigned int bytes) {
  return MemBlockResult(zyn::pcie_system().Read(m_fd, data, bytes), bytes, true);
}

int PCIe_linux::ReadMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) {
  return MemBlockResult(zyn::pcie_system().Pread(m_fd, data, bytes, offset), bytes, true);
}

int PCIe_linux::WriteMemBlock32(unsigned int* data, unsigned int bytes) {
  return MemBlockResult(zyn::pcie_system().Write(m_fd, data, bytes), bytes, false);
}

int PCIe_linux::WriteMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) {
  return MemBlockResult(zyn::pcie_system().Pwrite(m_fd, data, bytes, offset), bytes, false);
}

int PCIe_linux::ReadPCIConfigurationSpaceHeader(unsigned int location, unsigned int* header) {
  // location must be this board's own bus and slot in one word, as OpenPcie packs them: bus 3,
  // slot 0 is 0x30000.
  if (location != m_address) {
    ZYN_HWIF_ERROR("Broken pcie_device_location.\n");
    return 0;
  }
  if (Ioctl(ZYN_IOCTL_READ_CONFIG, header) < 0) {
    ZYN_HWIF_ERROR("Read CSH ioctl failed (%d).\n", errno);
    return 0;
  }
  return 1;
}

int PCIe_linux::WritePCIConfigurationSpaceHeader(unsigned int location, unsigned int* header) {
  if (location != m_address) {
    ZYN_HWIF_ERROR("Broken pcie_device_location.\n");
    return 0;
  }
  if (Ioctl(ZYN_IOCTL_WRITE_CONFIG, header) < 0) {
    ZYN_HWIF_ERROR("Write CSH ioctl failed (%d).\n", errno);
    return 0;
  }
  return 1;
}

unsigned long long PCIe_linux::GetPhysicalAddress(unsigned int index) {
  U32Arg arg{index};
  if (Ioctl(ZYN_IOCTL_GET_PHYSICAL_ADDRESS, &arg) < 0)
    return 0;
  return arg.value;
}

int PCIe_linux::DMADev2DevStatus(unsigned int* status, unsigned int channel) {
  if (!status)
    return 0;
  unsigned int value = 0;
  // The channels' registers lie 0x100 apart. The status is bits 8 to 13, so a value of 0x1500
  // gives 0x15.
  if (!ReadRegister(cb::kDmaStartStatus + 0x100 * channel, &value))
    return 0;
  *status = (value >> 8) & 0x3F;
  return 1;
}

int PCIe_linux::ResetDevice(int type) {
  // Type 8 aborts the receive and then syncs the buffers; type 16 sets bit 0 of the DMA
  // information register and then writes back the value read before. Other types are refused.
  if (type == 8)
    return (ReceiveDataAbort() && DMASyncBuffers() == 1) ? 1 : 0;
  if (type == 16) {
    unsigned int reg0 = 0;
    if (!ReadRegister(cb::kDmaInformation, &reg0))
      return 0;
    if (!WriteRegister(cb::kDmaInformation, reg0 | 1))
      return 0;
    return WriteRegister(cb::kDmaInformation, reg0);
  }
  return 0;
}

int PCIe_linux::SetDMATest(unsigned int mode, unsigned int value) {
  if (m_dma_engine_type != 1)
    return 0;
  // The control register is pulsed with 1 and 0 before the test is switched on with 2 or left off
  // with 0; the chain stops at the first write that fails.
  if (mode == 80)
    return WriteRegister(cb::kDmaTestControl, 1) && WriteRegister(cb::kDmaTestControl, 0) &&
           WriteRegister(cb::kDmaTestControl, value ? 2 : 0);
  if (mode == 81)
    return WriteRegister(cb::kDmaTestPattern, value);
  return 0;
}

int PCIe_linux::FX2SetRetryLimit(unsigned int limit) {
  // With 0 the loops of Ready8051, Read8051 and Write8051Buffer would not run once and every 8051
  // access would fail.
  if (limit == 0)
    return 0;
  m_retry_limit = limit;
  return 1;
}

int PCIe_linux::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (!logger)
    return 1;
  logger->LogMessageNoLevel("Communication interface: PCIe (Link negotiated as x%02dg%02d)\n", m_link_width,
                            m_link_rate);
  logger->LogMessageNoLevel("Physical interface     : PCIe or PXIe\n");
  return 1;
}

// The transaction of the configuration-manager SPI block, with the driver
// switched out of normal operation while it runs and the status read after
// every data word.
int PCIe_linux::ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) {
  if (!tx)
    tx_bytes = 0;
  if (!rx)
    rx_bytes = 0;
  if (tx_bytes > cb::kConManMaxTransmit) {
    ZYN_HWIF_ERROR("ConMan PCIe: Attempted to transfer of %u bytes, limit is %u bytes.\n", tx_bytes,
                   cb::kConManMaxTransmit);
    return 0;
  }
  if (rx_bytes > cb::kConManMaxReceive) {
    ZYN_HWIF_ERROR("ConMan PCIe: Attempted to receive of %u bytes, limit is %u bytes.\n", rx_bytes,
                   cb::kConManMaxReceive);
    return 0;
  }
  const unsigned int base = cb::kConManSpi;
  unsigned int id = 0;
  if (!ReadRegister(base + cb::kConManIdentifier, &id) || id != cb::kConManPresentId) {
    ZYN_HWIF_ERROR("ConMan PCIe: Interface hardware support missing.\n");
    return 0;
  }
  if (!WriteRegister(base + cb::kConManControl, cb::kConManControlStart))
    return 0;
  if (IoctlValue(ZYN_IOCTL_SET_MODE, 0) < 0)
    return 0;
  // From here on failures only clear ok instead of returning, so that the request for mode 2 at
  // the end is made in every case.
  bool ok = true;
  unsigned int status = 0;
  for (unsigned int i = 0; ok && i < (tx_bytes + 3) / 4; ++i) {
    unsigned int word = 0;
    // The last word may be partial: 6 bytes make two words, the second with 2 bytes and the rest
    // zero, so nothing is read past tx.
    std::memcpy(&word, static_cast<uint8_t*>(tx) + 4 * i, std::min(4u, tx_bytes - 4 * i));
    ok = WriteRegister(base + cb::kConManFifo, word) && ReadRegister(base + cb::kConManStatus, &status);
  }
  // The true byte counts go in before the command, since the FIFO takes whole words only: 6 bytes
  // out and 4 in is 0x00060004.
  ok = ok && WriteRegister(base + cb::kConManLengths, (tx_bytes << 16) | (rx_bytes & 0xFFFF)) &&
       WriteRegister(base + cb::kConManCommand, command);
  if (ok) {
    const zyn::Poll poll =
        zyn::PollRegister([&](uint32_t* v) { return ReadRegister(base + cb::kConManStatus, v) != 0; },
                          zyn::BusyBitClear, zyn::kCommandBlockConManLimitS, 1);
    if (poll == zyn::Poll::TimedOut)
      ZYN_HWIF_ERROR("ConMan PCIe: Transaction did not complete.\n");
    ok = poll == zyn::Poll::Done;
  }
  for (unsigned int i = 0; ok && i < (rx_bytes + 3) / 4; ++i) {
    unsigned int word = 0;
    ok = ReadRegister(base + cb::kConManFifo, &word) && ReadRegister(base + cb::kConManStatus, &status);
    if (ok)
      std::memcpy(static_cast<uint8_t*>(rx) + 4 * i, &word, std::min(4u, rx_bytes - 4 * i));
  }
  if (IoctlValue(ZYN_IOCTL_SET_MODE, 2) != 0)
    return 0;
  return ok ? 1 : 0;
}

// --- 8051 tunnel ------------------------------------------------------------

int PCIe_linux::UartClear() { return SendCommand(kUartClear, 0u, 0u, 0u); }

int PCIe_linux::UartWrite(const uint8_t* bytes, unsigned int n) {
  // The first byte lands in the low byte of command word 1: 01 34 12 7A becomes 0x7A123401, sent
  // by command 84. Three words hold 12 bytes, so n must not exceed 12.
  unsigned int words[3] = {0, 0, 0}; // command words 3, 2, 1
  for (unsigned int i = 0; i < n; ++i)
    words[i / 4] |= unsigned(bytes[i]) << (8 * (i % 4));
  return SendCommand(kUartSendBase + n, words[2], words[1], words[0]);
}

int PCIe_linux::UartRead(unsigned int timeout, uint8_t* byte) {
  unsigned int value = 0;
  if (!SendCommand(kUartReceive, 0u, timeout, &value))
    return 0;
  *byte = uint8_t(value);
  return 1;
}

// Clears the UART, sends a zero byte and takes 0xA0 as the sign that a request may follow.
// Read8051 and Write8051Buffer call this inside retry loops with the same limit, so a limit of 3
// can mean 9 handshakes for one access.
int PCIe_linux::Ready8051() {
  ZYN_HWIF_TRACE("enter Ready8051\n");
  for (unsigned int try_loop = 0; try_loop < m_retry_limit; ++try_loop) {
    // A failed clear ends the handshake at once, while a failed write, a missing reply or a wrong
    // one is tried again.
    if (!UartClear()) {
      ZYN_HWIF_TRACE("uart_clear failed, try_loop=%d\n", try_loop);
      return 0;
    }
    const uint8_t zero = 0;
    uint8_t reply = 0;
    if (!UartWrite(&zero, 1)) {
      ZYN_HWIF_TRACE("uart_write failed\n");
    } else if (!UartRead(kUartHandshakeTimeout, &reply)) {
      ZYN_HWIF_TRACE("uart_read failed\n");
    } else if (reply == kUartReady) {
      return 1;
    } else {
      ZYN_HWIF_TRACE("return_data=%x mismatch\n", reply);
    }
    ZYN_HWIF_TRACE("try_loop=%d failed\n", try_loop);
  }
  return 0;
}

int PCIe_linux::Read8051(unsigned short address, unsigned int* value) {
  ZYN_HWIF_TRACE("enter Read8051\n");
  const uint8_t lo = uint8_t(address), hi = uint8_t(address >> 8);
  // Sums wrap at 256. Address 0x1234 gives 0x34 + 0x12 + 0x34 = 0x7A. This check also enters the
  // sum over the reply, which ties the answer to the address asked for: data bytes 01 00 00 00
  // need a fifth byte of 0x7B.
  const uint8_t check = uint8_t(lo + hi + 0x34);
  const uint8_t request[4] = {0x01, lo, hi, check};
  for (unsigned int try_loop = 0; try_loop < m_retry_limit; ++try_loop) {
    uint8_t b[5] = {};
    bool ok = true;
    if (!Ready8051()) {
      ZYN_HWIF_TRACE("ready8051 failed\n");
      ok = false;
    } else if (!UartWrite(request, 4)) {
      ZYN_HWIF_TRACE("uart_write failed\n");
      ok = false;
    }
    for (int i = 0; ok && i < 5; ++i) {
      if (!UartRead(i == 0 ? kUartFirstByteTimeout : kUartNextByteTimeout, &b[i])) {
        ZYN_HWIF_TRACE("uart_read %d failed\n", i + 1);
        ok = false;
      }
    }
    if (ok) {
      uint8_t sum = uint8_t(b[0] + b[1] + b[2] + b[3] + check);
      if (sum == b[4]) {
        if (value)
          *value = b[0] | (b[1] << 8) | (b[2] << 16) | (unsigned(b[3]) << 24);
        return 1;
      }
      ZYN_HWIF_TRACE("return_data=%x mismatch\n", b[4]);
    }
    ZYN_HWIF_TRACE("try_loop=%d failed\n", try_loop);
  }
  return 0;
}

int PCIe_linux::Write8051Buffer(unsigned short address, unsigned int* words, unsigned int n) {
  ZYN_HWIF_TRACE("enter Write8051Buffer\n");
  // The frame is 0x02, address, word count, header check, then the words, low byte first. It is
  // built once, and each try sends it again from its start.
  std::vector<uint8_t> frame = {0x02, uint8_t(address), uint8_t(address >> 8), uint8_t(n), uint8_t(n >> 8)};
  frame.push_back(uint8_t(frame[1] + frame[2] + frame[3] + frame[4] + 0x35));
  // The reply must equal the header check plus all data bytes, modulo 256: one word of 5 at
  // address 0x0010 gives 0x46 + 5 = 0x4B. The leading 0x02 is in neither sum.
  uint8_t expected = frame[5];
  for (unsigned int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      frame.push_back(uint8_t(words[i] >> (8 * k)));
      expected = uint8_t(expected + frame.back());
    }
  for (unsigned int try_loop = 0; try_loop < m_retry_limit; ++try_loop) {
    bool ok = Ready8051() != 0;
    if (!ok)
      ZYN_HWIF_TRACE("ready8051 failed\n");
    // Pieces of 12 bytes; the last one 2, 6 or 10 bytes (one frame of 10 for
    // a single word).
    size_t pos = 0;
    int piece = 0;
    while (ok && pos < frame.size()) {
      // 12 is the most UartWrite can pack; two words make a frame of 14 bytes, sent as 12 and 2.
      unsigned int len = unsigned(std::min<size_t>(12, frame.size() - pos));
      ++piece;
      if (!UartWrite(frame.data() + pos, len)) {
        ZYN_HWIF_TRACE("uart_write %d failed\n", std::min(piece, 6));
        ok = false;
      }
      pos += len;
    }
    uint8_t reply = 0;
    if (ok && !UartRead(kUartFirstByteTimeout, &reply)) {
      ZYN_HWIF_TRACE("uart_read failed\n");
      ok = false;
    }
    if (ok) {
      if (reply == expected)
        return 1;
      ZYN_HWIF_TRACE("return_data = %x mismatch\n", reply);
    }
    ZYN_HWIF_TRACE("try_loop=%d failed\n", try_loop);
  }
  return 0;
}

// --- listing row -----------------------------------------------------------------

namespace {

// Every node of the board driver that answers both requests with the one
// driver version this library speaks; the node is closed again.
int ScanPcie(zyn::TransportHost& host) {
  zyn::PCIeSystem& sys = zyn::pcie_system();
  for (const std::string& path : sys.FindNodes(zyn::pcie::kNodePattern)) {
    int fd = sys.Open(path.c_str(), O_RDWR);
    if (fd < 0)
      continue;
    zyn::pcie::DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    zyn::pcie::U32Arg version{0};
    if (sys.Ioctl(fd, zyn::pcie::ZYN_IOCTL_GET_DEVICE_INFO, &info) < 0 ||
        sys.Ioctl(fd, zyn::pcie::ZYN_IOCTL_GET_VERSION, &version) < 0) {
      sys.Close(fd);
      continue;
    }
    sys.Close(fd);
    // Both halves must match exactly: 1.22 is 0x00010016. A mismatch is logged and skips this node
    // only; the scan goes on.
    if (version.value != zyn::pcie::kDriverVersion) {
      host.Logger()->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                                "The currently loaded PCIe driver version is %d.%d but this version of ZYNAPI "
                                "requires driver version %d.%d.\nThe PCIe driver needs to be updated to a matching "
                                "version.\n",
                                int(version.value >> 16), int(version.value & 0xFFFF), int(zyn::pcie::kDriverMajor),
                                int(zyn::pcie::kDriverMinor));
      continue;
    }
    ZYNInfoListEntry r = zyn::MakeRecord(zyn::kInterfacePcie, info.device_id, info.vendor_id, info.bus, info.slot);
    snprintf(r.device_node, sizeof r.device_node, "%s", path.c_str());
    host.AddRecord(r);
  }
  return 1;
}

// A transport that failed to open is deleted (closing the node): no device
// is built over it. The node stays locked for as long as the transport
// lives, as a claimed USB interface is, so a second program (or a second
// control unit of this one) never writes the board between its commands;
// a listing's probe takes no lock and still finds a held board.
int OpenPcie(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  if (record.device_node[0] == '\0')
    return 0;
  int fd = zyn::pcie_system().Open(record.device_node, O_RDWR);
  if (fd < 0)
    return 0;
  // The lock comes before the transport is built, because the constructor already sends a DMA
  // reset, which must not hit a board in use elsewhere. On refusal the descriptor is closed
  // already.
  if (const int error = zyn::LockNodeOrClose(fd)) {
    ZYN_ROW_OPEN_ERROR(host, "The %s", zyn::NodeLockRefusal(record.device_node, error).c_str());
    host.CopyLastError();
    return 0;
  }
  // From here t owns fd, so the failure path below must not close it itself: delete t does that
  // once.
  auto* t = new PCIe_linux(record.product_id, fd, (record.address_word1 << 16) | record.address_word2);
  t->ShareTraceLogger(host.LoggerShare());
  if (t->Open() != 1) {
    ZYN_ROW_OPEN_ERROR(host, "Failed to initialize PCIe object for ZYN with pID %04X and bus/slot %d/%d.\n",
                       record.product_id, int(record.address_word1), int(record.address_word2));
    host.CopyLastError();
    delete t;
    return 0;
  }
  *transport = t;
  return 1;
}

} // namespace

// ScanPcie records boards only as kInterfacePcie, but the row also claims kInterfacePcieAlt, so
// OpenPcie must cope with records of both.
zyn::TransportRow zyn::PcieTransportRow() {
  return {"PCIe", InterfaceBit(kInterfacePcie) | InterfaceBit(kInterfacePcieAlt), kBothAddressWords, ScanPcie,
          OpenPcie};
}
