// Listing, opening and setup of boards. This build scans no transport: it
// answers as on a machine without boards.
#include "ZYNControlUnit.h"

#include <algorithm>
#include <cstring>

void ZYNControlUnit::CreateListingResources() {}

void ZYNControlUnit::ReleaseListingResources() {}

void ZYNControlUnit::ClearInfoList() {
  // Records that an opened device still refers to stay valid with it.
  for (ZYNInfoListEntry* info : m_infoList) {
    bool referenced = std::any_of(m_opened.begin(), m_opened.end(),
                                  [info](const ZYNListEntry* e) { return e->info == info; });
    if (referenced)
      m_retiredInfo.push_back(info);
    else
      delete info;
  }
  m_infoList.clear();
}

int ZYNControlUnit::ListDevices(ZYNInfoListEntry** list, unsigned int* count) {
  if (count)
    *count = 0;
  m_callerCopy.clear();
  ClearInfoList();
  for (const ZYNInfoListEntry* info : m_infoList)
    m_callerCopy.push_back(*info);
  if (list)
    *list = m_callerCopy.empty() ? nullptr : m_callerCopy.data();
  if (count)
    *count = static_cast<unsigned int>(m_callerCopy.size());
  return 1;
}

int ZYNControlUnit::OpenDeviceInterface(int index) {
  if (m_infoList.empty())
    ListDevices(nullptr, nullptr);
  if (m_infoList.empty()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenDeviceInterface", __LINE__,
                               "Failed to open info entry %d, info array was empty.\n", index);
    m_lastFailedDeviceError = m_logger->GetLastError();
    return 0;
  }
  if (index < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenDeviceInterface", __LINE__, "Invalid info entry %u\n",
                               static_cast<unsigned int>(index));
    m_lastFailedDeviceError = m_logger->GetLastError();
    return 0;
  }
  if (static_cast<size_t>(index) >= m_infoList.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenDeviceInterface", __LINE__,
                               "Failed to open info entry %d. Entry is outside range.\n", index);
    m_lastFailedDeviceError = m_logger->GetLastError();
    return 0;
  }
  return m_infoList[static_cast<size_t>(index)]->interface_opened ? 1 : 0;
}

int ZYNControlUnit::SetupDevice(int index) {
  if (index >= 0 && static_cast<size_t>(index) < m_infoList.size() &&
      m_infoList[static_cast<size_t>(index)]->setup_done)
    return 1;
  // Without boards no opened device can belong to the record.
  OpenDeviceInterface(index);
  m_failedDeviceCount = 1;
  return 0;
}

int ZYNControlUnit::FindDevices() {
  unsigned int count = 0;
  ListDevices(nullptr, &count);
  unsigned int failed = 0;
  for (unsigned int i = 0; i < count; ++i)
    if (!SetupDevice(static_cast<int>(i)))
      ++failed;
  for (size_t i = m_opened.size(); i-- > 0;)
    if (m_opened[i]->info && !m_opened[i]->info->setup_done)
      DeleteZYN(static_cast<int>(i + 1));
  m_failedDeviceCount = failed;
  return NofZYN();
}

int ZYNControlUnit::CloseDevice(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_infoList.size())
    return 0;
  ZYNInfoListEntry* info = m_infoList[static_cast<size_t>(index)];
  if (!info->interface_opened)
    return 1;
  for (size_t i = 0; i < m_opened.size(); ++i) {
    ZYNListEntry* e = m_opened[i];
    if (e->info && std::memcmp(e->info, info, sizeof *info) == 0) {
      if (info->setup_done && e->device)
        e->device->Close();
      info->interface_opened = 0;
      info->setup_done = 0;
      DeleteZYN(static_cast<int>(i + 1));
      return 1;
    }
  }
  return 0;
}

int ZYNControlUnit::ResetDevice(int index, int resetType) {
  (void)resetType;
  // Without boards no opened device matches: the result is whether the
  // interface is open.
  return OpenDeviceInterface(index);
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
