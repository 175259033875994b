// ZYN21 and ZYN19: identity, clocking, converter and JESD link handling,
// device control, EEPROM access, features and the trigger outputs.
#include "gen7/ZYN21.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {

// Carries out the control calls of ZYN21 and ZYN19 boards and the EEPROM and trigger helpers they
// share through ZYN21Common. A clock switch is the central path: SelectClockSource stages the
// clock chip's settings, Setup applies them, the converters are reset and configured,
// UpdateClocking checks the locks and realigns the dividers, and ResynchronizeJESD brings the
// converter link back up. The stored clock source tells UpdateClocking which PLLs must be locked.
// Steps for the second converter run only when TwoAdcs says it is there.
constexpr unsigned int kMainEepromChipSelect = 0;
constexpr unsigned int kEepromCache = 4096;
constexpr unsigned int kMainEepromSize = 262144;
constexpr unsigned int kDaughterEepromBus = 1;
constexpr unsigned int kDaughterEepromAddress = 80;
constexpr unsigned int kDaughterEepromSize = 65536;
constexpr unsigned int kUnguardedEepromFrom = 0x10000;
constexpr unsigned int kStandbyFanMode = 15;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// These are the numbers callers pass to SetClockSource. Their order matters too: the settling wait
// there tests a range from kPxie10M to kExtRefLowJitter.
enum ClockSource {
  kIntRef = 0,
  kExtRef,
  kExtClk,
  kPxie10M,
  kTclkA,
  kTclkB,
  kPxie100M,
  kExtRefLowJitter,
  kExtRefDelay,
  kExtRefNoPll1 = 9
};

} // namespace

ZYN21Common::ZYN21Common(HWIF* transport) : ZYNGen7(transport) {
  m_mb_eeprom->Init(kMainEepromChipSelect, kEepromCache, kMainEepromSize);
  m_db_eeprom->Init(kDaughterEepromBus, kDaughterEepromAddress, kEepromCache, kDaughterEepromSize);
  // Stays 0 until a rate is set; UpdateClocking passes it to the trigger delay set-up.
  m_desired_sample_rate = 0;
}

ZYN21::ZYN21(HWIF* transport, bool zyn19) : ZYN21Common(transport), m_zyn19(zyn19 ? 1 : 0) {}

// As the most derived part is destroyed first, the stop still reaches the overrides of this class.
ZYN21::~ZYN21() { StopEverythingBeforeItGoes(CloseDeadline()); }

int ZYN21::GetNofHwChannels() { return int(m_ee_main->GetNofChannels()); }

// Virtual channels are counted on top of the hardware ones: 2 and 2 give 4. Code that picks a
// physical input, such as ResetAndReconfigureAdcs, has to use GetNofHwChannels instead.
int ZYN21::GetNofChannels() { return GetNofHwChannels() + int(m_nof_virtual_channels); }

int ZYN21::GetNofAdcCores(unsigned int* out) {
  if (out == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  *out = m_ee_main->GetNofADCCores();
  return 1;
}

// The cast only satisfies the signature; callers must treat the string as read-only.
char* ZYN21Common::GetBoardProductName() { return const_cast<char*>(m_ee_main->GetProductName()); }

char* ZYN21Common::GetBoardSerialNumber() { return const_cast<char*>(m_ee_main->GetBoardSerialNumber()); }

int ZYN21::SetExternalReferenceFrequency(float mhz) { return m_lmk04821->SetExternalReferenceFrequency(mhz); }

// Only remembers the value, and takes hertz where the float overload of ZYN21 takes MHz:
// 10000000.0 is logged as 10.00 MHz.
int ZYN21Common::SetExternalReferenceFrequency(double hz) {
  m_external_reference_hz = hz;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "External reference frequency set to %.2f MHz\n", hz / 1e6);
  return 1;
}

int ZYN21::SetTargetSampleRate(int, float mhz) { return m_lmk04821->SetTargetSampleRate(mhz); }

int ZYN21::SetPll(int n, int r, int, int) { return m_lmk04821->OverridePll1Dividers(unsigned(n), unsigned(r)); }

// Cores 1 and 2 sit on the first converter, 3 and 4 on the second, and within each the lower core
// uses slot 2. Core 1 is served by the default case. The mapping must agree with kDelaySlots in
// ResetAndReconfigureAdcs.
int ZYN21::SetADCClockDelay(unsigned int core, float delay) {
  switch (core) {
  case 2:
    return m_ad9680_1->SetClockFineDelay(1, delay);
  case 3:
    return m_ad9680_2->SetClockFineDelay(2, delay);
  case 4:
    return m_ad9680_2->SetClockFineDelay(1, delay);
  default:
    return m_ad9680_1->SetClockFineDelay(2, delay);
  }
}

int ZYN21::EnableClockRefOut(unsigned int on) {
  // Both calls are made before the result is formed, so a failure of one does not skip the other.
  const int io = m_general_io->ClockReferenceOutputEnabled(on != 0);
  const int chip = m_lmk04821->EnableRefOut(on != 0);
  return io && chip ? 1 : 0;
}

int ZYN21Common::SetUserLED(bool on) { return m_general_io->SetUserLED(on); }

// The clock chip's input selection and the preparation a source needs,
// without writing the chip.
bool ZYN21::SelectClockSource(int source) {
  // Only the sources the board knows are explained; others fail silently.
  const bool explained = (source >= kIntRef && source <= kExtClk) || (source >= kTclkA && source <= kExtRefLowJitter) ||
                         source == kExtRefNoPll1;
  auto fail = [&]() {
    if (explained)
      Error("PLL Configuration preparation was not successful. Check previous log messages.\n");
    return false;
  };
  HWMod_LMK04821& lmk = *m_lmk04821;
  // Input 2 serves the internal reference, input 0 the backplane sources and input 1 the external
  // ones.
  const unsigned int clkin = source == kIntRef                                               ? 2
                             : (source == kTclkA || source == kTclkB || source == kPxie100M) ? 0
                                                                                             : 1;
  // Neutral settings come first, so nothing from the previous source survives, such as the divide
  // by 10 of kPxie100M. The cases below then change what their source needs.
  if (!lmk.SetClkin(clkin) || !lmk.SetClkin1DirectClock(false, false) || !lmk.SetClk0RDivider(1, false) ||
      !lmk.SetClk1RDivider(1, false) || !lmk.SetPll1NDivider(1, false) || !lmk.SetPll2RDivider(1, false) ||
      !lmk.SetOscillatorInFrequencyRange(10.0f, false) || !lmk.SetPLL2FeedbackPath(0, false))
    return fail();
  ZYNGen7_GeneralIO& io = *m_general_io;
  bool ok = false;
  switch (source) {
  case kIntRef:
    ok = io.PLL2ReferenceSelect(1) && io.ReferenceOscillatorControlSelect(0) && lmk.SetPLL2ReferenceFrequency(0) &&
         lmk.SetPll1NDivider(1, false) && lmk.SetPLL2FeedbackPath(1, false) &&
         lmk.ApplyPLL2TargetFrequency(false, false);
    break;
  case kExtRef:
    ok = io.PLL2ReferenceSelect(0) && lmk.SetPLL2ReferenceFrequency(1) && lmk.SetPll1NDivider(1, false) &&
         lmk.SetPLL2FeedbackPath(1, false) && lmk.ApplyOscillatorInFrequencyRange(false) &&
         lmk.ApplyPLL2TargetFrequency(false, false);
    break;
  case kExtClk:
    // The external clock is passed on directly, so no PLL target is applied.
    ok = io.PLL2ReferenceSelect(0) && lmk.SetPll1NDivider(1, false) && lmk.SetClkin1DirectClock(true, false);
    break;
  case kTclkA:
  case kTclkB:
  case kPxie100M:
    // The three backplane sources differ in the select line and in the PLL1 dividers. The 100 MHz
    // reference is divided by 10, to 10 MHz, while the TCLK inputs take their dividers from the
    // external reference frequency, which has to be set beforehand.
    ok = io.PLL2ReferenceSelect(1) && io.ReferenceOscillatorControlSelect(1) &&
         io.PXIReferenceSelect(source == kTclkB ? 1 : 0) && lmk.SetPLL2ReferenceFrequency(0) &&
         lmk.SetPLL2FeedbackPath(0, false) && lmk.SetPLL1Input(0, false) &&
         (source == kPxie100M ? lmk.SetClk0RDivider(10, false) && lmk.SetPll1NDivider(1, false)
                              : lmk.ApplyPLL1ExternalReferenceFrequency(false) != 0) &&
         lmk.ApplyPLL2TargetFrequency(false, false);
    break;
  case kExtRefLowJitter:
    // Like the backplane path, but with PLL1 fed from input 1.
    ok = io.PLL2ReferenceSelect(1) && io.ReferenceOscillatorControlSelect(1) && lmk.SetPLL2ReferenceFrequency(0) &&
         lmk.SetPll1NDivider(1, false) && lmk.SetPLL2FeedbackPath(0, false) && lmk.SetPLL1Input(1, false) &&
         lmk.ApplyPLL1ExternalReferenceFrequency(false) && lmk.ApplyPLL2TargetFrequency(false, false);
    break;
  case kExtRefNoPll1:
    ok = io.PLL2ReferenceSelect(0) && lmk.SetPLL2ReferenceFrequency(1) && lmk.SetPll1NDivider(1, false) &&
         lmk.SetPLL2FeedbackPath(0, false) && lmk.ApplyOscillatorInFrequencyRange(false) &&
         lmk.ApplyPLL2TargetFrequency(true, false);
    break;
  default:
    return false; // 8 and unknown sources: silent
  }
  return ok ? true : fail();
}

int ZYN21::SetClockSource(int source) {
  // The 10 MHz request is served by the 100 MHz reference, so the log and the trace show 6 when 3
  // was asked for.
  if (source == kPxie10M)
    source = kPxie100M;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to change clock source to: %d\n", source);
  // Refused before any hardware is touched.
  if ((source == kTclkA || source == kTclkB) && !IsMtcaBoard()) {
    Error("TCLKA or TCLKB references are only allowed on MTCA boards.\n");
    return 0;
  }
  // Read once, so that holding the NCO and releasing it at the end depend on the same answer.
  const bool mixer = m_mixer->IsInitialized();
  if (mixer)
    m_mixer->NCOReset(true);
  m_general_io->EnablePXIe100M(source == kPxie100M);
  m_general_io->EnablePXIe10M(false);
  m_general_io->EnablePXIeSync(false);
  // An early return keeps the mixer's NCO held until the next switch that
  // gets through.
  if (!SelectClockSource(source))
    return 0;
  int result = 1;
  zyn::clock().SleepMs(50);
  if (m_lmk04821->Setup()) {
    // Stored only after the chip was set up, so a failed Setup leaves the former source on record,
    // and before UpdateClocking, which reads it.
    m_clock_source = source;
    // The converters are configured first because UpdateClocking checks their clock detection and
    // JESD PLL lock.
    if (!ResetAndReconfigureAdcs() || !UpdateClocking()) {
      zyn::clock().SleepMs(10);
      result = 0;
    }
  } else {
    zyn::clock().SleepMs(10);
    result = 0;
  }
  if (result) {
    zyn::clock().SleepMs(10);
    // The link is restarted last, when both of its ends run from the new clock.
    result = ResynchronizeJESD();
  }
  if (result && m_kqp->IsInitialized()) {
    uint32_t instances = 0;
    if (!m_kqp->GetNofInstances(&instances))
      result = 0;
    // The bound of 256 belongs to the cast: index 256 would wrap to instance 0 as an unsigned
    // char.
    for (uint32_t i = 0; result && i < instances && i < 256; ++i)
      result = ResetInterleavingIP(static_cast<unsigned char>(i)) ? 1 : 0;
  }
  // The sources that go through PLL1 get two more seconds after a successful switch.
  if (result && source >= kPxie10M && source <= kExtRefLowJitter)
    zyn::clock().SleepMs(2000);
  // Reached after success and after failures from Setup onward, so the mixer runs again in both
  // cases.
  if (mixer)
    m_mixer->NCOReset(false);
  Trace("SetClockSource(%d) -> %d\n", source, result);
  return result;
}

int ZYN21::UpdateClocking() {
  bool ok = true;
  // A direct external clock uses no PLL, so there is no lock to wait for.
  if (m_clock_source == kExtClk) {
  } else if (m_clock_source == kIntRef || m_clock_source == kExtRef || m_clock_source == kExtRefNoPll1 ||
             m_clock_source < 0) {
    // These sources need only PLL2. A negative value, meaning no source chosen yet, is treated the
    // same way.
    ok = m_lmk04821->VerifyPLL2Lock(true) != 0;
  } else {
    ok = m_lmk04821->VerifyPLL1Lock(true) && m_lmk04821->VerifyPLL2Lock(true);
  }
  // The dividers accept a sync only while it is allowed, so the pulse lies between the two
  // AllowDividerSync calls. The lost-lock flags are cleared last, so that later readings do not
  // report losses from the switch itself.
  if (ok)
    ok = m_lmk04821->AllowDividerSync(true) && m_general_io->PLLSync(true) && m_general_io->PLLSync(false) &&
         m_lmk04821->AllowDividerSync(false) && m_lmk04821->ClearDLDLostFlags();
  if (!ok) {
    zyn::clock().SleepMs(10);
    return 0;
  }
  zyn::clock().SleepMs(10);
  // The order follows the dependency: without a clock the JESD PLL cannot lock, and the data path
  // is reset once both are good.
  if (!m_ad9680_1->VerifyClockDetect() || !m_ad9680_1->VerifyJesdPllLock() || !m_ad9680_1->ResetDataPath())
    return 0;
  if (TwoAdcs() &&
      (!m_ad9680_2->VerifyClockDetect() || !m_ad9680_2->VerifyJesdPllLock() || !m_ad9680_2->ResetDataPath()))
    return 0;
  bool done = false;
  if (!m_general_io->DataClockReset(&done) || !done)
    return 0;
  // The delays depend on the sample rate and are set against the data clock that was just reset.
  return m_data_trig->SetupTriggerIdelays(m_desired_sample_rate);
}

int ZYN21::ResetAndReconfigureAdcs() {
  // The first converter takes its coupling and interleaving from channel 1, the second from the
  // last hardware channel, for example 4 on a four-channel board.
  int result =
      m_ad9680_1->Reset() && m_ad9680_1->Setup(m_ee_main->IsDCCoupled(1) != 0, m_ee_main->IsInterleaved(1) != 0);
  if (result && TwoAdcs()) {
    const int last = GetNofHwChannels();
    result = m_ad9680_2->Reset() &&
             m_ad9680_2->Setup(m_ee_main->IsDCCoupled(last) != 0, m_ee_main->IsInterleaved(last) != 0);
  }
  static constexpr struct {
    int adc;
    unsigned int slot;
  } kDelaySlots[] = {{1, 2}, {1, 1}, {2, 2}, {2, 1}};
  const unsigned int cores = m_ee_main->GetNofADCCores();
  // The delays are written after the converters' reset, even if the set-up failed. The limit of 4
  // is the table's length. Core 3 reads entry 2, {2, 2}, which is slot 2 of the second converter.
  for (unsigned int core = 1; core <= cores && core <= 4; ++core) {
    HWMod_AD9680& adc = kDelaySlots[core - 1].adc == 1 ? *m_ad9680_1 : *m_ad9680_2;
    adc.SetClockFineDelay(kDelaySlots[core - 1].slot, m_ee_main->GetChannelCLKDelay(int(core)));
  }
  return result ? 1 : 0;
}

int ZYN21::ResynchronizeJESD() {
  bool done = false;
  // The JESD reset must have finished before the sync pulse is given, because the link aligns on
  // the sysref that follows.
  if (!m_jesd204->Reset() || !m_jesd204->CheckResetStatus(true, &done) || !done || !m_general_io->PLLSync(true) ||
      !m_general_io->PLLSync(false)) {
    zyn::clock().SleepMs(10);
    return 0;
  }
  zyn::clock().SleepMs(10);
  unsigned int sysref = 0, sync = 0, errors = 0;
  const bool status = m_jesd204->CheckSyncStatus(&sysref, &sync) != 0;
  // Link errors are logged below but do not change the result.
  m_jesd204->CheckLinkErrorStatus(&errors);
  int result = 0;
  // A failed status read is reported as a missing sysref. That case is tested first, so a link
  // lacking both sysref and sync names only the first.
  if (!status || sysref == 0) {
    Error("FPGA JESD204B IP reports no sysref captured.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_SERIAL_ADC_LINK_SYSREF_FAILED, __FILE__, __func__, __LINE__);
  } else if (sync == 0) {
    Error("FPGA JESD204B IP reports sync not achieved.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_SERIAL_ADC_LINK_SYNC_FAILED, __FILE__, __func__, __LINE__);
  } else {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FPGA JESD204B IP sysref captured and sync achieved.\n");
    result = 1;
  }
  if (errors != 0)
    Error("FPGA JESD204B IP reports link error: %08X\n", errors);
  const int adcs = TwoAdcs() ? 2 : 1;
  // Both converters are examined even when the first fails, and one without sysref turns the
  // result into 0.
  for (int n = 1; n <= adcs; ++n) {
    HWMod_AD9680& adc = n == 1 ? *m_ad9680_1 : *m_ad9680_2;
    unsigned int count = 0;
    if (!adc.ReadSysrefCounter(&count) || count == 0) {
      Error("ADC %d did not receive SYSREF\n", n);
      m_logger->UpdateErrorCode(ERROR_CODE_SERIAL_ADC_LINK_SYSREF_FAILED, __FILE__, __func__, __LINE__);
      result = 0;
      continue;
    }
    unsigned int setup = 0, hold = 0;
    adc.ReadSysrefSetupAndHold(&setup, &hold);
    // These findings are only logged. Setup 0 with hold 0 or above 8 reads as a hold problem,
    // setup 1 to 7 with hold 0 as a setup problem; setup 0 with hold 5 passes.
    if (setup == 0 && (hold == 0 || hold > 8))
      Error("ADC %d reports possible hold error for SYSREF sampling\n", n);
    else if (setup >= 1 && setup <= 7 && hold == 0)
      Error("ADC %d reports possible setup error for SYSREF sampling\n", n);
    else
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "ADC %d received SYSREF, setup and hold are OK.\n", n);
  }
  return result;
}

// Success returns the size of the structure and a failed flag access returns -9. Fields that do
// not apply stay at -1.
int ZYN21::GetClockSystemStatus(ZYNClockSystemStatus& status) {
  status.pll1_lock_detect = status.pll2_lock_detect = -1;
  status.pll1_lock_lost_alarm = status.pll2_lock_lost_alarm = -1;
  status.reference_source_frequency_estimate = -1.0;
  // With the clock passed straight through there are no locks to report, which still counts as
  // success.
  if (m_lmk04821->GetClkin1DirectClock())
    return int(sizeof(ZYNClockSystemStatus));
  bool ok = true;
  unsigned int flag = 0;
  // PLL1 is examined only when the feedback path is 0; otherwise its two fields keep -1.
  if (m_lmk04821->GetPLL2FeedbackPath() == 0) {
    status.pll1_lock_detect = m_lmk04821->VerifyPLL1Lock(false);
    if (m_lmk04821->ReadPLL1DLDLostFlag(&flag))
      status.pll1_lock_lost_alarm = flag != 0;
    else
      ok = false;
  }
  status.pll2_lock_detect = m_lmk04821->VerifyPLL2Lock(false);
  if (m_lmk04821->ReadPLL2DLDLostFlag(&flag))
    status.pll2_lock_lost_alarm = flag != 0;
  else
    ok = false;
  // Cleared after both flags were read, so the next call reports only losses since this one.
  if (!m_lmk04821->ClearDLDLostFlags())
    ok = false;
  return ok ? int(sizeof(ZYNClockSystemStatus)) : -9;
}

// Level 2 repeats the whole bring-up, 8 to 20 as listed go to the transport, and 100 restarts only
// the converter data paths and their link. Other levels do nothing and give 0.
int ZYN21::ResetDevice(int level) {
  int result = 0;
  switch (level) {
  case 2:
    result = ConfigureDeviceDefault();
    break;
  case 8:
  case 16:
  case 18:
  case 20:
    result = m_hwif ? m_hwif->ResetDevice(level) : 0;
    break;
  case 100:
    result = m_ad9680_1->ResetDataPath();
    // The call stands before the && so that the second converter is reset even if the first
    // refused; the same holds for the link below.
    if (TwoAdcs())
      result = m_ad9680_2->ResetDataPath() && result;
    result = ResynchronizeJESD() && result;
    break;
  default:
    break;
  }
  Trace("ResetDevice(%d) -> %d.\n", level, result);
  return result;
}

int ZYN21::PowerStandby() {
  ZYNGen7_GeneralIO& io = *m_general_io;
  bool ok = io.PowerEnabledDRAM(0, false) != 0;
  // Each call comes before ok in its expression, so a failed step does not stop the remaining ones
  // from powering down.
  ok = io.PowerEnabledDRAM(1, false) && ok;
  ok = io.PowerEnabledADC(1, false) && ok;
  ok = io.PowerEnabledADC(2, false) && ok;
  ok = m_lmk04821->Reset() && ok;
  ok = SetFanControl(kStandbyFanMode) && ok;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Device is put in power standby mode.\n");
  return ok ? 1 : 0;
}

int ZYN21Common::ReadEEPROM(unsigned int address) {
  unsigned char value = 0;
  // A failed read gives -1, which no stored byte can equal, as those run from 0 to 255.
  return m_mb_eeprom->ReadByte(address, &value) ? int(value) : int(kAllOnes);
}

int ZYN21Common::ReadEEPROMDB(unsigned int address) {
  unsigned char value = 0;
  m_db_eeprom->ReadByte(address, &value);
  return int(value);
}

int ZYN21Common::WriteEEPROM(unsigned int address, unsigned int byte, unsigned int guard) {
  // Addresses below 0x10000 need the access code: 0xFFFF is guarded, 0x10000 is not.
  if (address < kUnguardedEepromFrom && guard != zyn::kEepromWriteGuard) {
    Error("EEPROM access at address 0x%08X not allowed without access code.\n", address);
    return 0;
  }
  return m_mb_eeprom->WriteByte(address, static_cast<unsigned char>(byte));
}

int ZYN21Common::WriteEEPROMDB(unsigned int address, unsigned int byte, unsigned int guard) {
  // On the daughter board the code is needed at each address, and a refusal is not logged.
  if (guard != zyn::kEepromWriteGuard)
    return 0;
  return m_db_eeprom->WriteByte(address, static_cast<unsigned char>(byte));
}

int ZYN21::HasFeature(char const* name) {
  if (name == nullptr)
    return -1;
  // The answers differ by name: this one gives 1 or -1, while the next two give 1 or 0.
  if (std::strcmp(name, "FW4HLX") == 0)
    return m_fw_txb && m_mixer->GetNofIQChannels() == 4 ? 1 : -1;
  if (std::strcmp(name, "Pomwit") == 0) {
    unsigned int reg = 0;
    if (!m_user_logic2->IsInitialized() || !m_user_logic2->ReadUserRegister(3, &reg) ||
        !m_level_trig_pd2->IsInitialized() || !m_fw_qn)
      return 0;
    // Version 0.1 and later, including 1.0, are recognized by the low 16 bits of the register.
    // Version 0.0 counts when the low byte is 0, so 0x1200 passes there.
    const bool newer = m_user_logic2->GetVersionMajor() > 0 || m_user_logic2->GetVersionMinor() >= 1;
    return newer ? (reg & 0xFFFF) == 0xAFAF : (reg & 0xFF) == 0;
  }
  if (std::strcmp(name, "CCX") == 0)
    return m_fw_grelk ? (m_barrel_shifter->Has16PSBarrelShifter() ? 1 : 0) : 0;
  return ZYNGen7::HasFeature(name);
}

bool ZYN21Common::ApplyTriggerOutputMode(int port, unsigned int mode, unsigned int pulser_length,
                                         unsigned int nof_modes) {
  struct Mode {
    int source; // 0: unchanged
    int edges;  // -1 unchanged, else bit 1 first, bit 0 second
    int pulser; // -1 unchanged, 0 off, 1 on
  };
  // The row is picked by the mode. Mode 5 is {2, 2, 1}: source 2, the first edge flag on and the
  // second off, pulser on. Mode 0 changes nothing and still succeeds; its callers then disable the
  // output.
  static constexpr Mode kModes[] = {{0, -1, -1}, {1, -1, -1}, {2, 3, 0}, {3, 3, 1}, {4, 3, 1},
                                    {2, 2, 1},   {2, 1, 1},   {2, 3, 1}, {5, 3, 0}, {6, 2, 1}};
  static_assert(sizeof(kModes) / sizeof(kModes[0]) == kTriggerOutputModes, "one row per mode");
  // Checked against the caller's limit as well as the table, before any write. The evaluation
  // module passes 8, so modes 8 and 9 are refused there.
  if (mode >= nof_modes || mode >= kTriggerOutputModes)
    return false;
  const Mode& m = kModes[mode];
  ZYNGen7_DataTrig& trig = *m_data_trig;
  bool ok = true;
  if (m.source)
    ok = trig.SetTrigoutSource(port, m.source) != 0;
  if (ok && m.edges >= 0)
    ok = trig.SetTrigoutEdgeMask(port, (m.edges & 2) != 0, (m.edges & 1) != 0) != 0;
  // With the pulser off the length is forced to 0 and the caller's value is ignored.
  if (ok && m.pulser >= 0)
    ok = trig.SetupTrigoutPulser(port, m.pulser == 1, m.pulser == 1 ? pulser_length : 0) != 0;
  return ok;
}

int ZYN21::SetupTriggerOutput(int port, unsigned int mode, unsigned int pulse_length, unsigned int invert) {
  const bool mlvds = port >= 1 && port <= 8;
  int result = 0;
  if (mlvds && !IsMtcaBoard()) {
    Error("Unsupported trignum = %d (1-8 only available in MTCA).\n", port);
  } else {
    // The length is divided by 4 with the remainder dropped, so 10 becomes 2.
    bool ok = ApplyTriggerOutputMode(port, mode, pulse_length / 4, kTriggerOutputModes);
    if (ok) {
      if (mlvds) {
        // Ports 1 to 8 map to bits 0 to 7: port 3 is 0x04. The mask is kept between calls, so
        // changing one port keeps the direction of the others.
        const uint8_t bit = uint8_t(1u << (port - 1));
        m_mlvds_output_mask = mode ? uint8_t(m_mlvds_output_mask | bit) : uint8_t(m_mlvds_output_mask & ~bit);
        ok = SetDirectionMLVDS(m_mlvds_output_mask) != 0;
      } else if (port == 10 || port == 11) {
        ok = SetDirectionPXI(mode ? uint8_t(1u << (port - 10)) : uint8_t(0)) != 0;
      }
    }
    if (ok) {
      // Reached only after mode and direction were accepted. Polarity is set before the output is
      // enabled, and mode 0 disables it.
      m_data_trig->InvertTrigout(port, invert != 0);
      result = m_data_trig->TrigoutEnable(port, mode != 0) ? 1 : 0;
    }
  }
  Trace("SetupTriggerOutput(%d, %d, %d, %d) -> %d\n", port, int(mode), int(pulse_length), int(invert), result);
  return result;
}
