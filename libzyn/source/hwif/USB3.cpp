#include "hwif/USB3.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/RegisterPoll.h"
#include "hwif/TransportLog.h"
#include "hwif/TransportRow.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using zyn::usb;
namespace cb = zyn::cmdblock;

namespace {
const zyn::CommandBlockTraits kUsb3Traits{50, 3.0, "USB3", "USB3 SendCommand timed out.\n", nullptr};
constexpr unsigned int kBulkTimeoutMs = 1000;
constexpr uint32_t kLinkStatusRegister = 0x78;
constexpr unsigned int kFirmwareMagic = 0x8833;
constexpr unsigned int kWordsPerPacket = 32;

using Guard = std::lock_guard<mutex>;

constexpr struct {
  uint16_t address;
  uint32_t value;
} kBridgePcieInit[] = {{0x3004, 6},          {0x3018, 0x200000}, {0x2004, 6}, {0x2018, 0x20100},
                       {0x2020, 0x7FFF2000}, {0x18, 0x20201},    {0x04, 6},   {0x20, 0x7FFF2000},
                       {0x9F0, 0xE0000000},  {0x9F8, 0x38000000}};

constexpr struct {
  uint16_t address;
  uint32_t value;
} kBridgeUsbInit[] = {{0x3C, 0xFFFC6521},  {0x320, 0x0F046202}, {0x340, 0x0F042604},
                      {0x360, 0x00042206}, {0x380, 0x00042208}, {0x3E4, 0xFF},
                      {0x404, 0x17F},      {0x424, 0x17F},      {0x444, 0x17F},
                      {0x324, 0x17F},      {0x344, 0xFF},       {0x364, 0x17F},
                      {0x384, 0x17F},      {0x520, 0x02462000}, {0x540, 0x60000206},
                      {0x560, 0x60802040}, {0x580, 0x61002080}, {0x3EC, 0x200},
                      {0x40C, 0x200},      {0x42C, 0x200},      {0x44C, 0x200},
                      {0x32C, 0x200},      {0x34C, 0x200},      {0x36C, 0x200},
                      {0x38C, 0x200},      {0x38, 0xFFFC0000},  {0x0C, 0}};

constexpr uint16_t kFlushWords[] = {0x3EC, 0x40C, 0x42C, 0x44C, 0x32C, 0x34C, 0x36C, 0x38C};
} // namespace

USB3::USB3(unsigned int product_id, int address, libusb_context* context)
    : CommandBlockTransport(product_id, kUsb3Traits), m_context(context), m_address(unsigned(address)) {
  m_transfer_timeout = 1000;
  zyn::MakeCondition(&m_came_back);
}

void USB3::WakeTransfers() {
  m_buffer_ready.setEvent();
  m_buffers_available.setEvent();
}

USB3::USB3(unsigned int product_id, int address, std::shared_ptr<libusb_context> context)
    : USB3(product_id, address, context.get()) {
  m_context_share = std::move(context);
}

USB3::~USB3() {
  if (m_dma_ready)
    CloseAndDeleteDMA();
  StopThreads();
  m_completion_event.close();
  m_buffer_ready.close();
  m_buffers_available.close();
  pthread_cond_destroy(&m_came_back);
  // The next open claims the interface; a transfer a close gave up on keeps
  // its share of the handle, which closes with the last share.
  if (m_handle)
    usb().ReleaseInterface(m_handle, 0);
  m_handle = nullptr;
  m_handle_share.reset();
}

// --- bridge packets --------------------------------------------------------------

int USB3::Bulk(unsigned char endpoint, void* data, int length) {
  if (!m_handle)
    return 0;
  int moved = 0;
  int r = usb().BulkTransfer(m_handle, endpoint, static_cast<unsigned char*>(data), length, &moved, kBulkTimeoutMs);
  return r == 0 && moved == length ? 1 : 0;
}

int USB3::BridgeWrite(uint16_t op, uint16_t address, uint32_t value) {
  unsigned char p[8];
  std::memcpy(p, &op, 2);
  std::memcpy(p + 2, &address, 2);
  std::memcpy(p + 4, &value, 4);
  return Bulk(kBridgeOut, p, 8);
}

int USB3::BridgeRead(uint16_t op, uint16_t address, uint32_t* value) {
  unsigned char p[4];
  std::memcpy(p, &op, 2);
  std::memcpy(p + 2, &address, 2);
  uint32_t v = 0;
  if (!Bulk(kBridgeOut, p, 4) || !Bulk(kBridgeIn, &v, 4))
    return 0;
  *value = v;
  return 1;
}

int USB3::ReadRegister(unsigned int address, unsigned int* value) {
  Guard g(m_reg_lock);
  uint32_t p[2] = {0x010000CF, kRegisterBase + address};
  uint32_t v = 0;
  if (!Bulk(kPcieOut, p, 8) || !Bulk(kPcieIn, &v, 4))
    return 0;
  if (value)
    *value = v;
  return 1;
}

int USB3::WriteRegister(unsigned int address, unsigned int value) {
  Guard g(m_reg_lock);
  uint32_t p[3] = {0x0100004F, kRegisterBase + address, value};
  return Bulk(kPcieOut, p, 12);
}

int USB3::ConfigPacketWrite(unsigned int reg, uint32_t value) {
  Guard g(m_reg_lock);
  uint32_t address = ((reg << 8) & 0xF0000) | ((reg << 24) & 0xFC000000) | 2;
  uint32_t p[3] = {0x0100006F, address, value};
  return Bulk(kPcieOut, p, 12);
}

int USB3::ReadMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) {
  if (bytes % 4) {
    ZYN_HWIF_ERROR("PCIe memory block read length %uis not a multiple of %zu bytes.\n", bytes, size_t(4));
    return 0;
  }
  if (m_target_bar != 0 && m_target_bar != 2) {
    ZYN_HWIF_ERROR("Target BAR %u is not supported.\n", m_target_bar);
    return 0;
  }
  uint32_t address = (m_target_bar == 0 ? kBar0Window : kBar2Window) + offset;
  for (unsigned int done = 0; done < bytes / 4;) {
    unsigned int n = std::min(kWordsPerPacket, bytes / 4 - done);
    Guard g(m_reg_lock);
    uint32_t p[2] = {(n << 24) | 0xCF, address};
    if (!Bulk(kPcieOut, p, 8) || !Bulk(kPcieIn, data + done, int(4 * n)))
      return 0;
    done += n;
  }
  return 1;
}

int USB3::WriteMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) {
  if (bytes % 4) {
    ZYN_HWIF_ERROR("PCIe memory block write length %uis not a multiple of %zu bytes.\n", bytes, size_t(4));
    return 0;
  }
  if (m_target_bar != 0 && m_target_bar != 2) {
    ZYN_HWIF_ERROR("Target BAR %u is not supported.\n", m_target_bar);
    return 0;
  }
  uint32_t address = (m_target_bar == 0 ? kBar0Window : kBar2Window) + offset;
  uint32_t packet[2 + kWordsPerPacket];
  for (unsigned int done = 0; done < bytes / 4;) {
    unsigned int n = std::min(kWordsPerPacket, bytes / 4 - done);
    packet[0] = (n << 24) | 0x4F;
    packet[1] = address;
    std::memcpy(packet + 2, data + done, 4 * n);
    Guard g(m_reg_lock);
    if (!Bulk(kPcieOut, packet, int(8 + 4 * n)))
      return 0;
    done += n;
  }
  return 1;
}

int USB3::Write8051(unsigned short address, unsigned int value) { return BridgeWrite(0x006F, address, value); }

int USB3::Read8051(unsigned short address, unsigned int* value) {
  if (value)
    *value = 0;
  uint32_t v = 0;
  if (!BridgeRead(0x00EF, address, &v))
    return 0;
  if (value)
    *value = v;
  return 1;
}

void LIBUSB_CALL USB3::Write8051Callback(libusb_transfer* transfer) {
  static_cast<eventflag*>(transfer->user_data)->setEvent();
}

int USB3::Write8051Buffer(unsigned short address, unsigned int* words, unsigned int n) {
  if (!m_handle)
    return 0;
  libusb_transfer* t[2] = {usb().AllocTransfer(0), usb().AllocTransfer(0)};
  eventflag done[2];
  unsigned char packet[2][8];
  bool pending[2] = {false, false};
  bool ok = t[0] && t[1];
  for (int k = 0; k < 2; ++k) {
    done[k].create();
    done[k].setEvent();
  }
  for (unsigned int i = 0; ok && i < n; ++i) {
    int k = int(i % 2);
    if (!done[k].wait(kBulkTimeoutMs)) {
      ok = false;
      break;
    }
    done[k].resetEvent();
    pending[k] = false;
    uint16_t op = 0x006F, a = uint16_t(address + 4 * i);
    std::memcpy(packet[k], &op, 2);
    std::memcpy(packet[k] + 2, &a, 2);
    std::memcpy(packet[k] + 4, &words[i], 4);
    libusb_fill_bulk_transfer(t[k], m_handle, kBridgeOut, packet[k], 8, Write8051Callback, &done[k], kBulkTimeoutMs);
    if (usb().SubmitTransfer(t[k]) != 0) {
      done[k].setEvent();
      ok = false;
      break;
    }
    pending[k] = true;
  }
  for (int k = 0; k < 2; ++k) {
    if (!t[k])
      continue;
    if (pending[k] && !done[k].wait(kBulkTimeoutMs)) {
      ok = false;
      usb().CancelTransfer(t[k]);
      if (!done[k].wait(kBulkTimeoutMs))
        continue; // still owned by libusb: not freed
    }
    if (pending[k] && t[k]->status != LIBUSB_TRANSFER_COMPLETED)
      ok = false;
    usb().FreeTransfer(t[k]);
  }
  return ok ? 1 : 0;
}

int USB3::IndexRegisterRead(uint32_t index, uint32_t* value) {
  return UsbConfigWrite(0x30, index) && UsbConfigRead(0x34, value);
}

int USB3::FirmwareRevision(unsigned int part, unsigned int* value) {
  *value = 0;
  if (!Send8051Command(18, 0, 0))
    return 0;
  unsigned int w0 = 0, w1 = 0;
  if (!Read8051(cb::kMailboxResult0, &w0) || !Read8051(cb::kMailboxResult1, &w1))
    return 0;
  *value = part == 0 ? w0 : part == 1 ? (w1 & 1) : ((w1 >> 1) & 1);
  return 1;
}

int USB3::GetUSBFWVersion(unsigned int* value, int part) {
  if (!value)
    return 0;
  *value = 0;
  if (part < 0 || part > 3)
    return 0;
  if (!Send8051Command(20, 0, 0))
    return 0;
  unsigned int word = 0;
  if (!Read8051(part < 2 ? cb::kMailboxResult0 : cb::kMailboxResult1, &word))
    return 0;
  *value = (part % 2) ? word >> 16 : word & 0xFFFF;
  return 1;
}

unsigned int USB3::GetProductID() {
  uint32_t v = 0;
  if (!UsbConfigRead(0x84, &v))
    return 0;
  return (v >> 16) & 0xFFF;
}

// --- open, link ------------------------------------------------------------------

bool USB3::LinkUp(uint32_t s) const { return ((s >> 20) & 0x3F) == 1 && !((s >> 27) & 1) && ((s >> 29) & 1); }

int USB3::WaitForLink(double seconds, uint32_t* status) {
  const uint64_t start = zyn::clock().NowNs();
  for (;;) {
    if (!PcieConfigRead(kLinkStatusRegister, status))
      return 0;
    if (LinkUp(*status))
      return 1;
    if (double(zyn::clock().NowNs() - start) / 1e9 >= seconds)
      return 0;
    zyn::clock().SleepMs(1);
  }
}

int USB3::ConfigureBars() {
  return ConfigPacketWrite(4, 6) && ConfigPacketWrite(16, kBar0Window) && ConfigPacketWrite(24, kBar2Window);
}

int USB3::BridgeInit() {
  uint32_t w0 = 0;
  if (!UsbConfigRead(0, &w0)) {
    if (usb().ResetDevice(m_handle) != 0 || !UsbConfigRead(0, &w0))
      return 0;
  }
  if (!UsbConfigWrite(0, w0 | 0x11) || !UsbConfigWrite(0, (w0 | 0x10) & ~1u))
    return 0;
  zyn::clock().SleepMs(10);
  unsigned int revision = 0, magic = 0;
  if (!FirmwareRevision(0, &revision) || !GetUSBFWVersion(&magic, 3) || magic != kFirmwareMagic)
    return 0;
  for (unsigned int i = 0; i < 3; ++i) {
    if (!GetUSBFWVersion(&m_fw_version[i], int(i)))
      return 0;
    if (i == 0)
      m_mailbox_check = m_fw_version[0] != 0;
  }
  uint32_t speed = 0, index = 0;
  if (!UsbConfigRead(0x90, &speed))
    return 0;
  if (speed & (1 << 6))
    m_link_generation = 1, index = 0x60;
  else if (speed & (1 << 7))
    m_link_generation = 2, index = 0x61;
  else if (speed & (1 << 8))
    m_link_generation = 3, index = 0x62;
  else
    m_link_generation = 0;
  if (index) {
    uint32_t v = 0;
    if (!IndexRegisterRead(index, &v))
      return 0;
    m_packet_size = v & 0x7FF;
  }
  for (const auto& w : kBridgePcieInit)
    if (!PcieConfigWrite(w.address, w.value))
      return 0;
  for (const auto& w : kBridgeUsbInit)
    if (!UsbConfigWrite(w.address, w.value))
      return 0;
  return 1;
}

void USB3::ReadDmaInformation(uint32_t reg0) {
  m_engine_type = (reg0 >> 1) & 3;
  m_revision = (reg0 >> 8) & 0xFF;
  m_channels = m_revision <= 2 ? 1 : ((reg0 >> 16) & 0xF) + 1;
  m_cmd.SetDmaInformation(reg0);
}

int USB3::Open() {
  libusb_device** list = nullptr;
  ssize_t n = m_context ? usb().GetDeviceList(m_context, &list) : ssize_t(LIBUSB_ERROR_INVALID_PARAM);
  if (n < 0) {
    ZYN_HWIF_ERROR("USB3::Open could not list devices (%d).\n", int(n));
    return 0;
  }
  ZYN_HWIF_TRACE("USB3::Open found %d USB devices.\n", int(n));
  int open_error = 0;
  for (ssize_t i = 0; i < n && !m_handle; ++i) {
    libusb_device_descriptor desc;
    int r = usb().GetDeviceDescriptor(list[i], &desc);
    if (r != 0) {
      ZYN_HWIF_WARN("USB3::Open failed to get device descriptor (%d).\n", r);
      continue;
    }
    unsigned int address = (unsigned(usb().GetBusNumber(list[i])) << 16) | usb().GetDeviceAddress(list[i]);
    if (desc.idVendor != zyn::kUsbVendorId || desc.idProduct != UsbProductId(m_product_id) || address != m_address)
      continue;
    open_error = usb().Open(list[i], &m_handle);
    if (open_error != 0) {
      ZYN_HWIF_ERROR("USB3::Open failed to open device (%d).\n", open_error);
      m_handle = nullptr;
      usb().FreeDeviceList(list, 1);
      return 0;
    }
  }
  usb().FreeDeviceList(list, 1);
  if (!m_handle) {
    ZYN_HWIF_ERROR("libusb_open returned null pointer (%d).\n", open_error);
    return 0;
  }
  // The handle's close needs its context: the share keeps it.
  m_handle_share.reset(m_handle, [context = m_context_share](libusb_device_handle* h) { usb().Close(h); });
  usb().SetAutoDetachKernelDriver(m_handle, 1);
  int r = usb().SetConfiguration(m_handle, 1);
  if (r != 0) {
    ZYN_HWIF_ERROR("libusb_set_configuration failed: %d\n", r);
    return 0;
  }
  r = usb().ClaimInterface(m_handle, 0);
  if (r != 0) {
    ZYN_HWIF_ERROR("libusb_claim_interface failed: %d\n", r);
    return 0;
  }
  int bridge = BridgeInit();
  if (!bridge)
    m_link_generation = m_packet_size = 0;
  uint32_t status = 0;
  if (WaitForLink(1.0, &status))
    ConfigureBars();

  if (!m_threads_running) {
    if (m_completion_event.create() != 1) {
      ZYN_HWIF_ERROR("Failed to create event.\n");
      return 0;
    }
    if (m_buffer_ready.create() != 1) {
      ZYN_HWIF_ERROR("Failed to create WaitForInterrupt-event.\n");
      return 0;
    }
    StartThreads();
    if (!m_threads_running) {
      ZYN_HWIF_ERROR("Failed to create interrupt thread.\n");
      return 0;
    }
  }

  int result = bridge ? 1 : 0;
  unsigned int reg0 = 0;
  if (!ReadRegister(cb::kDmaInformation, &reg0)) {
    m_engine_type = m_revision = 0;
    m_channels = 1;
    result = 2;
  } else {
    ReadDmaInformation(reg0);
    if (m_revision == 0xFF) {
      result = 2;
    } else if (m_product_id == 49 && m_engine_type != 2) {
      ZYN_HWIF_ERROR("Invalid DMA engine version for ZYN4: %u\n", m_engine_type);
      result = 0;
    }
  }
  ZYN_HWIF_TRACE("USB3::Open() -> %u\n", unsigned(result));
  return result;
}

int USB3::ReConnect(double seconds) {
  uint32_t s = 0;
  bool up = WaitForLink(seconds, &s) != 0;
  ZYN_HWIF_INFO("LINK_STATUS_AND_CONTROL 0x%08x\n", s);
  ZYN_HWIF_INFO("Link training bit: %d (0 == Training done)\n", int((s >> 27) & 1));
  ZYN_HWIF_INFO("Link active bit: %d (1 == Link active)\n", int((s >> 29) & 1));
  unsigned int speed = (s >> 16) & 0xF;
  if (speed == 1)
    ZYN_HWIF_INFO("Link speed: 2.5 Gbit (Gen 1)\n");
  else if (speed == 2)
    ZYN_HWIF_INFO("Link speed: 5.0 Gbit (Gen 2)\n");
  else
    ZYN_HWIF_INFO("Link speed: Unknown\n");
  uint32_t a = 0, b = 0;
  bool extra = PcieConfigRead(0xFB8, &a) && PcieConfigRead(0xFC4, &b);
  if (!up)
    return 0;
  bool bars = extra && ConfigureBars();
  unsigned int reg0 = 0;
  if (!ReadRegister(cb::kDmaInformation, &reg0)) {
    ZYN_HWIF_ERROR("Link reported as active, but PCIe register read failed.\n");
    return 0;
  }
  ReadDmaInformation(reg0);
  if (!extra || !bars)
    return 0;
  if (m_revision == 0) {
    ZYN_HWIF_ERROR("DMA controller revision readout is 0, which is invalid.\n");
    return 0;
  }
  if (m_revision == 0xFF) {
    ZYN_HWIF_ERROR("DMA controller revision readout is 0xFF, which is invalid.\n");
    return 0;
  }
  return int((s >> 20) & 0x3F);
}

int USB3::ResetDevice(int type) {
  switch (type) {
  case 8:
    return (ReceiveDataAbort() && SyncBuffers()) ? 1 : 0;
  case 16:
    Send8051Command(135, 0, 0);
    Send8051Command(136, 0, 0);
    zyn::clock().SleepMs(250);
    for (int i = 0; i < 10; ++i) {
      zyn::clock().SleepMs(500);
      if (ReConnect(6.0))
        return 1;
    }
    return 0;
  case 18: {
    uint32_t v = 0;
    if (!UsbConfigRead(0x8C, &v))
      return 0;
    int r = UsbConfigWrite(0x8C, v | (1 << 9));
    zyn::clock().SleepMs(3000);
    return r;
  }
  case 20:
    return m_handle && usb().ResetDevice(m_handle) == 0 ? 1 : 0;
  default:
    return 0;
  }
}

int USB3::FlushBuffers(const zyn::Deadline& by) {
  if (!DropLeftoverTransfers(by))
    return 0;
  for (uint16_t a : kFlushWords)
    if (!UsbConfigWrite(a, 0x200))
      return 0;
  return 1;
}

int USB3::SetDMATest(unsigned int mode, unsigned int value) {
  if (m_engine_type != 1)
    return 0;
  if (mode == 80)
    return WriteRegister(cb::kDmaTestControl, 1) && WriteRegister(cb::kDmaTestControl, 0) &&
           WriteRegister(cb::kDmaTestControl, value ? 2 : 0);
  if (mode == 81)
    return WriteRegister(cb::kDmaTestPattern, value);
  return 0;
}

int USB3::GetUSB3Config(unsigned int key, unsigned int* value) {
  if (!value)
    return 0;
  switch (key) {
  case 1:
    *value = m_link_generation;
    return 1;
  case 2:
    *value = m_packet_size;
    return 1;
  case 16:
    *value = m_config16;
    return 1;
  case 17:
    *value = m_config17;
    return 1;
  case 32:
  case 33:
  case 34:
    FirmwareRevision(key - 32, value);
    return 1;
  case 48:
  case 49:
  case 50:
    *value = m_fw_version[key - 48];
    return 1;
  default:
    *value = 0;
    return 0;
  }
}

int USB3::SetUSB3Config(unsigned int key, unsigned int value) {
  if (key == 16)
    m_config16 = value;
  else if (key == 17)
    m_config17 = value;
  else
    return 0;
  return 1;
}

int USB3::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (!logger)
    return 1;
  logger->LogMessageNoLevel("Communication interface: USB 3.0\n");
  logger->LogMessageNoLevel("Physical interface     : USB %d (Packet size: %d)\n", int(m_link_generation),
                            int(m_packet_size));
  return 1;
}

int USB3::ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) {
  if (!tx)
    tx_bytes = 0;
  if (!rx)
    rx_bytes = 0;
  if (tx_bytes > cb::kConManMaxTransmit) {
    ZYN_HWIF_ERROR("ConMan USB3: Attempted to transfer of %u bytes, limit is %u bytes.\n", tx_bytes,
                   cb::kConManMaxTransmit);
    return 0;
  }
  if (rx_bytes > cb::kConManMaxReceive) {
    ZYN_HWIF_ERROR("ConMan USB3: Attempted to receive of %u bytes, limit is %u bytes.\n", rx_bytes,
                   cb::kConManMaxReceive);
    return 0;
  }
  const unsigned int base = cb::kConManSpi;
  unsigned int id = 0;
  if (!ReadRegister(base + cb::kConManIdentifier, &id) || id != cb::kConManPresentId) {
    ZYN_HWIF_ERROR("ConMan USB3: Interface hardware support missing.\n");
    return 0;
  }
  m_target_bar = 0;
  std::vector<unsigned int> txw((tx_bytes + 3) / 4, 0), rxw((rx_bytes + 3) / 4, 0);
  if (tx_bytes)
    std::memcpy(txw.data(), tx, tx_bytes);
  bool ok = WriteRegister(base + cb::kConManControl, cb::kConManControlStart) != 0;
  if (IsXdma()) {
    ok = ok && (txw.empty() || WriteMemBlock32(txw.data(), base + cb::kConManFifo, unsigned(4 * txw.size())));
  } else {
    for (size_t i = 0; ok && i < txw.size(); ++i)
      ok = WriteRegister(base + cb::kConManFifo, txw[i]);
  }
  ok = ok && WriteRegister(base + cb::kConManLengths, (tx_bytes << 16) | (rx_bytes & 0xFFFF)) &&
       WriteRegister(base + cb::kConManCommand, command);
  if (ok) {
    const zyn::Poll poll =
        zyn::PollRegister([&](uint32_t* v) { return ReadRegister(base + cb::kConManStatus, v) != 0; },
                          zyn::BusyBitClear, zyn::kCommandBlockConManLimitS, 1);
    if (poll == zyn::Poll::TimedOut)
      ZYN_HWIF_ERROR("ConMan USB3: Transaction did not complete.\n");
    ok = poll == zyn::Poll::Done;
  }
  if (IsXdma()) {
    ok = ok && (rxw.empty() || ReadMemBlock32(rxw.data(), base + cb::kConManFifo, unsigned(4 * rxw.size())));
  } else {
    for (size_t i = 0; ok && i < rxw.size(); ++i)
      ok = ReadRegister(base + cb::kConManFifo, &rxw[i]);
  }
  m_target_bar = 2;
  if (ok && rx_bytes)
    std::memcpy(rx, rxw.data(), rx_bytes);
  return ok ? 1 : 0;
}

// --- listing row -----------------------------------------------------------------

namespace {

constexpr unsigned int kErrorUsbListFailed = 0x100;
constexpr unsigned int kErrorUsb3OpenFailed = 0x300;

// The maker's devices on the libusb context: USB 3 bridges and the
// configuration manager. A device list that cannot be read ends the listing.
int ScanLibusb(zyn::TransportHost& host) {
  libusb_context* context = host.UsbContext();
  if (!context)
    return 1;
  ZYNTraceLogger* log = host.Logger();
  libusb_device** list = nullptr;
  ssize_t n = zyn::usb().GetDeviceList(context, &list);
  if (n < 0) {
    log->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ListDevices could not list devices (%d).\n", int(n));
    log->UpdateErrorCode(kErrorUsbListFailed, __FILE__, "ListDevices", __LINE__);
    host.CopyLastError();
    return 0;
  }
  log->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d USB devices.\n", int(n));
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor desc;
    if (zyn::usb().GetDeviceDescriptor(list[i], &desc) != 0) {
      log->LogMessage(ZYN_TRACE_LEVEL_WARNING, "ListDevices failed to get device descriptor.\n");
      continue;
    }
    if (desc.idVendor != zyn::kUsbVendorId)
      continue;
    unsigned int address = (unsigned(zyn::usb().GetBusNumber(list[i])) << 16) | zyn::usb().GetDeviceAddress(list[i]);
    if (desc.idProduct > 0x2FFF) {
      log->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for USB ZYN with pID %04X.\n",
                      unsigned(desc.idProduct));
      host.AddRecord(zyn::MakeRecord(zyn::kInterfaceUsb3, desc.idProduct & 0xFFF, desc.idVendor, address, unsigned(i)));
    } else if (desc.idProduct == zyn::kConfigurationManagerProductId) {
      log->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for ZYN configuration manager with PID %04X.\n",
                      unsigned(desc.idProduct));
      host.AddRecord(
          zyn::MakeRecord(zyn::kInterfaceConfigurationManager, desc.idProduct, desc.idVendor, address, unsigned(i)));
    }
  }
  zyn::usb().FreeDeviceList(list, 1);
  return 1;
}

// A bridge that asks for a retry is restarted once; asked again, the
// transport is used as it is.
int OpenUsb3(zyn::TransportHost& host, const ZYNInfoListEntry& r, HWIF** transport) {
  ZYNTraceLogger* log = host.Logger();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* t = new USB3(r.product_id, int(r.address_word1), host.UsbContextShare());
    t->ShareTraceLogger(host.LoggerShare());
    int opened = t->Open();
    if (opened == 0) {
      ZYN_ROW_OPEN_ERROR(host, "Failed to initialize USB object for ZYN with pID %04X and device addr %d.\n",
                         r.product_id, int(r.address_word1));
      log->UpdateErrorCode(kErrorUsb3OpenFailed, __FILE__, "OpenDeviceInterface", __LINE__);
      host.CopyLastError();
      delete t;
      return 0;
    }
    if (opened != 2 || attempt == 1) {
      if (opened == 2)
        log->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "OpenDeviceInterface", __LINE__,
                              "Reached maximum number of retries for ZYN with pID %04X and device addr %d.\n",
                              r.product_id, int(r.address_word1));
      *transport = t;
      return 1;
    }
    log->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "OpenDeviceInterface", __LINE__,
                          "Requiring retry to initialize USB object for ZYN with pID %04X and device addr %d.\n",
                          r.product_id, int(r.address_word1));
    t->FX2WriteRequest(135, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(100);
    t->FX2WriteRequest(136, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(250);
    t->CloseAndDeleteDMA();
    delete t;
  }
  return 0;
}

// The configuration manager's record needs no transport: its device class
// reaches the bus itself.
int OpenLibusb(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  if (record.interface_type == zyn::kInterfaceConfigurationManager)
    return 1;
  return OpenUsb3(host, record, transport);
}

} // namespace

zyn::TransportRow zyn::LibusbTransportRow() {
  return {"libusb", InterfaceBit(kInterfaceUsb3) | InterfaceBit(kInterfaceConfigurationManager), kAddressWord1,
          ScanLibusb, OpenLibusb};
}
