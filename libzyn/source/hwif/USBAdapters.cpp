#include "hwif/USBAdapters.h"

#include "ZYNClock.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using zyn::usb;

namespace {
// A cancelled transfer is waited for in slices of the library clock, and for
// at least this many: a test clock that jumps to each slice's end still
// lets the event thread deliver the cancellation.
constexpr uint64_t kCancelSliceNs = 1000000ull;
constexpr unsigned int kCancelSlices = 2000;
} // namespace

// --- endpoints ----------------------------------------------------------------

USBCompletion::USBCompletion() { zyn::MakeCondition(&cond); }

USBCompletion::~USBCompletion() {
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&mutex);
}

LibUSBEndPointAdapter::LibUSBEndPointAdapter(const std::shared_ptr<libusb_device_handle>& handle,
                                             unsigned char endpoint, unsigned char type)
    : m_handle(handle.get()), m_handle_share(handle), m_endpoint(endpoint), m_type(type) {}

void LIBUSB_CALL LibUSBEndPointAdapter::TransferCallback(libusb_transfer* transfer) {
  auto* completion = static_cast<USBCompletion*>(transfer->user_data);
  if (!completion)
    return;
  pthread_mutex_lock(&completion->mutex);
  completion->bytes = transfer->actual_length;
  completion->done = true;
  const bool abandoned = completion->abandoned;
  zyn::NoteWoke(&completion->cond);
  pthread_cond_broadcast(&completion->cond);
  pthread_mutex_unlock(&completion->mutex);
  if (abandoned)
    delete completion; // and with it the memory it kept
}

int LibUSBEndPointAdapter::EpBeginAsyncDataXfer(USBBuffer* buffer) {
  auto* completion = new USBCompletion;
  buffer->completion = completion;
  libusb_transfer* transfer = m_handle ? usb().AllocTransfer(0) : nullptr;
  if (transfer) {
    transfer->dev_handle = m_handle;
    transfer->endpoint = m_endpoint;
    transfer->type = m_type;
    transfer->timeout = m_timeout;
    transfer->length = int(buffer->length);
    transfer->buffer = buffer->data;
    transfer->callback = TransferCallback;
    transfer->user_data = completion;
    transfer->flags = LIBUSB_TRANSFER_FREE_TRANSFER;
    completion->transfer = transfer;
    if (usb().SubmitTransfer(transfer) == 0) {
      Track(completion);
      // Read after the record is tracked: a cancel that came before is seen
      // here, one that comes after finds the record.
      if (m_cancelled != nullptr && m_cancelled->load(std::memory_order_seq_cst)) {
        pthread_mutex_lock(&completion->mutex);
        CancelLocked(completion);
        pthread_mutex_unlock(&completion->mutex);
      }
      return 1;
    }
    completion->transfer = nullptr;
    transfer->flags = 0;
    usb().FreeTransfer(transfer);
  }
  // Never submitted: the waiter must not block, and the buffer is free again
  // once finished (with a failure).
  completion->bytes = 0;
  completion->done = true;
  return 0;
}

void LibUSBEndPointAdapter::Track(USBCompletion* completion) {
  std::lock_guard<std::mutex> lock(m_live_mutex);
  m_live.push_back(completion);
}

void LibUSBEndPointAdapter::Untrack(USBCompletion* completion) {
  std::lock_guard<std::mutex> lock(m_live_mutex);
  auto it = std::find(m_live.begin(), m_live.end(), completion);
  if (it != m_live.end())
    m_live.erase(it);
}

// With the record's lock held, so its callback, after which libusb frees
// the transfer, cannot have run.
void LibUSBEndPointAdapter::CancelLocked(USBCompletion* completion) {
  if (!completion->done && completion->transfer)
    usb().CancelTransfer(completion->transfer);
}

// The transfers' callbacks come on the event thread with what each had
// received; the waiters and the memory they write into stay their owners'.
void LibUSBEndPointAdapter::EpCancelAll() {
  std::lock_guard<std::mutex> lock(m_live_mutex);
  for (USBCompletion* completion : m_live) {
    pthread_mutex_lock(&completion->mutex);
    CancelLocked(completion);
    pthread_mutex_unlock(&completion->mutex);
  }
}

int LibUSBEndPointAdapter::EpWaitForXfer(USBBuffer* buffer) { return WaitForCallback(buffer, false); }

// The callback always comes (at the latest at the transfer's time-out, which
// libusb enforces), and the buffer cannot be released before it. A
// synchronous read, which nothing else the host does can answer, also waits
// through the library clock in steps of its time-out, so that a test clock
// reaches that time-out; a queued read may be answered by a later command,
// and a write is taken at once, so those wait for the callback alone.
int LibUSBEndPointAdapter::WaitForCallback(USBBuffer* buffer, bool on_clock) {
  USBCompletion* completion = buffer->completion;
  if (!completion)
    return 1;
  const uint64_t step_ns = uint64_t(std::max(m_timeout, 1u)) * 1000000ull;
  pthread_mutex_lock(&completion->mutex);
  while (!completion->done) {
    if (on_clock)
      zyn::clock().CondWaitUntil(&completion->cond, &completion->mutex, zyn::clock().NowNs() + step_ns);
    else
      zyn::clock().CondWait(&completion->cond, &completion->mutex);
  }
  pthread_mutex_unlock(&completion->mutex);
  return 1;
}

int LibUSBEndPointAdapter::EpFinishAsyncDataXfer(USBBuffer* buffer) {
  USBCompletion* completion = buffer->completion;
  if (!completion)
    return 1;
  EpWaitForXfer(buffer);
  uint32_t requested = buffer->length;
  buffer->length = uint32_t(std::max(completion->bytes, 0));
  Untrack(completion);
  delete completion;
  buffer->completion = nullptr;
  return buffer->length == requested ? 1 : 0;
}

// A close cannot wait for a transfer the board may never answer, nor for
// its time-out: the transfer is cancelled (libusb frees it only after its
// callback, which the record's lock holds off) and waited for with a bound.
int LibUSBEndPointAdapter::EpCancelXfer(USBBuffer* buffer, unsigned int ms, std::shared_ptr<void> keep) {
  USBCompletion* completion = buffer->completion;
  if (!completion)
    return 1;
  // Cancelled here; a record given up on is the callback's to free.
  Untrack(completion);
  pthread_mutex_lock(&completion->mutex);
  CancelLocked(completion);
  const uint64_t start = zyn::clock().NowNs();
  unsigned int slices = 0;
  while (!completion->done) {
    // At least a slice for each ms granted, so a test clock still lets the
    // event thread run; none when nothing is.
    if (++slices > std::min(kCancelSlices, ms) && zyn::clock().NowNs() - start >= uint64_t(ms) * 1000000ull) {
      completion->abandoned = true;
      completion->keep = std::move(keep);
      completion->handle = m_handle_share.lock();
      pthread_mutex_unlock(&completion->mutex);
      buffer->completion = nullptr;
      buffer->length = 0;
      return 0;
    }
    zyn::clock().ThreadWaitUntil(&completion->cond, &completion->mutex, zyn::clock().NowNs() + kCancelSliceNs);
  }
  pthread_mutex_unlock(&completion->mutex);
  EpFinishAsyncDataXfer(buffer);
  return 1;
}

int LibUSBEndPointAdapter::EpDataXfer(USBBuffer* buffer) {
  EpBeginAsyncDataXfer(buffer);
  WaitForCallback(buffer, (m_endpoint & 0x80) != 0);
  return EpFinishAsyncDataXfer(buffer);
}

int LibUSBEndPointAdapter::EpReset() {
  if (!m_handle)
    return 0;
  return usb().ClearHalt(m_handle, m_endpoint) == 0 ? 1 : 0;
}

USB_TRANSFER_TARGET LibUSBControlEndPointAdapter::Target() {
  unsigned recipient = m_request_type & 0x1F;
  return recipient >= 1 && recipient <= 3 ? USB_TRANSFER_TARGET(recipient) : USB_TRANSFER_TARGET_DEVICE;
}

void LibUSBControlEndPointAdapter::SetDirection(USB_DIRECTION direction) {
  m_request_type = (m_request_type & 0x7F) | (direction == USB_DIRECTION_DEVICE_TO_HOST ? 0x80 : 0);
}

void LibUSBControlEndPointAdapter::SetTarget(USB_TRANSFER_TARGET target) {
  m_request_type = (m_request_type & 0xE0) | (unsigned(target) & 0x1F);
}

void LibUSBControlEndPointAdapter::SetReqType(USB_REQUEST_TYPE type) {
  m_request_type = (m_request_type & 0x9F) | ((unsigned(type) & 3) << 5);
}

int LibUSBControlEndPointAdapter::Transfer(USBBuffer* buffer) {
  // The setup packet's length field has 16 bits.
  if (!m_handle || buffer->length > 0xFFFF)
    return 0;
  int n = usb().ControlTransfer(m_handle, m_request_type, m_request, m_value, m_index, buffer->data,
                                uint16_t(buffer->length), 1000);
  return n == int(buffer->length) ? 1 : 0;
}

int LibUSBControlEndPointAdapter::Write(USBBuffer* buffer) {
  m_request_type &= 0x7F;
  return Transfer(buffer);
}

int LibUSBControlEndPointAdapter::Read(USBBuffer* buffer) {
  m_request_type |= 0x80;
  return Transfer(buffer);
}

// --- device adapter ----------------------------------------------------------

LibUSBDeviceAdapter::LibUSBDeviceAdapter() {
  if (usb().Init(&m_context) < 0)
    m_context = nullptr;
  else
    m_context_share.reset(m_context, [](libusb_context* c) { usb().Exit(c); });
  m_udev = usb().UdevNew();
  if (m_udev) {
    m_monitor = usb().MonitorNewFromNetlink(m_udev, "udev");
    if (m_monitor) {
      usb().MonitorFilterAddMatchSubsystemDevtype(m_monitor, "usb", "usb_device");
      usb().MonitorEnableReceiving(m_monitor);
    }
    ReadDeviceList();
  }
}

LibUSBDeviceAdapter::~LibUSBDeviceAdapter() {
  Close();
  if (m_monitor)
    usb().MonitorUnref(m_monitor);
  if (m_udev)
    usb().UdevUnref(m_udev);
  FreeDeviceList();
  m_context_share.reset();
}

void LibUSBDeviceAdapter::ReadDeviceList() {
  FreeDeviceList();
  if (!m_context)
    return;
  libusb_device** list = nullptr;
  ssize_t n = usb().GetDeviceList(m_context, &list);
  if (n < 0)
    return;
  m_list = list;
  m_device_count = unsigned(n);
}

void LibUSBDeviceAdapter::FreeDeviceList() {
  if (m_list)
    usb().FreeDeviceList(m_list, 1);
  m_list = nullptr;
  m_device_count = 0;
}

unsigned int LibUSBDeviceAdapter::DeviceCount() {
  if (m_udev)
    ReadDeviceList();
  return m_device_count;
}

int LibUSBDeviceAdapter::ReadDeviceDescriptor(unsigned char index) {
  if (!m_list || index >= m_device_count)
    return 0;
  if (usb().GetDeviceDescriptor(m_list[index], &m_descriptor) != 0)
    return 0;
  // The listing takes the address of the device it read last.
  if (!m_handle)
    m_device_address = usb().GetDeviceAddress(m_list[index]);
  return 1;
}

int LibUSBDeviceAdapter::Open(unsigned char index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_opened)
    return 0;
  if (!m_list || index >= m_device_count)
    return 0;
  libusb_device* dev = m_list[index];
  if (usb().Open(dev, &m_handle) != 0) {
    m_handle = nullptr;
    return 0;
  }
  m_handle_share.reset(m_handle, [context = m_context_share](libusb_device_handle* h) { usb().Close(h); });
  if (usb().ClaimInterface(m_handle, 0) != 0)
    return 0;
  m_claimed = true;
  if (usb().GetDeviceDescriptor(dev, &m_descriptor) != 0)
    return 0;
  m_device_address = usb().GetDeviceAddress(dev);
  m_bus_number = usb().GetBusNumber(dev);
  if (!m_udev)
    return 0;
  // Remember where udev sees the device, to find it again after it
  // re-enumerates; a device udev does not know keeps an empty path.
  m_devpath[0] = '\0';
  udev_enumerate* e = usb().EnumerateNew(m_udev);
  if (e) {
    char bus[8], addr[8];
    snprintf(bus, sizeof bus, "%03u", m_bus_number);
    snprintf(addr, sizeof addr, "%03u", m_device_address);
    usb().EnumerateAddMatchSubsystem(e, "usb");
    usb().EnumerateAddMatchProperty(e, "BUSNUM", bus);
    usb().EnumerateAddMatchProperty(e, "DEVNUM", addr);
    usb().EnumerateScanDevices(e);
    udev_list_entry* first = usb().EnumerateGetListEntry(e);
    const char* syspath = first ? usb().ListEntryGetName(first) : nullptr;
    udev_device* d = syspath ? usb().DeviceNewFromSyspath(m_udev, syspath) : nullptr;
    if (d) {
      const char* path = usb().DeviceGetPropertyValue(d, "DEVPATH");
      if (path)
        snprintf(m_devpath, sizeof m_devpath, "%s", path);
      usb().DeviceUnref(d);
    }
    usb().EnumerateUnref(e);
  }
  m_opened = true;
  if (!m_event_thread.create(&LibUSBDeviceAdapter::EventLoop, this)) {
    m_opened = false;
    return 0;
  }
  return 1;
}

void* LibUSBDeviceAdapter::EventLoop(void* self) {
  auto* a = static_cast<LibUSBDeviceAdapter*>(self);
  std::unique_lock<std::mutex> lock(a->m_mutex);
  while (a->m_opened) {
    lock.unlock();
    timeval tv{1, 0};
    usb().HandleEventsTimeout(a->m_context, &tv);
    lock.lock();
  }
  return nullptr;
}

void LibUSBDeviceAdapter::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened = false;
  }
  if (m_event_thread.joinable()) {
    // Ends the event thread's poll now: a close must not wait out its second.
    usb().InterruptEventHandler(m_context);
    m_event_thread.close();
  }
  // A transfer a close gave up on keeps its share of the handle; the next
  // open may claim the interface all the same.
  if (m_handle && m_claimed)
    usb().ReleaseInterface(m_handle, 0);
  m_handle_share.reset();
  m_claimed = false;
  m_handle = nullptr;
}

int LibUSBDeviceAdapter::Reset() {
  if (!m_handle)
    return 0;
  return usb().ResetDevice(m_handle) == 0 ? 1 : 0;
}

int LibUSBDeviceAdapter::ReConnect() {
  unsigned char index = 0;
  return FindAgain(&index) ? Open(index) : 0;
}

bool LibUSBDeviceAdapter::FindAgain(unsigned char* index) {
  Close();
  FreeDeviceList();
  if (!m_udev || m_devpath[0] == '\0')
    return false;
  bool found = false;
  udev_enumerate* e = usb().EnumerateNew(m_udev);
  if (e) {
    usb().EnumerateAddMatchSubsystem(e, "usb");
    usb().EnumerateScanDevices(e);
    for (udev_list_entry* it = usb().EnumerateGetListEntry(e); it && !found; it = usb().ListEntryGetNext(it)) {
      const char* syspath = usb().ListEntryGetName(it);
      udev_device* d = syspath ? usb().DeviceNewFromSyspath(m_udev, syspath) : nullptr;
      if (!d)
        continue;
      const char* path = usb().DeviceGetPropertyValue(d, "DEVPATH");
      const char* bus = usb().DeviceGetPropertyValue(d, "BUSNUM");
      const char* addr = usb().DeviceGetPropertyValue(d, "DEVNUM");
      if (path && bus && addr && strcmp(path, m_devpath) == 0) {
        m_bus_number = unsigned(strtoul(bus, nullptr, 10));
        m_device_address = unsigned(strtoul(addr, nullptr, 10));
        found = true;
      }
      usb().DeviceUnref(d);
    }
    usb().EnumerateUnref(e);
  }
  if (!found)
    return false;
  ReadDeviceList();
  for (unsigned int i = 0; i < m_device_count && i < 256; ++i) {
    if (usb().GetDeviceAddress(m_list[i]) == m_device_address && usb().GetBusNumber(m_list[i]) == m_bus_number) {
      *index = (unsigned char)i;
      return true;
    }
  }
  return false;
}

void LibUSBDeviceAdapter::PollPnPEvents() {
  if (!m_monitor)
    return;
  int fd = usb().MonitorGetFd(m_monitor);
  if (fd < 0)
    return;
  // poll, not select: the monitor's descriptor may lie above FD_SETSIZE.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
    return;
  udev_device* device = usb().MonitorReceiveDevice(m_monitor);
  if (!device)
    return;
  Report(device);
  usb().DeviceUnref(device);
}

void LibUSBDeviceAdapter::Report(udev_device* device) {
  if (m_callbacks.empty())
    return;
  const char* action = usb().DeviceGetAction(device);
  int code = 2;
  if (action && strncmp(action, "add", 3) == 0)
    code = 0;
  else if (action && strncmp(action, "remove", 6) == 0)
    code = 1;
  for (USBPnPCallback* cb : m_callbacks)
    cb->PnPEvent(code);
}

void LibUSBDeviceAdapter::RegisterPnPCallback(USBPnPCallback* callback) { m_callbacks.push_back(callback); }

void LibUSBDeviceAdapter::UnregisterPnPCallback(USBPnPCallback* callback) {
  auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
  if (it != m_callbacks.end())
    m_callbacks.erase(it);
}
