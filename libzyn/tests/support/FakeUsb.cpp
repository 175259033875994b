/*
 * Stands in for libusb and libudev with an in-memory bus, and models the boards plugged into it.
 * The opaque library pointers are the fake's own objects under a cast: a libusb_device is a
 * FakeUsbDevice, a handle is a Handle that remembers its device, generation and context. A
 * submitted transfer waits in m_in_flight until HandleEventsTimeout moves its data through the
 * device's BulkIn or BulkOut, and its callback runs there after the mutex is released. Synchronous
 * transfers call the same device methods at once, under the mutex. Notify wakes the event loops,
 * on real or simulated time, when a waiting transfer may be able to go on.
 */
#include "FakeUsb.h"

#include "SimClock.h"

#include "Waits.h"

#include "ZYNClock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature. The test of
// the feature is nested because a compiler without __has_feature could not parse it on one line
// with defined().
#define ZYN_FAKE_USB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYN_FAKE_USB_ASAN 1
#endif
#endif
#ifdef ZYN_FAKE_USB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zyntest {

using Lock = std::unique_lock<std::recursive_mutex>;

namespace {

// What the bus may write into: a bulk-in longer than the buffer it was
// given would overrun the host's memory (found by the address sanitizer
// where it runs; a negative length everywhere).
bool InBufferFits(const libusb_transfer* t) {
  // A control transfer gives its direction in the setup packet at the start of the buffer, so the
  // endpoint's 0x80 bit says nothing about it.
  if (!(t->endpoint & 0x80) || t->type == LIBUSB_TRANSFER_TYPE_CONTROL)
    return true;
  if (t->length < 0)
    return false;
#ifdef ZYN_FAKE_USB_ASAN
  // The sanitizer returns the first poisoned address of the region, or null when all of it may be
  // written. An empty transfer has no region to ask about.
  if (t->length > 0 && __asan_region_is_poisoned(t->buffer, size_t(t->length)) != nullptr)
    return false;
#endif
  return true;
}

} // namespace

// The parameters carry the m_ prefix here, while the members they set are bus and address. The
// 16-bit descriptor fields are stored in host byte order, as libusb hands them out.
FakeUsbDevice::FakeUsbDevice(uint16_t vendor, uint16_t product, uint8_t m_bus, uint8_t m_address, uint16_t bcd)
    : bus(m_bus), address(m_address) {
  descriptor.bLength = sizeof(libusb_device_descriptor);
  descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor.idVendor = vendor;
  descriptor.idProduct = product;
  descriptor.bcdDevice = bcd;
  descriptor.bNumConfigurations = 1;
}

FakeUsbDevice::FakeUsbDevice(const BoardProfile& profile)
    : FakeUsbDevice(profile.vendor_id, profile.UsbProductId(), uint8_t(profile.bus), uint8_t(profile.address),
                    profile.bcd_device) {}

// What a device answers on endpoints it does not model. Control and OUT fail at once, but IN
// reports a time-out, which the event loop takes as "no data yet", so a submitted read stays in
// flight until its deadline or a cancellation.
int FakeUsbDevice::Control(uint8_t, uint8_t, uint16_t, uint16_t, unsigned char*, uint16_t) { return LIBUSB_ERROR_PIPE; }
int FakeUsbDevice::BulkOut(unsigned char, const unsigned char*, int) { return LIBUSB_ERROR_PIPE; }
int FakeUsbDevice::BulkIn(unsigned char, unsigned char*, int) { return LIBUSB_ERROR_TIMEOUT; }

// --- USB 2.0 board ------------------------------------------------------------

int FakeUsb2Board::Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                           uint16_t length) {
  // The endpoint first takes in what the source has now, so data from before this request stays
  // queued ahead of whatever the request brings about.
  FillEndpointBuffers();
  VendorRequest r{request_type, request, value, index, {}};
  if (!(request_type & 0x80) && data)
    r.data.assign(data, data + length);
  // Recorded before the failure check, so a test also sees the requests that were answered with an
  // error.
  vendor_requests.push_back(r);
  if (vendor_fails)
    return LIBUSB_ERROR_PIPE;
  // The reply is a pattern made from the request number, wrapping at 8 bits: request 0xFE with a
  // length of 4 reads back FE FF 00 01.
  if ((request_type & 0x80) && data)
    for (uint16_t i = 0; i < length; ++i)
      data[i] = uint8_t(request + i);
  return length;
}

// The processor's fault settings are read only when the profile has a processor; otherwise
// commands_fail and status_withheld keep their defaults.
FakeUsb2Board::FakeUsb2Board(const BoardProfile& profile) : FakeUsbDevice(profile) {
  if (profile.processor.present) {
    processor.reset(new Gen5Processor(profile.processor));
    commands_fail = profile.processor.faults.send_fails;
    status_withheld = profile.processor.faults.no_status;
  }
}

int FakeUsb2Board::BulkOut(unsigned char endpoint, const unsigned char* data, int length) {
  FillEndpointBuffers();
  // Unlike a failed vendor request, a command refused here leaves no trace in commands.
  if (endpoint == 0x02 && commands_fail)
    return LIBUSB_ERROR_PIPE;
  if (endpoint == 0x02 && processor) {
    commands.emplace_back(data, data + length);
    uint32_t status = 0;
    // Execute comes first in the condition so that the command takes effect even when its status
    // is withheld: the host then sees a time-out for work that was done.
    if (processor->Execute(data, size_t(length), status) && !status_withheld)
      statuses.push_back(status);
    return length;
  }
  // Without a processor model the command is only recorded, and the answer is the fixed
  // status_word.
  if (endpoint == 0x02) {
    commands.emplace_back(data, data + length);
    // The microcontroller answers memory-block framing packets without status.
    if (!status_withheld && !(length >= 2 && data[0] == 0x02 && (data[1] == 0xC0 || data[1] == 0xC1)))
      statuses.push_back(status_word);
    return length;
  }
  if (endpoint == 0x04) {
    // Successive writes are joined into one run of bytes, so the bounds between transfers are not
    // kept.
    memory_block.insert(memory_block.end(), data, data + length);
    return length;
  }
  return LIBUSB_ERROR_PIPE;
}

size_t FakeUsb2Board::HeldBytes() const {
  size_t n = 0;
  for (const auto& p : packets)
    n += p.size();
  return n;
}

// Pulls packets from the source until endpoint_buffers of them are held or the source has nothing
// more. A short packet takes up a whole buffer: with 4 buffers of 512 bytes, a packet of 100 bytes
// leaves room for 3 more. Once the buffers are full the source is no longer read, so a host that
// lags leaves the data waiting in the source. A zero setting or no source turns this off.
void FakeUsb2Board::FillEndpointBuffers() {
  if (endpoint_buffers == 0 || !fill || packet_size == 0)
    return;
  std::vector<uint8_t> packet(packet_size);
  while (packets.size() < endpoint_buffers) {
    // Bounded by the packet size, so a source that reports more than it was asked for cannot make
    // the copy below run past the packet.
    const size_t n = std::min(fill(packet.data(), packet.size()), packet.size());
    if (n == 0)
      return;
    packets.emplace_back(packet.begin(), packet.begin() + std::ptrdiff_t(n));
  }
}

// Moves whole packets into the transfer while they fit, and stops after a short one, which ends a
// bulk transfer. With room for 2048 bytes and packets of 512, 100 and 512, it returns 612 and
// leaves the last packet queued.
int FakeUsb2Board::PacketsIn(unsigned char* data, int length) {
  FillEndpointBuffers();
  m_last_packet_full = false;
  int n = 0;
  while (!packets.empty() && packets.front().size() <= size_t(length - n)) {
    const std::vector<uint8_t>& p = packets.front();
    std::copy(p.begin(), p.end(), data + n);
    n += int(p.size());
    // Must come before pop_front, which destroys the packet that p refers to.
    m_last_packet_full = p.size() == packet_size;
    packets.pop_front();
    // Taking a packet frees a buffer, so the source may send again at once and one transfer can
    // carry more packets than the endpoint holds.
    FillEndpointBuffers();
    if (!m_last_packet_full)
      break;
  }
  // Packets already moved are reported before any overflow. With room for 600 bytes and two
  // packets of 512, this call returns 512 and a next call with the remaining 88 gets the overflow.
  if (n > 0)
    return n;
  // A packet longer than what the transfer has room for overflows it.
  return packets.empty() ? LIBUSB_ERROR_TIMEOUT : LIBUSB_ERROR_OVERFLOW;
}

int FakeUsb2Board::BulkIn(unsigned char endpoint, unsigned char* data, int length) {
  FillEndpointBuffers();
  if (endpoint == 0x88) {
    // A read too short for a status word leaves the word queued for the next read.
    if (statuses.empty() || length < 4)
      return LIBUSB_ERROR_TIMEOUT;
    uint32_t s = statuses.front();
    statuses.pop_front();
    std::memcpy(data, &s, 4);
    return 4;
  }
  if (endpoint == 0x86) {
    // Each error asked for is used up by one read. The exchange fails if another thread changed
    // the counter in between, and this read then goes on without an error.
    if (unsigned left = data_errors.load(); left > 0 && data_errors.compare_exchange_strong(left, left - 1))
      return LIBUSB_ERROR_IO;
    // The data sources are tried in a fixed order: buffered packets, the plain fill function,
    // empty reads, then counted ready buffers. A source set earlier in that order hides the later
    // ones.
    if (endpoint_buffers > 0 && fill)
      return PacketsIn(data, length);
    if (fill) {
      const size_t n = fill(data, size_t(length));
      return n == 0 ? LIBUSB_ERROR_TIMEOUT : int(n);
    }
    if (short_reads > 0) {
      // An empty read completes with 0 bytes and does not use up a ready buffer.
      --short_reads;
      return 0;
    }
    if (buffers_ready == 0)
      return LIBUSB_ERROR_TIMEOUT;
    --buffers_ready;
    // Each buffer is filled with one byte value, and the value goes up by one per buffer, so a
    // lost or repeated buffer shows in the data.
    std::memset(data, data_counter++, size_t(length));
    return length;
  }
  return LIBUSB_ERROR_PIPE;
}

// The time the bytes spend on the bus, counted in whole packets: 513 bytes in packets of 512 cost
// two packet times. A result of 0 means the event loop completes the transfer without a delay.
uint64_t FakeUsb2Board::BusNs(unsigned char endpoint, int bytes) const {
  if (endpoint != 0x86 || bytes <= 0 || packet_size == 0)
    return 0;
  return (uint64_t(bytes) + packet_size - 1) / packet_size * bulk_packet_ns;
}

// The reverse of BusNs, rounded down to whole packets: 1000 ns at 300 ns per packet of 512 bytes
// lets 3 packets through, 1536 bytes, or fewer if the transfer has less room. Without a packet
// time there is no limit.
int FakeUsb2Board::BusFits(unsigned char endpoint, uint64_t ns, int bytes) const {
  if (endpoint != 0x86 || bulk_packet_ns == 0)
    return bytes;
  return int(std::min<uint64_t>(uint64_t(std::max(bytes, 0)), ns / bulk_packet_ns * packet_size));
}

// --- bus -----------------------------------------------------------------------

FakeUsb::FakeUsb() = default;

// Unplugged devices have left their unique_ptr and are held as plain pointers, so they are deleted
// by hand, as are monitors that were not released through MonitorUnref.
FakeUsb::~FakeUsb() {
  for (FakeUsbDevice* d : m_unplugged)
    delete d;
  for (Monitor* m : m_monitors) {
    close(m->fds[0]);
    close(m->fds[1]);
    delete m;
  }
}

// The device moves to m_unplugged instead of being destroyed, because open handles and transfers
// in flight still point at it. Its transfers end with "no device" at the next event pass. A device
// that is not on the bus is left alone.
void FakeUsb::Unplug(FakeUsbDevice& device) {
  Lock lock(m_mutex);
  for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
    if (it->get() == &device) {
      device.present = false;
      m_unplugged.push_back(it->release());
      m_devices.erase(it);
      Notify();
      // The erase made the iterator invalid, so the loop must end here.
      return;
    }
}

// Puts an unplugged device back at the end of the device list, under its new address. A device
// that was not unplugged is ignored.
void FakeUsb::Replug(FakeUsbDevice& device, uint8_t new_address) {
  Lock lock(m_mutex);
  auto it = std::find(m_unplugged.begin(), m_unplugged.end(), &device);
  if (it == m_unplugged.end())
    return;
  // Taken off this list before the unique_ptr takes the device back, so that it has one owner at a
  // time.
  m_unplugged.erase(it);
  device.present = true;
  // The new generation keeps handles from before the unplugging dead, although the device they
  // point at is present again.
  ++device.generation;
  device.address = new_address;
  m_devices.emplace_back(&device);
}

int FakeUsb::Contexts() const {
  Lock lock(m_mutex);
  return m_contexts;
}

int FakeUsb::ExitedContextUses() const {
  Lock lock(m_mutex);
  return m_exited_context_uses;
}

// Tells whether a context may still be used, and counts each use after its exit. A null context
// passes. The exited flag stays readable because Exit marks the object without freeing it.
bool FakeUsb::Live(libusb_context* ctx, const char* call) {
  auto* c = reinterpret_cast<Context*>(ctx);
  if (c == nullptr || !c->exited)
    return true;
  // The first use fails the test; an event loop repeats it.
  if (m_exited_context_uses++ == 0)
    ADD_FAILURE() << call << " on a libusb context after libusb_exit";
  return false;
}

// A handle is as live as the context it was opened in. A null handle passes here; SubmitTransfer
// turns it down itself.
bool FakeUsb::Live(libusb_device_handle* handle, const char* call) {
  return handle == nullptr || Live(reinterpret_cast<libusb_context*>(reinterpret_cast<Handle*>(handle)->context), call);
}

size_t FakeUsb::TransfersInFlight() const {
  Lock lock(m_mutex);
  return m_in_flight.size();
}

size_t FakeUsb::TransfersCancelled() const {
  Lock lock(m_mutex);
  return m_cancelled;
}

std::vector<libusb_transfer*> FakeUsb::InFlightTransfers() const {
  Lock lock(m_mutex);
  std::vector<libusb_transfer*> transfers;
  for (const InFlight& f : m_in_flight)
    transfers.push_back(f.transfer);
  return transfers;
}

// A cancelled transfer waiting for its event pass no longer counts, while one whose cancellation
// has stalled still does.
bool FakeUsb::InFlightOn(unsigned char endpoint) const {
  Lock lock(m_mutex);
  for (const InFlight& f : m_in_flight)
    if (f.transfer->endpoint == endpoint && !f.cancelled)
      return true;
  return false;
}

uint64_t FakeUsb::Submissions() const {
  Lock lock(m_mutex);
  return m_submissions;
}

// Serials start at 0, so n taken from Submissions() covers what was submitted up to then: after
// five submissions it is 5, and serials 0 to 4 lie before it.
bool FakeUsb::InFlightBefore(unsigned char endpoint, uint64_t n) const {
  Lock lock(m_mutex);
  for (const InFlight& f : m_in_flight)
    if (f.transfer->endpoint == endpoint && !f.cancelled && f.serial < n)
      return true;
  return false;
}

// Turns the held cancellations into real ones; the transfers end as cancelled at the next event
// pass.
void FakeUsb::EndStalledCancellations() {
  Lock lock(m_mutex);
  for (InFlight& f : m_in_flight)
    if (f.stalled)
      f.cancelled = true;
  Notify();
}

// A change made directly on a device's members wakes no event loop by itself, so it needs this
// call to be seen at once.
void FakeUsb::Kick() {
  Lock lock(m_mutex);
  Notify();
}

// A handle is gone when its device is unplugged, and stays gone after a replug: opened at
// generation 0, it no longer matches a device at generation 1.
bool FakeUsb::Gone(libusb_device_handle* handle) {
  auto* h = reinterpret_cast<Handle*>(handle);
  return !h->device->present || h->generation != h->device->generation;
}

// Returns the number of devices when the device is not on the bus, so the result must be compared
// with that count before it is used as an index.
size_t FakeUsb::PositionOf(const FakeUsbDevice& device) const {
  for (size_t i = 0; i < m_devices.size(); ++i)
    if (m_devices[i].get() == &device)
      return i;
  return m_devices.size();
}

// Compares addresses without following dev, so an unknown pointer gives null. Unplugged devices
// are searched too, because a list taken before the unplugging may still name them.
FakeUsbDevice* FakeUsb::Find(libusb_device* dev) {
  auto* d = reinterpret_cast<FakeUsbDevice*>(dev);
  for (auto& p : m_devices)
    if (p.get() == d)
      return d;
  for (auto* p : m_unplugged)
    if (p == d)
      return d;
  return nullptr;
}

int FakeUsb::Init(libusb_context** ctx) {
  Lock lock(m_mutex);
  if (init_fails) {
    *ctx = nullptr;
    return LIBUSB_ERROR_OTHER;
  }
  ++m_contexts;
  // Contexts are kept for the life of the fake, so no new one can take the address of an exited
  // one and hide a late use.
  m_context_objects.push_back(std::make_unique<Context>());
  *ctx = reinterpret_cast<libusb_context*>(m_context_objects.back().get());
  return 0;
}

void FakeUsb::Exit(libusb_context* ctx) {
  Lock lock(m_mutex);
  if (!ctx)
    std::abort(); // the real library would use its default context
  if (!Live(ctx, "libusb_exit"))
    return;
  --m_contexts;
  reinterpret_cast<Context*>(ctx)->exited = true;
}

ssize_t FakeUsb::GetDeviceList(libusb_context* ctx, libusb_device*** list) {
  Lock lock(m_mutex);
  if (!ctx || list_fails)
    return LIBUSB_ERROR_NO_MEM;
  if (!Live(ctx, "libusb_get_device_list"))
    return LIBUSB_ERROR_INVALID_PARAM;
  // One entry more than there are devices, for the null that ends the list; the returned count
  // leaves it out.
  auto** l = new libusb_device*[m_devices.size() + 1];
  for (size_t i = 0; i < m_devices.size(); ++i) {
    l[i] = reinterpret_cast<libusb_device*>(m_devices[i].get());
    // libusb_open takes no context, so the context that last listed a device is noted here for
    // Open to give to the handle.
    m_listed_in[m_devices[i].get()] = reinterpret_cast<Context*>(ctx);
  }
  l[m_devices.size()] = nullptr;
  *list = l;
  return ssize_t(m_devices.size());
}

// The flag asking to drop device references is ignored, as the devices belong to the bus and are
// not counted.
void FakeUsb::FreeDeviceList(libusb_device** list, int) { delete[] list; }

int FakeUsb::GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* desc) {
  Lock lock(m_mutex);
  FakeUsbDevice* d = Find(dev);
  if (!d || d->descriptor_fails)
    return LIBUSB_ERROR_IO;
  *desc = d->descriptor;
  return 0;
}

uint8_t FakeUsb::GetBusNumber(libusb_device* dev) {
  Lock lock(m_mutex);
  FakeUsbDevice* d = Find(dev);
  return d ? d->bus : 0;
}

uint8_t FakeUsb::GetDeviceAddress(libusb_device* dev) {
  Lock lock(m_mutex);
  FakeUsbDevice* d = Find(dev);
  return d ? d->address : 0;
}

int FakeUsb::Open(libusb_device* dev, libusb_device_handle** handle) {
  Lock lock(m_mutex);
  FakeUsbDevice* d = Find(dev);
  if (!d)
    return LIBUSB_ERROR_NO_DEVICE;
  if (d->open_fails)
    return LIBUSB_ERROR_ACCESS;
  auto listed = m_listed_in.find(d);
  // A device that was not listed gives a null context; Live accepts it, and an event loop of any
  // context serves its transfers.
  Context* context = listed == m_listed_in.end() ? nullptr : listed->second;
  if (!Live(reinterpret_cast<libusb_context*>(context), "libusb_open"))
    return LIBUSB_ERROR_NO_DEVICE;
  ++d->opens;
  // The handle takes the device's generation as it is now, which Gone compares later. Handle
  // objects outlive Close, so a second close can be detected.
  m_handle_objects.push_back(std::make_unique<Handle>(Handle{d, d->generation, context}));
  *handle = reinterpret_cast<libusb_device_handle*>(m_handle_objects.back().get());
  return 0;
}

void FakeUsb::Close(libusb_device_handle* handle) {
  Lock lock(m_mutex);
  auto* h = reinterpret_cast<Handle*>(handle);
  if (h->closed) {
    ADD_FAILURE() << "libusb_close of a closed handle";
    return;
  }
  // A cancelled transfer still counts as in flight until an event pass has ended it, so cancelling
  // and closing without handling events in between is counted here.
  if (std::any_of(m_in_flight.begin(), m_in_flight.end(),
                  [handle](const InFlight& f) { return f.transfer->dev_handle == handle; }))
    ++m_closed_under_transfers;
  // Closing drops the claim if this handle held it; a claim held through another handle stays.
  if (Live(handle, "libusb_close")) {
    ++h->device->closes;
    if (h->claimed)
      h->device->claimed = false;
  }
  h->closed = true;
}

int FakeUsb::ClosedUnderTransfers() const {
  Lock lock(m_mutex);
  return m_closed_under_transfers;
}

// The claim belongs to one handle at a time. Another handle gets busy until it is released or
// closed, while the holder may claim again.
int FakeUsb::ClaimInterface(libusb_device_handle* handle, int) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_claim_interface"))
    return LIBUSB_ERROR_NO_DEVICE;
  auto* h = reinterpret_cast<Handle*>(handle);
  auto* d = h->device;
  if (d->claim_fails || (d->claimed && !h->claimed))
    return LIBUSB_ERROR_BUSY;
  d->claimed = h->claimed = true;
  return 0;
}

// Without a claim of its own the call still returns 0 and does not touch another handle's claim.
int FakeUsb::ReleaseInterface(libusb_device_handle* handle, int) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_release_interface"))
    return LIBUSB_ERROR_NO_DEVICE;
  auto* h = reinterpret_cast<Handle*>(handle);
  if (h->claimed)
    h->device->claimed = h->claimed = false;
  return 0;
}

int FakeUsb::SetConfiguration(libusb_device_handle*, int) { return 0; }
int FakeUsb::SetAutoDetachKernelDriver(libusb_device_handle*, int) { return 0; }

// The reset is only counted: the device keeps its address and generation, so handles stay usable.
int FakeUsb::ResetDevice(libusb_device_handle* handle) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_reset_device"))
    return LIBUSB_ERROR_NO_DEVICE;
  ++reinterpret_cast<Handle*>(handle)->device->resets;
  return 0;
}

int FakeUsb::ClearHalt(libusb_device_handle* handle, unsigned char endpoint) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_clear_halt"))
    return LIBUSB_ERROR_NO_DEVICE;
  reinterpret_cast<Handle*>(handle)->device->cleared_halts.push_back(endpoint);
  return 0;
}

int FakeUsb::ControlTransfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
                             uint16_t index, unsigned char* data, uint16_t length, unsigned int) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_control_transfer") || Gone(handle))
    return LIBUSB_ERROR_NO_DEVICE;
  // The device's answer goes back as it is, a byte count or a negative libusb error.
  const int n = reinterpret_cast<Handle*>(handle)->device->Control(request_type, request, value, index, data, length);
  AfterSyncTransfer();
  return n;
}

void FakeUsb::AfterSyncTransfer() {
  // What the device was told may give a transfer in flight its data: the
  // event loops look again, as libusb's wake on that transfer's completion.
  if (!m_in_flight.empty())
    Notify();
}

// The device is asked once and the time-out argument is not used: when it has no data, the
// time-out error comes back immediately, without waiting.
int FakeUsb::BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                          int* transferred, unsigned int) {
  Lock lock(m_mutex);
  if (!Live(handle, "libusb_bulk_transfer") || Gone(handle)) {
    if (transferred)
      *transferred = 0;
    return LIBUSB_ERROR_NO_DEVICE;
  }
  FakeUsbDevice* d = reinterpret_cast<Handle*>(handle)->device;
  // The device returns a count or an error in one number; libusb wants them apart, the count in
  // transferred and 0 or the error as the result.
  int n = (endpoint & 0x80) ? d->BulkIn(endpoint, data, length) : d->BulkOut(endpoint, data, length);
  if (transferred)
    *transferred = n > 0 ? n : 0;
  AfterSyncTransfer();
  return n < 0 ? n : 0;
}

// The isochronous packet descriptors lie directly behind the transfer in one block. The block is
// zeroed and comes from calloc, so it must be released with free and not with delete.
libusb_transfer* FakeUsb::AllocTransfer(int iso_packets) {
  size_t size = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) * size_t(std::max(0, iso_packets));
  return static_cast<libusb_transfer*>(calloc(1, size));
}

void FakeUsb::FreeTransfer(libusb_transfer* transfer) {
  Lock lock(m_mutex);
  for (const InFlight& f : m_in_flight)
    if (f.transfer == transfer)
      std::abort(); // libusb forbids freeing a transfer in flight
  free(transfer);
}

// Checks the transfer and queues it without moving data; that happens in the event loop, so a
// callback does not run from inside a submission.
int FakeUsb::SubmitTransfer(libusb_transfer* transfer) {
  Lock lock(m_mutex);
  auto* d = transfer->dev_handle ? reinterpret_cast<Handle*>(transfer->dev_handle)->device : nullptr;
  if (!Live(transfer->dev_handle, "libusb_submit_transfer"))
    return LIBUSB_ERROR_NO_DEVICE;
  if (d && Gone(transfer->dev_handle))
    return LIBUSB_ERROR_NO_DEVICE;
  if (!d || d->submit_fails)
    return LIBUSB_ERROR_IO;
  for (const InFlight& f : m_in_flight)
    if (f.transfer == transfer)
      return LIBUSB_ERROR_BUSY;
  if (!InBufferFits(transfer)) {
    ADD_FAILURE() << "bulk-in of " << transfer->length << " bytes on endpoint 0x" << std::hex
                  << unsigned(transfer->endpoint) << " into a buffer that cannot take it";
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  // The deadline is an absolute time in nanoseconds, and 0 stands for none: a time-out of 100 ms
  // ends at now plus 100000000. With timeouts_lost set, the transfer waits until data, a
  // cancellation or the loss of its device.
  uint64_t deadline =
      transfer->timeout && !timeouts_lost ? zyn::clock().NowNs() + uint64_t(transfer->timeout) * 1000000ull : 0;
  m_in_flight.push_back({transfer, deadline, false, false, m_submissions++});
  Notify();
  return 0;
}

// Marks the transfer and leaves its end, with the callback, to the next event pass. A second
// cancellation of a marked transfer finds nothing.
int FakeUsb::CancelTransfer(libusb_transfer* transfer) {
  Lock lock(m_mutex);
  for (InFlight& f : m_in_flight)
    if (f.transfer == transfer && !f.cancelled) {
      if (cancel_stalls) {
        // The caller is told the cancellation was accepted, but the transfer stays in flight.
        // Clearing the deadline keeps a time-out from ending it before EndStalledCancellations.
        f.stalled = true;
        f.deadline_ns = 0;
        return 0;
      }
      f.cancelled = true;
      Notify();
      return 0;
    }
  return LIBUSB_ERROR_NOT_FOUND;
}

// The counter goes up before the waiters are woken, because a simulated wait decides by comparing
// it with the value it saw earlier.
void FakeUsb::Notify() {
  m_changes.fetch_add(1);
  m_wake.notify_all();
  if (SimClock* sim = SimClock::Current())
    sim->Woke(this);
}

void FakeUsb::WaitForAChange(Lock& lock, uint64_t us) {
  SimClock* sim = SimClock::Current();
  if (!sim) {
    // At most 1 ms at a time, so that on real time a device's new data is found soon even if
    // nothing called Notify.
    m_wake.wait_for(lock, std::chrono::microseconds(std::min<uint64_t>(us, 1000)));
    return;
  }
  // On simulated time the wait is one for an event of the bus: a change,
  // the next transfer's time-out or the poll's own end.
  const uint64_t seen = m_changes.load();
  // From microseconds to nanoseconds: a poll of 1000 us ends 1000000 ns from now unless a transfer
  // in flight has an earlier event.
  uint64_t deadline = sim->NowNs() + us * 1000ull;
  for (const InFlight& f : m_in_flight) {
    if (f.deadline_ns != 0 && !f.cancelled)
      deadline = std::min(deadline, f.deadline_ns);
    // Data that arrives from the bus is an event of its own; without it simulated time could jump
    // past the moment when the transfer completes.
    if (f.on_bus_until_ns > sim->NowNs() && !f.cancelled)
      deadline = std::min(deadline, f.on_bus_until_ns);
  }
  // The other threads need the mutex to make the awaited change. A change made between this unlock
  // and the wait is not lost, as the count was read under the lock. The mutex is recursive, so the
  // thread must hold it once only, or the unlock would not free it.
  lock.unlock();
  sim->WaitFor(this, [&] { return m_changes.load() != seen || m_interrupted.load(); }, deadline);
  lock.lock();
}

// The flag stays set when no loop is waiting, and the next event pass then skips its wait.
void FakeUsb::InterruptEventHandler(libusb_context*) {
  Lock lock(m_mutex);
  m_interrupted = true;
  Notify();
}

// The flag is cleared before simulated waiters are woken, since they test it again on waking.
// Real-time waiters find it by polling.
void FakeUsb::EndEventsStall() {
  events_stall = false;
  if (SimClock* sim = SimClock::Current())
    sim->Woke(&events_stall);
}

// One pass of the event loop: complete what can end now; if nothing can, wait once and look again;
// then run the callbacks. It may return without having completed anything.
int FakeUsb::HandleEventsTimeout(libusb_context* ctx, struct timeval* tv) {
  if (events_stall.load()) {
    // Shows a test that the loop has really stopped. The wait is made before the mutex is taken,
    // so the rest of the bus keeps working meanwhile.
    events_stalled = true;
    if (SimClock* sim = SimClock::Current())
      sim->WaitFor(&events_stall, [this] { return !events_stall.load(); });
    else
      WaitUntil([this] { return !events_stall.load(); });
  }

  // Finished transfers are gathered under the lock and their callbacks run after it, so a callback
  // that submits, cancels or waits for another thread does not hold up the bus.
  std::vector<libusb_transfer*> done;
  {
    Lock lock(m_mutex);
    if (!Live(ctx, "libusb_handle_events_timeout")) {
      WaitForAChange(lock, 1000); // as a poll that fails would not spin
      return LIBUSB_ERROR_INVALID_PARAM;
    }
    // A context's events are its own handles' transfers.
    auto other_context = [ctx](const libusb_transfer* t) {
      // A transfer without a known context is served by whichever loop comes first, and so is
      // everything when the loop runs on the null context.
      const Context* c = t->dev_handle ? reinterpret_cast<Handle*>(t->dev_handle)->context : nullptr;
      return ctx != nullptr && c != nullptr && c != reinterpret_cast<Context*>(ctx);
    };
    // Goes through the transfers in the order of submission, which is also the order of their
    // callbacks.
    auto collect = [&] {
      uint64_t now = zyn::clock().NowNs();
      // An IN endpoint serves its transfers in order: one that waits holds
      // back those behind it.
      std::vector<std::pair<const FakeUsbDevice*, unsigned char>> waiting;
      auto waits = [&](const FakeUsbDevice* d, unsigned char endpoint) {
        return std::find(waiting.begin(), waiting.end(), std::make_pair(d, endpoint)) != waiting.end();
      };
      for (auto it = m_in_flight.begin(); it != m_in_flight.end();) {
        libusb_transfer* t = it->transfer;
        // Whatever ends a transfer, it keeps the bytes it received.
        t->actual_length = it->received;
        if (it->cancelled) { // its handle may be closed by now
          t->status = LIBUSB_TRANSFER_CANCELLED;
          ++m_cancelled;
        } else if (reinterpret_cast<Handle*>(t->dev_handle)->closed) {
          // libusb would end it on its freed handle.
          ADD_FAILURE() << "a transfer on endpoint 0x" << std::hex << unsigned(t->endpoint)
                        << " ended after its handle was closed";
          t->status = LIBUSB_TRANSFER_NO_DEVICE;
        } else if (other_context(t)) {
          ++it;
          continue;
        } else if (Gone(t->dev_handle)) {
          t->status = LIBUSB_TRANSFER_NO_DEVICE;
        } else {
          FakeUsbDevice* d = reinterpret_cast<Handle*>(t->dev_handle)->device;
          const bool in = (t->endpoint & 0x80) != 0;
          // The bytes are already in the buffer but still travelling in simulated time, so the
          // transfer cannot end and holds its endpoint.
          if (in && now < it->on_bus_until_ns) {
            waiting.emplace_back(d, t->endpoint);
            ++it;
            continue;
          }
          // Stays as it is when the transfer is behind another on its endpoint or has no bus time
          // left, and then means "wait on" or, past the deadline, "timed out".
          int n = LIBUSB_ERROR_TIMEOUT;
          // The last bytes were taken in an earlier pass and have now crossed the bus. The
          // transfer completes without asking the device again, which would take data meant for
          // the next one.
          if (it->ends_off_bus)
            n = 0;
          else if (!in)
            n = d->BulkOut(t->endpoint, t->buffer, t->length);
          else if (!waits(d, t->endpoint)) {
            // What the bus cannot carry before the time-out stays with the device.
            const int room = t->length - it->received;
            // Past the deadline nothing is left, so a board with a packet time sends no more,
            // while a FakeUsb2Board without one is still asked a last time.
            const uint64_t left_ns = it->deadline_ns > now ? it->deadline_ns - now : 0;
            const int fits = it->deadline_ns == 0 ? room : d->BusFits(t->endpoint, left_ns, room);
            // A transfer of length zero has no room from the start, yet the device must be asked
            // or it could not complete.
            if (fits > 0 || room == 0)
              n = d->BulkIn(t->endpoint, t->buffer + it->received, fits);
          }
          if (n >= 0 && in) {
            it->received += n;
            t->actual_length = it->received;
            // The transfer goes on while it has room, the last read brought something and the
            // device says that more belongs to it.
            const bool goes_on = it->received < t->length && n > 0 && d->TransferGoesOn(t->endpoint);
            // Bytes that need bus time delay the transfer even when they fill it: 1024 bytes in
            // packets of 512 at 300 ns hold it for 600 ns, and a later pass ends it.
            if (const uint64_t bus_ns = d->BusNs(t->endpoint, n); bus_ns > 0) {
              it->on_bus_until_ns = now + bus_ns;
              it->ends_off_bus = !goes_on;
              waiting.emplace_back(d, t->endpoint);
              ++it;
              continue;
            }
            if (goes_on)
              n = LIBUSB_ERROR_TIMEOUT; // the rest is still to come
          }
          // For an IN transfer actual_length already holds the sum of all parts, and n is the last
          // part only, so n is stored for OUT alone.
          if (n >= 0) {
            t->status = LIBUSB_TRANSFER_COMPLETED;
            if (!in)
              t->actual_length = n;
          } else if (n == LIBUSB_ERROR_TIMEOUT && (it->deadline_ns == 0 || now < it->deadline_ns)) {
            // Keeps later transfers on this endpoint from overtaking this one within the pass.
            if (in)
              waiting.emplace_back(d, t->endpoint);
            ++it;
            continue;
          } else {
            // A transfer that times out after a part has arrived still reports that part in
            // actual_length.
            t->status = n == LIBUSB_ERROR_TIMEOUT ? LIBUSB_TRANSFER_TIMED_OUT : LIBUSB_TRANSFER_ERROR;
          }
        }
        done.push_back(t);
        it = m_in_flight.erase(it);
      }
    };
    collect();
    if (done.empty()) {
      // Nothing to complete: wait up to the poll's time-out for a
      // submission, a cancellation or new data, as libusb waits on its
      // descriptors.
      long us = tv ? long(tv->tv_sec) * 1000000 + tv->tv_usec : 1000;
      // An interruption from before this call is used up here in place of the wait, so it is not
      // missed.
      if (!m_interrupted.exchange(false)) {
        WaitForAChange(lock, uint64_t(std::max(us, 0L)));
        // One that arrived during the wait has done its work and must not cut the next wait short.
        m_interrupted = false;
      }
      collect();
    }
  }
  for (libusb_transfer* t : done) {
    // Read before the callback, which may free the transfer itself when the flag is not set.
    bool free_it = t->flags & LIBUSB_TRANSFER_FREE_TRANSFER;
    if (t->callback)
      t->callback(t);
    if (free_it)
      free(t);
  }
  return 0;
}

// --- udev ------------------------------------------------------------------------

struct udev* FakeUsb::UdevNew() {
  Lock lock(m_mutex);
  if (udev_fails)
    return nullptr;
  // Each udev object handed out adds one and each release takes one away, so a count back at its
  // start means that the caller released them all.
  ++udev_objects;
  // The int has no meaning of its own; it gives the caller a distinct pointer, and UdevUnref
  // deletes it as the same type.
  return reinterpret_cast<struct udev*>(new int(0));
}

void FakeUsb::UdevUnref(struct udev* udev) {
  Lock lock(m_mutex);
  --udev_objects;
  delete reinterpret_cast<int*>(udev);
}

udev_monitor* FakeUsb::MonitorNewFromNetlink(struct udev*, const char*) {
  Lock lock(m_mutex);
  auto* m = new Monitor;
  // A pipe gives the caller a real descriptor that can be polled, as a netlink monitor would.
  if (pipe(m->fds) != 0) {
    delete m;
    return nullptr;
  }
  m_monitors.push_back(m);
  ++udev_objects;
  return reinterpret_cast<udev_monitor*>(m);
}

int FakeUsb::MonitorFilterAddMatchSubsystemDevtype(udev_monitor*, const char*, const char*) { return 0; }
int FakeUsb::MonitorEnableReceiving(udev_monitor*) { return 0; }

int FakeUsb::MonitorGetFd(udev_monitor* monitor) { return reinterpret_cast<Monitor*>(monitor)->fds[0]; }

void FakeUsb::InjectUdevEvent(const std::string& action) {
  Lock lock(m_mutex);
  for (Monitor* m : m_monitors) {
    // Each monitor gets one queued action and one byte in its pipe. The byte makes the descriptor
    // readable and the queue holds what happened.
    m_events.push_back(action);
    char b = 1;
    // If the byte could not be written the action is taken back, or the queue would hold an event
    // that no descriptor announces.
    if (write(m->fds[1], &b, 1) != 1)
      m_events.pop_back();
  }
}

udev_device* FakeUsb::MonitorReceiveDevice(udev_monitor* monitor) {
  Lock lock(m_mutex);
  char b;
  // The queue is looked at first, because reading an empty pipe would block while the mutex is
  // held.
  if (m_events.empty() || read(reinterpret_cast<Monitor*>(monitor)->fds[0], &b, 1) != 1)
    return nullptr;
  auto* d = new UdevDevice;
  d->action = m_events.front();
  m_events.pop_front();
  ++udev_objects;
  return reinterpret_cast<udev_device*>(d);
}

void FakeUsb::MonitorUnref(udev_monitor* monitor) {
  Lock lock(m_mutex);
  auto* m = reinterpret_cast<Monitor*>(monitor);
  // Removed from the list before it is deleted, so neither InjectUdevEvent nor the destructor
  // touches it again.
  m_monitors.erase(std::remove(m_monitors.begin(), m_monitors.end(), m), m_monitors.end());
  close(m->fds[0]);
  close(m->fds[1]);
  delete m;
  --udev_objects;
}

std::map<std::string, std::string> FakeUsb::PropertiesOf(const FakeUsbDevice& d) const {
  char bus[8], dev[8];
  // udev writes these numbers with three digits, and the filters compare text: bus 1 has to read
  // "001" to match.
  snprintf(bus, sizeof bus, "%03u", d.bus);
  snprintf(dev, sizeof dev, "%03u", d.address);
  return {{"BUSNUM", bus}, {"DEVNUM", dev}, {"DEVPATH", d.devpath}};
}

udev_enumerate* FakeUsb::EnumerateNew(struct udev*) {
  Lock lock(m_mutex);
  ++udev_objects;
  return reinterpret_cast<udev_enumerate*>(new Enumerate);
}

int FakeUsb::EnumerateAddMatchSubsystem(udev_enumerate*, const char*) { return 0; }

int FakeUsb::EnumerateAddMatchProperty(udev_enumerate* enumerate, const char* property, const char* value) {
  // A second value for the same property replaces the first.
  reinterpret_cast<Enumerate*>(enumerate)->match[property] = value;
  return 0;
}

int FakeUsb::EnumerateScanDevices(udev_enumerate* enumerate) {
  Lock lock(m_mutex);
  auto* e = reinterpret_cast<Enumerate*>(enumerate);
  // A new scan starts afresh, which ends the life of the entries from an earlier one.
  e->entries.clear();
  for (auto& d : m_devices) {
    auto props = PropertiesOf(*d);
    // A device must match every stored property, so an empty filter lets all of them through. The
    // count comes first because operator[] would insert a missing property as an empty string.
    bool match = std::all_of(e->match.begin(), e->match.end(),
                             [&](const auto& m) { return props.count(m.first) && props[m.first] == m.second; });
    if (!match)
      continue;
    auto entry = std::make_unique<Entry>();
    entry->name = "/sys" + d->devpath;
    // The entries are linked by plain pointers, which stay valid as the list grows because each
    // entry has its own allocation.
    if (!e->entries.empty())
      e->entries.back()->next = entry.get();
    e->entries.push_back(std::move(entry));
  }
  return 0;
}

udev_list_entry* FakeUsb::EnumerateGetListEntry(udev_enumerate* enumerate) {
  auto* e = reinterpret_cast<Enumerate*>(enumerate);
  return e->entries.empty() ? nullptr : reinterpret_cast<udev_list_entry*>(e->entries.front().get());
}

void FakeUsb::EnumerateUnref(udev_enumerate* enumerate) {
  Lock lock(m_mutex);
  --udev_objects;
  delete reinterpret_cast<Enumerate*>(enumerate);
}

// The text belongs to the entry and lasts until the enumeration is scanned again or released.
const char* FakeUsb::ListEntryGetName(udev_list_entry* entry) { return reinterpret_cast<Entry*>(entry)->name.c_str(); }

udev_list_entry* FakeUsb::ListEntryGetNext(udev_list_entry* entry) {
  return reinterpret_cast<udev_list_entry*>(reinterpret_cast<Entry*>(entry)->next);
}

udev_device* FakeUsb::DeviceNewFromSyspath(struct udev*, const char* syspath) {
  Lock lock(m_mutex);
  for (auto& d : m_devices)
    if ("/sys" + d->devpath == syspath) {
      auto* u = new UdevDevice;
      // A copy of the properties at this moment: a later replug under another address does not
      // change it.
      u->properties = PropertiesOf(*d);
      ++udev_objects;
      return reinterpret_cast<udev_device*>(u);
    }
  return nullptr;
}

const char* FakeUsb::DeviceGetPropertyValue(udev_device* device, const char* key) {
  auto* u = reinterpret_cast<UdevDevice*>(device);
  auto it = u->properties.find(key);
  return it == u->properties.end() ? nullptr : it->second.c_str();
}

const char* FakeUsb::DeviceGetAction(udev_device* device) {
  auto* u = reinterpret_cast<UdevDevice*>(device);
  // A device found by its path has no action, as it did not come from a monitor event, and null
  // says so.
  return u->action.empty() ? nullptr : u->action.c_str();
}

void FakeUsb::DeviceUnref(udev_device* device) {
  Lock lock(m_mutex);
  --udev_objects;
  delete reinterpret_cast<UdevDevice*>(device);
}

} // namespace zyntest

namespace zyntest {

// --- USB 3 bridge -----------------------------------------------------------------

namespace {
BoardProfile Usb3Profile(uint16_t vendor, unsigned int product_id, uint8_t bus, uint8_t address) {
  BoardProfile p;
  p.product_id = product_id;
  p.transport = BoardTransport::kUsb3;
  p.vendor_id = vendor;
  p.bus = bus;
  p.address = address;
  p.dma_engine = 0;
  return p;
}
} // namespace

FakeUsb3Bridge::FakeUsb3Bridge(uint16_t vendor, unsigned int product_id, uint8_t bus_number, uint8_t device_address)
    : FakeUsb3Bridge(Usb3Profile(vendor, product_id, bus_number, device_address)) {}

FakeUsb3Bridge::FakeUsb3Bridge(const BoardProfile& profile) : FakeUsbDevice(profile), board(profile) {
  // The product number sits in the upper half of this register: product 0x32 reads as 0x00320000.
  usb_config[0x84] = profile.product_id << 16;
  usb_config[0x90] = 1 << 8; // USB 3 link
  index_registers[0x62] = 1024;
  pcie_config[0x78] = (1u << 20) | (1u << 29) | (2u << 16); // x1, trained, active, Gen 2
  board.OnWrite(0x54, [this](uint32_t, uint32_t, uint32_t& v) {
    // The abort bit is handled before the start bit, so a write with both drops the old transfers
    // and then queues the new one.
    if (v & 2) {
      ready.clear(); // an abort ends the transfers the engine was asked for
      m_part_sent = false;
    }
    if (v & 1) {
      ++dma_starts;
      // Register 0x50 holds the size in units of 128 bytes, 8 meaning 1024, and is read at the
      // moment of the start, so the host must write it first.
      ready.push_back(board.Peek(0x50) * 128);
    }
    v &= ~3u; // the engine is ready again at once; an abort ends at once
  });
  if (board.Processor()) {
    // A reboot of the processor takes the link down. It comes back through the read of
    // configuration register 0x78 in BulkOut.
    board.Processor()->on_reboot.push_back([this] { link_down = true; });
    // Register 0 takes the engine's reset strobes and keeps reading the DMA
    // information (read again at a reconnection).
    board.OnWrite(0, [](uint32_t, uint32_t old_value, uint32_t& v) { v = old_value; });
  }
}

// Takes the bridge's command packets. Endpoint 0x0D reaches the bridge's own registers and 0x0E
// the board behind it. In both, an operation with bit 0x80 set is a read, whose answer is queued
// for the matching IN endpoint, 0x8D or 0x8E.
int FakeUsb3Bridge::BulkOut(unsigned char endpoint, const unsigned char* data, int length) {
  auto word = [data](int i) {
    uint32_t w;
    std::memcpy(&w, data + 4 * i, 4);
    return w;
  };
  if (endpoint == 0x0D && (length == 8 || length == 4)) {
    // A bridge packet is a 16-bit operation, a 16-bit address and, for a write, a 32-bit value; a
    // packet of 4 bytes has no value, and 0 is used.
    uint16_t op, address;
    std::memcpy(&op, data, 2);
    std::memcpy(&address, data + 2, 2);
    uint32_t value = length == 8 ? word(1) : 0;
    uint32_t reply = 0;
    bool read = false;
    switch (op) {
    case 0x5F:
      usb_config[address] = value;
      break;
    case 0xDF:
      // Registers 0x30 and 0x34 form an index and data pair: after 0x62 is written to 0x30,
      // reading 0x34 gives index register 0x62, which starts at 1024.
      reply = address == 0x34 ? index_registers[usb_config[0x30]] : usb_config[address];
      read = true;
      break;
    case 0x4F:
      pcie_config[address] = value;
      break;
    case 0xCF:
      // With the link down this read fails reconnect_failures times and then brings it back. With
      // 2 failures set, the third read succeeds and counts one re-enumeration.
      if (address == 0x78 && link_down) {
        if (reconnect_failures > 0) {
          --reconnect_failures;
          return LIBUSB_ERROR_PIPE;
        }
        link_down = false;
        ++reenumerations;
      }
      reply = pcie_config[address];
      read = true;
      break;
    case 0x6F:
      board.Write8051(address, value);
      break;
    case 0xEF:
      reply = board.Read8051(address);
      read = true;
      break;
    default:
      return LIBUSB_ERROR_PIPE;
    }
    // Replies are queued low byte first: 0x12345678 goes out as 78 56 34 12.
    if (read)
      for (int k = 0; k < 4; ++k)
        m_bridge_replies.push_back(uint8_t(reply >> (8 * k)));
    return length;
  }
  if (endpoint == 0x0E && length >= 8) {
    uint32_t header = word(0), address = word(1);
    // The top byte of the header is the word count and the low byte the operation: 0x100000CF
    // reads 16 words.
    uint32_t n = header >> 24, op = header & 0xFF;
    bool bar2 = address >= 0x20200000;
    // Board registers start at 0x20000000, so address 0x20000054 is register 0x54. From 0x20200000
    // on, the BAR 2 queues are used in place of registers.
    uint32_t reg = address - 0x20000000;
    if (op == 0x4F) {
      for (uint32_t i = 0; i < n && int(8 + 4 * i) < length + 1; ++i) {
        if (bar2)
          bar2_written.push_back(word(2 + int(i)));
        else
          board.Write(reg, 0, word(2 + int(i)));
      }
    } else if (op == 0xCF) {
      // The address does not advance, so a count of 16 reads the same register 16 times, as when a
      // FIFO is drained.
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        // BAR 2 reads take the words a test has queued, and give zeros once the queue is empty.
        if (bar2) {
          if (!bar2_to_read.empty())
            v = bar2_to_read.front(), bar2_to_read.pop_front();
        } else {
          if (board.ReadFails(reg))
            return LIBUSB_ERROR_IO;
          v = board.Read(reg);
        }
        for (int k = 0; k < 4; ++k)
          m_pcie_replies.push_back(uint8_t(v >> (8 * k)));
      }
    } else if (op == 0x6F) {
      config_packets.emplace_back(address, word(2));
    } else if (op == 0xEF) {
      // Answers one zero word, whatever the count in the header.
      for (int k = 0; k < 4; ++k)
        m_pcie_replies.push_back(0);
    } else {
      return LIBUSB_ERROR_PIPE;
    }
    return length;
  }
  return LIBUSB_ERROR_PIPE;
}

int FakeUsb3Bridge::BulkIn(unsigned char endpoint, unsigned char* data, int length) {
  std::deque<uint8_t>* q = endpoint == 0x8D ? &m_bridge_replies : endpoint == 0x8E ? &m_pcie_replies : nullptr;
  if (q) {
    // Replies come whole or not at all: a read for more bytes than are queued takes nothing and
    // times out.
    if (int(q->size()) < length)
      return LIBUSB_ERROR_TIMEOUT;
    for (int i = 0; i < length; ++i) {
      data[i] = q->front();
      q->pop_front();
    }
    return length;
  }
  if (endpoint == 0x82) {
    if (unsigned left = data_errors.load(); left > 0 && data_errors.compare_exchange_strong(left, left - 1))
      return LIBUSB_ERROR_IO;
    // With a buffer size set, the bridge stores data between the engine and the USB side; without
    // one, each read takes straight from the engine's current transfer.
    if (buffer_size > 0)
      return BufferedIn(data, length);
    if (hold || ready.empty() || (data_ready && !data_ready()))
      return NothingToSend();
    // A read does not reach past the engine's current transfer: with 4096 bytes asked of the
    // engine, a read of 16384 gets at most 4096.
    const int want = std::min<int>(length, int(ready.front()));
    int n = want;
    if (fill)
      n = int(std::min(fill(data, size_t(want)), size_t(want)));
    else
      std::memset(data, data_counter++, size_t(n));
    if (n == 0)
      return NothingToSend();
    // The engine's transfer ends with the USB transfer's, whole or at a
    // time-out; a part leaves the rest to come.
    m_part_sent = n < want;
    // When 4096 bytes were wanted and the source gave 1000, 3096 remain for the next read. A read
    // that was filled completely removes the engine's transfer, even if that one was longer.
    if (m_part_sent)
      ready.front() -= uint32_t(n);
    else
      ready.pop_front();
    return n;
  }
  return LIBUSB_ERROR_PIPE;
}

// Nothing to send now: the transfer waits, unless the link fails on a part
// already sent.
int FakeUsb3Bridge::NothingToSend() {
  // An error is used up only when part of a transfer has gone out; before that the counter is left
  // as it is and the read just times out.
  unsigned left = part_errors.load();
  if (m_part_sent && left > 0 && part_errors.compare_exchange_strong(left, left - 1)) {
    m_part_sent = false;
    return LIBUSB_ERROR_IO;
  }
  return LIBUSB_ERROR_TIMEOUT;
}

int FakeUsb3Bridge::BufferedIn(unsigned char* data, int length) {
  // The engine hands the bridge what the board sends for its transfers.
  std::vector<uint8_t> chunk;
  // The engine runs on ahead of the USB side until the buffer is full: 4096 bytes asked with a
  // buffer of 1024 store 1024 and leave 3072 in the queue. This goes on while the USB side is
  // stalled.
  while (!hold && !ready.empty() && buffered.size() < buffer_size && (!data_ready || data_ready())) {
    chunk.resize(std::min<size_t>(ready.front(), buffer_size - buffered.size()));
    size_t n = chunk.size();
    if (fill)
      n = std::min(fill(chunk.data(), chunk.size()), chunk.size());
    else
      std::memset(chunk.data(), data_counter++, n);
    // The source is dry for now, but what was buffered before still goes out below.
    if (n == 0)
      break;
    buffered.insert(buffered.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
    if (n < ready.front())
      ready.front() -= uint32_t(n);
    else
      ready.pop_front();
  }
  // A stall holds back the buffered bytes without losing them.
  if (usb_stalled || buffered.empty())
    return NothingToSend();
  const int n = std::min<int>(length, int(buffered.size()));
  std::copy(buffered.begin(), buffered.begin() + n, data);
  buffered.erase(buffered.begin(), buffered.begin() + n);
  // A transfer not yet full waits while the engine has more to come.
  m_part_sent = n < length && !ready.empty();
  return n;
}

// --- configuration manager ----------------------------------------------------------

namespace {
BoardProfile SystemManagerProfile(uint16_t vendor, uint8_t bus, uint8_t address) {
  BoardProfile p;
  p.product_id = 50;
  p.transport = BoardTransport::kSystemManager;
  p.vendor_id = vendor;
  p.bus = bus;
  p.address = address;
  return p;
}
} // namespace

FakeSystemManagerBoard::FakeSystemManagerBoard(uint16_t vendor, uint8_t bus_number, uint8_t device_address)
    : FakeSystemManagerBoard(SystemManagerProfile(vendor, bus_number, device_address)) {}

FakeSystemManagerBoard::FakeSystemManagerBoard(const BoardProfile& profile) : FakeUsbDevice(profile) {
  version_major = profile.system_manager_major;
  version_minor = profile.system_manager_minor;
  eeprom = profile.eeprom;
  // Both bounds belong to the sector, so the size is their difference plus one: 0x8000 to 0x87FF
  // makes 0x800.
  sectors = {{0x0000, 0x0FFF, 0x1000, "Motherboard"}, {0x8000, 0x87FF, 0x800, "Daughterboard"}};
}

int FakeSystemManagerBoard::BulkOut(unsigned char endpoint, const unsigned char* data, int length) {
  if (endpoint != 0x01)
    return LIBUSB_ERROR_PIPE;
  // An empty packet is counted and not passed on, since Frame needs at least its 6-byte header.
  if (length == 0) {
    ++zero_length_packets;
    return 0;
  }
  // A frame that is turned down looks to the host like a stalled endpoint.
  return Frame(data, size_t(length)) ? length : LIBUSB_ERROR_PIPE;
}

int FakeSystemManagerBoard::BulkIn(unsigned char endpoint, unsigned char* data, int length) {
  if (endpoint != 0x81)
    return LIBUSB_ERROR_PIPE;
  if (out.empty())
    return LIBUSB_ERROR_TIMEOUT;
  // A read takes what is there, up to its length, and leaves the rest queued: 6 bytes asked of 10
  // leave 4 for the next read.
  int n = std::min<int>(length, int(out.size()));
  for (int i = 0; i < n; ++i) {
    data[i] = out.front();
    out.pop_front();
  }
  return n;
}

} // namespace zyntest
