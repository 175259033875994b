// Fake USB devices and udev behind the USB seam: a bus of devices with
// descriptors, control/bulk endpoints and asynchronous transfers completed
// by HandleEventsTimeout as libusb would (callbacks on the event thread,
// time-outs on zyn::clock()), and a udev monitor whose events the test
// injects. FakeUsb2Board models the USB 2.0 microcontroller. Boards are
// built from a BoardProfile: m_usb->Add<FakeUsb3Bridge>(profiles::Zyn5Usb3()).
// Install with ScopedFakeUsb for the length of a test.
#pragma once

#include "FakeSystemManagerMcu.h"
#include "SimBoard.h"
#include "hwif/UsbSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zyntest {

class FakeUsbDevice {
public:
  FakeUsbDevice(uint16_t vendor, uint16_t product, uint8_t bus, uint8_t address, uint16_t bcd = 0x0100);
  // Descriptor and bus position of the profile.
  explicit FakeUsbDevice(const BoardProfile& profile);
  virtual ~FakeUsbDevice() = default;

  // Transfers, called with the bus locked. Control and bulk OUT return the
  // bytes moved or a libusb error; bulk IN returns LIBUSB_ERROR_TIMEOUT
  // while it has nothing to send (an asynchronous transfer then waits).
  virtual int Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                      uint16_t length);
  virtual int BulkOut(unsigned char endpoint, const unsigned char* data, int length);
  virtual int BulkIn(unsigned char endpoint, unsigned char* data, int length);
  // After a bulk IN that sent bytes: whether the device's transfer on the
  // endpoint goes on (no short packet ended it), so an asynchronous
  // transfer not yet full waits for the rest or its time-out.
  virtual bool TransferGoesOn(unsigned char endpoint) const {
    (void)endpoint;
    return false;
  }
  // The time `bytes` of a bulk IN take on the bus; the transfer that took
  // them goes on, or ends, once it passed.
  virtual uint64_t BusNs(unsigned char endpoint, int bytes) const {
    (void)endpoint;
    (void)bytes;
    return 0;
  }
  // Of `bytes` a transfer has room for, what the bus carries within `ns`
  // (to the transfer's time-out).
  virtual int BusFits(unsigned char endpoint, uint64_t ns, int bytes) const {
    (void)endpoint;
    (void)ns;
    return bytes;
  }

  libusb_device_descriptor descriptor{};
  uint8_t bus;
  uint8_t address;
  std::string devpath;
  bool descriptor_fails = false;
  bool open_fails = false;
  bool claim_fails = false;
  bool submit_fails = false; // asynchronous submissions are refused
  // Off the bus since Unplug; handles opened before an unplug stay dead
  // after a Replug, as libusb's do.
  bool present = true;
  unsigned generation = 0;
  // state seen by tests
  int opens = 0;
  int closes = 0;
  int resets = 0;
  bool claimed = false; // by one open handle; another's claim is busy until it releases or closes
  std::vector<unsigned char> cleared_halts;
};

// The USB 2.0 board: vendor requests on endpoint 0, 1024-byte command
// packets on 0x02 answered by a 4-byte status on 0x88, the data ring on
// 0x86 and memory-block data on 0x04.
class FakeUsb2Board : public FakeUsbDevice {
public:
  using FakeUsbDevice::FakeUsbDevice;
  // With the profile's Gen5/6 processor, which then answers every packet.
  explicit FakeUsb2Board(const BoardProfile& profile);
  int Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
              uint16_t length) override;
  int BulkOut(unsigned char endpoint, const unsigned char* data, int length) override;
  int BulkIn(unsigned char endpoint, unsigned char* data, int length) override;

  struct VendorRequest {
    uint8_t request_type, request;
    uint16_t value, index;
    std::vector<unsigned char> data;
  };
  std::vector<VendorRequest> vendor_requests;
  bool vendor_fails = false;
  std::vector<std::vector<unsigned char>> commands; // every 1024-byte packet
  uint32_t status_word = 1;                         // answered after each command
  bool status_withheld = false;                     // commands get no status
  std::deque<uint32_t> statuses;
  std::vector<unsigned char> memory_block;
  // Data on 0x86: buffers_ready full buffers are sent, each byte = counter.
  unsigned buffers_ready = 0;
  uint8_t data_counter = 0;
  unsigned short_reads = 0; // reads answered with 0 bytes (flush drains)
  std::unique_ptr<Gen5Processor> processor;
  bool commands_fail = false; // the command endpoint refuses packets
  // When set, the data on 0x86: the bytes it wrote (called under the bus
  // lock); 0 leaves the read waiting.
  std::function<size_t(uint8_t* data, size_t bytes)> fill;
  // Reads of 0x86 still to fail with an I/O error before any byte moves.
  std::atomic<unsigned> data_errors{0};
  // The microcontroller's buffers of 0x86: with a count, what `fill` sends
  // goes into them a packet at a time at every look of the bus at the
  // board (any transfer or request), and reads of 0x86 take whole packets
  // from them. A packet goes in full, or short when the board has no more
  // for now; a short one ends the host's transfer. No restart of the
  // board's data path reaches them. 0: the board's bytes go straight
  // through.
  unsigned endpoint_buffers = 0;
  unsigned packet_size = 512;
  std::deque<std::vector<uint8_t>> packets;
  size_t HeldBytes() const;
  // The board's side fills every free buffer it can, whether or not the
  // host reads: at every look, or now.
  void FillEndpointBuffers();
  bool TransferGoesOn(unsigned char endpoint) const override {
    return endpoint == 0x86 && endpoint_buffers > 0 && m_last_packet_full;
  }
  // Data on 0x86 moves a packet at a time at high speed; 0 lets it take none.
  uint64_t bulk_packet_ns = 20000;
  uint64_t BusNs(unsigned char endpoint, int bytes) const override;
  int BusFits(unsigned char endpoint, uint64_t ns, int bytes) const override;

private:
  int PacketsIn(unsigned char* data, int length);
  bool m_last_packet_full = false;
};

class FakeUsb : public zyn::UsbSystem {
public:
  FakeUsb();
  ~FakeUsb() override;

  template <class T = FakeUsbDevice, class... Args>
  T& Add(Args&&... args) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_devices.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    auto& d = *m_devices.back();
    d.devpath = "/devices/usb" + std::to_string(d.bus) + "/" + std::to_string(d.bus) + "-" + std::to_string(d.address);
    return static_cast<T&>(d);
  }
  // Takes the device off the bus (keeps the object for the test to look at):
  // its open handles fail every transfer with LIBUSB_ERROR_NO_DEVICE and its
  // transfers in flight end with LIBUSB_TRANSFER_NO_DEVICE.
  void Unplug(FakeUsbDevice& device);
  void Replug(FakeUsbDevice& device, uint8_t new_address);
  // The device leaves the bus and another one enumerates into its place:
  // the same position in the device list, bus and address.
  template <class T = FakeUsbDevice>
  T& EnumerateInPlaceOf(FakeUsbDevice& device, uint16_t vendor, uint16_t product) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    size_t position = PositionOf(device);
    Unplug(device);
    auto* d = new T(vendor, product, device.bus, device.address);
    d->devpath = device.devpath;
    m_devices.emplace(m_devices.begin() + long(position), d);
    return *d;
  }

  bool init_fails = false;
  bool list_fails = false;
  bool udev_fails = false;
  int Contexts() const; // initialised and not yet exited
  // Calls that named a context after its exit, or a handle opened in one:
  // each is refused (and fails the test), as libusb would crash on it.
  int ExitedContextUses() const;
  // Handles closed while a transfer of theirs was still in flight. One that
  // then ends other than as cancelled fails the test: libusb would end it
  // on its freed handle.
  int ClosedUnderTransfers() const;
  size_t TransfersInFlight() const;
  // Transfers that ended as cancelled (not timed out, not completed).
  size_t TransfersCancelled() const;
  std::vector<libusb_transfer*> InFlightTransfers() const;
  // Whether a transfer on the endpoint is in flight and not cancelled.
  bool InFlightOn(unsigned char endpoint) const;
  // Transfers submitted so far; whether one on the endpoint submitted
  // before the `n`-th is still in flight and not cancelled.
  uint64_t Submissions() const;
  bool InFlightBefore(unsigned char endpoint, uint64_t n) const;
  // A cancellation that never comes back: the transfer is kept, never timed
  // out, until EndStalledCancellations lets them all end as cancelled.
  bool cancel_stalls = false;
  // Transfers submitted from now on are never timed out by the bus either
  // (a host controller that stopped answering): with cancel_stalls, they
  // never come back.
  bool timeouts_lost = false;
  // While set, an event loop that comes in does not come back (a host
  // controller driver that hangs), at most the suite's bound of a wait.
  std::atomic<bool> events_stall{false};
  // Ends a stall of events_stall; on simulated time that is a simulated event.
  void EndEventsStall();
  std::atomic<bool> events_stalled{false}; // an event loop is held
  void EndStalledCancellations();
  void InjectUdevEvent(const std::string& action);
  // Wakes the event loops so they look at the devices again (new data).
  void Kick();
  // Changes device state while transfers may be in flight: under the bus
  // lock, then wakes the event loops.
  template <class F>
  void Change(F change) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    change();
    Notify();
  }

  // libusb
  int Init(libusb_context** ctx) override;
  void Exit(libusb_context* ctx) override;
  ssize_t GetDeviceList(libusb_context* ctx, libusb_device*** list) override;
  void FreeDeviceList(libusb_device** list, int unref_devices) override;
  int GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* desc) override;
  uint8_t GetBusNumber(libusb_device* dev) override;
  uint8_t GetDeviceAddress(libusb_device* dev) override;
  int Open(libusb_device* dev, libusb_device_handle** handle) override;
  void Close(libusb_device_handle* handle) override;
  int ClaimInterface(libusb_device_handle* handle, int interface_number) override;
  int ReleaseInterface(libusb_device_handle* handle, int interface_number) override;
  int SetConfiguration(libusb_device_handle* handle, int configuration) override;
  int SetAutoDetachKernelDriver(libusb_device_handle* handle, int enable) override;
  int ResetDevice(libusb_device_handle* handle) override;
  int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) override;
  int ControlTransfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
                      uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) override;
  int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                   int* transferred, unsigned int timeout) override;
  libusb_transfer* AllocTransfer(int iso_packets) override;
  void FreeTransfer(libusb_transfer* transfer) override;
  int SubmitTransfer(libusb_transfer* transfer) override;
  int CancelTransfer(libusb_transfer* transfer) override;
  int HandleEventsTimeout(libusb_context* ctx, struct timeval* tv) override;
  void InterruptEventHandler(libusb_context* ctx) override;

  // libudev
  struct udev* UdevNew() override;
  void UdevUnref(struct udev* udev) override;
  udev_monitor* MonitorNewFromNetlink(struct udev* udev, const char* name) override;
  int MonitorFilterAddMatchSubsystemDevtype(udev_monitor* monitor, const char* subsystem, const char* devtype) override;
  int MonitorEnableReceiving(udev_monitor* monitor) override;
  int MonitorGetFd(udev_monitor* monitor) override;
  udev_device* MonitorReceiveDevice(udev_monitor* monitor) override;
  void MonitorUnref(udev_monitor* monitor) override;
  udev_enumerate* EnumerateNew(struct udev* udev) override;
  int EnumerateAddMatchSubsystem(udev_enumerate* enumerate, const char* subsystem) override;
  int EnumerateAddMatchProperty(udev_enumerate* enumerate, const char* property, const char* value) override;
  int EnumerateScanDevices(udev_enumerate* enumerate) override;
  udev_list_entry* EnumerateGetListEntry(udev_enumerate* enumerate) override;
  void EnumerateUnref(udev_enumerate* enumerate) override;
  const char* ListEntryGetName(udev_list_entry* entry) override;
  udev_list_entry* ListEntryGetNext(udev_list_entry* entry) override;
  udev_device* DeviceNewFromSyspath(struct udev* udev, const char* syspath) override;
  const char* DeviceGetPropertyValue(udev_device* device, const char* key) override;
  const char* DeviceGetAction(udev_device* device) override;
  void DeviceUnref(udev_device* device) override;

  int udev_objects = 0; // created and not yet released

private:
  // A context of Init. Kept, marked exited, until the fake goes, so a use
  // after its exit is told from a live one and refused, never read freed.
  struct Context {
    bool exited = false;
  };
  // Kept, marked closed, until the fake goes, as contexts are: a transfer
  // still in flight at its close is reported, never read freed.
  struct Handle {
    FakeUsbDevice* device;
    unsigned generation;
    Context* context; // the one the device was listed in before the open
    bool claimed = false;
    bool closed = false;
  };
  static bool Gone(libusb_device_handle* handle);
  // False, reported, when `ctx` (or the handle's context) was exited.
  bool Live(libusb_context* ctx, const char* call);
  bool Live(libusb_device_handle* handle, const char* call);
  struct InFlight {
    libusb_transfer* transfer;
    uint64_t deadline_ns;
    bool cancelled;
    bool stalled = false;
    uint64_t serial = 0;
    int received = 0; // bytes an IN transfer has so far; it ends with them
    // Until then the bytes it took last are still on the bus: it neither
    // ends nor takes more, nor lets a later transfer of its endpoint take any.
    uint64_t on_bus_until_ns = 0;
    bool ends_off_bus = false; // once they are off it, it has all it gets
  };
  struct UdevDevice {
    std::map<std::string, std::string> properties;
    std::string action;
  };
  struct Entry {
    std::string name;
    Entry* next = nullptr;
  };
  struct Enumerate {
    std::map<std::string, std::string> match;
    std::vector<std::unique_ptr<Entry>> entries;
  };
  struct Monitor {
    int fds[2] = {-1, -1};
  };

  FakeUsbDevice* Find(libusb_device* dev);
  size_t PositionOf(const FakeUsbDevice& device) const;
  std::map<std::string, std::string> PropertiesOf(const FakeUsbDevice& d) const;

  // A change a waiting event thread must look at: wakes it, on simulated
  // time too.
  void Notify();
  // Under m_mutex, after a synchronous transfer.
  void AfterSyncTransfer();
  void WaitForAChange(std::unique_lock<std::recursive_mutex>& lock, uint64_t us);

  mutable std::recursive_mutex m_mutex;
  std::condition_variable_any m_wake;
  std::atomic<uint64_t> m_changes{0};
  std::atomic<bool> m_interrupted{false};
  std::vector<std::unique_ptr<FakeUsbDevice>> m_devices;
  std::vector<FakeUsbDevice*> m_unplugged;
  int m_contexts = 0;
  std::vector<std::unique_ptr<Context>> m_context_objects;
  std::vector<std::unique_ptr<Handle>> m_handle_objects;
  std::map<const FakeUsbDevice*, Context*> m_listed_in;
  int m_exited_context_uses = 0;
  int m_closed_under_transfers = 0;
  std::vector<InFlight> m_in_flight;
  size_t m_cancelled = 0;
  uint64_t m_submissions = 0;
  std::vector<Monitor*> m_monitors;
  std::deque<std::string> m_events;
};

class ScopedFakeUsb {
public:
  ScopedFakeUsb() { zyn::SetUsbSystem(&m_usb); }
  ~ScopedFakeUsb() { zyn::SetUsbSystem(nullptr); }
  FakeUsb* operator->() { return &m_usb; }
  FakeUsb& get() { return m_usb; }

private:
  FakeUsb m_usb;
};

} // namespace zyntest

namespace zyntest {

// The USB 3 bridge of a board: its USB and PCIe configuration spaces and
// 8051 on 0x0D/0x8D, the board's PCIe memory (a SimBoard) on 0x0E/0x8E, and
// the DMA stream on 0x82: each DMA start the board sees (1 to register
// 0x54) makes one transfer of the programmed TLPs ready.
class FakeUsb3Bridge : public FakeUsbDevice {
public:
  // The board behind the bridge is the profile's.
  explicit FakeUsb3Bridge(const BoardProfile& profile);
  // A board with the classic engine, revision 4.
  FakeUsb3Bridge(uint16_t vendor, unsigned int product_id, uint8_t bus, uint8_t address);
  int BulkOut(unsigned char endpoint, const unsigned char* data, int length) override;
  int BulkIn(unsigned char endpoint, unsigned char* data, int length) override;

  SimBoard board;
  std::map<uint16_t, uint32_t> usb_config;
  std::map<uint16_t, uint32_t> pcie_config;
  std::map<uint32_t, uint32_t> index_registers;
  std::vector<std::pair<uint32_t, uint32_t>> config_packets; // (address word, value)
  std::vector<uint32_t> bar2_written;
  std::deque<uint32_t> bar2_to_read;
  // A Gen5/6 board that restarts drops its link; the bridge enumerates it
  // again at the next link-status read, after failing that many.
  bool link_down = false;
  unsigned reconnect_failures = 0;
  unsigned reenumerations = 0;
  bool TransferGoesOn(unsigned char endpoint) const override { return endpoint == 0x82 && m_part_sent; }

  // DMA stream
  std::deque<uint32_t> ready; // bytes of transfers the board's engine was asked for and has not sent
  std::atomic<bool> hold{false}; // keep produced transfers back (in flight)
  // Unset: a produced transfer goes at once; else only once this says the
  // board has its data (called under the bus lock).
  std::function<bool()> data_ready;
  unsigned dma_starts = 0;
  uint8_t data_counter = 0;
  // What the board sends into a transfer (called under the bus lock): it
  // writes at most `bytes` and answers how many it wrote, 0 when it has
  // nothing now. Less than asked is a part: the transfer waits for the
  // rest, until its time-out. Unset, every transfer comes whole, each byte
  // data_counter, one more per transfer.
  std::function<size_t(uint8_t* data, size_t bytes)> fill;
  // Transfers the board sent part of that fail with an I/O error at the
  // next look that finds nothing more to send (the link drops while the
  // rest is awaited).
  std::atomic<unsigned> part_errors{0};
  // Reads of 0x82 still to fail with an I/O error before any byte moves.
  std::atomic<unsigned> data_errors{0};
  // The bridge's own buffer: what the board's engine handed it for the
  // transfers it was asked for and the host has not read yet. No abort of
  // the engine nor restart of the board's data path reaches it. With a
  // size, the engine moves what the board sends into it, up to that size,
  // at every look of the bridge, and reads of 0x82 take from it; 0: the
  // board's bytes go straight through.
  size_t buffer_size = 0;
  std::deque<uint8_t> buffered;
  // With a buffer: the bridge sends the host nothing (its USB side is
  // stalled) while the engine still fills it.
  std::atomic<bool> usb_stalled{false};

private:
  int NothingToSend();
  int BufferedIn(unsigned char* data, int length);
  std::deque<uint8_t> m_bridge_replies;
  std::deque<uint8_t> m_pcie_replies;
  bool m_part_sent = false; // the engine's transfer has had part of its bytes
};

// The stand-alone configuration manager: system-manager frames on 0x01,
// replies on 0x81, answered by its microcontroller model.
class FakeSystemManagerBoard : public FakeUsbDevice, public FakeSystemManagerMcu {
public:
  // Version and EEPROM image of the profile; both sectors present.
  explicit FakeSystemManagerBoard(const BoardProfile& profile);
  FakeSystemManagerBoard(uint16_t vendor, uint8_t bus, uint8_t address);
  int BulkOut(unsigned char endpoint, const unsigned char* data, int length) override;
  int BulkIn(unsigned char endpoint, unsigned char* data, int length) override;

  unsigned zero_length_packets = 0;
};

} // namespace zyntest
