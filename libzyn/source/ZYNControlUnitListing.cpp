// Listing of the boards on every transport, the factory that opens one info
// record with the transport of its interface type and the device class of
// its product id, and the setup, close and reset of a record.
#include "ZYNKeptDevices.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"
#include "ZYNDeviceFactory.h"
#include "ZYNSystemManager.h"
#include "hwif/HWIF.h"
#include "hwif/TransportRow.h"
#include "hwif/USBAdapters.h"
#include "hwif/UsbSystem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

std::mutex g_hook_mutex;
zyn::DeviceClassHook g_hook;

// The transports in scan order; a record's interface type picks the row that
// opens it. QuickPCIe boards are scanned first, ahead of the Ethernet units.
constexpr zyn::TransportRow (*kTransportRows[])() = {
    zyn::QPCIeTransportRow,
    zyn::EthernetTransportRow,
    zyn::VirtualTransportRow,
    zyn::Usb2TransportRow,
    zyn::PcieTransportRow,
    zyn::LibusbTransportRow,
};

// The row that opens records of this interface type; none for a type no
// transport takes.
std::optional<zyn::TransportRow> RowOf(unsigned int interface_type) {
  for (auto row : kTransportRows)
    if (row().interface_types & zyn::InterfaceBit(interface_type))
      return row();
  return std::nullopt;
}

// Two records of one board: the same interface and product, and the
// address words by which its row names a board.
bool SameBoard(const ZYNInfoListEntry& a, const ZYNInfoListEntry& b) {
  std::optional<zyn::TransportRow> row = RowOf(a.interface_type);
  if (!row || a.interface_type != b.interface_type || a.product_id != b.product_id)
    return false;
  unsigned int words = row->board_address;
  return (!(words & zyn::kAddressWord1) || a.address_word1 == b.address_word1) &&
         (!(words & zyn::kAddressWord2) || a.address_word2 == b.address_word2);
}

} // namespace

namespace zyn {

const char* DeviceClassName(unsigned int product_id) {
  switch (product_id) {
#define ZYN_PRODUCT(pid, cls, family) \
  case pid:                           \
    return #cls;
#include "ZYNProducts.def"
  default:
    return nullptr;
  }
}

void SetDeviceClassHook(DeviceClassHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}

} // namespace zyn

void ZYNControlUnit::CreateListingResources() {
  m_usb_adapter = new LibUSBDeviceAdapter;
  m_usb_adapter->Close();
  libusb_context* context = nullptr;
  m_libusb_state = zyn::usb().Init(&context);
  if (m_libusb_state < 0) {
    // A context that failed to initialise is never used: the listing then
    // carries on without the libusb scan.
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to initialize LibUSB.\n");
  } else if (context != nullptr) {
    m_usb_context.reset(context, [](libusb_context* c) { zyn::usb().Exit(c); });
  }
}

void ZYNControlUnit::ReleaseListingResources() {
  m_usb_context.reset();
  m_libusb_state = -1;
  delete m_usb_adapter;
  m_usb_adapter = nullptr;
}

void ZYNControlUnit::ClearInfoList() {
  // Records that an opened device still refers to stay valid with it.
  for (ZYNInfoListEntry* info : m_info_list) {
    bool referenced =
        std::any_of(m_opened.begin(), m_opened.end(), [info](const ZYNListEntry* e) { return e->info == info; });
    if (referenced)
      m_retired_info.push_back(info);
    else
      delete info;
  }
  m_info_list.clear();
}

// A retired record goes once no opened device refers to it any more: a
// later listing matched its device to a fresh record, or the device went.
void ZYNControlUnit::ReleaseRetiredRecords() {
  auto referenced = [this](const ZYNInfoListEntry* info) {
    return std::any_of(m_opened.begin(), m_opened.end(), [info](const ZYNListEntry* e) { return e->info == info; });
  };
  auto released = std::stable_partition(m_retired_info.begin(), m_retired_info.end(), referenced);
  for (auto it = released; it != m_retired_info.end(); ++it)
    delete *it;
  m_retired_info.erase(released, m_retired_info.end());
}

// What the transports' rows reach of the control unit.
class ZYNControlUnit::RowHost final : public zyn::TransportHost {
public:
  explicit RowHost(ZYNControlUnit& cu) : m_cu(cu) {}
  ZYNTraceLogger* Logger() override { return m_cu.m_logger; }
  std::shared_ptr<ZYNTraceLogger> LoggerShare() override { return m_cu.m_logger_share; }
  libusb_context* UsbContext() override { return m_cu.m_usb_context.get(); }
  std::shared_ptr<libusb_context> UsbContextShare() override { return m_cu.m_usb_context; }
  LibUSBDeviceAdapter* Usb2Adapter() override { return m_cu.m_usb_adapter; }
  unsigned int EthernetScanFlags() override { return unsigned(m_cu.m_ethernet_scan_flags); }
  void AddRecord(const ZYNInfoListEntry& record) override {
    auto* r = new ZYNInfoListEntry(record);
    m_cu.m_info_list.push_back(r);
    m_cu.MatchOpened(r);
  }
  void CopyLastError() override { m_cu.m_last_failed_device_error = m_cu.m_logger->GetLastError(); }

private:
  ZYNControlUnit& m_cu;
};

// The opened device of a fresh record's board, found by the identity its
// own record gives (not by asking the device), now refers to the fresh
// record, which is marked opened (and set up); a board has one device.
void ZYNControlUnit::MatchOpened(ZYNInfoListEntry* record) {
  for (ZYNListEntry* e : m_opened) {
    if (!e->info || !SameBoard(*e->info, *record))
      continue;
    e->info = record;
    record->interface_opened = 1;
    if (e->device && e->device->GetSetupStatus())
      record->setup_done = 1;
    return;
  }
}

int ZYNControlUnit::ListDevices(ZYNInfoListEntry** list, unsigned int* count) {
  if (count)
    *count = 0;
  m_caller_copy.clear();
  ClearInfoList();
  RowHost host(*this);
  for (auto row : kTransportRows)
    if (!row().scan(host)) {
      ReleaseRetiredRecords();
      return 0;
    }
  ReleaseRetiredRecords();
  for (const ZYNInfoListEntry* info : m_info_list)
    m_caller_copy.push_back(*info);
  if (list)
    *list = m_caller_copy.empty() ? nullptr : m_caller_copy.data();
  if (count)
    *count = static_cast<unsigned int>(m_caller_copy.size());
  return 1;
}

// --- factory ------------------------------------------------------------------

#define ZYN_OPEN_ERROR(...) \
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenDeviceInterface", __LINE__, __VA_ARGS__)

ZYN* ZYNControlUnit::CreateDevice(const ZYNInfoListEntry& r, HWIF* transport) {
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    if (g_hook) {
      if (ZYN* d = g_hook(r.product_id, transport))
        return d;
    }
  }
  if (r.product_id == zyn::kConfigurationManagerProductId)
    return new ZYNSystemManager(m_usb_context.get(), int(r.address_word1 >> 16), int(r.address_word1 & 0xFFFF));
  if (ZYN* d = zyn::CreateDeviceOfClass(r.product_id, transport))
    return d;
  if (const char* name = zyn::DeviceClassName(r.product_id))
    ZYN_OPEN_ERROR("The device class %s of pID %04X is not part of this build.\n", name, r.product_id);
  return nullptr;
}

int ZYNControlUnit::OpenDeviceInterface(int index) {
  if (m_info_list.empty())
    ListDevices(nullptr, nullptr);
  if (m_info_list.empty()) {
    ZYN_OPEN_ERROR("Failed to open info entry %d, info array was empty.\n", index);
    m_last_failed_device_error = m_logger->GetLastError();
    return 0;
  }
  if (index < 0) {
    ZYN_OPEN_ERROR("Invalid info entry %u\n", static_cast<unsigned int>(index));
    m_last_failed_device_error = m_logger->GetLastError();
    return 0;
  }
  if (static_cast<size_t>(index) >= m_info_list.size()) {
    ZYN_OPEN_ERROR("Failed to open info entry %d. Entry is outside range.\n", index);
    m_last_failed_device_error = m_logger->GetLastError();
    return 0;
  }
  ZYNInfoListEntry* r = m_info_list[static_cast<size_t>(index)];
  if (r->interface_opened)
    return 1;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                       "OpenDeviceInterface: Opening interface to device from info list entry %d.\n", index);

  HWIF* transport = nullptr;
  auto fail = [&]() {
    zyn::EndAndDeleteTransport(transport, zyn::OwnCloseBound());
    m_failed_device_count = 1;
    return 0;
  };
  std::optional<zyn::TransportRow> row = RowOf(r->interface_type);
  if (!row) {
    ZYN_OPEN_ERROR("Unsupported HWIF type.\n");
    return fail();
  }
  // A device kept after its close keeps transfers of its own on its board
  // while a read is inside it or a thread of its own runs: freed once they
  // ended, else the board waits for a later open.
  zyn::FreeKeptDevicesLeft();
  if (zyn::KeptDeviceHolds([r](const ZYNInfoListEntry& kept) { return SameBoard(kept, *r); })) {
    ZYN_OPEN_ERROR("Info entry %d is not opened: a device of its board was kept at its close with a read still "
                   "inside or a thread of its own still running, and is freed once they have ended.\n",
                   index);
    return fail();
  }
  RowHost host(*this);
  if (!row->open(host, *r, &transport))
    return fail();

  ZYN* device = CreateDevice(*r, transport);
  if (!device) {
    ZYN_OPEN_ERROR("Failed to create ZYN object for ZYN with pID %04X and bus/slot %d/%d.\n", r->product_id,
                   int(r->address_word1), int(r->address_word2));
    return fail();
  }
  ZYNTraceLogger* log = device->GetTraceLogger();
  log->SetZynInterf(device->IsUSBDevice()        ? "USB"
                    : device->IsUSB3Device()     ? "USB3"
                    : device->IsEthernetDevice() ? "ETHERNET"
                                                 : "PCIe");
  unsigned long long address = device->GetDevAddress();
  unsigned long long cu = reinterpret_cast<unsigned long long>(this);
  unsigned long long number = static_cast<unsigned long long>(index) + 1;
  int type = device->GetZYNType();
  log->SetZynAddr(address);
  log->SetZynCU(cu);
  log->SetZynNum(number);
  log->SetZynType(type);
  if (m_trace_level != 0) {
    int traced = device->EnableErrorTrace(m_trace_level, m_trace_directory, m_logger->GetAppendState());
    device->EnumerateIps();
    if (!traced) {
      delete device;
      m_failed_device_count = 1;
      return 0;
    }
  } else {
    device->EnumerateIps();
  }
  r->interface_opened = 1;
  AttachDevice(device, r);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "OpenDeviceInterface: Device interface successfully opened.\n");
  m_failed_device_count = 0;
  return 1;
}

// --- setup, close, reset -------------------------------------------------------

// The device that refers to this very record: equal bytes would also find a
// device that still refers to an earlier record.
ZYNListEntry* ZYNControlUnit::OpenedEntryOf(const ZYNInfoListEntry* record) {
  for (ZYNListEntry* e : m_opened)
    if (e->info == record)
      return e;
  return nullptr;
}

int ZYNControlUnit::SetupDevice(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_info_list.size()) {
    OpenDeviceInterface(index); // logs the bad index
    m_failed_device_count = 1;
    return 0;
  }
  ZYNInfoListEntry* r = m_info_list[static_cast<size_t>(index)];
  if (r->setup_done)
    return 1;
  int opened = OpenDeviceInterface(index);
  ZYNListEntry* e = OpenedEntryOf(r);
  if (!e || !e->device) {
    r->setup_done = 0;
    m_failed_device_count = 1;
    return 0;
  }
  int setup = e->device->Open(m_general_parameters);
  int result = opened && setup ? 1 : 0;
  r->setup_done = unsigned(result);
  m_failed_device_count = result ? 0 : 1;
  if (!setup) {
    m_last_failed_device_error = unsigned(e->device->GetLastError());
    m_logger->UpdateErrorCode(m_last_failed_device_error, __FILE__, "SetupDevice", __LINE__);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "SetupDevice: Failed to setup device for info entry %d (error code = %08X).\n", index,
                         m_last_failed_device_error);
  }
  return result;
}

int ZYNControlUnit::FindDevices() {
  zyn::FreeKeptDevicesLeft();
  for (size_t i = 0; i < m_opened.size();) {
    ZYN* d = m_opened[i]->device;
    if (d && !d->IsAlive())
      DeleteZYN(static_cast<int>(i + 1));
    else
      ++i;
  }
  unsigned int count = 0;
  ListDevices(nullptr, &count);
  unsigned int failed = 0;
  for (unsigned int i = 0; i < count; ++i)
    if (!SetupDevice(static_cast<int>(i)))
      ++failed;
  for (size_t i = m_opened.size(); i-- > 0;)
    if (m_opened[i]->info && !m_opened[i]->info->setup_done)
      DeleteZYN(static_cast<int>(i + 1));
  m_failed_device_count = failed;
  return NofZYN();
}

int ZYNControlUnit::CloseDevice(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_info_list.size())
    return 0;
  ZYNInfoListEntry* info = m_info_list[static_cast<size_t>(index)];
  if (!info->interface_opened)
    return 1;
  // The close and the delete after it share one deadline.
  const zyn::Deadline by = zyn::Deadline::In(zyn::kCloseBoundMs);
  for (size_t i = 0; i < m_opened.size(); ++i) {
    ZYNListEntry* e = m_opened[i];
    if (e->info == info) {
      if (e->device)
        e->device->SetCloseDeadline(by);
      // A device a read is still inside of is not closed either: the delete
      // keeps it.
      if (info->setup_done && e->device && e->device->EndReads(by)) {
        int closed = e->device->Close();
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "CloseDevice: Close() of info entry %d returned %d.\n", index,
                             closed);
      }
      info->interface_opened = 0;
      info->setup_done = 0;
      DeleteZYN(static_cast<int>(i + 1), by);
      return 1;
    }
  }
  return 0;
}

int ZYNControlUnit::ResetDevice(int index, int resetType) {
  if (index < 0 || static_cast<size_t>(index) >= m_info_list.size())
    return 0;
  ZYNInfoListEntry* r = m_info_list[static_cast<size_t>(index)];
  int opened = r->interface_opened ? 1 : OpenDeviceInterface(index);
  ZYNListEntry* e = OpenedEntryOf(r);
  if (!e || !e->device)
    return r->interface_opened ? 1 : 0;
  int reset = e->device->ResetDevice(resetType);
  if (reset && opened)
    return CloseDevice(index) ? 1 : 0;
  return 0;
}

int ZYNControlUnit::GetDevicesInfoList(ZYNInfoListPreAlloArray* list, unsigned int* count) {
  if (!count)
    return 0;
  ZYNInfoListEntry* entries = nullptr;
  unsigned int n = 0;
  int ok = ListDevices(&entries, &n);
  if (!ok || n > ZYN_INFO_LIST_SLOTS) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Number of connected devices (%d devices) is larger than preallocated slots (40 slots) in "
                         "device list!",
                         n);
    return 0;
  }
  if (list && n > 0)
    std::memcpy(list->entries, entries, n * sizeof(ZYNInfoListEntry));
  *count = n;
  return 1;
}
