/*
 * Carries system-manager frames as USB bulk transfers. The constructor looks for the device by
 * vendor, product, bus and address, opens it and claims interface 0; only then is the link marked
 * initialised, which the immediate transaction checks before touching the handle. Both transaction
 * kinds send the shared frame member through SendFrame, so they must not overlap on one object.
 * The destructor gives back the interface and the handle.
 */
#include "gen4/Gen4_SystemManagerUsb.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstring>

using zyn::usb;

namespace {
constexpr unsigned int kTimeoutMs = 1000;
} // namespace

Gen4_SystemManagerUsb::Gen4_SystemManagerUsb(libusb_context* context, int bus, int device_address,
                                             ZYNTraceLogger& logger)
    : Gen4_SystemManager(logger) {
  libusb_device** list = nullptr;
  // A null context is turned into a negative count, so it takes the same error exit as a failed
  // listing, where there is no list to free.
  ssize_t n = context ? usb().GetDeviceList(context, &list) : ssize_t(LIBUSB_ERROR_INVALID_PARAM);
  if (n < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "libusb: Failed to read the device list, status %zd.\n", n);
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor desc;
    int r = usb().GetDeviceDescriptor(list[i], &desc);
    if (r != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                          "libusb: Failed to read the device descriptor for device number %d, status %d. Skipping "
                          "this entry.\n",
                          int(i), r);
      // An unreadable entry does not end the search, since the wanted device may come later in the
      // list.
      continue;
    }
    if (desc.idVendor != zyn::kUsbVendorId || desc.idProduct != kProductId || usb().GetBusNumber(list[i]) != bus ||
        usb().GetDeviceAddress(list[i]) != device_address)
      continue;
    r = usb().Open(list[i], &m_handle);
    if (r != 0) {
      // Keeps the destructor from closing a handle that was never opened.
      m_handle = nullptr;
      m_logger.LogMessage(
          ZYN_TRACE_LEVEL_ERROR, "libusb: Failed to open a handle to device %04X:%04X, status %d (%s).%s\n",
          zyn::kUsbVendorId, kProductId, r, libusb_error_name(r),
          r == LIBUSB_ERROR_ACCESS ? " Ensure that the current user is a member of the group 'zyn'." : "");
      usb().FreeDeviceList(list, 1);
      return;
    }
    // Bus 3 with device address 7 gives 0x00030007. It is stored before the claim, so GetAddress
    // reports it even if claiming then fails.
    m_address = (uint32_t(bus) << 16) | uint32_t(device_address);
    break;
  }
  // Unreferencing the devices here is fine for the opened one, because an open libusb handle holds
  // its own reference.
  usb().FreeDeviceList(list, 1);
  if (!m_handle) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to find a matching system manager USB device.\n");
    return;
  }
  // Has to precede the claim, which is when libusb detaches a kernel driver. The result is ignored
  // because not every platform supports this; the claim decides.
  usb().SetAutoDetachKernelDriver(m_handle, 1);
  if (usb().ClaimInterface(m_handle, 0) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "libusb: failed to claim interface %d of device 0x%02X on bus 0x%02X.\n",
                        0, device_address, bus);
    usb().Close(m_handle);
    // A non-null handle after construction therefore means a claimed interface, and the destructor
    // relies on that to release before it closes.
    m_handle = nullptr;
    return;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Claimed interface %d of device 0x%02X on bus 0x%02X.\n", 0, device_address,
                      bus);
  m_initialized = true;
}

Gen4_SystemManagerUsb::~Gen4_SystemManagerUsb() {
  if (m_handle) {
    usb().ReleaseInterface(m_handle, 0);
    usb().Close(m_handle);
  }
}

int Gen4_SystemManagerUsb::SendZlp() {
  int moved = 0;
  return usb().BulkTransfer(m_handle, kOut, nullptr, 0, &moved, kTimeoutMs);
}

// Succeeds only if the whole frame went out; a short transfer is a failure even when libusb
// reports no error.
int Gen4_SystemManagerUsb::SendFrame(bool zlp_message) {
  const int length = int(m_frame.request_size + kFrameHeader);
  int sent = 0;
  int r = usb().BulkTransfer(m_handle, kOut, reinterpret_cast<unsigned char*>(&m_frame), length, &sent, kTimeoutMs);
  if (r < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (OUT) failed (%d B), status %d.\n", length, r);
    return -1;
  }
  if (sent != length) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (OUT) failed, %d of %d B sent successfully.\n", sent,
                        length);
    return -1;
  }
  // A transfer that ends on a full 64-byte packet has no short packet to mark its end, so an empty
  // one follows. A 58-byte request makes 64 bytes and needs it; an 8-byte request makes 14 and
  // does not.
  if (length % 64 == 0) {
    int z = SendZlp();
    if (z != 0) {
      // Only the message depends on the flag: Transaction passes true, TransactionImmediate false.
      // The failure is returned either way.
      if (zlp_message)
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (ZLP) failed, status %d.\n", z);
      return -1;
    }
  }
  return 0;
}

int Gen4_SystemManagerUsb::TransactionImmediate(unsigned short command, void const* request, unsigned long request_size,
                                                void* reply, unsigned long reply_size) {
  if (!m_initialized) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Interface not initialized.\n");
    return -1;
  }
  if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
    return -1;
  FillFrame(command, request, request_size, reply, reply_size);
  if (SendFrame(false) != 0)
    return -1;
  if (!reply)
    return 0;
  int received = 0;
  // There is no readiness poll as on the SPI link; the bulk read itself blocks until data arrives
  // or 1000 ms pass.
  int r = usb().BulkTransfer(m_handle, kIn, static_cast<unsigned char*>(reply), int(reply_size), &received, kTimeoutMs);
  if (r < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (IN) failed (%d B), status %d.\n", int(reply_size), r);
    return -1;
  }
  // The reply must have exactly the requested size. On a short one the caller's buffer may already
  // be partly written, so its contents count only when 0 is returned.
  if (received != int(reply_size)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (IN) failed, %d of %d B received successfully.\n", received,
                        int(reply_size));
    return -1;
  }
  return 0;
}

int Gen4_SystemManagerUsb::Transaction(unsigned short command, void const* request, unsigned long request_size,
                                       void* reply, unsigned long reply_size) {
  return LinkTransaction(command, request, request_size, reply, reply_size, [this] { return SendFrame(true); });
}
