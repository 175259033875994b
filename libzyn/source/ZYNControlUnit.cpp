#include "ZYNControlUnit.h"

#include "ZYNKeptDevices.h"
#include "ZYNConstants.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
const char kDashes69[] = "---------------------------------------------------------------------\n";
const char kDashes37[] = "-------------------------------------\n";
constexpr int kLastGeneralParameterStart = 253;
} // namespace

ZYNControlUnit::ZYNControlUnit() {
  m_general_parameters[0] = 1;
  unsigned long long zero = 0;
  unsigned long long self = reinterpret_cast<unsigned long long>(this);
  m_logger_share = std::make_shared<ZYNTraceLogger>(zero, self, zero, "ZYNCU", "NA");
  m_logger = m_logger_share.get();
  m_logger->UpdateErrorCode(0, __FILE__, __func__, __LINE__);
  CreateListingResources();
}

ZYNControlUnit::~ZYNControlUnit() {
  // One deadline for all: every device's reads are cancelled before the
  // first is waited for, and every wait of every device ends by it.
  const zyn::Deadline by = zyn::Deadline::In(zyn::kCloseBoundMs);
  for (ZYNListEntry* e : m_opened)
    if (e->device) {
      e->device->SetCloseDeadline(by);
      e->device->CancelReads();
    }
  int n = 0;
  for (ZYNListEntry* e : m_opened) {
    EndDeviceObject(e->device, e->info, ++n, true, by);
    delete e;
  }
  m_opened.clear();
  zyn::FreeKeptDevicesLeft();
  ClearInfoList();
  for (ZYNInfoListEntry* info : m_retired_info)
    delete info;
  m_retired_info.clear();
  m_caller_copy.clear();
  m_caller_copy.shrink_to_fit();
  m_failed_device_count = 0;
  ReleaseListingResources();
  if (m_logger->IsLogOpen()) {
    m_logger->LogMessageNoLevel("%s", kDashes37);
    m_logger->LogMessageNoLevel("End of Log Session for ZYNControlUnit\n");
    m_logger->LogMessageNoLevel("%s", kDashes37);
    m_logger->CloseLog();
  }
  m_logger = nullptr;
  m_logger_share.reset();
}

// ---- lookup ------------------------------------------------------------------

ZYN* ZYNControlUnit::GetZYN(int n) {
  if (n < 1 || static_cast<size_t>(n) > m_opened.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetZYN", __LINE__, "Device nr %d not opened!\n", n);
    return nullptr;
  }
  return m_opened[static_cast<size_t>(n - 1)]->device;
}

int ZYNControlUnit::NofZYN() { return static_cast<int>(m_opened.size()); }

int ZYNControlUnit::Nof(unsigned int productId) { return Nof(&productId, 1); }

int ZYNControlUnit::Nof(unsigned int* productIds, unsigned int count) {
  if (!productIds || count == 0)
    return 0;
  int n = 0;
  for (const ZYNListEntry* e : m_opened)
    if (std::find(productIds, productIds + count, e->productId) != productIds + count)
      ++n;
  return n;
}

ZYN* ZYNControlUnit::GetZYNPtr(int n, unsigned int productId) { return GetZYNPtr(n, &productId, 1); }

ZYN* ZYNControlUnit::GetZYNPtr(int n, unsigned int* productIds, unsigned int count) {
  if (n < 1 || !productIds)
    return nullptr;
  for (const ZYNListEntry* e : m_opened)
    if (std::find(productIds, productIds + count, e->productId) != productIds + count && --n == 0)
      return e->device;
  return nullptr;
}

void ZYNControlUnit::DeleteZYN(int n) { DeleteZYN(n, zyn::Deadline::In(zyn::kCloseBoundMs)); }

void ZYNControlUnit::DeleteZYN(int n, const zyn::Deadline& by) {
  if (n < 1 || static_cast<size_t>(n) > m_opened.size())
    return;
  auto it = m_opened.begin() + (n - 1);
  // Its record has no device any more: it must not answer as opened or set up.
  if (ZYNInfoListEntry* info = (*it)->info) {
    info->interface_opened = 0;
    info->setup_done = 0;
  }
  EndDeviceObject((*it)->device, (*it)->info, n, false, by);
  delete *it;
  m_opened.erase(it);
  ReleaseRetiredRecords();
}

void ZYNControlUnit::EndDeviceObject(ZYN* device, const ZYNInfoListEntry* info, int n, bool close,
                                     const zyn::Deadline& by) {
  if (device != nullptr) {
    device->SetCloseDeadline(by);
    if (!device->EndReads(by)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Device nr %d is kept, not freed: a read of it had not ended within %u ms of its close.\n",
                           n, zyn::kCloseBoundMs);
      zyn::KeepDevice(device, info);
    } else {
      if (close)
        device->Close();
      if (device->EndRuns(by)) {
        delete device;
      } else {
        m_logger->LogMessage(
            ZYN_TRACE_LEVEL_ERROR,
            "Device nr %d is kept, not freed: a thread of it had not ended within %u ms of its close.\n", n,
            zyn::kCloseBoundMs);
        zyn::KeepDevice(device, info);
      }
    }
  }
  // Only once this device ended, so the close's deadline is its own; the
  // look waits on no kept device.
  zyn::FreeKeptDevicesLeft();
}

void ZYNControlUnit::DeleteZYNPtr(int n, unsigned int productId) {
  if (n < 1)
    return;
  for (size_t i = 0; i < m_opened.size(); ++i)
    if (m_opened[i]->productId == productId && --n == 0) {
      DeleteZYN(static_cast<int>(i + 1));
      return;
    }
}

void ZYNControlUnit::AttachDevice(ZYN* device, ZYNInfoListEntry* info) {
  ZYNListEntry* e = new ZYNListEntry;
  e->device = device;
  e->info = info;
  e->productId = info ? info->product_id : 0;
  m_opened.push_back(e);
}

#define ZYN_CU_COUNTER(model, ...)               \
  int ZYNControlUnit::Nof##model() {             \
    unsigned int ids[] = {__VA_ARGS__};          \
    return Nof(ids, sizeof ids / sizeof ids[0]); \
  }
#define ZYN_CU_ACCESS(model, pid, exported)                               \
  ZYN* ZYNControlUnit::Get##model(int n) { return GetZYNPtr(n, pid##u); } \
  void ZYNControlUnit::Delete##model(int n) { DeleteZYNPtr(n, pid##u); }
#include "zyn/ZYNControlUnitModels.def"

// ---- settings ------------------------------------------------------------------

int ZYNControlUnit::SetGeneralParameter(int id, int value) {
  int next = m_general_parameters[0];
  if (next > kLastGeneralParameterStart) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "ZYNControlUnit: Set general parameter function exceeds allocted space for operation set "
                         "%d to %d.\n",
                         id, value);
    return 0;
  }
  m_general_parameters[next] = id;
  m_general_parameters[next + 1] = value;
  m_general_parameters[0] = next + 2;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "ZYNControlUnit: Set general parameter %d to value %d.\n", id, value);
  return 1;
}

int ZYNControlUnit::EnableEthernetScan(int flags) {
  m_ethernet_scan_flags = flags;
  return 1;
}

unsigned int ZYNControlUnit::GetLastFailedDeviceErrorWithText(char* text) const {
  if (text) {
    const char* name = nullptr;
    ZYNTraceLogger::ErrorCodeToString(m_last_failed_device_error, &name);
    std::strcpy(text, name);
  }
  return m_last_failed_device_error;
}

int ZYNControlUnit::ClearLastFailedDeviceError() {
  m_last_failed_device_error = 0;
  return 1;
}

int ZYNControlUnit::GetNumberOfFailedDevices() {
  if (m_failed_device_count > 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Found but failed to start %d ZYN devices.\n", m_failed_device_count);
  return static_cast<int>(m_failed_device_count);
}

// ---- trace -----------------------------------------------------------------------

int ZYNControlUnit::EnableErrorTrace(unsigned int level, char const* directory) {
  return EnableErrorTraceWith(level, directory, 0);
}

int ZYNControlUnit::EnableErrorTraceAppend(unsigned int level, char const* directory) {
  return EnableErrorTraceWith(level, directory, 1);
}

int ZYNControlUnit::EnableErrorTraceWith(unsigned int level, char const* directory, unsigned int append) {
  if (level != 0) {
    // A cut directory would put the files somewhere else; refuse it whole.
    if (!directory || std::strlen(directory) >= kTraceDirectorySize) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "EnableErrorTrace: the trace directory is missing or longer "
                                                  "than 255 characters.\n");
      return 0;
    }
  }
  bool devicesOk = true;
  for (ZYNListEntry* e : m_opened) {
    if (e->device && !e->device->EnableErrorTrace(level, directory, append)) {
      devicesOk = false;
      break;
    }
  }
  if (directory && std::strlen(directory) < kTraceDirectorySize)
    std::snprintf(m_trace_directory, sizeof m_trace_directory, "%s", directory);
  else
    m_trace_directory[0] = '\0';
  m_trace_level = level;
  m_logger->CloseLog();
  // A fall-back taken before ends here: the unit's own file comes first.
  m_logger->enableSingleFileTrace(false);
  if (level == 0)
    return devicesOk ? 1 : 0;

  unsigned int fileLevel = level & ~static_cast<unsigned int>(ZYN_TRACE_TIMESTAMP_BIT);
  bool timestamps = (level & ZYN_TRACE_TIMESTAMP_BIT) != 0;
  char file[kTraceFileNameSize];
  int len = std::snprintf(file, sizeof file, "%s/krv_zyncontrolunit_trace.log", directory);
  bool opened = devicesOk && len > 0 && static_cast<size_t>(len) < sizeof file &&
                m_logger->OpenLog(file, fileLevel, append, timestamps);
  if (!opened) {
    m_logger->enableSingleFileTrace(true);
    if (!m_logger->OpenLog(directory, fileLevel, append, true))
      return 0;
  }
  m_logger->LogMessageNoLevel("%s", kDashes69);
  m_logger->LogMessageNoLevel("Log and error trace for ZYNControlUnit\n");
  m_logger->LogMessageNoLevel("API Revision : %s\n", zyn::kApiRevisionText);
  m_logger->LogMessageNoLevel("%s", kDashes69);
  return 1;
}

int ZYNControlUnit::UserLogMessageV(unsigned int level, char const* format, va_list args) {
  return m_logger->UserLogMessage(level, format, args);
}

int ZYNControlUnit::UserLogMessageAtLineV(unsigned int level, char const* loc1, char const* loc2, int line,
                                          char const* format, va_list args) {
  return m_logger->UserLogMessageAtLine(level, loc1, loc2, line, format, args);
}

int ZYNControlUnit::UserLogMessage(unsigned int level, char const* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = UserLogMessageV(level, format, args);
  va_end(args);
  return rc;
}

int ZYNControlUnit::UserLogMessageAtLine(unsigned int level, char const* loc1, char const* loc2, int line,
                                         char const* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = UserLogMessageAtLineV(level, loc1, loc2, line, format, args);
  va_end(args);
  return rc;
}

int ZYNControlUnit::PlotAssist(char const* name, void* address, unsigned int a, unsigned int b, char const* text) {
  int first = UserLogMessage(0, "RunCmd( 1, %s, %p, %s, , , 0, %d, , , , , %d);\n", name ? name : "", address,
                             text ? text : "", static_cast<int>(b), static_cast<int>(a));
  if (first == 0)
    return first;
  return UserLogMessage(0x0FFFFFFF, "%s", "") != 0 ? 1 : first;
}
