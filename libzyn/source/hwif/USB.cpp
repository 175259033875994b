#include "hwif/USB.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/TransferRing.h"
#include "hwif/TransportLog.h"
#include "hwif/TransportRow.h"
#include "hwif/VendorRequestFields.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr unsigned int kTimeoutMs = 1000;
constexpr unsigned int kDefaultBuffers = 8;
constexpr unsigned int kDefaultBufferSize = 0x20000;
constexpr unsigned int kRestartBegin = 135;
constexpr unsigned int kRestartEnd = 136;
constexpr unsigned int kMemBlockBegin = 193;
constexpr unsigned int kMemBlockEnd = 192;
// How long the close waits for a cancelled transfer to come back.
constexpr unsigned int kCancelWaitMs = 2000;
} // namespace

USB::USB(unsigned int product_id, int device_index) : HWIF(product_id), m_device_index(uint8_t(device_index)) {
  m_status_buffer.data = m_status_bytes.get();
  m_status_buffer.length = 4;
}

USB::USB(unsigned int product_id, int device_index, unsigned int usb_address) : USB(product_id, device_index) {
  m_check_address = true;
  m_usb_address = usb_address;
}

USB::~USB() {
  CancelPending(zyn::OwnCloseBound());
  DeleteEndpoints();
  delete m_adapter;
  FreeRing();
}

// Transfers a readout left queued may never be answered, and their time-out
// is libusb's to deliver: a close that waited for them could wait for ever.
// Each is waited for at most its own bound, all of them at most until the
// close's deadline.
bool USB::CancelPending(const zyn::Deadline& by) {
  bool given_up = false;
  if (m_data)
    for (unsigned int i = 0; i < m_nof_buffers; ++i) {
      if (m_ring[i].completion) {
        if (!m_data->CancelXfer(&m_ring[i], CancelBudgetMs(by), m_ring_data))
          given_up = true;
        else
          Dropped(m_ring[i].length);
      }
      m_ring[i].state = kFree;
    }
  if (m_status && m_status_buffer.completion &&
      !m_status->CancelXfer(&m_status_buffer, CancelBudgetMs(by), m_status_bytes))
    given_up = true;
  if (given_up)
    ZYN_HWIF_ERROR("Close: a cancelled transfer did not come back within %u ms; it keeps its buffer.\n", kCancelWaitMs);
  return !given_up;
}

// The ring stays as it is: each cancelled buffer is finished by its reader,
// or by the close's abort once the reads have left.
void USB::WakeTransfers() {
  if (m_data)
    m_data->CancelAll();
}

void USB::CreateEndpoints() {
  m_control = m_adapter->ControlEndPt();
  m_command = m_adapter->EndPointOf(kCommandEndpoint);
  m_data = m_adapter->EndPointOf(kDataEndpoint);
  m_data->CancelWhile(&m_cancelled);
  m_status = m_adapter->EndPointOf(kStatusEndpoint);
  m_status->SetXferSize(4);
  m_status->SetTimeOut(kTimeoutMs);
  m_command->SetXferSize(kCommandSize);
  m_command->SetTimeOut(kTimeoutMs);
  if (m_buffer_size) {
    m_data->SetXferSize(m_buffer_size);
    m_data->SetTimeOut(kTimeoutMs);
  }
}

void USB::DeleteEndpoints() {
  delete m_control;
  delete m_command;
  delete m_data;
  delete m_status;
  m_control = nullptr;
  m_command = m_data = m_status = nullptr;
}

// The list position alone may name another device by now (a board that
// re-enumerated, a device plugged in meanwhile): only a device that still
// is the listed board is opened, claimed and reset.
bool USB::IsListedBoard(unsigned char index, bool check_address) {
  if (!m_adapter->ReadDeviceDescriptor(index))
    return false;
  if (m_adapter->VendorID() != zyn::kUsbVendorId || m_adapter->ProductID() != m_product_id)
    return false;
  return !check_address || m_adapter->USBAddress() == m_usb_address;
}

int USB::Open() {
  if (!m_adapter)
    m_adapter = new LibUSBDeviceAdapter;
  if (!IsListedBoard(m_device_index, m_check_address))
    return 0;
  if (!m_adapter->Open(m_device_index))
    return 0;
  if (!m_adapter->Reset())
    return 0;
  CreateEndpoints();
  return 1;
}

int USB::ReConnect() {
  if (!m_adapter)
    return 0;
  // The board re-enumerates at a new address on the same port; whatever
  // sits there now must still be this board before it is claimed.
  unsigned char index = 0;
  if (!m_adapter->FindAgain(&index) || !IsListedBoard(index, false))
    return 0;
  int result = m_adapter->Open(index);
  if (!result)
    return result;
  m_device_index = index;
  m_usb_address = m_adapter->USBAddress();
  DeleteEndpoints();
  CreateEndpoints();
  if (m_dma_ready)
    return SetTransferBuffers(kDefaultBuffers, kDefaultBufferSize);
  return result;
}

unsigned int USB::Address() { return m_adapter ? m_adapter->USBAddress() : 0; }

int USB::HwVersion() { return m_adapter ? m_adapter->BcdDevice() : 0; }

int USB::SendBytes(const unsigned char* data, unsigned int length) {
  if (!m_command)
    return 0;
  std::memset(m_command_buffer, 0, sizeof m_command_buffer);
  std::memcpy(m_command_buffer, data, std::min(length, kCommandSize));
  USBBuffer b;
  b.data = m_command_buffer;
  b.length = kCommandSize;
  return m_command->DataXfer(&b) && b.length == kCommandSize ? 1 : 0;
}

int USB::SendCommand(unsigned char* packet) { return packet ? SendBytes(packet, packet[0]) : 0; }

int USB::SendCommand(unsigned char* data, unsigned int length) { return data ? SendBytes(data, length) : 0; }

int USB::ReceiveStatusInit() {
  if (!m_status)
    return 0;
  if (m_status_buffer.completion)
    m_status->FinishAsyncDataXfer(&m_status_buffer);
  m_status_buffer.length = 4;
  m_status->BeginAsyncDataXfer(&m_status_buffer);
  return 1;
}

int USB::ReceiveStatusFinish(unsigned int* status) {
  if (!m_status || !m_status_buffer.completion)
    return 0;
  m_status->WaitForXfer(&m_status_buffer, kTimeoutMs);
  int ok = m_status->FinishAsyncDataXfer(&m_status_buffer);
  if (!ok || m_status_buffer.length != 4)
    return 0;
  if (status)
    *status = uint32_t(m_status_buffer.data[0]) | uint32_t(m_status_buffer.data[1]) << 8 |
              uint32_t(m_status_buffer.data[2]) << 16 | uint32_t(m_status_buffer.data[3]) << 24;
  return 1;
}

int USB::VendorRequest(bool in, unsigned int request, unsigned int value, unsigned int index, long length, char* data) {
  if (!m_control)
    return 0;
  // A control transfer states its length in 16 bits.
  if (length < 0 || length > 0xFFFF) {
    ZYN_HWIF_ERROR("A control transfer of %ld bytes is refused: it carries at most %d bytes.\n", length, 0xFFFF);
    return 0;
  }
  if (!zyn::VendorRequestFits(m_logger, request, value, index))
    return 0;
  m_control->SetTarget(USB_TRANSFER_TARGET_DEVICE);
  m_control->SetReqType(USB_REQUEST_TYPE_VENDOR);
  m_control->SetReqCode((unsigned char)request);
  m_control->SetValue((unsigned short)value);
  m_control->SetIndex((unsigned short)index);
  USBBuffer b;
  b.data = reinterpret_cast<unsigned char*>(data);
  b.length = uint32_t(length);
  return in ? m_control->Read(&b) : m_control->Write(&b);
}

int USB::FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) {
  if (!data)
    return 0;
  return VendorRequest(true, request, value, index, length, data);
}

int USB::FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) {
  if (length > 0 && !data)
    return 0;
  return VendorRequest(false, request, value, index, length, data);
}

int USB::WriteMemBlock(unsigned int* data, unsigned int bytes) {
  if (!m_adapter)
    return 0;
  USBBulkEndPoint* memory = m_adapter->EndPointOf(kMemoryEndpoint);
  memory->SetXferSize(kCommandSize);
  memory->SetTimeOut(kTimeoutMs);
  const unsigned char begin[2] = {0x02, 0xC1}, end[2] = {0x02, 0xC0};
  int result = 0;
  if (FX2WriteRequest(kMemBlockBegin, 0, 0, 0, nullptr) && SendBytes(begin, 2)) {
    USBBuffer b;
    b.data = reinterpret_cast<unsigned char*>(data);
    b.length = bytes;
    int moved = memory->DataXfer(&b);
    int closed = SendBytes(end, 2);
    result = moved ? closed : 0;
  } else {
    SendBytes(end, 2);
  }
  delete memory;
  if (!FX2WriteRequest(kMemBlockEnd, 0, 0, 0, nullptr))
    return 0;
  return result;
}

int USB::ResetDevice(int type) {
  if (type == 1) {
    ReceiveDataAbort();
    Resync();
    return 1;
  }
  if (type == 16) {
    FX2WriteRequest(kRestartBegin, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(100);
    FX2WriteRequest(kRestartEnd, 0, 0, 0, nullptr);
    return 1;
  }
  return 0;
}

int USB::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (!logger)
    return 1;
  logger->LogMessageNoLevel("Communication interface: USB 2.0\n");
  logger->LogMessageNoLevel("Physical interface     : USB 2.0\n");
  return 1;
}

// --- data ring ---------------------------------------------------------------

int USB::SetupDMA() {
  m_dma_ready = SetTransferBuffers(kDefaultBuffers, kDefaultBufferSize) != 0;
  return m_dma_ready ? 1 : 0;
}

void USB::FreeRing() {
  // Nothing may stay in flight into the block that is about to go; what
  // those transfers received came from the board and no reader takes it.
  if (m_data)
    for (unsigned int i = 0; i < m_nof_buffers; ++i)
      if (m_ring[i].completion) {
        m_data->FinishAsyncDataXfer(&m_ring[i]);
        Dropped(m_ring[i].length);
      }
  m_ring.reset();
  m_ring_data.reset();
  m_nof_buffers = 0;
  m_buffer_size = 0;
}

int USB::SetTransferBuffers(unsigned int n, unsigned int size) {
  // The block is taken zeroed in one piece and handed to libusb whole, so
  // a ring the machine cannot hold is refused while the one in force stays.
  if (!zyn::RingFitsInMemory(m_logger, n, size, sizeof(USBBuffer)))
    return 0;
  FreeRing();
  m_ring.reset(new (std::nothrow) USBBuffer[n]);
  try {
    m_ring_data.reset(static_cast<unsigned char*>(std::calloc(n, size)), std::free);
  } catch (const std::bad_alloc&) { // the block is freed by its deleter
    m_ring_data.reset();
  }
  if (!m_ring || (!m_ring_data && size_t(n) * size != 0)) {
    // No ring: nothing may be sized or submitted by the figures asked for.
    FreeRing();
    return 0;
  }
  for (unsigned int i = 0; i < n; ++i)
    m_ring[i].data = m_ring_data.get() + size_t(i) * size;
  if (m_data) {
    m_data->SetXferSize(size);
    m_data->SetTimeOut(kTimeoutMs);
  }
  m_nof_buffers = n;
  m_buffer_size = size;
  return Resync();
}

int USB::Resync() {
  int result = m_data ? m_data->Abort() : 0;
  for (unsigned int i = 0; i < m_nof_buffers; ++i) {
    USBBuffer& b = m_ring[i];
    if (b.completion && m_data) {
      m_data->FinishAsyncDataXfer(&b);
      Dropped(b.length);
    }
    b.state = kFree;
    b.length = 0;
  }
  m_write_index = m_read_index = 0;
  m_queued = 0;
  return result;
}

void USB::SubmitQueued() {
  while (m_queued > 0 && m_ring[m_write_index].state == kFree) {
    --m_queued;
    USBBuffer& b = m_ring[m_write_index];
    b.state = kSubmitted;
    b.length = m_queued_bytes;
    m_data->BeginAsyncDataXfer(&b);
    Advance(m_write_index);
  }
}

int USB::ReceiveDataInit(int bytes, unsigned int nof_transfers) {
  if (nof_transfers == 0)
    return 1;
  // The count becomes each transfer's length: one that does not fit a
  // buffer of the ring would let the bus write past it.
  if (bytes < 0 || unsigned(bytes) > m_buffer_size || m_nof_buffers == 0 || !m_data)
    return 0;
  if (m_ring[m_read_index].state == kLent) {
    m_ring[m_read_index].state = kFree;
    Advance(m_read_index);
  }
  m_queued = nof_transfers;
  m_queued_bytes = uint32_t(bytes);
  SubmitQueued();
  return 1;
}

int USB::ReceiveDataFinish(int bytes, unsigned char** buffer) {
  // The transfer in flight ends within its own time-out, which the
  // transfer time-out does not set; after a cancel none waits again.
  if (m_nof_buffers == 0 || !m_data || RefusedByCancel())
    return 0;
  if (m_ring[m_read_index].state == kLent) {
    m_ring[m_read_index].state = kFree;
    Advance(m_read_index);
  }
  // The buffer given back takes the next transfer the start asked for.
  SubmitQueued();
  USBBuffer& b = m_ring[m_read_index];
  if (b.state != kSubmitted)
    return 0;
  m_data->WaitForXfer(&b, kTimeoutMs);
  int ok = m_data->FinishAsyncDataXfer(&b);
  b.state = kLent;
  if (buffer)
    *buffer = b.data;
  m_last_received = b.length;
  return ok && b.length == uint32_t(bytes) ? 1 : 0;
}

// A transfer that ended short still took what it received from the board.
int USB::ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) {
  m_last_received = 0;
  const int ok = ReceiveDataFinish(bytes, buffer);
  if (received != nullptr)
    *received = m_last_received;
  return ok;
}

// What a cancelled transfer is still waited for: its own bound, less once
// the close's deadline comes nearer, nothing once it passed.
unsigned int USB::CancelBudgetMs(const zyn::Deadline& by) { return by.Passed() ? 0 : by.ClipMs(kCancelWaitMs); }

int USB::ReceiveDataAbort(const zyn::Deadline& by) {
  if (m_nof_buffers == 0)
    return 1;
  // A closing device's abort does not wait for the board to answer what is
  // queued: what it has not sent into those transfers stays with it.
  if (TransfersCancelled()) {
    CancelPending(by);
    return Resync();
  }
  int result = 1;
  m_queued = 0;
  if (m_ring[m_read_index].state == kLent) {
    m_ring[m_read_index].state = kFree;
    Advance(m_read_index);
  }
  for (unsigned int i = 0; i < m_nof_buffers && m_ring[m_read_index].state != kFree; ++i) {
    USBBuffer& b = m_ring[m_read_index];
    if (b.state == kSubmitted && m_data) {
      // Each waits for its own time-out while the close's deadline leaves
      // that much; the rest are cancelled instead, and one that does not
      // come back keeps its memory.
      if (by.ClipMs(kTimeoutMs) < kTimeoutMs) {
        if (!m_data->CancelXfer(&b, CancelBudgetMs(by), m_ring_data)) {
          ZYN_HWIF_ERROR("ReceiveDataAbort: a data transfer did not come back by the deadline; its buffer stays "
                         "with it.\n");
          result = 0;
        } else {
          Dropped(b.length);
        }
      } else {
        // A transfer that came back short or failed has ended all the
        // same, which is all the abort asks of it.
        m_data->WaitForXfer(&b, kTimeoutMs);
        m_data->FinishAsyncDataXfer(&b);
        Dropped(b.length);
      }
    }
    b.state = kFree;
    Advance(m_read_index);
  }
  return result;
}

// Reads the endpoint until the board has no more: each read waits its own
// time-out, less once `by` comes nearer, and a board still sending at `by`
// fails the flush instead of holding it.
int USB::FlushBuffers(const zyn::Deadline& by) {
  if (m_nof_buffers == 0 || !m_data)
    return 1;
  int result = 1;
  for (;;) {
    if (by.Passed()) {
      ZYN_HWIF_ERROR("FlushBuffers: the board still sent data at the deadline.\n");
      result = 0;
      break;
    }
    m_data->SetTimeOut(by.ClipMs(kTimeoutMs));
    USBBuffer b;
    b.data = m_ring[0].data;
    b.length = m_buffer_size;
    if (!m_data->DataXfer(&b) || b.length != m_buffer_size)
      break;
  }
  m_data->SetTimeOut(kTimeoutMs);
  return result;
}

// The microcontroller keeps the packets the board handed its endpoint
// buffers until the host reads them, out of reach of a restart of the
// board's data path: with the ring emptied first, the endpoint is read
// until a read comes back short or empty. Each read waits kHeldDataReadMs
// at most, so buffers that hold nothing cost one short wait, and a board
// that still sends gives up at `by`.
int USB::DropHeldData(const zyn::Deadline& by) {
  if (!m_dma_ready || m_nof_buffers == 0 || m_buffer_size == 0 || !m_data)
    return 1;
  // A transfer still queued would take what the buffers hold into memory
  // that is not the drop's to read into.
  for (unsigned int i = 0; i < m_nof_buffers; ++i)
    if (m_ring[i].completion)
      return 0;
  int result = 1;
  for (;;) {
    const unsigned int ms = by.ClipMs(zyn::kHeldDataReadMs);
    m_data->SetTimeOut(ms);
    USBBuffer b;
    b.data = m_ring[0].data;
    b.length = m_buffer_size;
    const uint64_t start = zyn::clock().NowNs();
    const bool whole = m_data->DataXfer(&b) != 0;
    Dropped(b.length);
    // A read that the deadline cut short while bytes still came proves
    // nothing of what the buffers still hold.
    const bool cut =
        ms < zyn::kHeldDataReadMs && b.length > 0 && zyn::clock().NowNs() - start >= uint64_t(ms) * 1000000ull;
    if ((!whole || b.length != m_buffer_size) && !cut)
      break;
    if (by.Passed() || cut) {
      ZYN_HWIF_ERROR("DropHeldData: the board still sent data at the deadline.\n");
      result = 0;
      break;
    }
  }
  m_data->SetTimeOut(kTimeoutMs);
  return result;
}

// The buffers submitted and not yet handed out; 0 right after a resync.
int USB::GetTransferBufferStatus(unsigned int* filled) {
  if (!filled)
    return 0;
  unsigned int n = 0;
  for (unsigned int i = 0; i < m_nof_buffers; ++i)
    n += m_ring[i].state == kSubmitted;
  *filled = n;
  return 1;
}

// --- listing row -----------------------------------------------------------------

namespace {

// The boards behind the control unit's USB 2.0 adapter; USB 3 bridges and the
// configuration manager are the libusb row's.
int ScanUsb2(zyn::TransportHost& host) {
  LibUSBDeviceAdapter* adapter = host.Usb2Adapter();
  unsigned int count = adapter ? adapter->DeviceCount() : 0;
  host.Logger()->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d USB devices.\n", int(count));
  for (unsigned int i = 0; i < count; ++i) {
    if (!adapter->ReadDeviceDescriptor((unsigned char)i))
      continue;
    unsigned int pid = adapter->ProductID();
    if (adapter->VendorID() != zyn::kUsbVendorId || (pid & 0xF000) == 0x3000 ||
        pid == zyn::kConfigurationManagerProductId)
      continue;
    ZYNInfoListEntry r = zyn::MakeRecord(zyn::kInterfaceUsb2, pid, adapter->VendorID(), adapter->USBAddress(), i);
    host.Logger()->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for USB ZYN with pID %04X.\n", pid);
    host.AddRecord(r);
  }
  return 1;
}

int OpenUsb2(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  auto* t = new USB(record.product_id, int(record.address_word2), record.address_word1);
  if (t->Open() != 1) {
    ZYN_ROW_OPEN_ERROR(host, "Failed to initialize USB object for ZYN with pID %04X and device num %d.\n",
                       record.product_id, int(record.address_word2));
    host.CopyLastError();
    delete t;
    return 0;
  }
  *transport = t;
  return 1;
}

} // namespace

zyn::TransportRow zyn::Usb2TransportRow() {
  return {"USB 2.0", InterfaceBit(kInterfaceUsb2), kAddressWord1, ScanUsb2, OpenUsb2};
}
