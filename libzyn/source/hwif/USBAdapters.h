// The USB layer of the USB 2.0 transport and of the USB 2.0 listing: a
// device adapter owning its libusb context, device list, open device, event
// thread and udev hot-plug monitor; endpoint adapters with synchronous and
// asynchronous transfers. Every libusb/libudev call goes through zyn::usb().
#pragma once

#include "ZYNThreads.h"
#include "hwif/UsbSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

enum USB_DIRECTION { USB_DIRECTION_HOST_TO_DEVICE = 0, USB_DIRECTION_DEVICE_TO_HOST = 1 };
enum USB_REQUEST_TYPE {
  USB_REQUEST_TYPE_STANDARD = 0,
  USB_REQUEST_TYPE_CLASS = 1,
  USB_REQUEST_TYPE_VENDOR = 2,
  USB_REQUEST_TYPE_RESERVED = 3
};
enum USB_TRANSFER_TARGET {
  USB_TRANSFER_TARGET_DEVICE = 0,
  USB_TRANSFER_TARGET_INTERFACE = 1,
  USB_TRANSFER_TARGET_ENDPOINT = 2,
  USB_TRANSFER_TARGET_OTHER = 3
};

// One outstanding asynchronous transfer; owned by its USBBuffer until
// finished.
struct USBCompletion {
  USBCompletion();
  ~USBCompletion();
  USBCompletion(const USBCompletion&) = delete;
  USBCompletion& operator=(const USBCompletion&) = delete;
  int bytes = 0;
  bool done = false;
  // With libusb until done.
  libusb_transfer* transfer = nullptr;
  // Given up by its owner: the callback frees the record and `keep`, which
  // holds the memory the transfer writes into, and `handle`, a share of the
  // handle (and its context) the transfer is on.
  bool abandoned = false;
  std::shared_ptr<void> keep;
  std::shared_ptr<libusb_device_handle> handle;
  // Waited on through the library clock, so a fake clock can reach the
  // transfer's time-out.
  pthread_cond_t cond;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

struct USBBuffer {
  uint32_t state = 0; // used by the owner's ring
  unsigned char* data = nullptr;
  uint32_t length = 0; // requested; the transferred count once finished
  USBCompletion* completion = nullptr;
};

class USBBulkEndPoint {
public:
  virtual ~USBBulkEndPoint() {}
  virtual unsigned int TimeOut() = 0;
  virtual unsigned int GetXferSize() = 0;
  virtual void SetTimeOut(unsigned int ms) = 0;
  virtual void SetXferSize(unsigned int bytes) = 0;
  virtual int DataXfer(USBBuffer* buffer) = 0;
  virtual int WaitForXfer(USBBuffer* buffer, unsigned long ms) = 0;
  virtual int BeginAsyncDataXfer(USBBuffer* buffer) = 0;
  virtual int FinishAsyncDataXfer(USBBuffer* buffer) = 0;
  virtual int Reset() = 0;
  virtual int Abort() = 0;
  // Cancels the buffer's transfer and waits for it on the library clock, at
  // most `ms`; 1 when it came back. One that does not is left to libusb
  // with `keep`, the memory it writes into, and the buffer forgets it.
  virtual int CancelXfer(USBBuffer* buffer, unsigned int ms, std::shared_ptr<void> keep) = 0;
  // Callable from any thread: cancels every transfer of the endpoint still
  // with libusb, without waiting, so each waiter gets its callback at once.
  // While `*cancelled` holds, a transfer submitted later is cancelled as it
  // goes out. The owners still finish or cancel each buffer as before.
  virtual void CancelAll() = 0;
  virtual void CancelWhile(const std::atomic<bool>* cancelled) = 0;
};

class USBControlEndPoint {
public:
  virtual ~USBControlEndPoint() {}
  virtual USB_DIRECTION Direction() = 0;
  virtual USB_TRANSFER_TARGET Target() = 0;
  virtual USB_REQUEST_TYPE ReqType() = 0;
  virtual unsigned char ReqCode() = 0;
  virtual unsigned short Value() = 0;
  virtual unsigned short Index() = 0;
  virtual void SetDirection(USB_DIRECTION direction) = 0;
  virtual void SetTarget(USB_TRANSFER_TARGET target) = 0;
  virtual void SetReqType(USB_REQUEST_TYPE type) = 0;
  virtual void SetReqCode(unsigned char code) = 0;
  virtual void SetValue(unsigned short value) = 0;
  virtual void SetIndex(unsigned short index) = 0;
  virtual int Write(USBBuffer* buffer) = 0;
  virtual int Read(USBBuffer* buffer) = 0;
  virtual unsigned int TimeOut() = 0;
  virtual unsigned int GetXferSize() = 0;
  virtual void SetTimeOut(unsigned int ms) = 0;
  virtual void SetXferSize(unsigned int bytes) = 0;
  virtual int DataXfer(USBBuffer* buffer) = 0;
  virtual int WaitForXfer(USBBuffer* buffer, unsigned long ms) = 0;
  virtual int BeginAsyncDataXfer(USBBuffer* buffer) = 0;
  virtual int FinishAsyncDataXfer(USBBuffer* buffer) = 0;
  virtual int Reset() = 0;
  virtual int Abort() = 0;
};

// Receives hot-plug events: 0 added, 1 removed, 2 other.
class USBPnPCallback {
public:
  virtual void PnPEvent(int code) = 0;
  virtual ~USBPnPCallback() {}
};

class USBDevice {
public:
  virtual ~USBDevice() {}
  virtual unsigned short VendorID() = 0;
  virtual unsigned short ProductID() = 0;
  virtual unsigned int USBAddress() = 0;
  virtual USBControlEndPoint* ControlEndPt() = 0;
  virtual unsigned short BcdDevice() = 0;
  virtual int ReadDeviceDescriptor(unsigned char index) = 0;
  virtual int Open(unsigned char index) = 0;
  virtual void Close() = 0;
  virtual int ReConnect() = 0;
  virtual unsigned int DeviceCount() = 0;
  virtual int Reset() = 0;
  virtual USBBulkEndPoint* EndPointOf(unsigned char endpoint) = 0;
  virtual void PollPnPEvents() = 0;
  virtual void RegisterPnPCallback(USBPnPCallback* callback) = 0;
  virtual void UnregisterPnPCallback(USBPnPCallback* callback) = 0;
};

class LibUSBEndPointAdapter {
public:
  LibUSBEndPointAdapter(const std::shared_ptr<libusb_device_handle>& handle, unsigned char endpoint,
                        unsigned char type);

  unsigned int EpTimeOut() const { return m_timeout; }
  unsigned int EpXferSize() const { return m_xfer_size; }
  void EpSetTimeOut(unsigned int ms) { m_timeout = ms; }
  void EpSetXferSize(unsigned int bytes) { m_xfer_size = bytes; }
  int EpDataXfer(USBBuffer* buffer);
  int EpWaitForXfer(USBBuffer* buffer);
  int WaitForCallback(USBBuffer* buffer, bool on_clock);
  int EpBeginAsyncDataXfer(USBBuffer* buffer);
  int EpFinishAsyncDataXfer(USBBuffer* buffer);
  int EpCancelXfer(USBBuffer* buffer, unsigned int ms, std::shared_ptr<void> keep);
  void EpCancelAll();
  int EpReset();

  static void LIBUSB_CALL TransferCallback(libusb_transfer* transfer);

protected:
  libusb_device_handle* m_handle;
  std::weak_ptr<libusb_device_handle> m_handle_share; // a given-up transfer takes a share
  unsigned char m_endpoint;
  unsigned char m_type; // 0 control, 2 bulk
  unsigned int m_timeout = 1000;
  unsigned int m_xfer_size = 0;

  // The transfers with libusb that EpCancelAll may reach: a record leaves
  // before its owner frees or abandons it. Its lock is taken before a
  // record's own.
  void Track(USBCompletion* completion);
  void Untrack(USBCompletion* completion);
  std::mutex m_live_mutex;
  std::vector<USBCompletion*> m_live;
  const std::atomic<bool>* m_cancelled = nullptr;

private:
  static void CancelLocked(USBCompletion* completion);
};

// The endpoint operations of an endpoint interface, on the shared
// implementation base.
template <class Interface>
class LibUSBEndPointOps : public Interface, public LibUSBEndPointAdapter {
public:
  LibUSBEndPointOps(const std::shared_ptr<libusb_device_handle>& handle, unsigned char endpoint, unsigned char type)
      : LibUSBEndPointAdapter(handle, endpoint, type) {}
  unsigned int TimeOut() override { return EpTimeOut(); }
  unsigned int GetXferSize() override { return EpXferSize(); }
  void SetTimeOut(unsigned int ms) override { EpSetTimeOut(ms); }
  void SetXferSize(unsigned int bytes) override { EpSetXferSize(bytes); }
  int DataXfer(USBBuffer* buffer) override { return EpDataXfer(buffer); }
  // The transfer's own time-out bounds the wait.
  int WaitForXfer(USBBuffer* buffer, unsigned long) override { return EpWaitForXfer(buffer); }
  int BeginAsyncDataXfer(USBBuffer* buffer) override { return EpBeginAsyncDataXfer(buffer); }
  int FinishAsyncDataXfer(USBBuffer* buffer) override { return EpFinishAsyncDataXfer(buffer); }
  int Reset() override { return EpReset(); }
  int Abort() override { return EpReset(); }
};

class LibUSBBulkEndPointAdapter : public LibUSBEndPointOps<USBBulkEndPoint> {
public:
  LibUSBBulkEndPointAdapter(const std::shared_ptr<libusb_device_handle>& handle, unsigned char endpoint)
      : LibUSBEndPointOps(handle, endpoint, LIBUSB_TRANSFER_TYPE_BULK) {}
  int CancelXfer(USBBuffer* buffer, unsigned int ms, std::shared_ptr<void> keep) override {
    return EpCancelXfer(buffer, ms, std::move(keep));
  }
  void CancelAll() override { EpCancelAll(); }
  void CancelWhile(const std::atomic<bool>* cancelled) override { m_cancelled = cancelled; }
};

class LibUSBControlEndPointAdapter : public LibUSBEndPointOps<USBControlEndPoint> {
public:
  explicit LibUSBControlEndPointAdapter(const std::shared_ptr<libusb_device_handle>& handle)
      : LibUSBEndPointOps(handle, 0, LIBUSB_TRANSFER_TYPE_CONTROL) {}
  USB_DIRECTION Direction() override {
    return (m_request_type & 0x80) ? USB_DIRECTION_DEVICE_TO_HOST : USB_DIRECTION_HOST_TO_DEVICE;
  }
  USB_TRANSFER_TARGET Target() override;
  USB_REQUEST_TYPE ReqType() override { return USB_REQUEST_TYPE((m_request_type >> 5) & 3); }
  unsigned char ReqCode() override { return m_request; }
  unsigned short Value() override { return m_value; }
  unsigned short Index() override { return m_index; }
  void SetDirection(USB_DIRECTION direction) override;
  void SetTarget(USB_TRANSFER_TARGET target) override;
  void SetReqType(USB_REQUEST_TYPE type) override;
  void SetReqCode(unsigned char code) override { m_request = code; }
  void SetValue(unsigned short value) override { m_value = value; }
  void SetIndex(unsigned short index) override { m_index = index; }
  int Write(USBBuffer* buffer) override;
  int Read(USBBuffer* buffer) override;

private:
  int Transfer(USBBuffer* buffer);

  unsigned char m_request_type = 0x40; // vendor, host to device, device
  unsigned char m_request = 0;
  unsigned short m_value = 0;
  unsigned short m_index = 0;
};

class LibUSBDeviceAdapter : public USBDevice {
public:
  LibUSBDeviceAdapter();
  ~LibUSBDeviceAdapter() override;
  unsigned short VendorID() override { return m_descriptor.idVendor; }
  unsigned short ProductID() override { return m_descriptor.idProduct; }
  unsigned int USBAddress() override { return m_device_address; }
  USBControlEndPoint* ControlEndPt() override { return new LibUSBControlEndPointAdapter(m_handle_share); }
  unsigned short BcdDevice() override { return m_descriptor.bcdDevice; }
  int ReadDeviceDescriptor(unsigned char index) override;
  int Open(unsigned char index) override;
  void Close() override;
  int ReConnect() override;
  // Reads the device list afresh, so boards plugged in since the last
  // listing are counted; the indices of the descriptor reads and of Open
  // refer to this list.
  unsigned int DeviceCount() override;
  int Reset() override;
  USBBulkEndPoint* EndPointOf(unsigned char endpoint) override {
    return new LibUSBBulkEndPointAdapter(m_handle_share, endpoint);
  }
  void PollPnPEvents() override;
  void RegisterPnPCallback(USBPnPCallback* callback) override;
  void UnregisterPnPCallback(USBPnPCallback* callback) override;

  bool HasContext() const { return m_context != nullptr; }
  // The first half of ReConnect: closes the device and finds the list
  // index of whatever now sits at its udev path, without opening it.
  bool FindAgain(unsigned char* index);

private:
  void ReadDeviceList();
  void FreeDeviceList();
  static void* EventLoop(void* self);
  void Report(udev_device* device);

  std::vector<USBPnPCallback*> m_callbacks;
  libusb_context* m_context = nullptr; // null when libusb_init failed
  // Exits m_context with its last share; the handle's share holds one.
  std::shared_ptr<libusb_context> m_context_share;
  libusb_device** m_list = nullptr;
  unsigned int m_device_count = 0;
  libusb_device_descriptor m_descriptor{};
  unsigned int m_device_address = 0;
  unsigned int m_bus_number = 0;
  char m_devpath[256] = {};
  libusb_device_handle* m_handle = nullptr;
  // Owns m_handle: shared with the transfers a close gave up on, so it
  // closes with the last of them.
  std::shared_ptr<libusb_device_handle> m_handle_share;
  bool m_claimed = false;
  bool m_opened = false;
  std::mutex m_mutex;
  thread m_event_thread;
  struct udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
};
