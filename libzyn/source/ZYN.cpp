#include "ZYN.h"

#include "ZYNClose.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

ZYN::ZYN(HWIF* hwif)
    : m_logger_share(std::make_shared<ZYNTraceLogger>(0ull, 0ull, 0ull, nullptr, nullptr)),
      m_logger(m_logger_share.get()), m_trace_logger(*m_logger_share), m_hwif(hwif) {}

ZYN::~ZYN() {
  if (m_logger->IsLogOpen()) {
    m_logger->LogMessageNoLevel("--------------------------\n");
    m_logger->LogMessageNoLevel("End of Log Session for ZYN\n");
    m_logger->LogMessageNoLevel("--------------------------\n");
    m_logger->CloseLog();
  }
}

void ZYN::LogNotSupported(char const* operation, int line) {
  m_logger->LogMessageAtLine(1, operation, line, "This function is not supported by the device.\n");
}

// Every operation without behaviour of its own answers through one of these;
// the line is the operation's row in the table.
#define ZYN_OP_DEFINE_ZERO(result, name, params) \
  result ZYN::name params {                      \
    LogNotSupported(#name, __LINE__);            \
    return {};                                   \
  }
#define ZYN_OP_DEFINE_NEG8(result, name, params) \
  result ZYN::name params {                      \
    LogNotSupported(#name, __LINE__);            \
    return -8;                                   \
  }
#define ZYN_OP_DEFINE_BASE(result, name, params)
#define ZYN_OP_DEFINE_PURE(result, name, params)
#define ZYN_OP(result, name, arity, params, def, exp) ZYN_OP_DEFINE_##def(result, name, params)
#include "zyn/ZYNOperations.def"

// ---- Operations with behaviour of the base class ----

int ZYN::PlotAssist(char const* name, void* address, unsigned int a, unsigned int b, char const* text) {
  int request = m_logger->LogMessage(0, "RunCmd( 1, %s, %p, %s, , , 0, %d, , , , , %d);\n", name ? name : "", address,
                                     text ? text : "", static_cast<int>(b), static_cast<int>(a));
  if (request == 0)
    return 0;
  return m_logger->LogMessage(0x0FFFFFFF, "%s", "") != 0 ? 1 : 0;
}

int ZYN::GetLastError() { return static_cast<int>(m_logger->GetLastError()); }

int ZYN::GetSystemManagerType() { return 0; }

int ZYN::HasConManSPIFeature(char const*) { return 0; }

int ZYN::GetDeviceSNConManSPI(char*) { return 0; }

unsigned int ZYN::GetDevAddress() {
  if (IsUSBDevice() || IsUSB3Device())
    return static_cast<unsigned int>(GetUSBAddress());
  if (IsEthernetDevice())
    return static_cast<unsigned int>(GetEthernetAddress());
  return static_cast<unsigned int>(GetPCIeAddress());
}

unsigned int ZYN::ValidateDll() { return zyn::kDllIdentityWord; }

int ZYN::Open(int*) { return Open(); }

int ZYN::EnumerateIps() { return 1; }

int ZYN::Close() { return 1; }

// ---- The end of the reads at a close ----

void ZYN::SetCloseDeadline(const zyn::Deadline& deadline) { m_close_deadline = deadline; }

zyn::Deadline ZYN::CloseDeadline() {
  if (!m_close_deadline.IsSet())
    m_close_deadline = zyn::OwnCloseBound();
  return m_close_deadline;
}

void ZYN::CancelReads() {
  CloseDeadline();
  m_read_gate.end_reads();
  if (auto* own = dynamic_cast<zyn::OwnRuns*>(this))
    own->WakeOwnWaits();
  // Seen after the end: a read that was not inside by then never enters.
  // With none inside, no transfer is a caller's, and the device's own
  // threads stop as at an ordinary stop, without failed transfers.
  if (m_hwif != nullptr && !m_read_gate.empty())
    m_hwif->CancelTransfers();
}

bool ZYN::EndReads(const zyn::Deadline& by) {
  CancelReads();
  if (m_read_gate.end_reads_and_wait(by)) {
    if (m_hwif != nullptr)
      m_hwif->ResumeTransfers();
    return true;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "A read of the device did not end within the close's bound of %u ms.\n",
                       zyn::kCloseBoundMs);
  return false;
}

bool ZYN::EndRuns(const zyn::Deadline& by) {
  auto* own = dynamic_cast<zyn::OwnRuns*>(this);
  if (own == nullptr || own->EndOwnRuns(by))
    return true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "A thread of the device did not end within the close's bound of %u ms.\n",
                       zyn::kCloseBoundMs);
  return false;
}

bool ZYN::ThreadLeftRunning() const {
  auto* own = dynamic_cast<const zyn::OwnRuns*>(this);
  return own != nullptr && own->OwnThreadLeftRunning();
}

void ZYN::ReopenReads() {
  SetCloseDeadline(zyn::Deadline());
  if (m_hwif != nullptr)
    m_hwif->ResumeTransfers();
  m_read_gate.reopen();
}

// ---- Trace file and log header ----

namespace {

// The per-device trace file: the first interface test that answers picks
// the name and the address printed in it.
struct TraceFileForm {
  int (ZYN::*test)();
  char const* format;
  int (ZYN::*address)();
};

const TraceFileForm kTraceFileForms[] = {
    {&ZYN::IsUSBDevice, "%s/krv_device_t%s_usb_%08X_trace.log", &ZYN::GetUSBAddress},
    {&ZYN::IsUSB3Device, "%s/krv_device_t%s_usb3_%08X_trace.log", &ZYN::GetUSBAddress},
    {&ZYN::IsEthernetDevice, "%s/krv_device_t%s_ethernet_%08X_trace.log", &ZYN::GetEthernetAddress},
    {nullptr, "%s/krv_device_t%s_pcie_%08X_trace.log", &ZYN::GetPCIeAddress},
};

constexpr size_t kTraceFileNameMax = 511;
constexpr size_t kTypeTextMax = 15;
constexpr size_t kHeaderLineMax = 1023;

const char kTraceRule[] = "---------------------------------------------------------------------\n";

} // namespace

int ZYN::EnableErrorTrace(unsigned int level, char const* directory, unsigned int append) {
  m_logger->CloseLog();
  // A fall-back taken before ends here: the device's own file comes first.
  m_logger->enableSingleFileTrace(false);
  if (level == 0)
    return 1;
  if (directory == nullptr)
    return 0;
  unsigned int fileLevel = level & ~static_cast<unsigned int>(ZYN_TRACE_TIMESTAMP_BIT);
  bool timestamps = (level & ZYN_TRACE_TIMESTAMP_BIT) != 0;

  char type[kTypeTextMax + 1];
  snprintf(type, sizeof type, "%d", GetZYNType());
  const TraceFileForm* form = kTraceFileForms;
  while (form->test != nullptr && (this->*form->test)() == 0)
    ++form;
  unsigned int address = static_cast<unsigned int>((this->*form->address)());

  // A name that does not fit is treated like a file that cannot be opened.
  char name[kTraceFileNameMax + 1];
  int length = snprintf(name, sizeof name, form->format, directory, type, address);
  if (length >= 0 && static_cast<size_t>(length) <= kTraceFileNameMax &&
      m_logger->OpenLog(name, fileLevel, append, timestamps)) {
    m_logger->LogMessageNoLevel("%s", kTraceRule);
    m_logger->LogMessageNoLevel("Log and error trace from ZYN of type %5d\n", GetZYNType());
    m_logger->LogMessageNoLevel("%s", kTraceRule);
    return 1;
  }
  m_logger->enableSingleFileTrace(true);
  return m_logger->OpenLog(directory, fileLevel, append, true);
}

namespace {

// The first line of a small text file, cut at its line end.
bool ReadFirstLine(char const* path, char* line, size_t size) {
  FILE* file = fopen(path, "r");
  if (file == nullptr)
    return false;
  if (fgets(line, static_cast<int>(size), file) == nullptr)
    line[0] = '\0';
  fclose(file);
  line[strcspn(line, "\n")] = '\0';
  return true;
}

} // namespace

int ZYN::LogHeader() {
  ZYNTraceLogger* log = m_logger;
  char line[kHeaderLineMax + 1];

  log->LogMessageNoLevel("\n[Log Header]\n");
  unsigned int family = 0;
  GetProductFamily(&family);
  // The Gen5/6 families and the external family carry identity lines.
  bool gen5_6 = family != 0 && family != 4 && family != 7;

  log->LogMessageNoLevel("Operating System       : Linux\n");
  log->LogMessageNoLevel("OS details             : ");
  for (char const* path : {"/proc/sys/kernel/ostype", "/proc/sys/kernel/osrelease", "/proc/sys/kernel/version"}) {
    if (ReadFirstLine(path, line, sizeof line))
      log->LogMessageNoLevel("%s ", line);
    else
      log->LogMessageNoLevel("- ");
  }
  log->LogMessageNoLevel("\n");

  log->LogMessageNoLevel("CPU info /proc/cpuinfo : \n");
  if (FILE* cpuinfo = fopen("/proc/cpuinfo", "r")) {
    while (fgets(line, sizeof line, cpuinfo) != nullptr)
      log->LogMessageNoLevel("%s", line);
    fclose(cpuinfo);
  } else {
    log->LogMessageNoLevel("Couldn't open /proc/cpuinfo.\n");
  }

  if (gen5_6 && m_hwif != nullptr) {
    if (family == 5) {
      m_hwif->SetLinkWidth(4);
      m_hwif->SetLinkRate(2);
    } else {
      m_hwif->SetLinkWidth(GetPCIeLinkWidth());
      m_hwif->SetLinkRate(GetPCIeLinkRate());
    }
    m_hwif->LogDeviceInterface(log);
  }

  log->LogMessageNoLevel("Device type (integral) : %d\n", GetZYNType());

  if (gen5_6) {
    char const* serial = GetBoardSerialNumber();
    char const* option = GetCardOption();
    log->LogMessageNoLevel("Device serial no       : %-16s\n", serial ? serial : "");
    log->LogMessageNoLevel("Options                : %-16s\n", option ? option : "");
    int const* revision = GetRevision();
    if (revision == nullptr) {
      log->LogMessageNoLevel("Revisions of FW not available\n");
    } else {
      char const* kind = IsBootloader() ? " (BOOTLOADER)" : " (FIRMWARE)";
      auto flagL = [](int flag) { return flag ? "L" : ""; };
      auto flagM = [](int flag) { return flag ? "M" : ""; };
      if (family == 5) {
        log->LogMessageNoLevel("Revision of FW #2 (COM): %07d%s%s%s\n", revision[0], flagL(revision[1]),
                               flagM(revision[2]), kind);
        log->LogMessageNoLevel("Revision of FW #1 (ALG): %07d%s%s\n", revision[3], flagL(revision[4]),
                               flagM(revision[5]));
      } else {
        log->LogMessageNoLevel("Revision of FW         : %07d%s%s%s\n", revision[0], flagL(revision[1]),
                               flagM(revision[2]), kind);
      }
    }
  }

  log->LogMessageNoLevel("API Revision           : %s\n", zyn::kApiRevisionText);
  log->LogMessageNoLevel("[End of Log Header]\n\n");
  return 1;
}
