/*
 * Builds the list of detected boards, one ZYNdescriptor for each device number the library
 * reports. FindDevices first asks for the constant parameter block. If the block arrives in full,
 * ReadParameterBoard fills the record from it; otherwise ReadClassicBoard asks for each value with
 * a call of its own. Firmware type and interface are settled afterwards for both kinds, so the two
 * readers may leave the type empty. Results are logged through the worker as they come in.
 */
#include "ConfigMgr.h"

#include "CZYNWorker.h"

#include <cstring>

namespace {

// Library texts are NUL-terminated UTF-8; a field of a fixed-size block may
// lack its terminator, so it is read within its bounds.
QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// N comes from the array type, so a field must be passed as the array itself, not as a pointer. A
// 4-byte field filled with four characters and no NUL yields all four.
template <size_t N>
QString Field(const char (&field)[N]) {
  return QString::fromUtf8(field, int(strnlen(field, N)));
}

// The order matters: the first name the device confirms becomes its firmware type, even if a later
// one would match too.
const std::vector<const char*>& FeatureProbes() {
  static const std::vector<const char*> names = {"FW4HLX", "FW2HLX", "FWTXB", "FWMVR"};
  return names;
}

// Needs a completely filled block and makes no device call itself. The channel count also serves
// as the number of DBS instances and ADC cores. A firmware type other than the two tested stays
// empty, which sends FindDevices on to the feature probes.
void ReadParameterBoard(CZYNWorker* worker, int n, const ZYNConstantParameters& p, ZYNdescriptor& record) {
  record.m_Family = QStringLiteral("B");
  record.m_ProductName = Field(p.product_name);
  record.m_ProductOptions = Field(p.product_options);
  record.m_SerialNumber = Field(p.serial_number);
  record.m_FirmwareRevision = Field(p.firmware.revision);
  record.m_NumChannels = p.nof_channels;
  record.m_NumDBSInstances = p.nof_channels;
  record.m_NumAdcCores = p.nof_channels;
  if (p.firmware.type == ZYN_FIRMWARE_TYPE_FWKLA)
    record.m_FirmwareType = QStringLiteral("FWKLA");
  else if (p.firmware.type == ZYN_FIRMWARE_TYPE_FWMVR)
    record.m_FirmwareType = QStringLiteral("FWMVR");
  worker->LogApiCall(n, QStringLiteral("   product_name"), 1, record.m_ProductName);
  worker->LogApiCall(n, QStringLiteral("   product_options"), 1, record.m_ProductOptions);
  worker->LogApiCall(n, QStringLiteral("   serial_number"), 1, record.m_SerialNumber);
  worker->LogApiCall(n, QStringLiteral("   firmware_revision"), 1, record.m_FirmwareRevision);
  worker->LogApiCall(n, QStringLiteral("   nof_channels"), 1, record.m_NumChannels);
}

void ReadClassicBoard(CZYNWorker* worker, void* cu, int n, ZYNdescriptor& record) {
  record.m_Family = QStringLiteral("A");
  record.m_ProductName = Text(ZYN_GetBoardProductName(cu, n));
  worker->LogApiCall(n, QStringLiteral("ZYN_GetBoardProductName"), 1, record.m_ProductName);
  record.m_ProductOptions = Text(ZYN_GetCardOption(cu, n));
  worker->LogApiCall(n, QStringLiteral("ZYN_GetCardOption"), 1, record.m_ProductOptions);
  record.m_SerialNumber = Text(ZYN_GetBoardSerialNumber(cu, n));
  worker->LogApiCall(n, QStringLiteral("ZYN_GetBoardSerialNumber"), 1, record.m_SerialNumber);
  // Without a revision array the text stays empty; otherwise its first element is taken.
  if (const int* revision = ZYN_GetRevision(cu, n))
    record.m_FirmwareRevision = QString::number(revision[0]);
  worker->LogApiCall(n, QStringLiteral("ZYN_GetRevision"), 1, record.m_FirmwareRevision);
  record.m_NumChannels = ZYN_GetNofChannels(cu, n);
  worker->LogApiCall(n, QStringLiteral("ZYN_GetNofChannels"), 1, record.m_NumChannels);
  unsigned count = 0;
  int ok = ZYN_GetNofDBSInstances(cu, n, &count);
  record.m_NumDBSInstances = ok ? int(count) : 0;
  worker->LogApiCall(n, QStringLiteral("ZYN_GetNofDBSInstances"), ok, record.m_NumDBSInstances);
  // Cleared before reuse, so the count of DBS instances cannot pass for a count of cores. When
  // either call fails, its count is recorded as 0.
  count = 0;
  ok = ZYN_GetNofAdcCores(cu, n, &count);
  record.m_NumAdcCores = ok ? int(count) : 0;
  worker->LogApiCall(n, QStringLiteral("ZYN_GetNofAdcCores"), ok, record.m_NumAdcCores);
}

int ProbeInterface(void* cu, int n) {
  if (ZYN_IsUSBDevice(cu, n))
    return 1;
  if (ZYN_IsUSB3Device(cu, n))
    return 2;
  if (ZYN_IsMTCADevice(cu, n))
    return 4;
  // The fallback when none of the three tests answers yes, not the result of a test of its own.
  return 3;
}

} // namespace

void ConfigMgr::FindDevices(CZYNWorker* worker, void* cu, std::vector<ZYNdescriptor>& list) {
  // Copies handed out earlier share their blocks and keep them alive.
  list.clear();
  // The list is already empty at this point, so without a control unit the caller reports no
  // devices instead of the previous ones.
  if (cu == nullptr)
    return;
  const int scan = ZYNControlUnit_EnableEthernetScan(cu, 0);
  worker->LogApiCall(-1, QStringLiteral("ZYNControlUnit_EnableEthernetScan"), scan, 0);
  const int found = ZYNControlUnit_FindDevices(cu);
  worker->LogApiCall(-1, QStringLiteral("ZYNControlUnit_FindDevices"), found, found);
  worker->LogEvent(LOG_INFORMATION, QStringLiteral("ConfigMgr"), QStringLiteral("ZYN"),
                   QStringLiteral("Num Digitizer: ") + QString::number(found));
  // Device numbers start at 1, so three devices are 1, 2 and 3; a result of 0 or less skips the
  // loop.
  for (int n = 1; n <= found; ++n) {
    ZYNdescriptor record;
    record.m_DeviceNumber = n;
    auto block = std::make_shared<ZYNConstantParameters>();
    std::memset(block.get(), 0, sizeof(ZYNConstantParameters));
    const int size = ZYN_InitializeParameters(cu, n, ZYN_PARAMETER_ID_CONSTANT, block.get());
    worker->LogApiCall(n, QStringLiteral("ZYN_InitializeParameters"), size, size);
    // The returned size must match the structure exactly. A failure or a block of another size
    // takes the classic path, so a partly filled block is never read.
    if (size == int(sizeof(ZYNConstantParameters))) {
      ReadParameterBoard(worker, n, *block, record);
      // Moved after the reader has used the block; from here the record and its copies share
      // ownership of it.
      record.m_ConstantParameters = std::move(block);
    } else {
      block.reset();
      ReadClassicBoard(worker, cu, n, record);
    }
    // Reached by classic boards and by parameter boards of another type. FWKLA stands unless a
    // probe answers exactly 1, so an error code does not count as a feature.
    if (record.m_FirmwareType.isEmpty()) {
      record.m_FirmwareType = QStringLiteral("FWKLA");
      for (const char* name : FeatureProbes()) {
        if (ZYN_HasFeature(cu, n, name) == 1) {
          record.m_FirmwareType = QLatin1String(name);
          break;
        }
      }
    }
    worker->LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), QStringLiteral("D%1.Firmware").arg(n),
                     record.m_FirmwareType);
    record.m_Interface = ProbeInterface(cu, n);
    list.push_back(record);
  }
}
