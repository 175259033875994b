/*
 * Binds the UsbSystem interface to libusb and libudev and holds the process-wide choice of
 * implementation. Callers reach the libraries through usb(), which reads one atomic pointer; it
 * starts at the forwarding object, and SetUsbSystem can point it elsewhere. The pointer is looked
 * up at each usb() call, so handles obtained from one implementation must not outlive a switch to
 * another.
 */
#include "hwif/UsbSystem.h"

#include <atomic>

namespace zyn {

namespace {

// Holds no state of its own. Results go back unchanged, negative libusb codes and null udev
// pointers included; checking them is left to the caller.
class RealUsbSystem : public UsbSystem {
public:
  int Init(libusb_context** ctx) override { return libusb_init(ctx); }
  void Exit(libusb_context* ctx) override { libusb_exit(ctx); }
  // The result is the number of devices or a negative libusb code; 0 is a valid empty list that
  // still has to be freed.
  ssize_t GetDeviceList(libusb_context* ctx, libusb_device*** list) override {
    return libusb_get_device_list(ctx, list);
  }
  // With unref_devices nonzero each listed device loses the reference the list held. The interface
  // offers no call to take another one, so a device is opened before its list goes.
  void FreeDeviceList(libusb_device** list, int unref_devices) override {
    libusb_free_device_list(list, unref_devices);
  }
  int GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* desc) override {
    return libusb_get_device_descriptor(dev, desc);
  }
  uint8_t GetBusNumber(libusb_device* dev) override { return libusb_get_bus_number(dev); }
  uint8_t GetDeviceAddress(libusb_device* dev) override { return libusb_get_device_address(dev); }
  int Open(libusb_device* dev, libusb_device_handle** handle) override { return libusb_open(dev, handle); }
  void Close(libusb_device_handle* handle) override { libusb_close(handle); }
  int ClaimInterface(libusb_device_handle* handle, int interface_number) override {
    return libusb_claim_interface(handle, interface_number);
  }
  int ReleaseInterface(libusb_device_handle* handle, int interface_number) override {
    return libusb_release_interface(handle, interface_number);
  }
  int SetConfiguration(libusb_device_handle* handle, int configuration) override {
    return libusb_set_configuration(handle, configuration);
  }
  // Acts when an interface is claimed and released, so it is set before ClaimInterface.
  int SetAutoDetachKernelDriver(libusb_device_handle* handle, int enable) override {
    return libusb_set_auto_detach_kernel_driver(handle, enable);
  }
  int ResetDevice(libusb_device_handle* handle) override { return libusb_reset_device(handle); }
  int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) override {
    return libusb_clear_halt(handle, endpoint);
  }
  // Success is the number of data bytes moved, not 0: a control read answered with 4 bytes returns
  // 4.
  int ControlTransfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
                      uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) override {
    return libusb_control_transfer(handle, request_type, request, value, index, data, length, timeout);
  }
  // Here 0 means success and the count is in transferred, which can be nonzero after a timeout
  // too.
  int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                   int* transferred, unsigned int timeout) override {
    return libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout);
  }
  libusb_transfer* AllocTransfer(int iso_packets) override { return libusb_alloc_transfer(iso_packets); }
  void FreeTransfer(libusb_transfer* transfer) override { libusb_free_transfer(transfer); }
  int SubmitTransfer(libusb_transfer* transfer) override { return libusb_submit_transfer(transfer); }
  // Only asks for the cancellation: the transfer ends in its callback, run from event handling,
  // and may be freed only after that.
  int CancelTransfer(libusb_transfer* transfer) override { return libusb_cancel_transfer(transfer); }
  int HandleEventsTimeout(libusb_context* ctx, struct timeval* tv) override {
    return libusb_handle_events_timeout(ctx, tv);
  }
  void InterruptEventHandler(libusb_context* ctx) override { libusb_interrupt_event_handler(ctx); }
  struct udev* UdevNew() override {
    return udev_new();
  }
  void UdevUnref(struct udev* udev) override { udev_unref(udev); }
  udev_monitor* MonitorNewFromNetlink(struct udev* udev, const char* name) override {
    return udev_monitor_new_from_netlink(udev, name);
  }
  int MonitorFilterAddMatchSubsystemDevtype(udev_monitor* monitor, const char* subsystem,
                                            const char* devtype) override {
    return udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, devtype);
  }
  int MonitorEnableReceiving(udev_monitor* monitor) override { return udev_monitor_enable_receiving(monitor); }
  int MonitorGetFd(udev_monitor* monitor) override { return udev_monitor_get_fd(monitor); }
  // The caller owns the returned device and gives it up with DeviceUnref.
  udev_device* MonitorReceiveDevice(udev_monitor* monitor) override { return udev_monitor_receive_device(monitor); }
  void MonitorUnref(udev_monitor* monitor) override { udev_monitor_unref(monitor); }
  udev_enumerate* EnumerateNew(struct udev* udev) override { return udev_enumerate_new(udev); }
  int EnumerateAddMatchSubsystem(udev_enumerate* enumerate, const char* subsystem) override {
    return udev_enumerate_add_match_subsystem(enumerate, subsystem);
  }
  int EnumerateAddMatchProperty(udev_enumerate* enumerate, const char* property, const char* value) override {
    return udev_enumerate_add_match_property(enumerate, property, value);
  }
  int EnumerateScanDevices(udev_enumerate* enumerate) override { return udev_enumerate_scan_devices(enumerate); }
  // The list and the names in it belong to the enumerate object and end with EnumerateUnref.
  udev_list_entry* EnumerateGetListEntry(udev_enumerate* enumerate) override {
    return udev_enumerate_get_list_entry(enumerate);
  }
  void EnumerateUnref(udev_enumerate* enumerate) override { udev_enumerate_unref(enumerate); }
  const char* ListEntryGetName(udev_list_entry* entry) override { return udev_list_entry_get_name(entry); }
  udev_list_entry* ListEntryGetNext(udev_list_entry* entry) override { return udev_list_entry_get_next(entry); }
  udev_device* DeviceNewFromSyspath(struct udev* udev, const char* syspath) override {
    return udev_device_new_from_syspath(udev, syspath);
  }
  const char* DeviceGetPropertyValue(udev_device* device, const char* key) override {
    return udev_device_get_property_value(device, key);
  }
  const char* DeviceGetAction(udev_device* device) override { return udev_device_get_action(device); }
  void DeviceUnref(udev_device* device) override { udev_device_unref(device); }
};

RealUsbSystem g_real;
// Set from a constant address before constructors of global objects run, so usb() finds no null
// there either.
std::atomic<UsbSystem*> g_usb{&g_real};

} // namespace

// The reference keeps nothing alive: a replacement has to exist until SetUsbSystem has put another
// in its place and the last call through it has returned.
UsbSystem& usb() { return *g_usb.load(); }

// Takes no ownership of system and does not wait for calls in progress.
void SetUsbSystem(UsbSystem* system) { g_usb.store(system ? system : &g_real); }

} // namespace zyn
