// ZYN721 bring-up: the board checks, the data path, the level trigger, the
// clock and the interleaving cores, in the order the firmware expects.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cstdio>
#include <new>

namespace {
constexpr int kFirstDmaHardware = 5;
constexpr unsigned kTemperatureChip = 0x18;
constexpr int kSaturationMax = 2047, kSaturationMin = -2048;
constexpr unsigned char kBiasDacA = 12, kBiasDacB = 13;
constexpr float kDefaultRange = 5000.0f;
} // namespace

int ZYN721::Open() {
  // Opened again after a close: the reads run again.
  ReopenReads();
  m_logger->UpdateErrorCode(0, __FILE__, "Open", __LINE__);
  // The result is held back so that the acquisition state is reset even when the start fails.
  const bool ready = StartApplication();
  ResetAcquisitionState();
  // The header buffer survives a reopen and is allocated only when missing. A failed allocation
  // gives null, which the check below turns into a failed open.
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[32]();
  bool buffers = m_record_header != nullptr;
  for (auto* buffer : m_work)
    buffers = buffers && buffer != nullptr;

  if (ready && buffers && m_hwif->HwVersion() >= kFirstDmaHardware) {
    // A failed read answers 0, so the failure flag alone tells it.
    ReadNamed("MB_CSR_O_ADDR");
    if (m_last_command_failed) {
      G56_LOG(kLogError, "Failed to communicate with MicroBlaze. Firmware possibly corrupt.\n");
    } else {
      // The revision must be known before the configuration runs, because the converter reset
      // picks the sense of bit 16 by it.
      m_com_fpga_revision = unsigned(GetRevision()[0]);
      if (ConfigureDeviceDefault()) {
        m_setup_status = 1;
        const int header = LogHeader();
        if (m_setup_status) {
          G56_LOG(kLogInfo, "Successfully initialized the ZYN721 device.\n");
        } else {
          G56_LOG(kLogError, "ZYN721 Device failed initialization\n");
        }
        // The return value follows LogHeader, while the message above follows m_setup_status.
        return header != 0 ? 1 : 0;
      }
    }
  }
  m_setup_status = 0;
  G56_LOG(kLogError, "ZYN721 Device failed initialization\n");
  return 0;
}

// The steps after the first failing one are skipped; the tail still leaves
// the trigger gate, sample skip and factory calibration as a bring-up would.
int ZYN721::ConfigureDeviceDefault() {
  if (FILE* f = std::fopen("zyn721conf.ini", "r")) {
    // At most ten characters are read into eleven zeroed bytes, so sscanf finds a terminator.
    char text[11] = {};
    int ndiv = 360;
    if (std::fread(text, 1, 10, f) > 0)
      std::sscanf(text, "ndiv=%d", &ndiv);
    std::fclose(f);
    (void)ndiv; // read as the file format has it; this board does not use it
  }
  // These record which of the tail's steps have already been done, so that the tail does not
  // repeat them.
  bool gate_and_skip = false, factory = false;
  // A USB-only board on PCIe has been reset by the check: nothing more runs.
  bool ok = WriteBankDefaults() && CheckPCIeValidity() && WriteNamed("MB_CSR_O_ADDR", 0xFFFFFFE7, 0) &&
            WriteNamed("MB_CSR_O_ADDR", 0xFFFFFF9F, 0);
  // Set even after a failed check. The gain and interleaving methods called below pick channel
  // order and ADC words by it, so it must come first.
  m_usb_flag = IsUSB3Device() || IsUSBDevice();
  ok = ok && CalibrateDRAM() && TestEEPROM() && CheckProductName("ZYN721") && CheckIGradeFPGA() &&
       ReadAndSetDBVoltages();
  ok = ok && ReadOptionFromDbEeprom() && ReadOptionFromZYNXPUEeprom();
  if (ok && Product("ZYN721DC"))
    ok = SetCalibrationModeZYN721DC(0) != 0;
  if (ok) {
    gate_and_skip = true;
    WaveformAveragingDisarm();
    ok = SetTransferTimeout(1000) && SetCacheSize(0x20000) && SetNofBits(96) && SetSampleWidth(12);
    SetTriggerGate(0, 0, 0);
    // Interleaving starts in mode 0 here; a mode from the board's option is applied only after the
    // PLL has been set for that option.
    ok = ok && SetDataFormat(0) && SetClockSource(0) && SetTriggerMode(1) && SetPreTrigWords(0) &&
         SetTriggerDelay(0) && SetBufferSize(0x10000) && SetStreamStatus(0) && SetSampleSkip(1) &&
         SetInterleavingMode(0);
  }
  if (ok) {
    const int level[4] = {1024, 1024, 1024, 1024}, edge[4] = {1, 1, 1, 1};
    const int reset[4] = {m_default_reset_value, m_default_reset_value, m_default_reset_value, m_default_reset_value};
    ok = SetupLevelTrigger(level, edge, reset, 15, 0) != 0;
  }
  ok = ok && ClearBit("MB_CSR_O_ADDR", 28) && WaitForPLL() && CheckPLLPart() && SetPllDefaults() &&
       EnableClockRefOut(1);
  if (ok) {
    // The outcome is taken from m_last_command_failed and not from the call's return value.
    WriteReadI2C(kTemperatureChip, 0, 2, 0x30);
    ok = !m_last_command_failed;
  }
  // An external clock option replaces clock source 0 chosen above, and does so before the PLL is
  // programmed.
  if (ok && OptionFor(m_option_text).external_clock)
    ok = SetClockSource(2) != 0;
  if (ok) {
    const Zyn721Option& option = OptionFor(m_option_text);
    ok = SetPll(int(option.pll_n), 2, 1, 1) != 0;
    if (ok && option.interleaving != 0)
      ok = SetInterleavingMode(char(option.interleaving)) != 0;
  }
  ok = ok && WriteNamed("TEST_PATTERN_ADDR", 0, 0x12300000);
  if (ok) {
    factory = true;
    // Factory values must be loaded before the loop below, since SetGainAndOffset multiplies each
    // user gain by the factory gain and adds the factory offset.
    ReadFactoryCalibration();
    ok = ReadUserCalibration() != 0;
    for (unsigned char ch = 1; ok && ch <= 4; ++ch)
      ok = SetGainAndOffset(ch, m_user_gain[ch - 1], m_user_offset[ch - 1]) != 0;
  }
  // These are asked even after a failure, but the steps that depend on them also test ok.
  const bool bias = HasAdjustableBias() != 0, range = HasAdjustableInputRange() != 0;
  const bool compensation = HasActiveGainCompensation() != 0;
  if (ok && bias) {
    ReadAdjustableBiasCalibration();
    static const char kDacReference[3] = {0x3F, 0x00, 0x01}, kDacPowerUp[3] = {0x02, 0x00, 0x03};
    // Both DACs receive the reference word before either receives the power-up word.
    ok = SpiSend(kBiasDacA, kDacReference, 3, 0, nullptr) && SpiSend(kBiasDacB, kDacReference, 3, 0, nullptr) &&
         SpiSend(kBiasDacA, kDacPowerUp, 3, 0, nullptr) && SpiSend(kBiasDacB, kDacPowerUp, 3, 0, nullptr);
  }
  if (ok && range)
    ok = ReadInputRangeCalibration() != 0;
  if (ok && Product("ZYN721DC"))
    ok = ReadZYN721DCCalibration() != 0;
  if (ok && range) {
    ok = InitZYNATT() != 0;
    for (unsigned ch = 1; ok && ch <= 4; ++ch)
      ok = SetInputRange(ch, kDefaultRange, nullptr) != 0;
  }
  // The temperature is sent in 1/256 steps: 25.5 becomes 6528.
  if (ok && compensation)
    ok = WriteNamed("T_CALIB_ADDR", 0, unsigned(int(256.0f * m_range_temperature))) != 0;
  // Channel n takes the default of the board's channel it reaches.
  for (unsigned ch = 1; ok && bias && ch <= 4; ++ch)
    ok = SetAdjustableBias(ch, int(m_bias_default[Physical(ch) - 1])) != 0;
  // These limits span the whole signed 12-bit range, so no channel starts with a narrower
  // saturation window.
  for (unsigned char ch = 1; ok && ch <= 4; ++ch)
    ok = SetMinAndMaxSaturation(ch, kSaturationMax, kSaturationMin) != 0;
  // The first argument after the name masks the bits to keep, so these set the lowest and the
  // second byte to 4 and leave the rest alone.
  ok = ok && WriteNamed("KRVIP_CONTROL_O_ADDR", 0xFFFFFF00, 4) && WriteNamed("KRVIP_CONTROL_O_ADDR", 0xFFFF00FF, 0x400);
  ok = ok && VerifyKQPInstances() && VerifyDBSInstances();
  // Repeats the data-path reset of SetInterleavingMode, since KRVIP_CONTROL_O_ADDR has been
  // written again since then.
  if (ok)
    ok = (m_kqp_instances != 0 ? ResetDataPathMuxesForIP() : ResetClockConverterBlocks()) != 0;
  if (!ok) {
    if (!gate_and_skip) {
      SetTriggerGate(0, 0, 0);
      SetSampleSkip(1);
    }
    if (!factory)
      ReadFactoryCalibration();
  }
  // Runs after success and failure alike.
  SetWfaLimits();
  return ok ? 1 : 0;
}
