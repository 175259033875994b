// The libusb-1.0 and libudev calls of the library behind one small
// interface: production forwards to the real libraries, tests install fake
// USB devices and udev events. The signatures are the libraries' own, so
// the callers read as plain libusb/libudev code.
#pragma once

#include <libudev.h>
#include <libusb-1.0/libusb.h>
#include <sys/types.h>

namespace zyn {

class UsbSystem {
public:
  virtual ~UsbSystem() = default;

  // libusb
  virtual int Init(libusb_context** ctx) = 0;
  virtual void Exit(libusb_context* ctx) = 0;
  virtual ssize_t GetDeviceList(libusb_context* ctx, libusb_device*** list) = 0;
  virtual void FreeDeviceList(libusb_device** list, int unref_devices) = 0;
  virtual int GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* desc) = 0;
  virtual uint8_t GetBusNumber(libusb_device* dev) = 0;
  virtual uint8_t GetDeviceAddress(libusb_device* dev) = 0;
  virtual int Open(libusb_device* dev, libusb_device_handle** handle) = 0;
  virtual void Close(libusb_device_handle* handle) = 0;
  virtual int ClaimInterface(libusb_device_handle* handle, int interface_number) = 0;
  virtual int ReleaseInterface(libusb_device_handle* handle, int interface_number) = 0;
  virtual int SetConfiguration(libusb_device_handle* handle, int configuration) = 0;
  virtual int SetAutoDetachKernelDriver(libusb_device_handle* handle, int enable) = 0;
  virtual int ResetDevice(libusb_device_handle* handle) = 0;
  virtual int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) = 0;
  virtual int ControlTransfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
                              uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) = 0;
  virtual int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                           int* transferred, unsigned int timeout) = 0;
  virtual libusb_transfer* AllocTransfer(int iso_packets) = 0;
  virtual void FreeTransfer(libusb_transfer* transfer) = 0;
  virtual int SubmitTransfer(libusb_transfer* transfer) = 0;
  virtual int CancelTransfer(libusb_transfer* transfer) = 0;
  virtual int HandleEventsTimeout(libusb_context* ctx, struct timeval* tv) = 0;
  // Ends the current or next HandleEventsTimeout of the context at once.
  virtual void InterruptEventHandler(libusb_context* ctx) { (void)ctx; }

  // libudev
  virtual struct udev* UdevNew() = 0;
  virtual void UdevUnref(struct udev* udev) = 0;
  virtual udev_monitor* MonitorNewFromNetlink(struct udev* udev, const char* name) = 0;
  virtual int MonitorFilterAddMatchSubsystemDevtype(udev_monitor* monitor, const char* subsystem,
                                                    const char* devtype) = 0;
  virtual int MonitorEnableReceiving(udev_monitor* monitor) = 0;
  virtual int MonitorGetFd(udev_monitor* monitor) = 0;
  virtual udev_device* MonitorReceiveDevice(udev_monitor* monitor) = 0;
  virtual void MonitorUnref(udev_monitor* monitor) = 0;
  virtual udev_enumerate* EnumerateNew(struct udev* udev) = 0;
  virtual int EnumerateAddMatchSubsystem(udev_enumerate* enumerate, const char* subsystem) = 0;
  virtual int EnumerateAddMatchProperty(udev_enumerate* enumerate, const char* property, const char* value) = 0;
  virtual int EnumerateScanDevices(udev_enumerate* enumerate) = 0;
  virtual udev_list_entry* EnumerateGetListEntry(udev_enumerate* enumerate) = 0;
  virtual void EnumerateUnref(udev_enumerate* enumerate) = 0;
  virtual const char* ListEntryGetName(udev_list_entry* entry) = 0;
  virtual udev_list_entry* ListEntryGetNext(udev_list_entry* entry) = 0;
  virtual udev_device* DeviceNewFromSyspath(struct udev* udev, const char* syspath) = 0;
  virtual const char* DeviceGetPropertyValue(udev_device* device, const char* key) = 0;
  virtual const char* DeviceGetAction(udev_device* device) = 0;
  virtual void DeviceUnref(udev_device* device) = 0;
};

// The implementation in use. Never null.
UsbSystem& usb();

// Replaces it for the whole process; nullptr restores the real libraries.
// For tests: call while no USB object exists.
void SetUsbSystem(UsbSystem* system);

} // namespace zyn
