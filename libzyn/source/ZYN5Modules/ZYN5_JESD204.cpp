/*
 * Controls the JESD204 receive core of one ADC through its registers. Setup programs the link,
 * Reset pulses the reset bit and relies on CheckResetStatus to wait for the end, and the other
 * status calls read registers, decode them per lane and log the result. Register access is
 * preceded by the Absent check, which makes a call return 0 when it reports true.
 */
#include "ZYN5Modules/ZYN5_JESD204.h"

#include "GenericModules/GenMod_Jesd204Link.h"
#include "HWModules/JESD_conf.h"
#include "ZYNTraceLogger.h"

#include <cstring>

using namespace zyn::jesd;

namespace {
constexpr unsigned int kResetPulse = 1u << 1;
constexpr unsigned int kAllLanes = 0xFF;
} // namespace

void ZYN5_JESD204::GetModuleName(char* name) {
  // The caller's buffer needs at least 9 bytes, eight characters and the terminator.
  if (name != nullptr)
    std::strcpy(name, "JESD204b");
}

int ZYN5_JESD204::ReadModuleVersion(unsigned int* major, unsigned int* minor) {
  return ReadPackedVersion(kVersion, major, minor);
}

int ZYN5_JESD204::Init(unsigned int base_address) { return InitChecked(base_address, 7, 1, 7, 2); }

int ZYN5_JESD204::Setup(JESD_conf* settings) {
  if (Absent("Setup", __LINE__) || settings == nullptr)
    return 0;
  // With a register layout other than 0, WriteLinkSetup receives the absent marker instead of a
  // base address.
  const unsigned int base = m_rf_layout == 0 ? m_base_address : zyn::kModuleAbsent;
  return WriteLinkSetup(*m_reg, base, settings->F, settings->K, kAllLanes);
}

int ZYN5_JESD204::Reset() {
  if (Absent("Reset", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(kReset), &v))
    return 0;
  // A reset already running is only warned about; the pulse below is still sent.
  if (v & 1)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "Reset", __LINE__,
                               "Unable to reset JESD IP, reset already in progress\n");
  const unsigned int a = Address(kReset);
  bool done = false;
  // Writing 0, 1, 0 produces a rising edge even if the bit had been left at 1. The mask keeps the
  // register's other bits.
  int ok = m_reg->Write(a, ~kResetPulse, 0) && m_reg->Write(a, ~kResetPulse, kResetPulse) &&
           m_reg->Write(a, ~kResetPulse, 0);
  ok = ok && CheckResetStatus(true, &done);
  // The write stands left of the && so that the reset bit is cleared even when the pulse or the
  // wait failed.
  ok = m_reg->Write(a, ~kResetPulse, 0) && ok;
  if (ok && done) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "JESD IP reset successful\n");
    return 1;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Reset", __LINE__, "Failed to reset JESD IP\n");
  return 0;
}

int ZYN5_JESD204::CheckResetStatus(bool wait, bool* done) {
  if (Absent("CheckResetStatus", __LINE__))
    return 0;
  unsigned int last = 0;
  const int rc = WaitResetDone(*m_reg, Address(kReset), wait, [](unsigned int v) { return (v & 1) != 0; }, &last);
  // A successful return code alone does not mean the reset ended; done also needs bit 0, the busy
  // flag, to be clear.
  if (done)
    *done = rc && (last & 1) == 0;
  return rc;
}

int ZYN5_JESD204::CheckLinkStatus(unsigned int* flags) {
  if (Absent("CheckLinkStatus", __LINE__))
    return 0;
  unsigned int errors = 0, debug = 0;
  const bool read = m_reg->Read(Address(kLinkErrors), &errors) && m_reg->Read(Address(kDebugStatus), &debug);
  if (flags)
    *flags = errors;
  // A failed register read counts as a link error, so the call cannot report a good link it has
  // not seen.
  bool any = !read;
  if (read) {
    for (unsigned int lane = 0; lane < kNofLanes; ++lane) {
      // Three error bits per lane, lane 0 lowest. With errors = 0x140, lane 2 is shifted down by 6
      // and reports 0x5.
      const unsigned int bits = (errors >> (3 * lane)) & 7;
      if (bits != 0) {
        any = true;
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD ADC%u: Link Error on lane %u (0x%X)\n", m_adc, lane, bits);
      }
    }
    // These bits concern the receiver as a whole, above the 24 bits used by the lanes.
    const struct {
      unsigned int bit;
      const char* text;
    } alarms[] = {{29, "JESD ADC%u: RX Buffer Overflow\n"},
                  {30, "JESD ADC%u: SYSREF LMFC Alarm\n"},
                  {31, "JESD ADC%u: Line Alignement Error\n"}};
    for (const auto& alarm : alarms)
      if ((errors >> alarm.bit) & 1) {
        any = true;
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, alarm.text, m_adc);
      }
  }
  if (!any) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "JESD ADC %u: No Link Errors Detected\n", m_adc);
    return 1;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "JESD ADC %u: Link/RX Buf/Line Alignment Errors Detected\n", m_adc);
  m_logger->UpdateErrorCode(ERROR_CODE_SERIAL_ADC_LINK_FAILED, __FILE__, "CheckLinkStatus", __LINE__);
  return 0;
}

int ZYN5_JESD204::CheckSyncStatus(unsigned int* sysref_captured, unsigned int* sync, int log, unsigned int* lanes) {
  if (Absent("CheckSyncStatus", __LINE__))
    return 0;
  unsigned int v = 0;
  int ok = m_reg->Read(Address(kSyncStatus), &v);
  // A status affects the result only if the caller passes a pointer for it; with sync null, a
  // missing sync does not make the call fail.
  if (sync) {
    *sync = v & 1;
    ok = ok && (v & 1);
  }
  if (sysref_captured) {
    *sysref_captured = (v >> 16) & 1;
    ok = ok && ((v >> 16) & 1);
  }
  // Lane registers lie 0x40 apart, so lane 3 is at offset 0xC0 from the first. An unreadable lane
  // shows as 0 and leaves the return value alone.
  unsigned int adjust[kNofLanes] = {};
  for (unsigned int lane = 0; lane < kNofLanes; ++lane)
    if (!m_reg->Read(Address(kLaneBufferAdjust + 0x40 * lane), &adjust[lane]))
      adjust[lane] = 0;
  if (lanes)
    std::memcpy(lanes, adjust, sizeof(adjust));
  if (log)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                         "JESD ADC %u: Lane Buffer Adjustment values: 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x\n",
                         m_adc, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4], adjust[5], adjust[6],
                         adjust[7]);
  return ok ? 1 : 0;
}

int ZYN5_JESD204::LogLinkDebugStatus() {
  if (Absent("LogLinkDebugStatus", __LINE__))
    return 0;
  unsigned int v = 0;
  if (m_reg->Read(Address(kDebugStatus), &v))
    for (unsigned int lane = 0; lane < kNofLanes; ++lane) {
      // Four bits per lane: lane 1 uses bits 4 to 7. A value of 0xE means data, ILA and CGS are
      // set and BC align is clear.
      const unsigned int bits = (v >> (4 * lane)) & 0xF;
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "ADC%u, L%d: Start of data = %d, Start of ILA = %d, CGS = %d, BC align = %d\n",
                           m_adc, int(lane), int((bits >> 3) & 1), int((bits >> 2) & 1), int((bits >> 1) & 1),
                           int(bits & 1));
    }
  return 0;
}
