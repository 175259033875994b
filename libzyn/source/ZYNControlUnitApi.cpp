// Exported functions of the control unit: each forwards to one member.
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"

#include <cstdarg>
#include <cstring>

namespace {

ZYNControlUnit* CU(void* cu) { return static_cast<ZYNControlUnit*>(cu); }

// Sizes of the eight object kinds, indexed 1 to 8; -1 marks an index
// without an object.
constexpr int64_t kObjectSizes[] = {32, 40, 92, 11776, 256, -1, 24, 32};
static_assert(kObjectSizes[2] == sizeof(ZYNInfoListEntry), "index 3 is ZYNInfoListEntry");

} // namespace

extern "C" {

ZYN_EXPORT void* CreateZYNControlUnit(void) { return new ZYNControlUnit(); }

ZYN_EXPORT void DeleteZYNControlUnit(void* cu) { delete CU(cu); }

ZYN_EXPORT int ZYNAPI_GetRevision(void) { return zyn::kLibraryRevision; }

ZYN_EXPORT int ZYNAPI_ValidateVersion(int major, int minor) {
  if (major != zyn::kInterfaceMajor || minor > zyn::kInterfaceMinor)
    return -1;
  if (minor < zyn::kInterfaceMinor)
    return -2;
  return 0;
}

ZYN_EXPORT int64_t ZYNAPI_GetObjectSize(unsigned int index) {
  if (index < 1 || index > sizeof kObjectSizes / sizeof kObjectSizes[0])
    return -1;
  return kObjectSizes[index - 1];
}

ZYN_EXPORT int ZYNControlUnit_FindDevices(void* cu) { return CU(cu)->FindDevices(); }

ZYN_EXPORT int ZYNControlUnit_SetGeneralParameter(void* cu, int id, int value) {
  return CU(cu)->SetGeneralParameter(id, value);
}

ZYN_EXPORT int ZYNControlUnit_EnableEthernetScan(void* cu, int flags) { return CU(cu)->EnableEthernetScan(flags); }

ZYN_EXPORT int ZYNControlUnit_ListDevices(void* cu, ZYNInfoListEntry** list, unsigned int* count) {
  return CU(cu)->ListDevices(list, count);
}

ZYN_EXPORT int ZYNControlUnit_OpenDeviceInterface(void* cu, int index) { return CU(cu)->OpenDeviceInterface(index); }

ZYN_EXPORT int ZYNControlUnit_SetupDevice(void* cu, int index) { return CU(cu)->SetupDevice(index); }

ZYN_EXPORT int ZYNControlUnit_CloseDevice(void* cu, int index) { return CU(cu)->CloseDevice(index); }

ZYN_EXPORT int ZYNControlUnit_ResetDevice(void* cu, int index, int resetType) {
  return CU(cu)->ResetDevice(index, resetType);
}

ZYN_EXPORT int ZYNControlUnit_GetFailedDeviceCount(void* cu) { return CU(cu)->GetNumberOfFailedDevices(); }

ZYN_EXPORT unsigned int ZYNControlUnit_GetLastFailedDeviceError(void* cu) { return CU(cu)->GetLastFailedDeviceError(); }

ZYN_EXPORT unsigned int ZYNControlUnit_GetLastFailedDeviceErrorWithText(void* cu, char* text) {
  unsigned int code = CU(cu)->GetLastFailedDeviceError();
  if (text) {
    const char* name = nullptr;
    ZYNTraceLogger::ErrorCodeToString(code, &name);
    std::strcpy(text, name);
  }
  return code;
}

ZYN_EXPORT int ZYNControlUnit_ClearLastFailedDeviceError(void* cu) {
  CU(cu)->SetLastFailedDeviceError(0);
  return 1;
}

ZYN_EXPORT int ZYNControlUnit_EnableErrorTrace(void* cu, int level, char const* directory) {
  return CU(cu)->EnableErrorTrace(static_cast<unsigned int>(level), directory);
}

ZYN_EXPORT int ZYNControlUnit_EnableErrorTraceAppend(void* cu, int level, char const* directory) {
  return CU(cu)->EnableErrorTraceAppend(static_cast<unsigned int>(level), directory);
}

ZYN_EXPORT int ZYNControlUnit_UserLogMessage(void* cu, int level, char const* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = CU(cu)->UserLogMessageV(static_cast<unsigned int>(level), format, args);
  va_end(args);
  return rc;
}

ZYN_EXPORT int ZYNControlUnit_UserLogMessageAtLine(void* cu, int level, char const* loc1, char const* loc2, int line,
                                                   char const* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = CU(cu)->UserLogMessageAtLineV(static_cast<unsigned int>(level), loc1, loc2, line, format, args);
  va_end(args);
  return rc;
}

ZYN_EXPORT int ZYNControlUnit_PlotAssist(void* cu, char const* name, void* address, unsigned int a, unsigned int b,
                                         char const* text) {
  return CU(cu)->PlotAssist(name, address, a, b, text);
}

ZYN_EXPORT int ZYNControlUnit_GetDevicesInfoList(void* cu, ZYNInfoListPreAlloArray* list, unsigned int* count) {
  return CU(cu)->GetDevicesInfoList(list, count);
}

ZYN_EXPORT int ZYNControlUnit_NofZYN(void* cu) { return CU(cu)->NofZYN(); }

ZYN_EXPORT void* ZYNControlUnit_GetZYN(void* cu, int n) { return CU(cu)->GetZYN(n); }

ZYN_EXPORT void ZYNControlUnit_DeleteZYN(void* cu, int n) { CU(cu)->DeleteZYN(n); }

#define ZYN_CU_COUNTER(model, ...) \
  ZYN_EXPORT int ZYNControlUnit_Nof##model(void* cu) { return CU(cu)->Nof##model(); }
#define ZYN_CU_DELETER_1(model) \
  ZYN_EXPORT void ZYNControlUnit_Delete##model(void* cu, int n) { CU(cu)->Delete##model(n); }
#define ZYN_CU_DELETER_0(model)
#define ZYN_CU_ACCESS(model, pid, exported) ZYN_CU_DELETER_##exported(model)
#include "zyn/ZYNControlUnitModels.def"

} // extern "C"
