// Listing of the boards on every transport, the factory that opens one info
// record with the transport of its interface type and the device class of
// its product id, and the setup, close and reset of a record.
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"
#include "ZYNDeviceFactory.h"
#include "ZYNSystemManager.h"
#include "hwif/PCIeDriver.h"
#include "hwif/PCIeSystem.h"
#include "hwif/PCIe_linux.h"
#include "hwif/USB.h"
#include "hwif/USB3.h"
#include "hwif/USBAdapters.h"
#include "hwif/UsbSystem.h"
#include "hwif/VirtualHWIF.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr unsigned int kErrorUsbListFailed = 0x100;
constexpr unsigned int kErrorUsb3OpenFailed = 0x300;
constexpr unsigned int kConfigurationManagerPid = 50;
constexpr const char* kVirtualMarkerFile = "virtual_krv_device.txt";

std::mutex g_hook_mutex;
zyn::DeviceClassHook g_hook;

ZYNInfoListEntry* NewRecord(unsigned int type, unsigned int pid, unsigned int vendor, unsigned int word1,
                            unsigned int word2) {
  auto* r = new ZYNInfoListEntry;
  std::memset(r, 0, sizeof *r);
  r->interface_type = type;
  r->product_id = pid;
  r->vendor_id = vendor;
  r->address_word1 = word1;
  r->address_word2 = word2;
  return r;
}

} // namespace

namespace zyn {

const char* DeviceClassName(unsigned int product_id) {
  switch (product_id) {
#define ZYN_PRODUCT(pid, cls) \
  case pid:                   \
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
  m_libusb_state = zyn::usb().Init(&m_usb_context);
  if (m_libusb_state < 0) {
    // A context that failed to initialise is never used: the listing then
    // carries on without the libusb scan.
    m_usb_context = nullptr;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to initialize LibUSB.\n");
  }
}

void ZYNControlUnit::ReleaseListingResources() {
  if (m_libusb_state >= 0 && m_usb_context)
    zyn::usb().Exit(m_usb_context);
  m_usb_context = nullptr;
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

// Marks a fresh record of a USB 2.0, PCIe or USB 3 board as opened (and set
// up) when an opened device sits on that board.
void ZYNControlUnit::MatchOpened(ZYNInfoListEntry* record, unsigned int address) {
  for (ZYNListEntry* e : m_opened) {
    ZYN* d = e->device;
    if (!d)
      continue;
    bool match = false;
    if (record->interface_type == zyn::kInterfaceConfigurationManager) {
      if (unsigned(d->GetProductID()) != kConfigurationManagerPid)
        continue;
      record->interface_opened = 1;
      if (d->GetSetupStatus())
        record->setup_done = 1;
      continue;
    }
    if (unsigned(d->GetProductID()) != record->product_id)
      continue;
    switch (record->interface_type) {
    case zyn::kInterfaceUsb2:
      match = d->IsUSBDevice() && unsigned(d->GetUSBAddress()) == address;
      break;
    case zyn::kInterfacePcie:
      match = d->IsPCIeDevice() && unsigned(d->GetPCIeAddress()) == address;
      break;
    case zyn::kInterfaceUsb3:
      match = d->IsUSB3Device() && unsigned(d->GetUSBAddress()) == address;
      break;
    default:
      break;
    }
    if (!match)
      continue;
    record->interface_opened = 1;
    e->info = record;
    if (d->GetSetupStatus())
      record->setup_done = 1;
  }
}

void ZYNControlUnit::ScanUsb2() {
  unsigned int count = m_usb_adapter ? m_usb_adapter->DeviceCount() : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d USB devices.\n", int(count));
  for (unsigned int i = 0; i < count; ++i) {
    if (!m_usb_adapter->ReadDeviceDescriptor((unsigned char)i))
      continue;
    unsigned int pid = m_usb_adapter->ProductID();
    if (m_usb_adapter->VendorID() != zyn::kUsbVendorId || (pid & 0xF000) == 0x3000 || pid == kConfigurationManagerPid)
      continue;
    ZYNInfoListEntry* r =
        NewRecord(zyn::kInterfaceUsb2, pid, m_usb_adapter->VendorID(), m_usb_adapter->USBAddress(), i);
    m_info_list.push_back(r);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for USB ZYN with pID %04X.\n", pid);
    MatchOpened(r, r->address_word1);
  }
}

void ZYNControlUnit::ScanPcie() {
  zyn::PCIeSystem& sys = zyn::pcie_system();
  for (const std::string& path : sys.FindNodes(zyn::pcie::kNodePattern)) {
    int fd = sys.Open(path.c_str(), O_RDWR);
    if (fd < 0)
      continue;
    zyn::pcie::DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    zyn::pcie::U32Arg version{0};
    if (sys.Ioctl(fd, zyn::pcie::ZYN_IOCTL_GET_DEVICE_INFO, &info) < 0 ||
        sys.Ioctl(fd, zyn::pcie::ZYN_IOCTL_GET_VERSION, &version) < 0) {
      sys.Close(fd);
      continue;
    }
    sys.Close(fd);
    if (version.value != zyn::pcie::kDriverVersion) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "The currently loaded PCIe driver version is %d.%d but this version of ZYNAPI requires "
                           "driver version %d.%d.\nThe PCIe driver needs to be updated to a matching version.\n",
                           int(version.value >> 16), int(version.value & 0xFFFF), int(zyn::pcie::kDriverMajor),
                           int(zyn::pcie::kDriverMinor));
      continue;
    }
    ZYNInfoListEntry* r = NewRecord(zyn::kInterfacePcie, info.device_id, info.vendor_id, info.bus, info.slot);
    snprintf(r->device_node, sizeof r->device_node, "%s", path.c_str());
    m_info_list.push_back(r);
    MatchOpened(r, (info.bus << 16) | info.slot);
  }
}

int ZYNControlUnit::ScanLibusb() {
  if (!m_usb_context)
    return 1;
  libusb_device** list = nullptr;
  ssize_t n = zyn::usb().GetDeviceList(m_usb_context, &list);
  if (n < 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ListDevices could not list devices (%d).\n", int(n));
    m_logger->UpdateErrorCode(kErrorUsbListFailed, __FILE__, "ListDevices", __LINE__);
    m_last_failed_device_error = m_logger->GetLastError();
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d USB devices.\n", int(n));
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor desc;
    if (zyn::usb().GetDeviceDescriptor(list[i], &desc) != 0) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "ListDevices failed to get device descriptor.\n");
      continue;
    }
    if (desc.idVendor != zyn::kUsbVendorId)
      continue;
    unsigned int address = (unsigned(zyn::usb().GetBusNumber(list[i])) << 16) | zyn::usb().GetDeviceAddress(list[i]);
    if (desc.idProduct > 0x2FFF) {
      ZYNInfoListEntry* r = NewRecord(zyn::kInterfaceUsb3, desc.idProduct & 0xFFF, desc.idVendor, address, unsigned(i));
      m_info_list.push_back(r);
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for USB ZYN with pID %04X.\n",
                           unsigned(desc.idProduct));
      MatchOpened(r, address);
    } else if (desc.idProduct == kConfigurationManagerPid) {
      ZYNInfoListEntry* r =
          NewRecord(zyn::kInterfaceConfigurationManager, desc.idProduct, desc.idVendor, address, unsigned(i));
      m_info_list.push_back(r);
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Created info entry for ZYN configuration manager with PID %04X.\n",
                           unsigned(desc.idProduct));
      MatchOpened(r, address);
    }
  }
  zyn::usb().FreeDeviceList(list, 1);
  return 1;
}

int ZYNControlUnit::ListDevices(ZYNInfoListEntry** list, unsigned int* count) {
  if (count)
    *count = 0;
  m_caller_copy.clear();
  ClearInfoList();
  if (FILE* marker = fopen(kVirtualMarkerFile, "r")) {
    fclose(marker);
    m_info_list.push_back(NewRecord(zyn::kInterfaceVirtual, 48, 0, 0, 0));
  }
  ScanUsb2();
  ScanPcie();
  if (!ScanLibusb())
    return 0;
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

HWIF* ZYNControlUnit::OpenUsb3Transport(const ZYNInfoListEntry& r) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* t = new USB3(r.product_id, int(r.address_word1), m_usb_context);
    t->SetTraceLogger(m_logger);
    int opened = t->Open();
    if (opened == 0) {
      ZYN_OPEN_ERROR("Failed to initialize USB object for ZYN with pID %04X and device addr %d.\n", r.product_id,
                     int(r.address_word1));
      m_logger->UpdateErrorCode(kErrorUsb3OpenFailed, __FILE__, "OpenDeviceInterface", __LINE__);
      m_last_failed_device_error = m_logger->GetLastError();
      delete t;
      return nullptr;
    }
    if (opened != 2)
      return t;
    if (attempt == 1) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "OpenDeviceInterface", __LINE__,
                                 "Reached maximum number of retries for ZYN with pID %04X and device addr %d.\n",
                                 r.product_id, int(r.address_word1));
      return t;
    }
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "OpenDeviceInterface", __LINE__,
                               "Requiring retry to initialize USB object for ZYN with pID %04X and device addr %d.\n",
                               r.product_id, int(r.address_word1));
    t->FX2WriteRequest(135, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(100);
    t->FX2WriteRequest(136, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(250);
    t->CloseAndDeleteDMA();
    delete t;
  }
  return nullptr;
}

ZYN* ZYNControlUnit::CreateDevice(const ZYNInfoListEntry& r, HWIF* transport) {
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    if (g_hook) {
      if (ZYN* d = g_hook(r.product_id, transport))
        return d;
    }
  }
  if (r.product_id == kConfigurationManagerPid)
    return new ZYNSystemManager(m_usb_context, int(r.address_word1 >> 16), int(r.address_word1 & 0xFFFF));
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
  auto fail = [&](bool copy_error) {
    delete transport;
    if (copy_error)
      m_last_failed_device_error = m_logger->GetLastError();
    m_failed_device_count = 1;
    return 0;
  };
  switch (r->interface_type) {
  case zyn::kInterfaceUsb2: {
    auto* t = new USB(r->product_id, int(r->address_word2), r->address_word1);
    transport = t;
    if (t->Open() != 1) {
      ZYN_OPEN_ERROR("Failed to initialize USB object for ZYN with pID %04X and device num %d.\n", r->product_id,
                     int(r->address_word2));
      return fail(true);
    }
    break;
  }
  case zyn::kInterfacePcie:
  case zyn::kInterfacePcieAlt: {
    if (r->device_node[0] == '\0')
      return fail(false);
    int fd = zyn::pcie_system().Open(r->device_node, O_RDWR);
    if (fd < 0)
      return fail(false);
    auto* t = new PCIe_linux(r->product_id, fd, (r->address_word1 << 16) | r->address_word2);
    transport = t;
    t->SetTraceLogger(m_logger);
    if (t->Open() != 1)
      ZYN_OPEN_ERROR("Failed to initialize PCIe object for ZYN with pID %04X and bus/slot %d/%d.\n", r->product_id,
                     int(r->address_word1), int(r->address_word2));
    break;
  }
  case zyn::kInterfaceUsb3:
    transport = OpenUsb3Transport(*r);
    if (!transport)
      return fail(false);
    break;
  case zyn::kInterfaceVirtual: {
    auto* t = new VirtualHWIF;
    transport = t;
    if (t->Open() != 1) {
      ZYN_OPEN_ERROR("Failed to initialize VirtualHWIF object for ZYN with pID %04X\n", r->product_id);
      return fail(true);
    }
    break;
  }
  case zyn::kInterfaceConfigurationManager:
    break;
  default:
    ZYN_OPEN_ERROR("Unsupported HWIF type.\n");
    return fail(false);
  }

  ZYN* device = CreateDevice(*r, transport);
  if (!device) {
    ZYN_OPEN_ERROR("Failed to create ZYN object for ZYN with pID %04X and bus/slot %d/%d.\n", r->product_id,
                   int(r->address_word1), int(r->address_word2));
    return fail(false);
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

ZYNListEntry* ZYNControlUnit::OpenedEntryOf(const ZYNInfoListEntry* record) {
  for (ZYNListEntry* e : m_opened)
    if (e->info && std::memcmp(e->info, record, sizeof *record) == 0)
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
  for (size_t i = 0; i < m_opened.size(); ++i) {
    ZYNListEntry* e = m_opened[i];
    if (e->info && std::memcmp(e->info, info, sizeof *info) == 0) {
      if (info->setup_done && e->device) {
        int closed = e->device->Close();
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "CloseDevice: Close() of info entry %d returned %d.\n", index,
                             closed);
      }
      info->interface_opened = 0;
      info->setup_done = 0;
      DeleteZYN(static_cast<int>(i + 1));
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
