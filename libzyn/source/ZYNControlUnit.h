// The handle of the exported interface: keeps the info list of found
// boards, owns the opened devices and the settings later devices inherit.
// Takes no lock; calls on one control unit must not overlap.
#pragma once

#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include <memory>
#include <vector>

struct libusb_context;
class LibUSBDeviceAdapter;
class HWIF;

// One opened device.
struct ZYNListEntry {
  ZYN* device = nullptr;            // owned
  ZYNInfoListEntry* info = nullptr; // the record it was opened from; not owned
  unsigned int productId = 0;
};

class ZYNControlUnit {
public:
  static constexpr size_t kGeneralParameterSlots = 256;
  static constexpr size_t kTraceDirectorySize = 256;
  static constexpr size_t kTraceFileNameSize = 512;

  ZYNControlUnit();
  ~ZYNControlUnit();
  ZYNControlUnit(const ZYNControlUnit&) = delete;
  ZYNControlUnit& operator=(const ZYNControlUnit&) = delete;

  // Device numbers are 1-based, in opening order.
  ZYN* GetZYN(int n);
  int NofZYN();
  int Nof(unsigned int productId);
  int Nof(unsigned int* productIds, unsigned int count);
  ZYN* GetZYNPtr(int n, unsigned int productId);
  ZYN* GetZYNPtr(int n, unsigned int* productIds, unsigned int count);
  void DeleteZYN(int n);
  void DeleteZYNPtr(int n, unsigned int productId);

  // Appends an opened device for an info record (used by the factory).
  void AttachDevice(ZYN* device, ZYNInfoListEntry* info);

  int SetGeneralParameter(int id, int value);
  const int* GetGeneralParameters() const { return m_general_parameters; }
  int EnableEthernetScan(int flags);
  int GetEthernetScanFlags() const { return m_ethernet_scan_flags; }
  int GetNumberOfFailedDevices();
  unsigned int GetLastFailedDeviceError() const { return m_last_failed_device_error; }
  void SetLastFailedDeviceError(unsigned int code) { m_last_failed_device_error = code; }
  // The code; its text is copied into text when given.
  unsigned int GetLastFailedDeviceErrorWithText(char* text) const;
  int ClearLastFailedDeviceError();

  int EnableErrorTrace(unsigned int level, char const* directory);
  int EnableErrorTraceAppend(unsigned int level, char const* directory);
  unsigned int GetTraceLevel() const { return m_trace_level; }
  const char* GetTraceDirectory() const { return m_trace_directory; }

  int UserLogMessage(unsigned int level, char const* format, ...) __attribute__((format(printf, 3, 4)));
  int UserLogMessageAtLine(unsigned int level, char const* loc1, char const* loc2, int line, char const* format, ...)
      __attribute__((format(printf, 6, 7)));
  int UserLogMessageV(unsigned int level, char const* format, va_list args);
  int UserLogMessageAtLineV(unsigned int level, char const* loc1, char const* loc2, int line, char const* format,
                            va_list args);
  int PlotAssist(char const* name, void* address, unsigned int a, unsigned int b, char const* text);

  ZYNTraceLogger* GetLogger() { return m_logger; }
  // Records held: the latest listing's and the earlier ones that opened
  // devices still refer to.
  size_t HeldRecordCount() const { return m_info_list.size() + m_retired_info.size(); }

  // Listing and setup; without boards every listing is empty.
  int ListDevices(ZYNInfoListEntry** list, unsigned int* count);
  int OpenDeviceInterface(int index);
  int SetupDevice(int index);
  int FindDevices();
  int CloseDevice(int index);
  int ResetDevice(int index, int resetType);
  int GetDevicesInfoList(ZYNInfoListPreAlloArray* list, unsigned int* count);

#define ZYN_CU_COUNTER(model, ...) int Nof##model();
#define ZYN_CU_ACCESS(model, pid, exported) \
  ZYN* Get##model(int n);                   \
  void Delete##model(int n);
#include "zyn/ZYNControlUnitModels.def"

private:
  // The end of an opened device's object: its reads and waits cancelled
  // first, waited for once by the close's deadline, then Close (when
  // `close`) and delete; a device a read is still inside of is kept whole
  // instead (logged), so nothing the read uses goes.
  // All by `by`, the deadline of the close or delete it is part of, which
  // the kept devices whose reads have left are freed by too. `info` names
  // its board while it is kept.
  void EndDeviceObject(ZYN* device, const ZYNInfoListEntry* info, int n, bool close, const zyn::Deadline& by);
  void DeleteZYN(int n, const zyn::Deadline& by);
  // Listing and factory (ZYNControlUnitListing.cpp).
  class RowHost;
  void MatchOpened(ZYNInfoListEntry* record);
  ZYN* CreateDevice(const ZYNInfoListEntry& record, HWIF* transport);
  ZYNListEntry* OpenedEntryOf(const ZYNInfoListEntry* record);

  int EnableErrorTraceWith(unsigned int level, char const* directory, unsigned int append);
  void CreateListingResources();
  void ReleaseListingResources();
  void ClearInfoList();
  void ReleaseRetiredRecords();

  unsigned int m_last_failed_device_error = 0;
  // Shared with the transports opened on the unit: one kept for a thread
  // that had not ended by its open's failure logs into it after the unit went.
  std::shared_ptr<ZYNTraceLogger> m_logger_share;
  ZYNTraceLogger* m_logger = nullptr;
  LibUSBDeviceAdapter* m_usb_adapter = nullptr;
  // Shared with the USB 3 transports opened on it: a device kept past its
  // close's bound keeps polling it, and closes its handle in it, after the
  // unit went. Exited when the last share goes.
  std::shared_ptr<libusb_context> m_usb_context;
  int m_libusb_state = -1;
  std::vector<ZYNListEntry*> m_opened;
  std::vector<ZYNInfoListEntry*> m_info_list;
  // Records of earlier listings still referred to by opened devices.
  std::vector<ZYNInfoListEntry*> m_retired_info;
  std::vector<ZYNInfoListEntry> m_caller_copy;
  unsigned int m_failed_device_count = 0;
  unsigned int m_trace_level = 0;
  char m_trace_directory[kTraceDirectorySize] = {};
  int m_general_parameters[kGeneralParameterSlots] = {};
  int m_ethernet_scan_flags = 0;
};
