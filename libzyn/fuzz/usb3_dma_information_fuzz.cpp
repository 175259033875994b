// The USB 3 transport as the board's DMA engine describes itself: the DMA
// information word, the TLP-size registers, the XDMA identifier and
// control words and the engine's ready bit, read through the bridge from
// the board's registers, then rings asked for by the caller on top of
// them. The bridge itself answers as a sound one does.
//
// Input: a byte choosing the board (ZYN4 or ZYN5) and the XDMA base, then
// for every board register read a control byte (0xF0 and above fails the
// read) and the word; between the operations a byte choosing the next one
// and its arguments.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/CommandBlock.h"
#include "hwif/USB3.h"
#include "hwif/UsbSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace zynfuzz;
namespace cb = zyn::cmdblock;

namespace {

// Never sleeps: every look at the time moves it on, so every wait of the
// transport ends at once on its own bound.
class TickClock : public zyn::Clock {
public:
  uint64_t NowNs() override { return __atomic_add_fetch(&m_now, 1000000u, __ATOMIC_RELAXED); }
  void SleepNs(uint64_t ns) override { __atomic_add_fetch(&m_now, ns, __ATOMIC_RELAXED); }
  int SemTimedWait(sem_t* sem, unsigned int ms) override {
    if (sem_trywait(sem) == 0)
      return 0;
    SleepNs(uint64_t(ms) * 1000000u);
    return ETIMEDOUT;
  }
  int CondWaitUntil(pthread_cond_t*, pthread_mutex_t* mutex, uint64_t deadline_ns) override {
    // Lets the thread that would signal run, then the deadline has come.
    pthread_mutex_unlock(mutex);
    sched_yield();
    pthread_mutex_lock(mutex);
    const uint64_t now = NowNs();
    if (now < deadline_ns)
      SleepNs(deadline_ns - now);
    return ETIMEDOUT;
  }

private:
  uint64_t m_now = 1000000000ull;
};

constexpr uint8_t kBus = 1, kAddress = 7;

// One bridge on the bus. Its own spaces answer as a sound bridge with the
// link up; the board's register reads come from the input.
class Bus : public zyn::UsbSystem {
public:
  FuzzInput* in = nullptr;
  uint16_t product = 0;
  unsigned register_reads = 0;

  int Init(libusb_context** ctx) override {
    *ctx = reinterpret_cast<libusb_context*>(&m_context);
    return 0;
  }
  void Exit(libusb_context*) override {}
  ssize_t GetDeviceList(libusb_context*, libusb_device*** list) override {
    m_list[0] = reinterpret_cast<libusb_device*>(&m_device);
    m_list[1] = nullptr;
    *list = m_list;
    return 1;
  }
  void FreeDeviceList(libusb_device**, int) override {}
  int GetDeviceDescriptor(libusb_device*, libusb_device_descriptor* desc) override {
    std::memset(desc, 0, sizeof *desc);
    desc->idVendor = zyn::kUsbVendorId;
    desc->idProduct = product;
    return 0;
  }
  uint8_t GetBusNumber(libusb_device*) override { return kBus; }
  uint8_t GetDeviceAddress(libusb_device*) override { return kAddress; }
  int Open(libusb_device*, libusb_device_handle** handle) override {
    *handle = reinterpret_cast<libusb_device_handle*>(&m_handle);
    return 0;
  }
  void Close(libusb_device_handle*) override {}
  int ClaimInterface(libusb_device_handle*, int) override { return 0; }
  int ReleaseInterface(libusb_device_handle*, int) override { return 0; }
  int SetConfiguration(libusb_device_handle*, int) override { return 0; }
  int SetAutoDetachKernelDriver(libusb_device_handle*, int) override { return 0; }
  int ResetDevice(libusb_device_handle*) override { return 0; }
  int ClearHalt(libusb_device_handle*, unsigned char) override { return 0; }
  int ControlTransfer(libusb_device_handle*, uint8_t, uint8_t, uint16_t, uint16_t, unsigned char*, uint16_t,
                      unsigned int) override {
    return LIBUSB_ERROR_PIPE;
  }
  int BulkTransfer(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length, int* transferred,
                   unsigned int) override {
    *transferred = 0;
    if (length < 0 || (length != 0 && data == nullptr))
      Violated();
    if (endpoint == USB3::kBridgeOut && length >= 4) {
      std::memcpy(&m_bridge_op, data, 2);
      std::memcpy(&m_bridge_address, data + 2, 2);
    } else if (endpoint == USB3::kPcieOut && length >= 8) {
      std::memcpy(m_pcie, data, 8);
    } else if (endpoint == USB3::kBridgeIn && length == 4) {
      const uint32_t v = BridgeWord();
      std::memcpy(data, &v, 4);
    } else if (endpoint == USB3::kPcieIn && length == 4) {
      ++register_reads;
      if (in->Byte() >= 0xF0)
        return LIBUSB_ERROR_TIMEOUT;
      in->Copy(data, 4);
    } else if (!(endpoint & 0x80)) {
      // other writes are taken whole
    } else {
      return LIBUSB_ERROR_TIMEOUT;
    }
    *transferred = length;
    return 0;
  }
  libusb_transfer* AllocTransfer(int) override {
    return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
  }
  void FreeTransfer(libusb_transfer* transfer) override { std::free(transfer); }
  // Nothing streams here: the ring is set up and asked about, not filled.
  int SubmitTransfer(libusb_transfer*) override { return LIBUSB_ERROR_NO_DEVICE; }
  int CancelTransfer(libusb_transfer*) override { return LIBUSB_ERROR_NOT_FOUND; }
  int HandleEventsTimeout(libusb_context*, struct timeval*) override {
    // The event thread's only pause: short, so the transport stops at once.
    const timespec pause{0, 20000};
    nanosleep(&pause, nullptr);
    return 0;
  }

  udev* UdevNew() override { return nullptr; }
  void UdevUnref(udev*) override {}
  udev_monitor* MonitorNewFromNetlink(udev*, const char*) override { return nullptr; }
  int MonitorFilterAddMatchSubsystemDevtype(udev_monitor*, const char*, const char*) override { return -1; }
  int MonitorEnableReceiving(udev_monitor*) override { return -1; }
  int MonitorGetFd(udev_monitor*) override { return -1; }
  udev_device* MonitorReceiveDevice(udev_monitor*) override { return nullptr; }
  void MonitorUnref(udev_monitor*) override {}
  udev_enumerate* EnumerateNew(udev*) override { return nullptr; }
  int EnumerateAddMatchSubsystem(udev_enumerate*, const char*) override { return -1; }
  int EnumerateAddMatchProperty(udev_enumerate*, const char*, const char*) override { return -1; }
  int EnumerateScanDevices(udev_enumerate*) override { return -1; }
  udev_list_entry* EnumerateGetListEntry(udev_enumerate*) override { return nullptr; }
  void EnumerateUnref(udev_enumerate*) override {}
  const char* ListEntryGetName(udev_list_entry*) override { return nullptr; }
  udev_list_entry* ListEntryGetNext(udev_list_entry*) override { return nullptr; }
  udev_device* DeviceNewFromSyspath(udev*, const char*) override { return nullptr; }
  const char* DeviceGetPropertyValue(udev_device*, const char*) override { return nullptr; }
  const char* DeviceGetAction(udev_device*) override { return nullptr; }
  void DeviceUnref(udev_device*) override {}

private:
  // A bridge of firmware 2.1 with a Gen 2 link of 1024-byte packets.
  uint32_t BridgeWord() const {
    switch (m_bridge_op) {
    case 0x00DF: // USB configuration space
      return m_bridge_address == 0x90 ? 1u << 7 : m_bridge_address == 0x34 ? 0x400u : 0u;
    case 0x00CF: // PCIe configuration space
      return m_bridge_address == 0x78 ? (1u << 20) | (1u << 29) | (2u << 16) : 0u;
    case 0x00EF: // 8051 mailbox: done at once, completed
      return m_bridge_address == cb::kMailboxResult0   ? 0x00010002u
             : m_bridge_address == cb::kMailboxResult1 ? 0x88330000u
             : m_bridge_address == cb::kMailboxStatus  ? 0x01000000u
                                                       : 0u;
    default:
      return 0;
    }
  }

  int m_context = 0, m_device = 0, m_handle = 0;
  libusb_device* m_list[2] = {};
  uint16_t m_bridge_op = 0, m_bridge_address = 0;
  uint32_t m_pcie[2] = {};
};

Bus& TheBus() {
  static Bus* bus = [] {
    static TickClock clock;
    zyn::SetClock(&clock);
    auto* b = new Bus;
    zyn::SetUsbSystem(b);
    return b;
  }();
  return *bus;
}

uint64_t Memory() {
  static const uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  return memory;
}

bool TlpSizeIsOne(unsigned tlp) {
  return tlp == 0 || tlp == 128 || tlp == 256 || tlp == 512 || tlp == 1024 || tlp == 2048 || tlp == 4096;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bus& bus = TheBus();
  FuzzInput in(data, size);
  bus.in = &in;
  const uint8_t board = in.Byte();
  const unsigned product_id = (board & 1) ? 49 : 35;
  bus.product = uint16_t(USB3::UsbProductId(product_id));
  libusb_context* context = nullptr;
  bus.Init(&context);
  USB3 usb3(product_id, (kBus << 16) | kAddress, context);
  usb3.SetTraceLogger(&Logger());
  if (board & 2)
    usb3.SetXdmaBaseAddress(0);
  const int opened = usb3.Open();
  if (opened < 0 || opened > 2)
    Violated();
  unsigned setups = 0;
  while (in.Remaining() != 0) {
    const uint8_t op = in.Byte();
    bus.register_reads = 0;
    const int count = usb3.GetNofBuffers();
    const unsigned max_transfer = usb3.GetMaxTransferSize();
    switch (op % 6) {
    case 0: {
      // Each set-up fills the default ring of 1 MiB: twice per input is
      // enough to set up over a ring in force.
      if (++setups > 2)
        break;
      const int rc = usb3.SetupDMA();
      if (rc == 1 && (usb3.GetTLPSize() != 128 || usb3.GetNofBuffers() != 8 || usb3.GetMaxTransferSize() > 0x20000))
        Violated(); // a ring set up on a TLP size other than the one required
      break;
    }
    case 1: {
      // A small ring, which must then be the one in force.
      const unsigned n = 1 + in.Byte() % 16;
      const unsigned bytes = 1 + unsigned(in.Le(2)) % 8192;
      const int rc = usb3.SetTransferBuffers(n, bytes);
      if (rc == 1 && (usb3.GetNofBuffers() != int(n) || usb3.GetMaxTransferSize() > bytes))
        Violated();
      if (rc != 1 && usb3.GetMaxTransferSize() > max_transfer)
        Violated();
      break;
    }
    case 2: {
      // A ring the machine cannot hold: refused before anything is allocated
      // (libFuzzer's memory limit would see it), the ring in force kept.
      const unsigned bytes = 0x10000u + unsigned(in.Le(4) % 0xFFFF0000u);
      const uint64_t n = Memory() / bytes + 1 + in.Byte();
      if (n > 0xFFFFFFFFu)
        break;
      if (usb3.SetTransferBuffers(unsigned(n), bytes) != 0 || usb3.GetNofBuffers() != count ||
          usb3.GetMaxTransferSize() != max_transfer)
        Violated();
      break;
    }
    case 3: {
      unsigned filled = 0;
      if (usb3.GetTransferBufferStatus(&filled) == 1 && (count <= 0 || filled > unsigned(count)))
        Violated(); // more filled buffers than the ring has
      break;
    }
    case 4: {
      // A transfer start: sized by the ring and the TLP size the engine gave.
      const unsigned bytes = unsigned(in.Le(3));
      usb3.ReceiveDataInit(int(bytes), 1 + in.Byte() % 4);
      usb3.ReceiveDataAbort();
      break;
    }
    default: {
      const int rc = usb3.ReConnect(0.002);
      unsigned value = 0;
      usb3.GetUSB3Config(1 + op % 2, &value);
      usb3.LogDeviceInterface(&Logger());
      if (rc < 0 || rc > 0x3F)
        Violated();
      break;
    }
    }
    if (!TlpSizeIsOne(unsigned(usb3.GetTLPSize())))
      Violated(); // a TLP size no payload and read-request code gives
    // Every poll of the transport is bounded on the clock, which moves by
    // 1 ms at every look: seconds of polling are thousands of reads.
    if (bus.register_reads > 20000)
      Violated(); // register polls without a bound
  }
  return 0;
}
