#include "Gen7Modules/ZYNGen7_GeneralIO.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kAbsent = 0xFFFFFFFF;
constexpr unsigned int kPollMs = 1;
} // namespace

const unsigned int ZYNGen7_GeneralIO::m_rf_addr[kNofRegs][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent},
    {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}, {0x40, kAbsent},
};

unsigned int ZYNGen7_GeneralIO::Address(Reg reg) const {
  const unsigned int offset = m_rf_addr[reg][m_rf_layout == 0 ? 0 : 1];
  if (m_base_address == zyn::kModuleAbsent || offset == kAbsent)
    return zyn::kModuleAbsent;
  return m_base_address + offset;
}

bool ZYNGen7_GeneralIO::Absent(const char* operation, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  return true;
}

int ZYNGen7_GeneralIO::SetBit(Reg reg, unsigned int bit, bool on) {
  return m_reg->Write(Address(reg), ~(1u << bit), on ? 1u << bit : 0u);
}

int ZYNGen7_GeneralIO::ReadField(Reg reg, unsigned int shift, unsigned int mask, unsigned int* out) {
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(reg), &v);
  if (out)
    *out = rc ? (v >> shift) & mask : 0;
  return rc;
}

int ZYNGen7_GeneralIO::Reset() { return Absent("Reset", __LINE__) ? 0 : 1; }

int ZYNGen7_GeneralIO::SetPWRLED(bool on, bool flag) {
  return m_reg->Write(Address(kLeds), ~0x11u, (on ? 0x01u : 0) | (flag ? 0x10u : 0));
}
int ZYNGen7_GeneralIO::SetRDYLED(bool on, bool flag) {
  return m_reg->Write(Address(kLeds), ~0x22u, (on ? 0x02u : 0) | (flag ? 0x20u : 0));
}
int ZYNGen7_GeneralIO::SetSTATLED(bool on, bool flag) {
  return m_reg->Write(Address(kLeds), ~0x44u, (on ? 0x04u : 0) | (flag ? 0x40u : 0));
}
int ZYNGen7_GeneralIO::SetUserLED(bool on) { return SetBit(kLeds, 3, on); }
int ZYNGen7_GeneralIO::SetClockBuffEnableMux(unsigned int select) { return SetBit(kClock, 4, select & 1); }

int ZYNGen7_GeneralIO::SetVoltageMonitorMux(int select) {
  if (Absent("SetVoltageMonitorMux", __LINE__))
    return 0;
  return m_reg->Write(Address(kVoltageMux), 0, unsigned(select));
}

int ZYNGen7_GeneralIO::SetCalSenseMux(unsigned int select) {
  if (Absent("SetCalSenseMux", __LINE__))
    return 0;
  return m_reg->Write(Address(kCalSense), 0xFFFFFFFC, select & 3);
}

int ZYNGen7_GeneralIO::ReadCalSensePolarity(unsigned int* polarity) {
  if (Absent("ReadCalSensePolarity", __LINE__))
    return 0;
  return ReadField(kCalSense, 8, 1, polarity);
}

int ZYNGen7_GeneralIO::PowerEnabledADC(unsigned int adc, bool on) {
  if (Absent("PowerEnabledADC", __LINE__) || adc < 1 || adc > 2)
    return 0;
  return SetBit(kPower, adc - 1, on);
}

int ZYNGen7_GeneralIO::PowerEnabledDRAM(unsigned int bank, bool on) {
  if (Absent("PowerEnabledDRAM", __LINE__) || bank > 1)
    return 0;
  return SetBit(kPower, bank + 2, on);
}

int ZYNGen7_GeneralIO::EnableSelfTestDRAM(unsigned int bank, bool on) {
  if (Absent("EnableSelfTestDRAM", __LINE__) || bank > 1)
    return 0;
  return SetBit(kDramControl, bank == 0 ? 1 : 17, on);
}

int ZYNGen7_GeneralIO::ResetDRAM(bool reset) {
  if (Absent("ResetDRAM", __LINE__))
    return 0;
  return EnableSelfTestDRAM(0, false) && EnableSelfTestDRAM(1, false) && SetBit(kDramControl, 0, reset);
}

int ZYNGen7_GeneralIO::CheckSelfTestDRAM(unsigned int bank, bool* passed) {
  if (Absent("CheckSelfTestDRAM", __LINE__))
    return 0;
  unsigned int bit = 0;
  const int rc = ReadField(kDramStatus, (bank & 1) ? 17 : 1, 1, &bit);
  if (passed)
    *passed = bit != 0;
  return rc;
}

int ZYNGen7_GeneralIO::HasDram() {
  if (Absent("HasDram", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(kDramStatus), &v))
    return 0;
  return (v & 0x80008000u) == 0 ? 1 : 0;
}

int ZYNGen7_GeneralIO::CheckDRAMInitDone(unsigned int bank, bool wait, unsigned int* done) {
  if (Absent("CheckDRAMInitDone", __LINE__))
    return 0;
  const unsigned int bit = bank != 0 ? 1u << 16 : 1u;
  zyn::Clock& clk = zyn::clock();
  const uint64_t start = clk.NowMs();
  unsigned int v = 0;
  int rc = m_reg->Read(Address(kDramStatus), &v);
  while (wait && rc && (v & bit) == 0 && clk.NowMs() - start < kDramInitWaitMs) {
    clk.SleepMs(kPollMs);
    rc = m_reg->Read(Address(kDramStatus), &v);
  }
  if (done)
    *done = (rc && (v & bit)) ? 1 : 0;
  return rc;
}

int ZYNGen7_GeneralIO::PLL2ReferenceSelect(unsigned int select) {
  if (Absent("PLL2ReferenceSelect", __LINE__) || select > 1)
    return 0;
  return SetBit(kClock, 0, select);
}

int ZYNGen7_GeneralIO::PXIReferenceSelect(unsigned int select) {
  if (Absent("PXIReferenceSelect", __LINE__) || select > 1)
    return 0;
  return SetBit(kClock, 2, select);
}

int ZYNGen7_GeneralIO::ReferenceOscillatorControlSelect(unsigned int select) {
  if (Absent("ReferenceOscillatorControlSelect", __LINE__) || select > 1)
    return 0;
  return SetBit(kClock, 3, select);
}

int ZYNGen7_GeneralIO::PLLSync(bool level) {
  if (Absent("PLLSync", __LINE__))
    return 0;
  return SetBit(kClock, 1, level);
}

int ZYNGen7_GeneralIO::ClockReferenceInputTermination(bool on) {
  if (Absent("ClockReferenceInputTermination", __LINE__))
    return 0;
  if (!SetBit(kClock, 8, on))
    return 0;
  m_input_termination = on;
  return 1;
}

int ZYNGen7_GeneralIO::ClockReferenceOutputEnabled(bool on) {
  if (Absent("ClockReferenceOutputEnabled", __LINE__))
    return 0;
  // The output and the input termination share the connector: no
  // termination while driving it, the remembered one when not.
  return SetBit(kClock, 7, on) && SetBit(kClock, 8, on ? false : m_input_termination);
}

int ZYNGen7_GeneralIO::DataClockReset(bool* locked) {
  if (Absent("DataClockReset", __LINE__))
    return 0;
  if (!SetBit(kDataClock, 0, true) || !SetBit(kDataClock, 0, false)) {
    if (locked)
      *locked = false;
    return 0;
  }
  zyn::Clock& clk = zyn::clock();
  const uint64_t start = clk.NowMs();
  unsigned int v = 0;
  if (!m_reg->Read(Address(kDataClock), &v))
    return 0;
  while ((v & 2) == 0 && clk.NowMs() - start < kDataClockLockWaitMs) {
    clk.SleepMs(kPollMs);
    if (!m_reg->Read(Address(kDataClock), &v))
      return 0;
  }
  if (locked)
    *locked = (v & 2) != 0;
  return 1;
}

int ZYNGen7_GeneralIO::EnablePXIeSync(bool on) { return Absent("EnablePXIeSync", __LINE__) ? 0 : SetBit(kPower, 4, on); }
int ZYNGen7_GeneralIO::EnablePXIe10M(bool on) { return Absent("EnablePXIe10M", __LINE__) ? 0 : SetBit(kPower, 5, on); }
int ZYNGen7_GeneralIO::EnablePXIe100M(bool on) {
  return Absent("EnablePXIe100M", __LINE__) ? 0 : SetBit(kPower, 6, on);
}

int ZYNGen7_GeneralIO::ResetPCIeDMAFIFO() {
  if (Absent("ResetPCIeDMAFIFO", __LINE__))
    return 0;
  return m_reg->Write(Address(kDmaFifoReset), 0, 1) && m_reg->Write(Address(kDmaFifoReset), 0, 0);
}

int ZYNGen7_GeneralIO::GetPCIeLinkWidth(unsigned int* lanes) {
  if (m_base_address == zyn::kModuleAbsent || m_rf_layout != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetPCIeLinkWidth", __LINE__,
                               "Unable to determine PCIe Link Width. Possible cause: Device not initialized.\n");
    if (lanes)
      *lanes = 0;
    return 0;
  }
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kLinkStatus), &v);
  if (lanes)
    *lanes = 1u << ((v >> 4) & 3);
  return rc;
}

int ZYNGen7_GeneralIO::GetPCIeLinkRate(unsigned int* generation, unsigned int* flag) {
  if (m_base_address == zyn::kModuleAbsent || m_rf_layout != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetPCIeLinkRate", __LINE__,
                               "Unable to determine PCIe Link Rate. Possible cause: Device not initialized.\n");
    if (generation)
      *generation = 0;
    if (flag)
      *flag = 0;
    return 0;
  }
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kLinkStatus), &v);
  if (generation)
    *generation = (v & 1) + 1;
  if (flag)
    *flag = (v >> 2) & 1;
  return rc;
}

int ZYNGen7_GeneralIO::SetGPIODirection(unsigned int directions) {
  if (Absent("SetGPIODirection", __LINE__))
    return 0;
  if (Version1())
    return m_reg->Write(Address(kPortDir), 0xFFFF0000, directions & 0xFFFF);
  return m_reg->Write(Address(kPortOut), 0x0000FFFF, directions << 16);
}

int ZYNGen7_GeneralIO::GetGPIODirection(unsigned int* directions) {
  if (Absent("GetGPIODirection", __LINE__))
    return 0;
  return Version1() ? ReadField(kPortDir, 0, 0xFFFF, directions) : ReadField(kPortOut, 16, 0xFFFF, directions);
}

int ZYNGen7_GeneralIO::SetGPIO(unsigned int levels, unsigned int keep) {
  if (Absent("SetGPIO", __LINE__))
    return 0;
  unsigned int old = 0;
  if (!m_reg->Read(Address(kPortOut), &old))
    return 0;
  const unsigned int levels_new = (old & keep) | (levels & ~keep);
  return m_reg->Write(Address(kPortOut), 0xFFFF0000, levels_new & 0xFFFF);
}

int ZYNGen7_GeneralIO::ReadGPIO(unsigned int* levels) {
  if (Absent("ReadGPIO", __LINE__))
    return 0;
  if (Version1())
    return ReadField(kPortIn, 0, 0xFFFF, levels);
  unsigned int v = 0;
  if (!m_reg->Read(Address(kPortOut), &v))
    return 0;
  if (levels)
    *levels = v & 0xFFFF;
  return 1;
}

int ZYNGen7_GeneralIO::SetGPIOCTRLDirection(unsigned int directions) {
  if (Absent("SetGPIOCTRLDirection", __LINE__))
    return 0;
  if (Version1())
    return m_reg->Write(Address(kPortDir), 0x00FFFFFF, (directions & 0xFF) << 24);
  // The version-0 port stores its directions inverted.
  return m_reg->Write(Address(kPortDir), 0xFFE0FFFF, (~directions & 0x1F) << 16);
}

int ZYNGen7_GeneralIO::GetGPIOCTRLDirection(unsigned int* directions) {
  if (Absent("GetGPIOCTRLDirection", __LINE__))
    return 0;
  if (Version1())
    return ReadField(kPortDir, 24, 0xFF, directions);
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kPortDir), &v);
  if (directions)
    *directions = rc ? (~(v >> 16)) & 0x1F : 0;
  return rc;
}

int ZYNGen7_GeneralIO::ReadGPIOCTRL(unsigned int* levels) {
  if (Absent("ReadGPIOCTRL", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(Version1() ? kPortIn : kPortDir), &v))
    return 0;
  if (levels)
    *levels = Version1() ? (v >> 24) & 0xFF : v & 0x1F;
  return 1;
}

int ZYNGen7_GeneralIO::SetGPIOCTRL(unsigned int levels, unsigned int keep) {
  if (Absent("SetGPIOCTRL", __LINE__))
    return 0;
  unsigned int present = 0;
  if (!ReadGPIOCTRL(&present))
    return 0;
  const unsigned int levels_new = (present & keep) | (levels & ~keep);
  if (Version1())
    return m_reg->Write(Address(kPortOut), 0x00FFFFFF, (levels_new & 0xFF) << 24);
  return m_reg->Write(Address(kPortDir), 0xFFFFFFE0, levels_new & 0x1F);
}

int ZYNGen7_GeneralIO::SetTriggerGPIODirection(unsigned int pin, unsigned int dir) {
  if (Absent("SetTriggerGPIODirection", __LINE__) || pin != 1)
    return 0;
  return SetBit(kPortDir, 16, dir & 1);
}

int ZYNGen7_GeneralIO::SetSYNCGPIODirection(unsigned int pin, unsigned int dir) {
  if (Absent("SetSYNCGPIODirection", __LINE__) || pin != 1)
    return 0;
  return SetBit(kPortDir, 17, dir & 1);
}

int ZYNGen7_GeneralIO::GetTriggerGPIODirection(unsigned int which, unsigned int* dir) {
  if (Absent("GetTriggerGPIODirection", __LINE__) || which < 1 || which > 2)
    return 0;
  return ReadField(kPortDir, which == 1 ? 16 : 17, 1, dir);
}

int ZYNGen7_GeneralIO::GetSYNCGPIODirection(unsigned int pin, unsigned int* dir) {
  if (Absent("GetSYNCGPIODirection", __LINE__) || pin != 1)
    return 0;
  return ReadField(kPortDir, 17, 1, dir);
}

int ZYNGen7_GeneralIO::SetTriggerGPIO(unsigned int pin, unsigned int level) {
  if (Absent("SetTriggerGPIO", __LINE__) || pin != 1)
    return 0;
  return SetBit(kPortOut, 16, level & 1);
}

int ZYNGen7_GeneralIO::SetSYNCGPIO(unsigned int pin, unsigned int level) {
  if (Absent("SetSYNCGPIO", __LINE__) || pin != 1)
    return 0;
  return SetBit(kPortOut, 17, level & 1);
}

int ZYNGen7_GeneralIO::ReadTriggerGPIO(unsigned int pin, unsigned int* level) {
  if (Absent("ReadTriggerGPIO", __LINE__) || pin != 1)
    return 0;
  return ReadField(kPortIn, 16, 1, level);
}

int ZYNGen7_GeneralIO::ReadSYNCGPIO(unsigned int pin, unsigned int* level) {
  if (Absent("ReadSYNCGPIO", __LINE__) || pin != 1)
    return 0;
  return ReadField(kPortIn, 17, 1, level);
}

int ZYNGen7_GeneralIO::GetFirmwareInfo(unsigned int* parallel, unsigned int* channels, unsigned int* width,
                                       int* interleave, unsigned int* virtual_channels,
                                       unsigned int* processing_channels) {
  if (!VersionGreaterOrEqual(1, 2)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "GetFirmwareInfo", __LINE__,
                               "Failed to get firmware info from device (version incompatible).\n");
    return 0;
  }
  unsigned int v = 0;
  if (!m_reg->Read(Address(kFirmwareInfo), &v)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetFirmwareInfo", __LINE__,
                               "Failed to get firmware info from device (register read failed).\n");
    return 0;
  }
  if (parallel)
    *parallel = v & 0xFF;
  if (channels)
    *channels = (v >> 8) & 0xF;
  if (width)
    *width = (v >> 16) & 0xFF;
  if (interleave) {
    const int field = int((v >> 12) & 0xF);
    *interleave = field <= 8 ? field : field - 16;
  }
  if (virtual_channels)
    *virtual_channels = (v >> 24) & 3;
  if (processing_channels)
    *processing_channels = VersionGreaterOrEqual(1, 4) ? (v >> 26) & 0xF : (v >> 8) & 0xF;
  return 1;
}
